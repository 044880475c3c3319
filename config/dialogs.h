// The services every action of the configurator uses: screen levels, the
// error, help, question, message, input and status screens, and the texts
// of failed adapter requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "intstack.h"

// Start-up settings (set once by the options).
extern uint8_t ErrorDetailLevel;  // 0 short, 1 full (-e), 2 with source place (-fe)
extern uint8_t ShortNames;        // 1 unless -l
extern uint8_t NotHidden;         // 1 unless -h
// While set (and the log is open) error screens go to the log instead.
extern bool InhibitDisplay;

// The screen levels: free and in use, 40 each.
extern STACK* FreeLevels;
extern STACK* UsedLevels;
constexpr int kScreenLevels = 40;

// 0, or the stack's code (logged "ErrorWithRc").
int TakeScreenLevel(int32_t* level);
int GiveScreenLevel();

// The help panels by index, the keys of the "Help" section.
constexpr int kHelpPanels = 51;
extern const char* const HelpKeys[kHelpPanels];
enum : int {
  HelpMainScreen = 1,
  HelpAdapterList = 5,
  HelpAdapterMenu = 15,
  HelpAboutScreen = 31,
  HelpErrorScreen = 45,
  HelpProbsAndServiceAid = 46,
};

// Shows an error text until the user leaves: 0, or -1 when it could not be
// shown.
int ShowErrorText(const char* text);
int ShowHelp(int index);
// answer: 1 yes, 0 no (or left with Exit).
int AskYesNo(const char* heading, const char* comment, int defaultNo, int* answer);
// answer: 1 yes, 0 no, 2 left with Exit.
int AskThreeWay(const char* heading, const char* comment, const char* third, int defaultNo, int* answer);
int ShowMessage(const char* heading, const char* subheading, const char* text);
// What a choice that this release does not offer yet shows.
int ShowNotAvailable();
// 1 entered (answer holds the text, maximumLength characters), 7 left with
// Exit, 2 failure. `answer` has room for maximumLength + 1.
int AskText(const char* heading, const char* defaultText, char* answer, int maximumLength);
// 1 show and go on, 2 show and wait for the user, 3 take down.
int StatusWindow(const char* text, int command);

// The status window "WaitingToComplete" for the life of the object. A
// failure to put it up or take it down is logged and nothing more.
class WaitingWindow {
 public:
  WaitingWindow(const char* module, int line);
  ~WaitingWindow() { Close(); }
  WaitingWindow(const WaitingWindow&) = delete;
  WaitingWindow& operator=(const WaitingWindow&) = delete;
  void Close();

 private:
  const char* module_;
  int line_;
  bool shown_;
};

// The message of a failed request, by the error detail level.
std::string TransactionErrorText(const char* module, int line, const char* requestName, int applicationResult,
                                 int networkResult, int dsbResult);
std::string VpdTransactionErrorText(const char* module, int line, const char* requestName, const char* pageText,
                                    int applicationResult, int networkResult, int dsbResult);
// The text of the results ("" when there is none to give).
std::string ResultText(int applicationResult, int networkResult, int dsbResult);
// Shows TransactionErrorText on the error screen.
void ShowTransactionError(const char* module, int line, const char* requestName, int applicationResult,
                          int networkResult, int dsbResult);

// A size in decimal steps: 999, 1.0K, 2.5M, 1.2G.
std::string CapacityText(double value);
// The display form of a 15-character serial while short names are on.
void SerialDisplayForm(char* serial);
// Blanks at both ends taken off, in place.
void TrimBlanks(char* text);
// A default file name: the program's directory and the "Screen" item's
// name, or the state directory's when that is longer than `size` - 1, or
// the bare name when that is too.
void DefaultFileName(char* name, size_t size, const char* item);
// 14-character array names: valid when every character is a letter, digit,
// '_' or blank and one at least is a letter or digit.
bool ArrayNameValid(const char* name);
void ArrayNameForSending(char* name);
