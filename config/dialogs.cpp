/*
 * Provides the configurator's shared dialogs: error, help, yes/no, message, text input and status
 * screens. It also builds the texts for failed transactions and has small helpers that format
 * names and sizes. Each screen runs on a level taken from FreeLevels and given back afterwards.
 * The question, message, help and error screens are shown in a loop until Exit or a valid
 * selection, then their window and screen are removed before the level goes back. The status
 * window keeps its level across calls and moves between two states that its callers must
 * alternate.
 */
#include "dialogs.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cfgassert.h"
#include "engine.h"
#include "errorlog.h"
#include "nls.h"
#include "screens.h"
#include "platform/statedir.h"

// 0 gives the short transaction texts; 1 adds the result kind and value; anything higher also adds
// the module and line.
uint8_t ErrorDetailLevel = 0;
// Nonzero lets SerialDisplayForm blank parts of a 15-character serial number.
uint8_t ShortNames = 1;
uint8_t NotHidden = 1;
// With this set and the error log open, error texts go to the log instead of a screen.
bool InhibitDisplay = false;
// Levels move from FreeLevels to UsedLevels when taken and back when given. Giving always returns
// the most recently taken level, so levels must be given back in the reverse order of taking.
STACK* FreeLevels = nullptr;
STACK* UsedLevels = nullptr;

// Indexed by help number, with index 0 as the entry for a bad index. The order must match the help
// numbers callers pass, such as 48 for the adapter VPD screen.
const char* const HelpKeys[kHelpPanels] = {
    "Program Error - Bad Error Index",
    "MainScreen",
    "ForeignDisksScreen",
    "UnownedDisksScreen",
    "AttachDetachScreen",
    "AdapterListScreen",
    "ResourceViewScreen",
    "CandidateListScreen",
    "Raid0CreateScreen",
    "Raid1CreateScreen",
    "Raid5CreateScreen",
    "Raid10CreateScreen",
    "FastWriteCreateScreen",
    "HotSpareCreateScreen",
    "FilterCreateScreen",
    "AdapterMenuScreen",
    "Raid0ResourceScreen",
    "Raid1ResourceScreen",
    "Raid5ResourceScreen",
    "Raid10ResourceScreen",
    "FastWriteResourceScreen",
    "FilterResourceScreen",
    "Raid0CompScreen",
    "Raid1CompScreen",
    "Raid5CompScreen",
    "Raid10CompScreen",
    "FastWriteCompScreen",
    "FilterCompScreen",
    "TopologyScreen",
    "HotSpareDiskScreen",
    "RejectedDiskScreen",
    "AboutScreen",
    "Raid0ModifyScreen",
    "Raid1ModifyScreen",
    "Raid5ModifyScreen",
    "Raid10ModifyScreen",
    "FastWriteModifyScreen",
    "FilterModifyScreen",
    "NvramScreen",
    "Raid0ListScreen",
    "Raid1ListScreen",
    "Raid5ListScreen",
    "Raid10ListScreen",
    "FastWriteListScreen",
    "FilterListScreen",
    "ErrorScreen",
    "ProbsAndServiceAid",
    "ErrorLogReport",
    "AdapterVpdScreen",
    "EventLogMenuScreen",
    "AccessMenuScreen",
};

