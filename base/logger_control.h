// The event logger's control file "evnctrlf.txt" in the logger's application
// directory, as the back-end reads it into its parts (request 490) and writes
// it whole from them (request 500). This is the file's only writer; the
// logger's own reader accepts everything written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Statuses.
constexpr uint32_t kStatusCtrlNoMemory = 5117;
constexpr uint32_t kStatusCtrlNotString = 5118;
constexpr uint32_t kStatusCtrlOpen = 5119;
constexpr uint32_t kStatusCtrlRead = 5120;
constexpr uint32_t kStatusCtrlPattern = 5121;
constexpr uint32_t kStatusCtrlEndOfLine = 5122;
// Refusals of request 500, with the texts the pages show for them.
constexpr uint32_t kStatusCtrlBadName = 5123;
constexpr uint32_t kStatusCtrlBadSize = 5124;
constexpr uint32_t kStatusCtrlBadType = 5125;
constexpr uint32_t kStatusCtrlBadPattern = 5126;

// Option flags.
constexpr uint8_t kCtrlFamilyLogging = 1;
constexpr uint8_t kCtrlSnmp = 2;
constexpr uint8_t kCtrlLinkSpeedCheck = 8;

constexpr uint32_t kMaxPopupEntries = 23;
constexpr uint32_t kPopupEntrySize = 7;
// Log sizes in KB that the log's offsets hold; names the logger takes.
constexpr uint32_t kMaxLogSizeKb = 2097151;
constexpr size_t kMaxLogNameLength = 50;

// One pop-up entry as it travels in requests 490 and 500 (7 bytes).
struct PopupEntry {
  uint8_t type = 0;        // event type 1..23
  char pattern[5] = {};    // hexadecimal digits or '?'
  uint8_t zero = 0;
};
static_assert(sizeof(PopupEntry) == kPopupEntrySize);

struct LoggerControlSettings {
  bool hasName = false;
  std::string logFileName;
  uint32_t logSize = 0;  // KB
  uint8_t flags = 0;
  std::vector<PopupEntry> popups;
};

// The event-type names of the POPUP lines, by type number 1..23; null for
// another number.
const char* EventTypeName(uint32_t type);

// "<AppDirectory>/evnctrlf.txt": the registry's result when the logger's
// Parameters key or its AppDirectory value cannot be read, 5118 when the
// value is not a string.
uint32_t LoggerControlFilePath(std::string& path);

// Reads a control file: 0, 5119 (not opened) or 5120 (a read failed). A
// malformed line is skipped; so is a Logfile that is not a bare name of
// letters, digits, '.' and '_', and a LogSize outside 1 to 2097151.
uint32_t ReadLoggerControlFile(const std::string& path, LoggerControlSettings& out);
// The text the writer puts into the file for these settings at `now`.
std::string ControlFileText(const LoggerControlSettings& settings, time_t now);
// Writes the file in place of the old (a reader sees the old or the new
// one whole) and asks the logger to reload it: 0 or 5119, then the reload's
// status with its answer.
uint32_t WriteLoggerControlFile(const std::string& path, const LoggerControlSettings& settings, uint32_t budget,
                                uint32_t* answer);
// 0 when the settings may be written, else the refusal (5123 to 5126).
uint32_t CheckControlSettings(const LoggerControlSettings& settings);

// Line parsing: skips the characters up to the next blank and then the
// blanks; 0 while the position is still inside the line, else 5122.
uint32_t SkipControlWord(const std::string& line, size_t& position);
// 0 when the first five characters from `position` are each '?' or a
// hexadecimal digit, else 5121.
uint32_t CheckPopupPattern(const std::string& line, size_t position);
bool FindPopupEntry(uint8_t type, const std::vector<PopupEntry>& entries);
