/*
 * Loads the logger's message texts from a message file found on PATH, checks each one against the
 * number of arguments it must take, and formats them with positional "%(n)s" directives. NLS_Load
 * reads the file into memory once (ReadLines) and skips comment and blank lines between messages.
 * ReadMessage joins continued lines and expands escapes, then CheckArguments validates the text
 * and collapses "%%". The counts it checks against come from each slot's expectedArgs, which
 * InitMessageArgCounts sets. On the first fault the whole table is freed and the fault's row and
 * column are returned for NlsErrorText and PopupNlsError to show.
 */
#include "nls.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/filecache.h"
#include "platform/msgbox.h"

NlsSlot g_Messages[kLoggerMessageCount];

namespace {

const char kFallbackCaption[] = "SSA Event Logger message";

// Indexed by the format error code that CheckArguments returns (0 to 7); NlsErrorText uses the
// code this way.
const char* const kFormatErrors[] = {
    "Expecting an open braket",
    "Expecting an argument number",
    "Argument number is too big",
    "Expecting a close braket",
    "Expecting data type or lower case s, s not S",
    "Expecting String, it was not found",
    "Too many arguments in the string",
    "Not enough arguments",
};

// An empty line counts as blank too.
bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// The characters allowed between '%' and '(': digits for width and precision, plus the printf flag
// characters.
bool IsFlagChar(char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == ' ' || c == '#'; }

// Checks the directives of one message against the expected count and
// collapses "%%". Gives -1 when fine, else the format error code; `column`
// receives the offending character's column.
int CheckArguments(const std::string& text, int expected, std::string& stored, int& column) {
  stored.clear();
  stored.reserve(text.size());
  int found = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // column follows the character being judged, counted from 1, so on return it gives the fault's
    // position.
    column = static_cast<int>(i) + 1;
    if (text[i] != '%') {
      // A run of plain characters at once.
      const size_t next = std::min(text.find('%', i), text.size());
      stored.append(text, i, next - i);
      // When the text ends with this run, column stays on its last character, which is where a
      // count fault (7) is reported.
      column = static_cast<int>(next);
      i = next - 1;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      stored += '%';
      ++i;
      continue;
    }
    // Counted before the directive is parsed, so the first surplus directive fails with 6 even
    // when it is malformed: with 1 expected, "%(0)s %(0)s" fails at the second '%'.
    if (++found > expected) return 6;
    size_t j = i + 1;
    while (j < text.size() && IsFlagChar(text[j])) ++j;
    column = static_cast<int>(j) + 1;
    if (j >= text.size() || text[j] != '(') return 0;
    ++j;
    column = static_cast<int>(j) + 1;
    if (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j]))) return 1;
    int number = 0;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      number = number * 10 + (text[j] - '0');
      // Capped so that a long digit run cannot overflow int.
      if (number > 1000) number = 1000;
      ++j;
    }
    // Argument numbers start at 0: with 2 expected, "%(2)s" fails with code 2.
    if (number >= expected) return 2;
    column = static_cast<int>(j) + 1;
    if (j >= text.size() || text[j] != ')') return 3;
    ++j;
    column = static_cast<int>(j) + 1;
    if (j >= text.size() || text[j] != 's') return 4;
    // The directive is stored unchanged, flags included, for NLS_Format to parse again.
    stored.append(text, i, j + 1 - i);
    i = j;
  }
  // Directives are counted, not distinct numbers: with 2 expected, "%(0)s %(0)s" passes while
  // "%(0)s" alone fails with 7.
  if (found != expected) return 7;
  return -1;
}

// Pads or cuts one argument as a "%-w.ps" directive would.
void AppendArgument(std::string& out, const char* arg, bool left, int width, int precision) {
  // A null argument prints as empty. The precision cuts first and the width then pads: "abcdef"
  // with width 5 and precision 3 gives "  abc", or "abc  " when left-aligned.
  std::string value = arg ? arg : "";
  if (precision >= 0 && value.size() > static_cast<size_t>(precision)) value.resize(static_cast<size_t>(precision));
  size_t pad = width > 0 && value.size() < static_cast<size_t>(width) ? static_cast<size_t>(width) - value.size() : 0;
  if (!left) out.append(pad, ' ');
  out += value;
  if (left) out.append(pad, ' ');
}

}  // namespace