namespace {

constexpr const char* kModule = "cfgdlg";

enum StatusState { StatusInitialised, StatusInUse };
// Guards the pairing of StatusWindow calls: a show (1 or 2) is allowed only from
// StatusInitialised, and a removal (3) only from StatusInUse.
StatusState g_statusState = StatusInitialised;

void ShowSoftwareError(int line, const char* comment, int value) {
  const std::string text = FormatErrorItem("SoftwareError", comment, kModule, line, "", value);
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

// A level for a screen and the record to show it with.
struct LevelScope {
  ScreenRecord record{};
  bool ok = false;
  // ok records whether a level was taken, so the destructor gives one back only then; callers must
  // check ok before showing anything.
  explicit LevelScope(uint32_t prompts) {
    ok = TakeScreenLevel(&record.level) == 0;
    record.promptMask = prompts;
  }
  // Runs on every return of the enclosing function, after the screen has been removed, which keeps
  // the levels in order.
  ~LevelScope() {
    if (ok) GiveScreenLevel();
  }
};

int Ask(const char* heading, const char* comment, int defaultNo, bool threeWay, int* answer) {
  LevelScope scope(PromptExit | PromptSelect);
  if (!scope.ok) return -1;
  const std::string subheading = NLS_Text("Screen", "ConfirmationHeader", 0);
  if (ShowQuestionScreen(&scope.record, heading, subheading.c_str(), comment, defaultNo) != 0) return -1;
  int result = 0;
  const CHOICE& c = scope.record.choice;
  // Exit counts as No for a yes/no question and as the third answer, 2, for a three-way one.
  if (c.CHOICE_ControlAction == ActionExit) {
    *answer = threeWay ? 2 : 0;
  } else if (c.CHOICE_ControlAction == ActionSelect && c.itemId == kYesItem) {
    *answer = 1;
  } else if (c.CHOICE_ControlAction == ActionSelect && c.itemId == kNoItem) {
    *answer = 0;
  } else {
    // Any other outcome of the question screen is a software error; the screen is still removed.
    ShowSoftwareError(__LINE__, "Invalid return from Confirm Panel - %d", c.itemId);
    result = -1;
  }
  RemoveActiveWindow();
  RemoveQuestionScreen();
  return result;
}

}  // namespace

int TakeScreenLevel(int32_t* level) {
  int rc = StackPop(FreeLevels, level);
  // When the push fails, the popped level is not put back; either failure is logged with its code.
  if (rc == 0) rc = StackPush(UsedLevels, *level);
  if (rc != 0) LogErrorWithRc(kModule, __LINE__, rc);
  return rc;
}

int GiveScreenLevel() {
  int32_t level = 0;
  int rc = StackPop(UsedLevels, &level);
  if (rc == 0) rc = StackPush(FreeLevels, level);
  if (rc != 0) LogErrorWithRc(kModule, __LINE__, rc);
  return rc;
}

int ShowErrorText(const char* text) {
  // The text is logged instead of shown, and success is returned so that callers carry on.
  if (InhibitDisplay && ErrorLogIsOpen) {
    ErrorLogPrintf("\n%s:%d:InhibitDisplayError SET - error follows\n%s", kModule, __LINE__, text);
    return 0;
  }
  LevelScope scope(PromptExit | PromptHelp);
  if (!scope.ok) return -1;
  for (;;) {
    if (ShowScreen(ErrorScreen, &scope.record, text) != 0) return -1;
    const int32_t action = scope.record.choice.CHOICE_ControlAction;
    if (action == ActionExit) break;
    // Help can be opened from an error screen any number of times; only Exit leaves it.
    if (action == ActionHelp && ShowHelp(HelpErrorScreen) != 0) LogError(kModule, __LINE__);
  }
  RemoveActiveWindow();
  RemoveScreen(ErrorScreen);
  return 0;
}

int ShowHelp(int index) {
  if (index < 0 || index >= kHelpPanels) {
    ShowSoftwareError(__LINE__, "Invalid Help Index requested (%d)", index);
    return -1;
  }
  LevelScope scope(PromptExit);
  if (!scope.ok) return -1;
  std::string text;
  // Help panels with no text in the Help section fall back to a general not-available message.
  if (GetNLS_Item("Help", HelpKeys[index], NLS_Sections())) {
    text = NLS_Text("Help", HelpKeys[index], 0);
  } else {
    text = NLS_Text("Screen", "HelpNotAvailable", 0);
  }
  for (;;) {
    if (ShowScreen(HelpScreen, &scope.record, text.c_str()) != 0) {
      LogErrorWithComment(kModule, __LINE__, " ErrorIndex %d", index);
      return -1;
    }
    if (scope.record.choice.CHOICE_ControlAction == ActionExit) break;
  }
  RemoveActiveWindow();
  RemoveScreen(HelpScreen);
  return 0;
}

int AskYesNo(const char* heading, const char* comment, int defaultNo, int* answer) {
  return Ask(heading, comment, defaultNo, false, answer);
}

// The third-answer text is not shown; the three-way form differs only in what Exit answers.
int AskThreeWay(const char* heading, const char* comment, const char* /*third*/, int defaultNo, int* answer) {
  return Ask(heading, comment, defaultNo, true, answer);
}

int ShowMessage(const char* heading, const char* subheading, const char* text) {
  LevelScope scope(PromptExit);
  if (!scope.ok) return -1;
  for (;;) {
    if (ShowMessageScreen(&scope.record, heading, subheading, text) != 0) return -1;
    if (scope.record.choice.CHOICE_ControlAction == ActionExit) break;
  }
  RemoveActiveWindow();
  RemoveMessageScreen();
  return 0;
}

int AskText(const char* heading, const char* defaultText, char* answer, int maximumLength) {
  LevelScope scope(PromptExit | PromptSelect);
  // 2 is returned both when no level is free and when the input screen fails; 7 means the user
  // left with Exit, and 1 that text was entered.
  if (!scope.ok) return 2;
  char prompt[MAXMENUITEMTEXT + 1];
  char initial[MAXMENUVALUE + 1];
  std::snprintf(prompt, sizeof prompt, "%s", heading ? heading : "");
  std::snprintf(initial, sizeof initial, "%s", defaultText ? defaultText : "");
  int result = 2;
  for (;;) {
    if (ShowInputScreen(&scope.record, prompt, initial, maximumLength) != 0) break;
    const CHOICE& c = scope.record.choice;
    if (c.CHOICE_ControlAction == ActionExit) {
      result = 7;
    } else if (c.CHOICE_ControlAction == ActionSelect) {
      // The answer buffer must hold maximumLength + 1 bytes, capped at MAXMENUVALUE + 1. Exactly
      // that many bytes are copied, then a NUL is added.
      const int n = maximumLength < MAXMENUVALUE ? maximumLength : MAXMENUVALUE;
      std::memcpy(answer, c.CHOICE_Parameters[0].text, static_cast<size_t>(n));
      answer[n] = '\0';
      result = 1;
    } else {
      // Any other action removes the input screen and shows it again.
      RemoveInputScreen();
      continue;
    }
    RemoveActiveWindow();
    RemoveInputScreen();
    break;
  }
  return result;
}

int StatusWindow(const char* text, int command) {
  // Static so that the level and record taken by a show are still there for the removal that
  // follows.
  static ScreenRecord record;
  switch (command) {
    case 1:
    case 2: {
      CFG_ASSERT(g_statusState == StatusInitialised);
      if (TakeScreenLevel(&record.level) != 0) return -1;
      // Command 1 shows the text without prompts and leaves it up. Command 2 adds an Exit prompt,
      // waits for Exit, then removes the window itself through command 3.
      record.promptMask = command == 2 ? static_cast<uint32_t>(PromptExit) : 0u;
      do {
        if (ShowScreen(StatusScreen, &record, text) != 0) {
          LogErrorWithComment(kModule, __LINE__, " string: \n\"%s\"\n", text);
          // After a failed show the level is given back and the state stays StatusInitialised, so
          // no removal is due.
          GiveScreenLevel();
          return -1;
        }
      } while (command == 2 && record.choice.CHOICE_ControlAction != ActionExit);
      g_statusState = StatusInUse;
      if (command == 2) return StatusWindow(text, 3);
      return 0;
    }
    case 3:
      CFG_ASSERT(g_statusState == StatusInUse);
      RemoveActiveWindow();
      RemoveScreen(StatusScreen);
      GiveScreenLevel();
      g_statusState = StatusInitialised;
      return 0;
    default:
      ShowSoftwareError(__LINE__, "Invalid StatusCommand - %d", command);
      return 0;
  }
}

int ShowNotAvailable() {
  const std::string heading = NLS_Text("Screen", "NotAvailableHeader", 0);
  const std::string subheading = NLS_Text("Screen", "NotAvailableSubHeader", 0);
  const std::string text = NLS_Text("Screen", "NotAvailableText", 0);
  return ShowMessage(heading.c_str(), subheading.c_str(), text.c_str());
}

WaitingWindow::WaitingWindow(const char* module, int line) : module_(module), line_(line) {
  const std::string text = NLS_Text("Screen", "WaitingToComplete", 0);
  // The window counts as shown only if the status window came up; Close then takes it down just
  // once.
  shown_ = StatusWindow(text.c_str(), 1) == 0;
  if (!shown_) LogDisplayStatus(module_, line_);
}

void WaitingWindow::Close() {
  if (!shown_) return;
  shown_ = false;
  if (StatusWindow(nullptr, 3) != 0) LogDisplayStatus(module_, line_);
}

std::string ResultText(int applicationResult, int networkResult, int dsbResult) {
  char value[16];
  // The completion byte result comes before the network result, which comes before the application
  // result; only the first nonzero one is described.
  if (dsbResult != 0) {
    if (dsbResult == 230) return NLS_Text("Screen", "Trx_Dsb_CardDead", 0);
    if (dsbResult == 252) return NLS_Text("Screen", "Trx_Dsb_Aborted", 0);
    if (dsbResult == 253) return NLS_Text("Screen", "Trx_Dsb_Failure", 0);
    // What the transport answers when no adapter port is open, as without the
    // adapter driver, and what a node without an adapter gives.
    if (dsbResult == 248) return NLS_Text("Screen", "Trx_Dsb_NoAdapter", 0);
    std::snprintf(value, sizeof value, "%d", dsbResult);
    return NLS_Text("Screen", "Trx_Dsb_Other_Short", 1, value);
  }
  if (networkResult != 0) {
    std::snprintf(value, sizeof value, "%d", networkResult);
    return NLS_Text("Screen", "Trx_Network_Other_Short", 1, value);
  }
  struct Row {
    int result;
    const char* item;
  };
  static constexpr Row kRows[] = {
      {-599, "Trx_App_NotReachedPeer"}, {-486, "Trx_App_Nvram"},        {-479, "Trx_App_Formatting"},
      {-24, "Trx_App_Formatting"},      {-478, "Trx_App_NotOpen"},      {-99, "Trx_App_BadHandle"},
      {-94, "Trx_App_Open"},            {-89, "Trx_App_NotSupported"},  {-40, "Trx_App_NotSupported"},
      {-30, "Trx_App_NotSupported"},    {-23, "Trx_App_NeedsFormatting"}, {-21, "Trx_App_LogOpen"},
      {-16, "Trx_App_NotInTable"},      {-4, "Trx_App_HardwareError"},  {-3, "Trx_App_Failure"},
      {-1, "Trx_App_Unknown"},
      // The adapter's refusals of a new resource (the library's 103 to 105,
      // 107 and 108), which have no words of their own otherwise.
      {-497, "Trx_App_NameExists"},     {-496, "Trx_App_BadComponents"}, {-492, "Trx_App_Conflict"},
      {-485, "Trx_App_OutOfLimits"},
  };
  // When all three results are 0 the text is empty. For example, -23 gives the
  // Trx_App_NeedsFormatting text, and an unlisted -7 gives the Trx_App_Other_Short text filled
  // with "-7".
  if (applicationResult == 0) return "";
  for (const Row& row : kRows) {
    if (row.result == applicationResult) return NLS_Text("Screen", row.item, 0);
  }
  std::snprintf(value, sizeof value, "%d", applicationResult);
  return NLS_Text("Screen", "Trx_App_Other_Short", 1, value);
}

namespace {

// The result that names the failure: completion byte, else network, else
// application result; with the name of its kind (at most 100 characters).
void NamedResult(int applicationResult, int networkResult, int dsbResult, std::string* name, int* value) {
  const char* item = "ApplicationResult";
  *value = applicationResult;
  if (dsbResult != 0) {
    item = "DsbResult";
    *value = dsbResult;
  } else if (networkResult != 0) {
    item = "NetworkResult";
    *value = networkResult;
  }
  *name = std::string(NLS_Text("Error", item, 0)).substr(0, 100);
}

// The part of the name after its first '-' (" Resource Delete" of "IACL -
// Resource Delete"); a name without one is taken whole, behind the same
// blank.
std::string ShortName(const char* requestName) {
  const char* dash = std::strchr(requestName, '-');
  return dash ? std::string(dash + 1) : " " + std::string(requestName);
}

}  // namespace

std::string TransactionErrorText(const char* module, int line, const char* requestName, int applicationResult,
                                 int networkResult, int dsbResult) {
  const std::string result = ResultText(applicationResult, networkResult, dsbResult);
  std::string name;
  int value = 0;
  NamedResult(applicationResult, networkResult, dsbResult, &name, &value);
  // The detail level decides how much of the failure the text shows; only the fullest form names
  // the module and line.
  if (ErrorDetailLevel == 0) {
    return FormatErrorItem("ShortTransactionError", nullptr, nullptr, 0, "ss", ShortName(requestName).c_str(),
                           result.c_str());
  }
  if (ErrorDetailLevel == 1) {
    return FormatErrorItem("TransactionError", nullptr, nullptr, 0, "ssds", requestName, name.c_str(), value,
                           result.c_str());
  }
  return FormatErrorItem("FullTransactionError", nullptr, module, line, "ssds", requestName, name.c_str(), value,
                         result.c_str());
}

std::string VpdTransactionErrorText(const char* module, int line, const char* requestName, const char* pageText,
                                    int applicationResult, int networkResult, int dsbResult) {
  const std::string result = ResultText(applicationResult, networkResult, dsbResult);
  std::string name;
  int value = 0;
  NamedResult(applicationResult, networkResult, dsbResult, &name, &value);
  // The same three levels as TransactionErrorText, with the VPD page text added to each.
  if (ErrorDetailLevel == 0) {
    return FormatErrorItem("ShortVpdTransactionError", nullptr, nullptr, 0, "sss", requestName, pageText,
                           result.c_str());
  }
  if (ErrorDetailLevel == 1) {
    return FormatErrorItem("VpdTransactionError", nullptr, nullptr, 0, "sssds", requestName, pageText, name.c_str(),
                           value, result.c_str());
  }
  return FormatErrorItem("FullVpdTransactionError", nullptr, module, line, "sssds", requestName, pageText,
                         name.c_str(), value, result.c_str());
}

void ShowTransactionError(const char* module, int line, const char* requestName, int applicationResult,
                          int networkResult, int dsbResult) {
  const std::string text =
      TransactionErrorText(module, line, requestName, applicationResult, networkResult, dsbResult);
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(module, line);
}

std::string CapacityText(double value) {
  char text[32];
  // Steps are decimal powers of 1000: 999 gives "999", 1500 gives "1.5K" and 2500000 gives "2.5M".
  if (value < 1000) {
    std::snprintf(text, sizeof text, "%1.0f", value);
  } else if (value < 1000000) {
    std::snprintf(text, sizeof text, "%1.1fK", value / 1000);
  } else if (value < 1000000000) {
    std::snprintf(text, sizeof text, "%1.1fM", value / 1000000);
  } else {
    std::snprintf(text, sizeof text, "%1.1fG", value / 1000000000);
  }
  return text;
}

void SerialDisplayForm(char* serial) {
  // Works in place and keeps the length at 15; any other length, or ShortNames 0, leaves the text
  // as it is.
  if (!ShortNames || std::strlen(serial) != 15) return;
  // A serial ending in 'D' has its first four characters and its 13th and 14th blanked; any other
  // has its underscores blanked. The last character is blanked in both cases.
  if (serial[14] == 'D') {
    for (int i : {0, 1, 2, 3, 12, 13}) serial[i] = ' ';
  } else {
    for (int i = 0; i < 14; ++i) {
      if (serial[i] == '_') serial[i] = ' ';
    }
  }
  serial[14] = ' ';
}

bool ArrayNameValid(const char* name) {
  CFG_ASSERT(std::strlen(name) == 14);
  // A name must hold at least one letter or digit. A name of only blanks and underscores is
  // refused, and so is any other character.
  bool any = false;
  for (int i = 0; i < 14; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (std::isalnum(c)) {
      any = true;
    } else if (c != '_' && c != ' ') {
      return false;
    }
  }
  return any;
}

void ArrayNameForSending(char* name) {
  CFG_ASSERT(std::strlen(name) == 14);
  for (int i = 0; i < 14; ++i) {
    // The reverse of the display form's underscore-to-blank change, so that the name is sent with
    // no blanks.
    if (name[i] == ' ') name[i] = '_';
  }
}

void TrimBlanks(char* text) {
  char* p = text;
  while (*p == ' ') ++p;
  std::memmove(text, p, std::strlen(p) + 1);
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

void DefaultFileName(char* name, size_t size, const char* item) {
  const std::string file = NLS_Text("Screen", item, 0);
  std::string path = std::string(ProgramDirectory) + "/" + file;
  // size counts the terminating NUL. The program directory is tried first, then the state
  // directory.
  if (path.size() > size - 1) path = plat::StateDir() + "/" + file;
  // A cut path would name some other file: the bare name, in the working
  // directory, is the one left that is whole.
  if (path.size() > size - 1) path = file;
  std::snprintf(name, size, "%s", path.c_str());
}
