#include "inimerge.h"

#include <strings.h>
#include <utility>
#include <vector>

namespace inimerge {

namespace {

std::string Trim(const std::string& s) {
  const char* space = " \t\r";
  auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

bool Same(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The name of a section header line, or false.
bool SectionName(const std::string& line, std::string& name) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
  name = Trim(t.substr(1, t.size() - 2));
  return true;
}

// The key of a "key=value" line, or false (comments included).
bool KeyName(const std::string& line, std::string& key) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == ';' || t[0] == '#') return false;
  auto eq = t.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  key = Trim(t.substr(0, eq));
  return !key.empty();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = nl + 1;
  }
  return lines;
}

struct Entry {
  std::string key;
  std::string line;  // "key=value", trimmed
};

struct Section {
  std::string name;
  std::vector<Entry> entries;
};

std::vector<Section> Sections(const std::string& text) {
  std::vector<Section> sections;
  Section* current = nullptr;
  for (const std::string& line : Lines(text)) {
    std::string name;
    if (SectionName(line, name)) {
      current = nullptr;
      for (auto& s : sections)
        if (Same(s.name, name)) current = &s;
      if (!current) current = &sections.emplace_back(Section{name, {}});
    } else if (current && KeyName(line, name)) {
      Entry e{name, Trim(line)};
      bool replaced = false;
      for (auto& old : current->entries)
        if (Same(old.key, name)) {
          old = e;
          replaced = true;
        }
      if (!replaced) current->entries.push_back(e);
    }
  }
  return sections;
}

// A line of the base as it stands: its text and the line end after it
// ("\r\n", "\n", or nothing for a last line without one).
struct BaseLine {
  std::string text;
  std::string end;
};

std::vector<BaseLine> BaseLines(const std::string& text) {
  std::vector<BaseLine> lines;
  size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    BaseLine line;
    if (nl == std::string::npos) {
      line.text = text.substr(at);
      at = text.size();
    } else {
      const bool cr = nl > at && text[nl - 1] == '\r';
      line.text = text.substr(at, nl - at - (cr ? 1 : 0));
      line.end = cr ? "\r\n" : "\n";
      at = nl + 1;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

std::string Merge(const std::string& base, const std::string& addition) {
  std::vector<BaseLine> lines = BaseLines(base);
  // New lines end as the base's first line does.
  std::string eol = "\n";
  for (const BaseLine& l : lines)
    if (!l.end.empty()) {
      eol = l.end;
      break;
    }
  // A line goes in after `at`; a last line without its end gets one first.
  auto insert = [&](size_t at, const std::string& text) {
    std::string end = eol;
    if (lines[at].end.empty()) {
      lines[at].end = eol;
      end.clear();
    }
    lines.insert(lines.begin() + static_cast<long>(at) + 1, BaseLine{text, end});
  };
  for (const Section& add : Sections(addition)) {
    // The header of the section in the base and the end of its lines.
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size() && header == lines.size(); ++i) {
      std::string name;
      if (SectionName(lines[i].text, name) && Same(name, add.name)) header = i;
    }
    if (header == lines.size()) {
      if (!lines.empty() && lines.back().end.empty()) lines.back().end = eol;
      if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back({"", eol});
      lines.push_back({"[" + add.name + "]", eol});
      for (const Entry& e : add.entries) lines.push_back({e.line, eol});
      continue;
    }
    for (const Entry& e : add.entries) {
      size_t end = header + 1, last = header;
      bool done = false;
      for (; end < lines.size(); ++end) {
        std::string name;
        if (SectionName(lines[end].text, name)) break;
        if (KeyName(lines[end].text, name) && Same(name, e.key)) {
          // The same setting as it stands is left as it is.
          if (Trim(lines[end].text) != e.line) lines[end].text = e.line;
          done = true;
          break;
        }
        if (!Trim(lines[end].text).empty()) last = end;
      }
      if (!done) insert(last, e.line);
    }
  }
  std::string out;
  for (const BaseLine& line : lines) out += line.text + line.end;
  return out;
}

}  // namespace inimerge