// An out-of-range number gives an empty string instead of indexing past the table.
const char* Msg(int k) { return k >= 0 && k < kLoggerMessageCount ? g_Messages[k].text.c_str() : ""; }

// Gives 0 with the path when the file allows accessMode, and 1 when it exists but does not (path
// then holds the bare name). Gives -1 when it is not found. The current directory is tried first,
// and a name containing '/' is never looked up through the variable.
int FindFileOnPath(const std::string& name, const char* variable, int accessMode, std::string& path) {
  if (access(name.c_str(), accessMode) == 0) {
    path = name;
    return 0;
  }
  if (access(name.c_str(), F_OK) == 0) {
    path = name;
    return 1;
  }
  if (name.find('/') != std::string::npos) return -1;
  const char* value = std::getenv(variable);
  if (!value) return -1;
  // Entries are separated by ':' and empty ones are skipped; the first directory holding the file
  // decides, whether or not it grants the access.
  for (const char* dir = value; *dir;) {
    const char* end = std::strchr(dir, ':');
    if (!end) end = dir + std::strlen(dir);
    const std::string_view d(dir, static_cast<size_t>(end - dir));
    dir = *end ? end + 1 : end;
    if (d.empty()) continue;
    std::string candidate = std::string(d) + "/" + name;
    if (access(candidate.c_str(), F_OK) != 0) continue;
    if (access(candidate.c_str(), accessMode) == 0) {
      path = candidate;
      return 0;
    }
    path = name;
    return 1;
  }
  return -1;
}

void InitMessageArgCounts(NlsSlot* table) {
  // Every message is reset to no arguments, then the listed ones get their counts; message 1, for
  // example, must carry 8 directives.
  for (int k = 0; k < kLoggerMessageCount; ++k) table[k].expectedArgs = 0;
  const std::pair<int, int> counts[] = {{0, 6},  {1, 8},  {2, 1},  {3, 1},  {64, 2},
                                        {81, 3}, {83, 5}, {91, 4}, {94, 2}, {95, 1}, {97, 3}};
  for (auto [k, n] : counts) table[k].expectedArgs = n;
}

void NLS_Free(int count, NlsSlot* table) {
  // Releases each text's memory as well, so Msg gives an empty string for every slot until the
  // next load.
  for (int k = 0; k < count; ++k) {
    table[k].text.clear();
    table[k].text.shrink_to_fit();
    table[k].loaded = false;
  }
}

namespace {

// The file's lines, carriage returns taken out; false when it cannot be read
// (errno says why).
bool ReadLines(const std::string& path, std::string& content, std::vector<std::string_view>& lines) {
  bool opened = false;
  if (!plat::ReadWholeFile(path, content, &opened)) {
    // A file that opened but could not be read is reported as EIO.
    if (opened) errno = EIO;
    return false;
  }
  // Lines end at each newline (a last one without it counts too); the
  // carriage returns are taken out of them in place, which moves the text
  // only towards its start, so each line can be taken as it ends.
  char* text = content.data();
  const char* const end = text + content.size();
  size_t newlines = 0;
  // Counting the newlines first lets lines reserve its room once.
  for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))) != nullptr; ++p) ++newlines;
  lines.reserve(newlines + 1);
  size_t kept = 0;
  for (const char* p = text; p < end;) {
    const char* newline = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* stop = newline ? newline : end;
    const size_t start = kept;
    while (p < stop) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', stop - p));
      const char* e = cr ? cr : stop;
      // memmove, because the text is moved over itself towards its start.
      std::memmove(text + kept, p, static_cast<size_t>(e - p));
      kept += static_cast<size_t>(e - p);
      p = cr ? cr + 1 : stop;
    }
    // An empty file gives no lines, and a final newline adds no empty last line.
    lines.emplace_back(text + start, kept - start);
    p = newline ? newline + 1 : end;
  }
  content.resize(kept);  // smaller: the text stays where it is
  return true;
}

