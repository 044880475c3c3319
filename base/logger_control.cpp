/*
 * Reads and writes the event logger's control file. The path comes from the logger's AppDirectory
 * registry value, so every read or write starts with LoggerControlFilePath. The reader walks the
 * file line by line, picks out keyword lines by case-insensitive prefix and fills a
 * LoggerControlSettings with flags, the log name, its size and pop-up entries. The writer
 * validates the settings, renders the whole file from them, replaces the file atomically and asks
 * the logger to reload it. The 490 and 500 handlers pack and unpack these settings into reply and
 * request fields.
 */
#include "base/logger_control.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "base/handlers.h"
#include "base/logger_client.h"
#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/filenames.h"
#include "platform/registry.h"

namespace {

const char kParametersKey[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";
const char kControlFileName[] = "evnctrlf.txt";

// Indexed by type number minus one. ReadPopup tries the names in this order and takes the first
// one found at the line start or after a blank.
const char* const kEventTypeNames[kMaxPopupEntries] = {
    "SSA_DISK_ERR4",      "DISK_ERR4",         "SSA_DISK_ERR2",   "DISK_ERR1",        "SSA_DISK_ERR3",
    "SSA_LINK_ERROR",     "SSA_DETECTED_ERROR", "SSA_DEVICE_ERROR", "SSA_DEGRADED_ERROR", "SSA_HDW_ERROR",
    "SSA_HDW_RECOVERED",  "SSA_SOFTWARE_ERROR", "SSA_LINK_OPEN",   "SSA_DISK_ERR1",    "SSA_LOGGING_ERROR",
    "SSA_ARRAY_ERROR",    "SSA_SETUP_ERROR",   "SSA_REMOTE_ERROR", "SSA_CACHE_ERROR",  "SSA_CONFIG_COMPLETE",
    "SSA_CACHE_BATTERY",  "SSA_ENCL_ERR1",     "SSA_ENCL_ERR2",
};

bool StartsWithNoCase(const std::string& line, const char* keyword) {
  const size_t n = std::strlen(keyword);
  if (line.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(keyword[i])))
      return false;
  return true;
}

bool PatternChar(char c) { return c == '?' || std::isxdigit(static_cast<unsigned char>(c)); }

// A log file name the logger resolves inside its application directory.
bool BareLogName(const std::string& name) { return plat::IsPlainFileName(name, kMaxLogNameLength); }

// Past the keyword and its "=" word; false when the line has no value there.
bool SkipToValue(const std::string& line, size_t& at) {
  // The first skip lands on the "=" word and the second lands on the value, so "LogSize = 512"
  // gives the value at index 10. The "=" must stand apart: in "LogSize=512" the first skip runs to
  // the end of the line and fails.
  if (SkipControlWord(line, at) != 0 || line[at] != '=') return false;
  return SkipControlWord(line, at) == 0;
}

void ReadLogfile(const std::string& line, LoggerControlSettings& out) {
  size_t at = 0;
  // A '#' right after "=" means the value is only a comment, so hasName stays false.
  if (!SkipToValue(line, at) || line[at] == '#') return;
  // The name runs up to the first character no plain file name holds (the
  // blank before the comment).
  size_t end = at;
  while (end < line.size() && plat::IsPlainFileNameChar(line[end])) ++end;
  const std::string name = line.substr(at, end - at);
  // A rejected name leaves hasName false, and CheckControlSettings would then refuse these
  // settings.
  if (!BareLogName(name)) return;
  out.logFileName = name;
  out.hasName = true;
}

void ReadLogSize(const std::string& line, LoggerControlSettings& out) {
  size_t at = 0;
  if (!SkipToValue(line, at)) return;
  errno = 0;
  char* end = nullptr;
  const long kb = std::strtol(line.c_str() + at, &end, 10);
  // Text after the number is not checked, so "LogSize = 2048    # comment" yields 2048. Overflow,
  // a missing number, or a value outside 1 to kMaxLogSizeKb leaves logSize unchanged.
  if (errno != 0 || end == line.c_str() + at || kb < 1 || kb > static_cast<long>(kMaxLogSizeKb)) return;
  out.logSize = static_cast<uint32_t>(kb);
}

void ReadPopup(const std::string& line, LoggerControlSettings& out) {
  uint8_t type = 0;
  for (uint32_t t = 1; t <= kMaxPopupEntries && !type; ++t) {
    const size_t at = line.find(kEventTypeNames[t - 1]);
    // The blank test keeps "SSA_DISK_ERR1" from being taken as "DISK_ERR1" (type 4), because that
    // match is preceded by '_'. The search then reaches type 14.
    if (at != std::string::npos && (at == 0 || line[at - 1] == ' ')) type = static_cast<uint8_t>(t);
  }
  // Only the first POPUP line of a type is kept; later ones for the same type are ignored.
  if (!type || FindPopupEntry(type, out.popups)) return;
  size_t at = 0;
  // The pattern is the third word: one skip passes "POPUP", the next passes the event-type name.
  if (SkipControlWord(line, at) != 0 || SkipControlWord(line, at) != 0) return;
  if (CheckPopupPattern(line, at) != 0) return;
  PopupEntry e;
  e.type = type;
  // Copies exactly the five pattern characters. The trailing zero byte keeps its default of 0.
  std::memcpy(e.pattern, line.data() + at, sizeof e.pattern);
  out.popups.push_back(e);
}

// ctime's form of the local time: "Wed Jun 30 21:49:08 1993".
std::string CtimeText(time_t now) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  struct tm t;
  // A failed conversion still gives 24 characters, the length of ctime's text.
  if (!localtime_r(&now, &t)) return std::string(24, '?');
  char b[64];
  // "%3d" pads the day to three columns, so day 3 reads "Jun  3" and day 30 reads "Jun 30".
  std::snprintf(b, sizeof b, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays + 3 * t.tm_wday, kMonths + 3 * t.tm_mon,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
  return b;
}

}  // namespace

