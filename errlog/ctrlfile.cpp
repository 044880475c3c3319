/*
 * Turns the logger's control-file text into a LoggerConfig and swaps a reread file into the
 * running logger. ParseControlText empties the config and feeds each byte to Parser, a state
 * machine that stops at the first error and leaves its row, column and negative code in
 * CtrlFileResult. ReadControlFile locates and reads the file first, giving positive errno codes
 * when that fails. ReloadControlFile parses into a fresh config, reopens the log only when its
 * name or size changed, falls back to the old log when the new one cannot be used, and only then
 * moves the fresh settings into the current config. ControlFileErrorText turns either kind of code
 * into message text.
 */
#include "ctrlfile.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "logfile.h"
#include "logger.h"
#include "nls.h"
#include "platform/filecache.h"
#include "platform/filenames.h"
#include "platform/msgbox.h"

namespace {

// The longest keyword, type name or value the parser collects; one more character is an error with
// a code of its kind: -8 for a keyword, -4 for a type name, -12 for a size, -15 for a file name.
constexpr size_t kBufferMax = 199;
// Sizes above this many kilobytes would not fit the log's offsets.
constexpr long kMaxLogKb = 2097151;

bool Blank(int c) { return c == ' ' || c == '\t'; }

bool EqualNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A log file name is a bare name inside the application directory.
bool LogNameChar(int c) { return c >= 0 && c <= 0xFF && plat::IsPlainFileNameChar(static_cast<char>(c)); }

// Holds the read position and the state of the entry being read; each Step either advances or
// records the first error in the result, after which ParseControlText feeds no more.
class Parser {
 public:
  Parser(LoggerConfig& c, CtrlFileResult& r) : cfg_(c), res_(r) {}

  // Feeds one character (-1: end of file); false once an error is set.
  bool Feed(int c) {
    if (c == '\r') return true;
    // Carriage returns are dropped before counting, so CRLF and bare line feeds give the same
    // positions; the position is that of the character being fed, 1-based, and the character after
    // a line feed is column 1 of the next row.
    const int row = row_, col = col_;
    if (c == '\n') {
      ++row_;
      col_ = 1;
    } else {
      ++col_;
    }
    return Step(c, row, col);
  }

  // The end of the file counts as a last line feed, at the end.
  bool Finish() {
    const int row = row_, col = col_;
    if (!Feed('\n')) return false;
    // These errors are reported at the end-of-file position, one past the last character. A
    // missing LogSize gives -11 only when logSize was below 1024 before parsing, because Empty
    // does not reset it.
    if (cfg_.logFileName.empty() || cfg_.logFileName.size() > kLogNameMax) return Error(-14, row, col);
    if (cfg_.logSize < 1024) return Error(-11, row, col);
    return true;
  }

 private:
  bool Error(int code, int row, int col) {
    res_ = {row, col, code};
    return false;
  }

  bool EndValue(int c, int row, int col) {
    if (state_ == 4) {
      if (buf_.size() > kLogNameMax) return Error(-15, row, col);
      // The log is a file of the logger's own directory.
      if (!plat::IsPlainFileName(buf_, kLogNameMax)) return Error(-13, row, col);
      cfg_.logFileName = buf_;
    } else {
      // The size is in kilobytes, with digits read up to the first non-digit: "64K" and "64" both
      // give 65536 bytes, and "K64" gives 0 and error -10. The running check stops above 2097151,
      // whose byte count 2147482624 still fits an int32_t.
      long kb = 0;
      for (char d : buf_) {
        if (!std::isdigit(static_cast<unsigned char>(d))) break;
        kb = kb * 10 + (d - '0');
        if (kb > kMaxLogKb) return Error(-12, row, col);
      }
      if (kb * 1024 < 1024) return Error(-10, row, col);
      cfg_.logSize = static_cast<int32_t>(kb * 1024);
    }
    state_ = c == '\n' ? 0 : 2;
    return true;
  }