// The text of the message that starts at lines[idx]; idx ends behind it.
// With `columns`, also the column in its line where each character of the
// text starts (an escape takes two characters of the line), and last the
// column behind the text.
void ReadMessage(const std::vector<std::string_view>& lines, size_t& idx, std::string& text,
                 std::vector<int>* columns) {
  for (;;) {
    const std::string_view l = lines[idx++];
    bool continues = false;
    int lineColumn = 1;
    for (size_t i = 0; i < l.size() && !continues; ++i) {
      if (l[i] != '\\') {
        if (!columns) {
          // A run of plain characters at once.
          const size_t next = std::min(l.find('\\', i), l.size());
          text.append(l, i, next - i);
          i = next - 1;
          continue;
        }
        text += l[i];
        columns->push_back(lineColumn++);
        continue;
      }
      char n = i + 1 < l.size() ? l[i + 1] : '\0';
      const char* escapes = "\\\\a\an\nr\rt\tv\v";
      const char* e = n ? std::strchr("\\anrtv", n) : nullptr;
      if (e) {
        // escapes holds pairs of an escape letter and its character, so the letter's place in
        // "\\anrtv" times two, plus one, gives the character.
        text += escapes[2 * (e - "\\anrtv") + 1];
        if (columns) columns->push_back(lineColumn);
        lineColumn += 2;
        ++i;
      } else {
        continues = true;  // the rest of the line is ignored
      }
    }
    // A continued message goes on into the next line unless the file ends or that line is empty; a
    // '#' line met here is read as text.
    if (!continues || idx >= lines.size() || lines[idx].empty()) {
      if (columns) columns->push_back(lineColumn);
      return;
    }
  }
}

}  // namespace

// Class 2 with an errno when the file cannot be found (EACCES if found but unreadable) or read,
// leaving the table as it was. Class 1 with a format code when a message is missing (5) or
// malformed; then every slot is freed, so no partial table remains.
NlsResult NLS_Load(const std::string& fileName, int count, NlsSlot* table) {
  NlsResult r;
  std::string path;
  int found = FindFileOnPath(fileName, "PATH", R_OK, path);
  if (found != 0) {
    r.cls = 2;
    r.code = found == 1 ? EACCES : ENOENT;
    return r;
  }
  std::string content;
  std::vector<std::string_view> lines;
  if (!ReadLines(path, content, lines)) {
    r.cls = 2;
    r.code = errno ? errno : ENOENT;
    return r;
  }
  size_t idx = 0;
  // The text of one message keeps its room from one message to the next.
  std::string text;
  for (int k = 0; k < count; ++k) {
    while (idx < lines.size() && (lines[idx].empty() || lines[idx][0] == '#' || IsBlankLine(lines[idx]))) ++idx;
    if (idx >= lines.size()) {
      // Fewer messages than count: code 5, reported at the file's last row (the number of lines)
      // and column 0.
      r = {1, 5, static_cast<int>(lines.size()), 0};
      NLS_Free(count, table);
      return r;
    }
    const size_t start = idx;
    text.clear();
    ReadMessage(lines, idx, text, nullptr);
    std::string stored;
    int column = 0;
    int err = CheckArguments(text, table[k].expectedArgs, stored, column);
    if (err >= 0) {
      // Where the fault lies in the file: the message read again with the
      // column of each character. CheckArguments counts them from 1.
      std::vector<int> columns;
      size_t again = start;
      text.clear();
      ReadMessage(lines, again, text, &columns);
      // columns is never empty, because ReadMessage always adds the column behind the text. The
      // index is clamped to that last entry for a fault found at the text's end. idx is now past
      // the message, so as a 1-based row it names the message's last line.
      const size_t at = std::min<size_t>(static_cast<size_t>(column > 0 ? column - 1 : 0), columns.size() - 1);
      r = {1, err, static_cast<int>(idx), columns[at]};
      NLS_Free(count, table);
      return r;
    }
    table[k].text = std::move(stored);
    table[k].loaded = true;
  }
  return r;
}

