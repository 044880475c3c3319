// The message file: every user-visible text of the logger, read once at
// start. Messages are numbered by their order in the file; each may carry
// positional arguments written %(n)s, with flags, width and precision before
// the parenthesis, which the loader checks against the count the program
// expects for that message.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

constexpr int kLoggerMessageCount = 99;

struct NlsSlot {
  std::string text;
  bool loaded = false;
  int expectedArgs = 0;
};

// The logger's messages.
extern NlsSlot g_Messages[kLoggerMessageCount];

// Message numbers the code uses by name.
enum LoggerMessage : int {
  MSG_ViewLine = 0,
  MSG_ViewLineEnclosure = 1,
  MSG_ViewText = 2,
  MSG_ViewLost = 3,
  MSG_AlertAbove23 = 52,
  MSG_LogErrorFirst = 53,
  MSG_LogErrorOther = 63,
  MSG_LogSystemError = 64,
  MSG_LogRenamed = 65,
  MSG_CtrlCannotOpen = 81,
  MSG_CtrlError = 83,
  MSG_PopupCleanup = 84,
  MSG_RecordC = 85,
  MSG_RecordOther = 86,
  MSG_WordAdapter = 87,
  MSG_WordDisk = 88,
  MSG_WordEnclosure = 89,
  MSG_TimeFormat = 90,
  MSG_IpnError = 91,
  MSG_ExitText = 92,
  MSG_CtrlLevelError = 93,
  MSG_PfaNotRecorded = 94,
  MSG_AlertFailed = 95,
  MSG_Caption = 96,
  MSG_RecordsLost = 97,
};

// The text of a message ("" when not loaded).
const char* Msg(int k);

struct NlsResult {
  int cls = 0;  // 0 ok, 1 format error (code 0..7), 2 system error (errno)
  int code = 0;
  int row = 0;
  int column = 0;
};

// 0 found (path = the file to open), 1 exists but access refused (path =
// name), -1 not found. `variable` names a list of directories split at ':'.
int FindFileOnPath(const std::string& name, const char* variable, int accessMode, std::string& path);

// Sets the argument counts the logger expects of its messages.
void InitMessageArgCounts(NlsSlot* table = g_Messages);
NlsResult NLS_Load(const std::string& fileName, int count, NlsSlot* table);
void NLS_Free(int count, NlsSlot* table);

enum NlsDestination { NLS_Stdout = 0, NLS_File = 1, NLS_Buffer = 2 };
// Prints a message with its arguments: to standard output, an open FILE*,
// or a std::string* (replaced). Gives the characters written, negative on a
// write error.
int NLS_Print(const char* message, int kind, void* destination, std::initializer_list<const char*> args);
// The message with its arguments, as text.
std::string NLS_Format(const char* message, std::initializer_list<const char*> args);

// The box text for a failed load, and the box.
std::string NlsErrorText(const NlsResult& r, const std::string& fileName);
void PopupNlsError(const NlsResult& r, const std::string& fileName);

// "a" when bit 1 of the flags is set, else "r".
const char* FileOpenMode(int flags);