  bool Step(int c, int row, int col) {
    switch (state_) {
      case 0:
        if (Blank(c) || c == '\n') return true;
        if (c == '#') {
          state_ = 3;
          return true;
        }
        if (std::isalpha(c)) {
          buf_.assign(1, static_cast<char>(c));
          state_ = 1;
          return true;
        }
        return Error(-6, row, col);
      case 1:
        if (Blank(c) || c == '\n') {
          const int next = 0;
          // Flag keywords return to state 0, so more keywords may follow on the same line; PLANTER
          // is accepted with no effect.
          if (EqualNoCase(buf_, "Logfile")) {
            state_ = 4;
          } else if (EqualNoCase(buf_, "LogSize")) {
            state_ = 5;
          } else if (EqualNoCase(buf_, "POPUP")) {
            state_ = 6;
          } else if (EqualNoCase(buf_, "Vantrel")) {
            cfg_.alertFlags |= kAlertCommand;
            state_ = next;
          } else if (EqualNoCase(buf_, "SNMP")) {
            cfg_.alertFlags |= kAlertSnmp;
            state_ = next;
          } else if (EqualNoCase(buf_, "LINKSPEEDHEALTHCHECK")) {
            cfg_.alertFlags |= kLinkSpeedCheck;
            state_ = next;
          } else if (EqualNoCase(buf_, "PLANTER")) {
            state_ = next;
          } else {
            return Error(-7, row, col);
          }
          buf_.clear();
          equals_ = false;
          return true;
        }
        if (buf_.size() >= kBufferMax) return Error(-8, row, col);
        buf_ += static_cast<char>(c);
        return true;
      case 2:
      case 3:
        if (c == '\n') state_ = 0;
        return true;
      case 4:
      case 5:
        // Blanks before a value are skipped, and one '=' is allowed before the value, never after
        // it: "LogSize 64", "LogSize=64" and "LogSize = 64" are the same, while "LogSize 6=4" or
        // "LogSize==64" is -9.
        if (buf_.empty() && Blank(c)) return true;
        if (c == '=') {
          if (equals_ || !buf_.empty()) return Error(-9, row, col);
          equals_ = true;
          return true;
        }
        if ((Blank(c) || c == '\n') && !buf_.empty()) return EndValue(c, row, col);
        if (state_ == 4 && c != '\n' && LogNameChar(c)) {
          if (buf_.size() >= kBufferMax) return Error(-15, row, col);
          buf_ += static_cast<char>(c);
          return true;
        }
        if (state_ == 5 && std::isalnum(c)) {
          if (buf_.size() >= kBufferMax) return Error(-12, row, col);
          buf_ += static_cast<char>(c);
          return true;
        }
        return Error(state_ == 4 ? -13 : -10, row, col);
      case 6:
        // Only a blank ends the type name, which must equal one of the event-type message texts
        // exactly, case included; line feeds and characters other than letters, digits and '_' are
        // passed over.
        if (Blank(c) && !buf_.empty()) {
          for (int t = 0; t < kEventTypeCount; ++t) {
            if (buf_ == Msg(kEventTypes[t].slot)) {
              type_ = t;
              buf_.clear();
              state_ = 7;
              return true;
            }
          }
          return Error(-5, row, col);
        }
        if (std::isalnum(c) || c == '_') {
          if (buf_.size() >= kBufferMax) return Error(-4, row, col);
          buf_ += static_cast<char>(c);
        }
        return true;
      case 7:
        if (buf_.empty() && Blank(c)) return true;
        // A pattern is exactly five hexadecimal digits or '?', stored upper-case; a sixth
        // character, or a blank or line feed after fewer than five, is -1.
        if ((std::isxdigit(c) || c == '?') && buf_.size() < 5) {
          buf_ += static_cast<char>(std::toupper(c));
          return true;
        }
        if ((Blank(c) || c == '\n') && buf_.size() == 5) {
          bool added = AddPopupEntry(buf_.data(), type_, cfg_) == 0;
          buf_.clear();
          // A level is read only after a flag keyword has set a flag earlier in the file and the
          // pattern ends with a blank; otherwise the entry keeps level 7 and the rest of the line
          // is ignored.
          if (added && cfg_.alertFlags && c != '\n') {
            state_ = 8;
          } else {
            state_ = c == '\n' ? 0 : 2;
          }
          return true;
        }
        return Error(-1, row, col);
      case 8:
        // The level must follow the single blank after the pattern. A line feed ends the line, a
        // second blank ignores the rest of it, and a digit 0 to 7 sets the level of the entry just
        // added and returns to keyword state. 8 or 9 is -16, and other characters are skipped.
        if (c == '\n') {
          state_ = 0;
        } else if (Blank(c)) {
          state_ = 2;
        } else if (c >= '0' && c <= '7') {
          cfg_.popups[type_].back().level = static_cast<uint8_t>(c - '0');
          state_ = 0;
        } else if (c == '8' || c == '9') {
          return Error(-16, row, col);
        }
        return true;
    }
    return true;
  }

  LoggerConfig& cfg_;
  CtrlFileResult& res_;
  // 0 between entries, 1 keyword, 2 rest of line ignored, 3 comment, 4 Logfile value, 5 LogSize
  // value, 6 POPUP type name, 7 pattern, 8 level.
  int state_ = 0;
  int row_ = 1, col_ = 1;
  std::string buf_;
  bool equals_ = false;
  int type_ = 0;
};

void Empty(LoggerConfig& c) {
  for (auto& l : c.popups) l.clear();
  c.nonEmptyLists = 0;
  c.logFileName.clear();
  c.alertFlags = 0;
}

}  // namespace

int AddPopupEntry(const char pattern[5], int typeIndex, LoggerConfig& config) {
  // Gives -2 for a type index outside the table and 0 otherwise. nonEmptyLists counts the lists
  // holding at least one entry, and exactly five pattern bytes are copied, with no terminator.
  if (typeIndex < 0 || typeIndex >= kEventTypeCount) return -2;
  auto& list = config.popups[typeIndex];
  if (list.empty()) ++config.nonEmptyLists;
  PopupPattern p;
  std::memcpy(p.pattern, pattern, 5);
  // Entries read before any alert keyword get the level of those after one.
  p.level = 7;
  list.push_back(p);
  return 0;
}

