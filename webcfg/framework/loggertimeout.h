// How long the pages wait for the event logger, in seconds: one process-wide
// value kept in "ssatout.bin" in the working directory (one 32-bit
// little-endian number).
#pragma once

#include <cstdint>

class StorPages;

constexpr uint32_t kDefaultLoggerTimeout = 15;
// Every request waits in turn behind a logger wait, so a budget is bounded.
constexpr uint32_t kMinLoggerTimeout = 9;
constexpr uint32_t kMaxLoggerTimeout = 3600;
constexpr uint32_t kTimeoutFileOpenFailed = 5115;  // "Failed to open time-out file."
constexpr uint32_t kTimeoutFileWriteFailed = 5116;  // "Failed to save new time-out."
constexpr uint32_t kTimeoutNotPrivileged = 5012;   // "Security: user does not have the appropriate privileges."

uint32_t LoggerTimeout();
// Reads the file into the process-wide value; a missing or short file gives
// 15, a value outside 9..3600 is brought to the nearer bound.
void ReadLoggerTimeout();
// Writes the value (brought into 9..3600) and makes it current: 0, or 5115 /
// 5116 with that message added to the page.
uint32_t WriteLoggerTimeout(StorPages& page, uint32_t seconds);
// A "timeOut" entry as a budget: its leading decimal number, a text that is
// no number reading as 0; below 9 (a negative number too) gives 9, above
// 3600 gives 3600.
uint32_t TimeoutEntry(const char* text);
// Saves a "timeOut" entry that differs from the budget: 0 when there was
// nothing to save or it was saved; 5115 / 5116 as WriteLoggerTimeout; 5012
// (with its message) for a user whose level may not change the logger's
// settings, whose entry is not saved.
uint32_t SaveTimeoutEntry(StorPages& page, const char* text);