const char* EventTypeName(uint32_t type) {
  return type >= 1 && type <= kMaxPopupEntries ? kEventTypeNames[type - 1] : nullptr;
}

uint32_t LoggerControlFilePath(std::string& path) {
  // Cleared first, so a caller sees an empty path on any failure.
  path.clear();
  plat::RegKey key;
  long rc = plat::RegKey::Open(kParametersKey, key);
  if (rc != 0) return static_cast<uint32_t>(rc);
  std::string directory;
  uint32_t type = 0;
  rc = key.QueryString("AppDirectory", directory, &type);
  if (rc != 0) return static_cast<uint32_t>(rc);
  if (type != plat::REG_SZ) return kStatusCtrlNotString;
  path = directory + "/" + kControlFileName;
  return 0;
}

uint32_t SkipControlWord(const std::string& line, size_t& position) {
  while (position < line.size() && line[position] != ' ') ++position;
  while (position < line.size() && line[position] == ' ') ++position;
  // Reaching the end of the line fails, so a keyword with nothing after it cannot yield a
  // position. Example: "POPUP  X" from 0 stops at 7 and returns 0.
  return position < line.size() ? 0 : kStatusCtrlEndOfLine;
}

uint32_t CheckPopupPattern(const std::string& line, size_t position) {
  // Five characters must remain from position; a shorter tail fails before any character is looked
  // at.
  if (position + 5 > line.size()) return kStatusCtrlPattern;
  for (size_t i = 0; i < 5; ++i)
    if (!PatternChar(line[position + i])) return kStatusCtrlPattern;
  return 0;
}

bool FindPopupEntry(uint8_t type, const std::vector<PopupEntry>& entries) {
  for (const PopupEntry& e : entries)
    if (e.type == type) return true;
  return false;
}

uint32_t ReadLoggerControlFile(const std::string& path, LoggerControlSettings& out) {
  // Reset so that entries from an earlier read do not carry over.
  out = LoggerControlSettings{};
  std::ifstream in(path, std::ios::binary);
  if (!in) return kStatusCtrlOpen;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the CR of CRLF line endings so that values end where the writer put them.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // The first matching prefix wins. A line starting with a blank matches no keyword and is
    // ignored.
    if (StartsWithNoCase(line, "Vantrel"))
      out.flags |= kCtrlFamilyLogging;
    else if (StartsWithNoCase(line, "LINKSPEEDHEALTHCHECK"))
      out.flags |= kCtrlLinkSpeedCheck;
    else if (StartsWithNoCase(line, "SNMP"))
      out.flags |= kCtrlSnmp;
    else if (StartsWithNoCase(line, "Logfile"))
      ReadLogfile(line, out);
    else if (StartsWithNoCase(line, "LogSize"))
      ReadLogSize(line, out);
    else if (StartsWithNoCase(line, "POPUP"))
      ReadPopup(line, out);
  }
  // bad() is set only by a failed read, not by reaching the end. Only the name is cleared; flags,
  // size and pop-ups read so far remain.
  if (in.bad()) {
    out.hasName = false;
    out.logFileName.clear();
    return kStatusCtrlRead;
  }
  return 0;
}

uint32_t CheckControlSettings(const LoggerControlSettings& s) {
  // Applies the same name and size rules the reader uses, so anything written here reads back
  // unchanged.
  if (!s.hasName || !BareLogName(s.logFileName)) return kStatusCtrlBadName;
  if (s.logSize < 1 || s.logSize > kMaxLogSizeKb) return kStatusCtrlBadSize;
  for (const PopupEntry& e : s.popups) {
    if (!EventTypeName(e.type)) return kStatusCtrlBadType;
    for (char c : e.pattern)
      if (!PatternChar(c)) return kStatusCtrlBadPattern;
  }
  return 0;
}

