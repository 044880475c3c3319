/*
 * Turns the description text into records. Each line is split into words, honouring quotes and
 * comments, and its words become a kind, a name and key=value attributes kept with the order they
 * were written in. Parsing stops at the first bad line, with an error naming its number.
 */
#include "hardware.h"

#include <cctype>
#include <cstdio>

namespace qvxsim {

namespace {

// Words are split on white space, and a quoted part joins its word without the quotes, so key="a
// b" gives the word key=a b. A '#' ends the line only at the start of a word.
bool Tokenize(const std::string& line, std::vector<std::string>& words, std::string& error) {
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) {
      if (line[i] == '"') {
        size_t end = line.find('"', i + 1);
        if (end == std::string::npos) {
          error = "unterminated quote";
          return false;
        }
        word += line.substr(i + 1, end - i - 1);
        // Reading goes on after the closing quote, so text right after it stays in the same word.
        i = end + 1;
      } else {
        word += line[i++];
      }
    }
    // A control byte (NUL among them) would reach names, serials and
    // registry values that are shown and written as text.
    for (unsigned char c : word) {
      // The check runs after the quotes are removed, so a control byte inside quotes is refused
      // too.
      if (c < 0x20 || c == 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", c);
        error = std::string("control character ") + hex + " in a value";
        return false;
      }
    }
    words.push_back(word);
  }
  return true;
}

}  // namespace

bool ParseHardware(const std::string& text, std::vector<HwRecord>& records, std::string& error) {
  records.clear();
  size_t start = 0;
  int lineNo = 0;
  // The <= reads the text after the last newline, and empty text, as a line. A text ending in a
  // newline gives an empty last line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNo;
    std::vector<std::string> words;
    std::string why;
    if (!Tokenize(line, words, why)) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    }
    if (words.empty()) continue;
    // A second word holding '=' means the name is missing, so "disk a=1" is refused.
    if (words.size() < 2 || words[1].find('=') != std::string::npos) {
      error = "line " + std::to_string(lineNo) + ": expected '<kind> <name> key=value ...'";
      return false;
    }
    HwRecord r;
    r.line = lineNo;
    r.kind = words[0];
    r.name = words[1];
    for (size_t i = 2; i < words.size(); ++i) {
      auto eq = words[i].find('=');
      // A key may not be empty ("=5" is refused), but a value may be ("k=" gives an empty value).
      if (eq == std::string::npos || eq == 0) {
        error = "line " + std::to_string(lineNo) + ": expected key=value, got '" + words[i] + "'";
        return false;
      }
      std::string key = words[i].substr(0, eq);
      // A key given twice is refused rather than the later value replacing the earlier.
      if (r.attrs.count(key)) {
        error = "line " + std::to_string(lineNo) + ": key '" + key + "' given twice";
        return false;
      }
      r.attrs[key] = words[i].substr(eq + 1);
      r.order.push_back(key);
    }
    records.push_back(std::move(r));
  }
  return true;
}

}  // namespace qvxsim
