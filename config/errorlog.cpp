/*
 * Keeps the configurator's error log and turns message-file items into text. ErrorLogOpen sets the
 * stream and flag that every writer here checks, so logging before it or after ErrorLogClose is
 * skipped. Formatting fetches an item's text and reduces it and the expected arguments to
 * signatures of one letter per conversion. A text whose conversions do not match is refused: the
 * mismatch is logged and an empty string is given instead of handing vsnprintf the wrong
 * arguments. When a module is given, the first two conversions take the module and line and are
 * formatted apart from the caller's arguments.
 */
#include "errorlog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "cell.h"
#include "nls.h"

// Shared by every writer; the writers test ErrorLogIsOpen, not the pointer.
FILE* ErrorLogStream = nullptr;
bool ErrorLogIsOpen = false;

bool ErrorLogOpen(const char* path) {
  // Every configurator holds a shared lock on its log for as long as it
  // runs. Only the one that finds no other there starts the log afresh; one
  // started beside another in the same directory appends behind its lines.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // The exclusive lock is granted only when no other descriptor holds a lock on the file, so only
  // the first configurator truncates it. The flock after this turns whichever lock is held into a
  // shared one.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (::ftruncate(fd, 0) != 0) {
      // errno is saved because close may change it, so callers see the error of the call that
      // failed.
      const int error = errno;
      ::close(fd);
      errno = error;
      return false;
    }
  }
  ::flock(fd, LOCK_SH);
  FILE* f = ::fdopen(fd, "a");
  if (!f) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  // Unbuffered, so each line reaches the file as soon as it is written.
  std::setvbuf(f, nullptr, _IONBF, 0);
  ErrorLogStream = f;
  ErrorLogIsOpen = true;
  return true;
}

void ErrorLogClose() {
  // fclose also closes the descriptor, which drops its flock lock.
  if (ErrorLogIsOpen) std::fclose(ErrorLogStream);
  ErrorLogStream = nullptr;
  ErrorLogIsOpen = false;
}

void ErrorLogFlush() {
  if (ErrorLogIsOpen) std::fflush(ErrorLogStream);
}

void ErrorLogPrintf(const char* format, ...) {
  if (!ErrorLogIsOpen) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(ErrorLogStream, format, args);
  va_end(args);
}

namespace {

// No field of a message may be wider than a whole screen: a width or
// precision beyond it would only make the text as long as it says.
constexpr long kMostFieldWidth = long{kCellMaxColumns} * kCellMaxRows;

// Steps over the digits at p; false when their number is above the bound.
bool FieldWidthFits(const char*& p) {
  // The value stops growing once it passes the bound, so a long run of digits cannot overflow; the
  // digits are still stepped over and the answer is false. No digits give 0, which fits.
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value <= kMostFieldWidth) value = value * 10 + (*p - '0');
  return value <= kMostFieldWidth;
}

}  // namespace

// One letter per conversion: d for int, l for long, u for unsigned, L for unsigned long, c, s, f
// for floating point, and ? for anything refused; "%%" adds nothing. "%s:%d %5.2f %lx" gives
// "sdfL".
std::string FormatSignature(const char* format) {
  std::string sig;
  for (const char* p = format; *p; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p && std::strchr("-+ #0", *p)) ++p;
    bool fits = FieldWidthFits(p);
    if (*p == '.') {
      ++p;
      fits = FieldWidthFits(p) && fits;
    }
    int longs = 0;
    while (*p == 'l' || *p == 'h') {
      if (*p == 'l') ++longs;
      ++p;
    }
    if (!fits) {
      // Refused like a conversion of the wrong kind.
      sig += '?';
      // A '%' at the very end leaves p on the terminator; returning stops the loop's ++p from
      // stepping past it.
      if (!*p) return sig;
      continue;
    }
    switch (*p) {
      case 'd':
      case 'i':
        sig += longs ? 'l' : 'd';
        break;
      case 'u':
      case 'x':
      case 'X':
        sig += longs ? 'L' : 'u';
        break;
      case 'c':
        sig += 'c';
        break;
      case 's':
        sig += longs ? '?' : 's';
        break;
      case 'f':
      case 'g':
      case 'e':
        sig += 'f';
        break;
      // '*' widths, p, n and unknown letters end up here.
      default:
        sig += '?';
        if (!*p) return sig;
        break;
    }
  }
  return sig;
}

