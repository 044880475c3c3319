// The result every logger operation reports: a class and a code.
//   class 0 success (the code may carry a count);
//   class 1 a logger error (the codes below and those of the control file);
//   class 2 a system error with the run-time library's error number;
//   class 3 an error closing or renaming a file, with its error number.
#pragma once

#include <cstdint>

struct LogResult {
  uint8_t cls = 0;
  int32_t code = 0;
};

inline bool operator==(const LogResult& a, const LogResult& b) { return a.cls == b.cls && a.code == b.code; }

constexpr uint8_t kLogOk = 0;
constexpr uint8_t kLogLoggerError = 1;
constexpr uint8_t kLogSystemError = 2;
constexpr uint8_t kLogFileError = 3;

enum : int32_t {
  LOGERROR_WrongDirection = -200,
  LOGERROR_READING_WrongLength = -201,
  LOGERROR_NoFileOpen = -202,
  LOGERROR_STOP_RenameFail = -203,
  LOGERROR_STOP_CreateFail = -204,
  LOGERROR_FileNotOpen = -205,
  LOGERROR_WrongFileSize = -206,
  LOGERROR_WrongFileHeader = -207,
  LOGERROR_WrongPointers = -208,
  LOGERROR_WrongHeaderPointers = -209,
  LOGERROR_LogEmpty = -211,
  // A request whose file name does not end inside its field, or whose size
  // would not fit the file offsets.
  LOGERROR_BadRequest = -212,
  // Control-file reload: neither the new nor the old log opened / the new one
  // did not and the old one was kept.
  LOGERROR_ReloadNoLog = -17,
  LOGERROR_ReloadKeptOld = -18,
};

inline LogResult LogOk(int32_t code = 0) { return {kLogOk, code}; }
inline LogResult LogError(int32_t code) { return {kLogLoggerError, code}; }
inline LogResult LogSysError(int32_t error) { return {kLogSystemError, error}; }
inline LogResult LogFileErr(int32_t error) { return {kLogFileError, error}; }