std::string ControlFileText(const LoggerControlSettings& s, time_t now) {
  const bool link = s.flags & kCtrlLinkSpeedCheck, family = s.flags & kCtrlFamilyLogging, snmp = s.flags & kCtrlSnmp;
  std::string t;
  t += "# Modified in " + CtimeText(now) + "\n";
  t += "\n";
  t += "#" + std::string(44, '=') + "\n";
  t += "\n";
  t += "# SSA Event binary log file parameters\n";
  // The blanks before '#' end the name for ReadLogfile, and strtol in ReadLogSize stops at them.
  t += "Logfile = " + s.logFileName + "    # Name of the SSA Event binary log file\n";
  t += "LogSize = " + std::to_string(s.logSize) + "    # Event binary log file size (Kb)\n";
  t += "\n";
  t += link ? "#on\n" : "#off\n";
  // Disabled options are written commented out. The reader skips '#' lines, so each flag reads
  // back as it was written.
  t += link ? "LINKSPEEDHEALTHCHECK\n" : "# LINKSPEEDHEALTHCHECK\n";
  t += "\n";
  t += std::string("# Vantrel logging support is ") + (family ? "on" : "off") + "\n";
  t += family ? "Vantrel\n" : "# Vantrel\n";
  t += "\n";
  t += std::string("# SNMP logging support is ") + (snmp ? "on" : "off") + "\n";
  t += snmp ? "SNMP\n" : "# SNMP\n";
  t += "# POP UP LISTING\n";
  for (const PopupEntry& e : s.popups)
    t += std::string("POPUP  ") + EventTypeName(e.type) + "  " + std::string(e.pattern, sizeof e.pattern) + "\n";
  return t;
}

uint32_t WriteLoggerControlFile(const std::string& path, const LoggerControlSettings& settings, uint32_t budget,
                                uint32_t* answer) {
  *answer = 0;
  std::string error;
  // Any write failure maps to 5119; the error text is not passed on. The reload is requested only
  // after the new file is in place.
  if (!plat::WriteFileAtomic(path, ControlFileText(settings, plat::Time()), error, 0644)) return kStatusCtrlOpen;
  return EventLoggerRequest(kFnReload, 0, path, 0, 0, answer, budget);
}

// 490: the name with its NUL (only the NUL when the file names none), the
// size, the flags, the number of pop-up entries and the entries.
RequestStatus ReadLoggerControlFile(const RequestParams&, ReplyFields& reply) {
  std::string path;
  uint32_t status = LoggerControlFilePath(path);
  if (status != 0) return StatusOf(status);
  LoggerControlSettings s;
  status = ReadLoggerControlFile(path, s);
  if (status != 0) return StatusOf(status);
  // An empty name still contributes its NUL, so the field is never empty.
  bool ok = reply.Add(s.logFileName.c_str(), static_cast<uint32_t>(s.logFileName.size() + 1));
  // The && chain stops adding fields after the first failed Add and reports 5117.
  ok = ok && reply.AddU32(s.logSize) && reply.AddU32(s.flags) && reply.AddU32(static_cast<uint32_t>(s.popups.size()));
  // Entries go out raw, seven bytes each, in PopupEntry's layout.
  ok = ok && reply.Add(s.popups.data(), static_cast<uint32_t>(s.popups.size() * kPopupEntrySize));
  return StatusOf(ok ? 0 : kStatusCtrlNoMemory);
}

// 500: P0 the name with its NUL, P1 the size in KB, P2 the flags (first
// byte), P3 the number of entries, P4 the entries, P5 the budget. The first
// field of the reply is the logger's answer to the reload, also on failure.
// Fields that contradict each other are refused before anything is written.
RequestStatus WriteLoggerControlFile(const RequestParams& params, ReplyFields& reply) {
  // The answer field is added first on every path, success or not.
  auto answered = [&](uint32_t status, uint32_t answer) {
    reply.AddU32(answer);
    return StatusOf(status);
  };
  const uint32_t nameSize = params.Size(0), count = params.U32(3);
  const char* name = static_cast<const char*>(params.Data(0));
  // Refuses a name without a NUL inside its field, more than 23 entries, or an entries block too
  // short for the count. For example, 3 entries need 21 bytes.
  if (!name || !memchr(name, '\0', nameSize) || count > kMaxPopupEntries ||
      count * kPopupEntrySize > params.Size(4))
    return answered(kReqMalformedRequest, kReqMalformedRequest);
  LoggerControlSettings s;
  s.hasName = true;
  s.logFileName = name;
  s.logSize = params.U32(1);
  uint8_t flags = 0;
  // Only the first byte of P2 is taken as the flags.
  params.Block(2, &flags, 1);
  s.flags = flags;
  const uint8_t* entries = static_cast<const uint8_t*>(params.Data(4));
  s.popups.resize(count);
  if (count) std::memcpy(s.popups.data(), entries, count * kPopupEntrySize);
  uint32_t status = CheckControlSettings(s);
  // The refusal number is sent both as the status and as the answer.
  if (status != 0) return answered(status, status);
  std::string path;
  status = LoggerControlFilePath(path);
  // The logger was never asked, so the answer is 0.
  if (status != 0) return answered(status, 0);
  uint32_t answer = 0;
  status = WriteLoggerControlFile(path, s, params.U32(5), &answer);
  return answered(status, answer);
}