namespace {

// Integer conversions of one width may stand for each other.
bool SameKind(char a, char b) {
  // c counts as d because a char argument is passed as an int, and u matches d and L matches l at
  // the same width; so a text with "%u" fits a "d" argument.
  auto norm = [](char c) { return c == 'u' ? 'd' : c == 'L' ? 'l' : c == 'c' ? 'd' : c; };
  return norm(a) == norm(b);
}

bool Fits(const std::string& have, const std::string& want) {
  if (have.size() != want.size()) return false;
  for (size_t i = 0; i < have.size(); ++i) {
    // A '?' in the text never fits, whatever is wanted.
    if (have[i] == '?' || !SameKind(have[i], want[i])) return false;
  }
  return true;
}

// The length of the part of a format up to the end of its n-th conversion.
size_t AfterConversions(const std::string& format, int n) {
  // "%%" is stepped over without being counted. For "%s:%d: rc %d" with n of 2 the result is 5,
  // the end of the second conversion, so the lead is "%s:%d".
  size_t i = 0;
  while (n > 0 && i < format.size()) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      ++i;
      continue;
    }
    while (i < format.size() && !std::strchr("diouxXcsfgeEpn", format[i])) ++i;
    if (i < format.size()) ++i;
    --n;
  }
  return i;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string VFormat(const std::string& format, va_list args) {
  // vsnprintf consumes its va_list, so the length is measured on a copy and args are kept for the
  // write. The string holds n characters, and vsnprintf is given room for its terminator; an
  // encoding error gives "".
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format.c_str(), copy);
  va_end(copy);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  std::vsnprintf(out.data(), out.size() + 1, format.c_str(), args);
  return out;
}

std::string Lead(const std::string& format, const char* module, int line) {
  const int n = std::snprintf(nullptr, 0, format.c_str(), module, line);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format.c_str(), module, line);
  return out;
}
#pragma GCC diagnostic pop

}  // namespace

std::string VFormatErrorItem(const char* item, const char* comment, const char* module, int line,
                             const char* signature, va_list args) {
  // With a comment, the fetched text must carry the comment's conversions after the item's own,
  // which is why they are appended to want.
  const std::string format = comment ? NLS_Text("Error", item, 1, comment) : NLS_Text("Error", item, 0);
  // The module and line take the first two conversions; LogErrorWithRc, for example, expects
  // "sdd".
  std::string want = std::string(module ? "sd" : "") + signature;
  if (comment) want += FormatSignature(comment);
  if (!Fits(FormatSignature(format.c_str()), want)) {
    ErrorLogPrintf("%s:%d: Message file item %s of section Error does not fit its arguments (%s)\n",
                   module ? module : "cfglog", line, item, want.c_str());
    return "";
  }
  if (!module) return VFormat(format, args);
  // args hold only the caller's values, so the text is split after the module and line conversions
  // and the two parts are formatted separately.
  const size_t split = AfterConversions(format, 2);
  return Lead(format.substr(0, split), module, line) + VFormat(format.substr(split), args);
}

std::string FormatTextItem(const char* section, const char* item, const char* signature, ...) {
  const std::string format = NLS_Text(section, item, 0);
  // There is no module lead here, so the signature must cover every conversion in the text.
  if (!Fits(FormatSignature(format.c_str()), signature)) {
    ErrorLogPrintf("Message file item %s of section %s does not fit its arguments (%s)\n", item, section, signature);
    return "";
  }
  va_list args;
  va_start(args, signature);
  std::string text = VFormat(format, args);
  va_end(args);
  return text;
}

std::string FormatErrorItem(const char* item, const char* comment, const char* module, int line,
                            const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  std::string text = VFormatErrorItem(item, comment, module, line, signature, args);
  va_end(args);
  return text;
}

namespace {

void LogItem(const char* item, const char* comment, const char* module, int line, const char* signature,
             va_list args) {
  if (!ErrorLogIsOpen) return;
  // A mismatch gives an empty string, so nothing is written beyond the mismatch line already
  // logged.
  const std::string text = VFormatErrorItem(item, comment, module, line, signature, args);
  std::fputs(text.c_str(), ErrorLogStream);
}

void LogFixed(const char* item, const char* module, int line, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  LogItem(item, nullptr, module, line, signature, args);
  va_end(args);
}

}  // namespace

void LogError(const char* module, int line) { LogFixed("Error", module, line, ""); }

void LogErrorWithRc(const char* module, int line, int rc) { LogFixed("ErrorWithRc", module, line, "d", rc); }

void LogErrorWithComment(const char* module, int line, const char* comment, ...) {
  va_list args;
  va_start(args, comment);
  // The comment's own arguments are the only variable ones, so the item itself expects none.
  LogItem("ErrorWithComment", comment, module, line, "", args);
  va_end(args);
}

void LogErrorItem(const char* item, const char* comment, const char* module, int line, const char* signature, ...) {
  va_list args;
  va_start(args, signature);
  LogItem(item, comment, module, line, signature, args);
  va_end(args);
}

void LogDisplayError(const char* module, int line) { LogFixed("DisplayError", module, line, ""); }

void LogDisplayStatus(const char* module, int line) { LogFixed("DisplayStatus", module, line, ""); }