void ParseControlText(const std::string& text, LoggerConfig& config, CtrlFileResult& result) {
  Empty(config);
  result = CtrlFileResult{};
  Parser p(config, result);
  for (unsigned char c : text)
    if (!p.Feed(c)) return;
  p.Finish();
}

void ReadControlFile(const std::string& name, LoggerConfig& config, CtrlFileResult& result) {
  result = CtrlFileResult{};
  std::string path;
  int found = FindFileOnPath(name, "PATH", R_OK, path);
  // A result of 1 becomes EACCES and any other nonzero result ENOENT; on these early returns
  // config is not emptied.
  if (found != 0) {
    result.code = found == 1 ? EACCES : ENOENT;
    return;
  }
  std::string text;
  bool opened = false;
  if (!plat::ReadWholeFile(path, text, &opened)) {
    result.code = opened ? EIO : errno ? errno : ENOENT;
    return;
  }
  ParseControlText(text, config, result);
}

void AdoptLoggerConfig(LoggerConfig& current, LoggerConfig& fresh) {
  current.logFileName = fresh.logFileName;
  current.logSize = fresh.logSize;
  current.alertFlags = fresh.alertFlags;
  current.nonEmptyLists = fresh.nonEmptyLists;
  for (int t = 0; t < kEventTypeCount; ++t) {
    current.popups[t] = fresh.popups[t];
    fresh.popups[t].clear();
  }
}

LogResult ReloadControlFile(const std::string& name, LoggerConfig& current, const std::string& allowedPath) {
  if (!allowedPath.empty()) {
    // The request names the file to read; only the logger's own control
    // file may be read, whoever put the request.
    char* want = realpath(allowedPath.c_str(), nullptr);
    char* got = realpath(name.c_str(), nullptr);
    // A name that does not resolve returns its errno. An allowed path that does not resolve makes
    // the comparison fail and gives EACCES.
    int err = got ? 0 : (errno ? errno : ENOENT);
    bool same = want && got && std::strcmp(want, got) == 0;
    std::free(want);
    std::free(got);
    if (err) return {kLogLoggerError, err};
    if (!same) return {kLogLoggerError, EACCES};
  }
  LoggerConfig fresh;
  CtrlFileResult r;
  ReadControlFile(name, fresh, r);
  if (r.code != 0) return {kLogLoggerError, r.code};
  if (fresh.logFileName != current.logFileName || fresh.logSize != current.logSize) {
    LOG_Close();
    // The new log is checked as at start-up: a damaged one is set aside and
    // started afresh, never walked.
    LogResult opened = LOG_Open(0, fresh.logFileName.c_str(), fresh.logSize);
    if (opened.cls == kLogOk && !CheckOpenedLog()) {
      LOG_Close();
      opened = LogError(LOGERROR_WrongFileHeader);
    }
    // On failure the old log is reopened with the unchanged current settings, giving ReloadKeptOld
    // if that worked and ReloadNoLog if not; current keeps its old configuration either way.
    if (opened.cls) {
      LogResult back = LOG_Open(0, current.logFileName.c_str(), current.logSize);
      return LogError(back.cls ? LOGERROR_ReloadNoLog : LOGERROR_ReloadKeptOld);
    }
  }
  AdoptLoggerConfig(current, fresh);
  return LogOk();
}

std::string ControlFileErrorText(const CtrlFileResult& r, const std::string& name) {
  if (r.code > 0)
    return NLS_Format(Msg(MSG_CtrlCannotOpen), {name.c_str(), std::strerror(r.code), Msg(MSG_ExitText)});
  // -16 has a slot of its own: the slot the table would give it holds the
  // three-argument "cannot open" text.
  int slot = r.code == -16 ? MSG_CtrlLevelError : 65 - r.code;
  // Codes -1 to -15 give slots 66 to 80, so -7 gives 72; code 0 (slot 65) and codes below -17 fall
  // back to MSG_LogErrorOther.
  if (slot < 66 || (slot > 82 && slot != MSG_CtrlLevelError)) slot = MSG_LogErrorOther;
  std::string row = std::to_string(r.row), col = std::to_string(r.column);
  return NLS_Format(Msg(MSG_CtrlError), {Msg(slot), name.c_str(), row.c_str(), col.c_str(), Msg(MSG_ExitText)});
}

void PopupCtrlFileError(const CtrlFileResult& r, const std::string& name) {
  plat::MessageBeep(plat::MB_ICONERROR);
  plat::MessageBox(ControlFileErrorText(r, name), Msg(MSG_Caption),
                   plat::MB_SERVICE_NOTIFICATION | plat::MB_SETFOREGROUND | plat::MB_ICONERROR);
}