// Parses each directive afresh: flags (only '-' has an effect), width and precision capped at
// 4096, then "(n)s". A number past the argument list prints as empty. For example, "%-4.2(1)s|"
// with {"x", "hello"} gives "he  |".
std::string NLS_Format(const char* message, std::initializer_list<const char*> args) {
  std::string out;
  const std::string m = message ? message : "";
  const std::vector<const char*> a(args);
  for (size_t i = 0; i < m.size();) {
    if (m[i] != '%') {
      out += m[i++];
      continue;
    }
    if (i + 1 < m.size() && m[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    size_t j = i + 1;
    bool left = false;
    while (j < m.size() && (m[j] == '-' || m[j] == '+' || m[j] == ' ' || m[j] == '#')) left |= m[j++] == '-';
    int width = 0, precision = -1;
    while (j < m.size() && std::isdigit(static_cast<unsigned char>(m[j]))) width = std::min(width * 10 + (m[j++] - '0'), 4096);
    if (j < m.size() && m[j] == '.') {
      precision = 0;
      ++j;
      while (j < m.size() && std::isdigit(static_cast<unsigned char>(m[j])))
        precision = std::min(precision * 10 + (m[j++] - '0'), 4096);
    }
    size_t number = 0;
    bool ok = j < m.size() && m[j] == '(';
    if (ok) {
      ++j;
      ok = j < m.size() && std::isdigit(static_cast<unsigned char>(m[j]));
      while (j < m.size() && std::isdigit(static_cast<unsigned char>(m[j]))) number = std::min<size_t>(number * 10 + (m[j++] - '0'), 1000);
      ok = ok && j + 1 < m.size() && m[j] == ')' && m[j + 1] == 's';
    }
    if (!ok) {  // a lone percent sign prints as itself
      out += '%';
      ++i;
      continue;
    }
    AppendArgument(out, number < a.size() ? a[number] : "", left, width, precision);
    i = j + 2;
  }
  return out;
}

// Returns the number of bytes produced, or -1 on a short write, a null destination or an unknown
// kind. With NLS_Buffer the destination is a std::string that is replaced, not appended to.
int NLS_Print(const char* message, int kind, void* destination, std::initializer_list<const char*> args) {
  std::string text = NLS_Format(message, args);
  switch (kind) {
    case NLS_Stdout:
      return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? static_cast<int>(text.size()) : -1;
    case NLS_File: {
      FILE* f = static_cast<FILE*>(destination);
      if (!f) return -1;
      return std::fwrite(text.data(), 1, text.size(), f) == text.size() ? static_cast<int>(text.size()) : -1;
    }
    case NLS_Buffer:
      if (!destination) return -1;
      *static_cast<std::string*>(destination) = text;
      return static_cast<int>(text.size());
    default:
      std::fprintf(stderr, "\n%s (%u): Error in NLS_Print(), wrong type !\n", "NLS_File.c", 329u);
      return -1;
  }
}

std::string NlsErrorText(const NlsResult& r, const std::string& fileName) {
  char buf[4096];
  // Codes 0 to 7 name the format fault with its row and column. For class 2 the strerror text is
  // limited to 2048 characters less the name's length, and snprintf cuts anything beyond the
  // 4096-byte buffer.
  if (r.cls == 1 && r.code >= 0 && r.code <= 7) {
    std::snprintf(buf, sizeof buf, "NLS file error, file name: %s around row %d and column %d\n\n%s.\n\n%s",
                  fileName.c_str(), r.row, r.column, kFormatErrors[r.code], "Exit program.");
  } else if (r.cls == 1) {
    std::snprintf(buf, sizeof buf, "NLS file error: Un-identified !\n\n%s", "Exit program.");
  } else if (r.cls == 2) {
    int room = 2048 - static_cast<int>(fileName.size());
    std::snprintf(buf, sizeof buf, "NLS file error, file name: %s\n%1.*s\n\n%s", fileName.c_str(), room < 0 ? 0 : room,
                  std::strerror(r.code), "Exit program.");
  } else {
    std::snprintf(buf, sizeof buf, "NLS file error: Unknown !\n\n%s", "Exit program.");
  }
  return buf;
}

void PopupNlsError(const NlsResult& r, const std::string& fileName) {
  // The caption is a fixed string, not one taken from the message table.
  plat::MessageBeep(plat::MB_ICONERROR);
  plat::MessageBox(NlsErrorText(r, fileName), kFallbackCaption,
                   plat::MB_SERVICE_NOTIFICATION | plat::MB_SETFOREGROUND | plat::MB_ICONERROR);
}

// Bit 1 of flags chooses append; otherwise the mode is read-only.
const char* FileOpenMode(int flags) { return (flags & 2) ? "a" : "r"; }
