// The event logger's analysis report as the pages show it: the report's lines
// ("date time|device|category|event|SRN[|enclosure|slot]") read into one
// entry per device with its SRNs, each counted with its first and last
// occurrence, and written as a table. The analysis page ticks devices to fix
// them; the adapter diagnostics show the devices of one adapter.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr size_t kLineLength = 73;
constexpr size_t kFieldCount = 7;
// Device serials have 15 characters, an enclosure's identifier 16: each
// device keeps a row of its own.
constexpr size_t kKeyLength = 16;
constexpr size_t kEnclosureIdLength = 4;
constexpr size_t kSerialLength = 8;
constexpr uint32_t kLastSlot = 16;
constexpr uint32_t kDiagnosticsPage = 18;

constexpr uint32_t kSerialText = 4004;     // "Serial number"
constexpr uint32_t kEnclosureText = 3667;  // "Enclosure"
constexpr uint32_t kIdText = 3668;         // "Id"
constexpr uint32_t kSlotText = 6323;       // "Slot number"
constexpr uint32_t kSrnText = 3502;
constexpr uint32_t kNumText = 3503;
constexpr uint32_t kFirstText = 3504;
constexpr uint32_t kLastText = 3505;
constexpr uint32_t kDateText = 3501;
constexpr uint32_t kTimeText = 3500;
constexpr uint32_t kSrnHelpHint = 3615;    // "Display help for this SRN"
constexpr uint32_t kNoText = 17;           // not in the table: clears the status line
constexpr uint32_t kDiagnosticsAlt = 3054;
constexpr uint32_t kDiagnosticsTitle = 4058;
constexpr uint32_t kAnalysisTitle = 4057;
constexpr uint32_t kAdapterEntries = 3506;  // "Entries found on Event Log for this adapter"

// The leading decimal digits at `at`; 0 when there are none (or the text
// ends before).
uint32_t NumberAt(const char* text, size_t at) {
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\0') return 0;
  uint32_t value = 0;
  for (const char* p = text + at; *p >= '0' && *p <= '9' && value < 100000000; ++p) value = value * 10 + (*p - '0');
  return value;
}

uint32_t MonthOf(const char* name) {
  switch (name[0]) {
    case 'A': return name[1] == 'p' ? 4 : 8;
    case 'D': return 12;
    case 'F': return 2;
    case 'J': return name[1] == 'a' ? 1 : name[2] == 'n' ? 6 : 7;
    case 'M': return name[2] == 'r' ? 3 : 5;
    case 'N': return 11;
    case 'O': return 10;
    case 'S': return 9;
    default: return 0;
  }
}

// The date's length in every line, from the report's first line: 11 for
// "13 Dec 1999" and "13-Dec-1999", 8 for "12/13/99", else 10 ("13/12/1999").
size_t DateLength(const std::string& first) {
  auto at = [&](size_t i) { return i < first.size() ? first[i] : '\0'; };
  if (at(6) == ' ' || at(6) == '-') return 11;
  if (at(8) == '-' || at(8) == ' ') return 8;
  return 10;
}

// The report's lines: each ends at a line feed or after 73 characters.
std::vector<std::string> ReportLines(const char* report) {
  std::vector<std::string> lines;
  const char* p = report;
  while (*p != '\0') {
    size_t n = 0;
    while (p[n] != '\0' && p[n] != '\n' && n < kLineLength) ++n;
    lines.emplace_back(p, n);
    p += n;
    if (*p == '\n') ++p;
  }
  return lines;
}

// Field 0 and at most six more; a seventh '|' stays inside field 6.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t bar = fields.size() + 1 < kFieldCount ? line.find('|', from) : std::string::npos;
    fields.push_back(line.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  return fields;
}

template <typename T, typename Key>
void InsertSorted(std::vector<T>& list, T item, Key key) {
  auto at = std::find_if(list.begin(), list.end(), [&](const T& e) { return key(item) < key(e); });
  list.insert(at, std::move(item));
}

void WriteSrnCells(StorPages& page, const SRNEvns& r) {
  ExtNHttp& s = page.Stream();
  std::string anchor = "help/ssasrn.htm#";
  AppendLinkValue(anchor, r.srn.c_str());
  s << "  <td nowrap> <a target=\"help\" href=\"" << anchor << "\" onMouseOver=\"window.status='"
    << TextOf(page.Load(kSrnHelpHint)) << "'; return true\" onMouseOut=\"window.status='"
    << TextOf(page.Load(kNoText)) << "'; return true\" onClick='window.open( \"" << anchor
    << "\", \"help\", \"toolbar=0,location=0,directories=0,menubar=1,resizable=1,scrollbars=1,width=600,height=400\")'>"
    << HtmlEscaped(r.srn.c_str()) << "</a></td>\n";
  s << "  <td align=right nowrap> " << r.count << "</td>\n";
  s << "  <td nowrap> " << HtmlEscaped(r.firstDate.c_str()) << "</td>\n";
  s << "  <td nowrap> " << HtmlEscaped(r.firstTime.c_str()) << "</td>\n";
  if (r.count > 1) {
    s << "  <td nowrap> " << HtmlEscaped(r.lastDate.c_str()) << "</td>\n";
    s << "  <td nowrap> " << HtmlEscaped(r.lastTime.c_str()) << "</td>\n";
  } else {
    s << "  <td nowrap> </td>\n  <td> </td>\n";
  }
}

void WriteRows(StorPages& page, const AnalysedEvns& device, int32_t mode) {
  ExtNHttp& s = page.Stream();
  // A device whose lines carried no SRN still takes its one row.
  const size_t n = std::max<size_t>(device.srns.size(), 1);
  s << "  <tr align=left>\n";
  if (mode == 1) {
    const std::string key = HtmlEscaped(device.key.c_str());
    s << "    <td rowspan=" << n << ">";
    s.CheckBox("event", HtmlEscaped(device.fixKey.c_str()).c_str(), 0, nullptr);
    s << "</td>\n    <td rowspan=" << n << " nowrap>" << key << "</td>\n";
    if (!device.enclosureId.empty()) {
      s << "    <td align=center rowspan=" << n << " nowrap>" << HtmlEscaped(device.enclosureId.c_str())
        << "</td>\n    <td align=center rowspan=" << n << " nowrap>";
      if (device.slot != 0) s << static_cast<uint32_t>(device.slot);
      s << " </td>\n";
    } else {
      s << "    <td colspan=2 rowspan=" << n << "></td>\n";
    }
  }
  for (size_t i = 0; i < device.srns.size(); ++i) {
    if (i > 0) s << "  <tr align=left>\n";
    WriteSrnCells(page, device.srns[i]);
  }
}

void WriteDiagnosticsTitle(StorPages& page) {
  ExtNHttp& s = page.Stream();
  page.previousPageId = page.pageId;
  page.pageId = kDiagnosticsPage;
  page.WritePageHeader(nullptr);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kDiagnosticsPage].icon, TextOf(page.Load(kDiagnosticsAlt)), 3, 0, 26, 26, nullptr, nullptr,
          nullptr, -1, -1, nullptr, nullptr, 0);
  s << "<br><b>" << HtmlEscaped(page.adapterSerial) << "</b>\n    <td> <h1>" << kTitleSsa
    << TextOf(page.Load(kDiagnosticsTitle)) << "</h1>" << TextOf(page.Load(kAnalysisTitle))
    << "</td>\n  </tr>\n</table>\n</center>\n<br>\n";
  s << "<p>" << TextOf(page.Load(kAdapterEntries)) << "</p>\n";
}

void WriteHeaderCell(StorPages& page, const char* attributes, uint32_t text) {
  page.Stream() << "    <td " << attributes << "><b>" << (text ? TextOf(page.Load(text)) : "") << "</b></td>\n";
}

}  // namespace

uint32_t DateValue(const char* date) {
  const size_t length = strnlen(date, 12);
  const char at6 = length > 6 ? date[6] : '\0';
  // "13-Dec-1999" has its month's name where "13 Dec 1999" has it.
  if (at6 != ' ' && at6 != '-') return NumberAt(date, 6) * 10000 + NumberAt(date, 3) * 100 + NumberAt(date, 0);
  const char month[3] = {length > 3 ? date[3] : '\0', length > 4 ? date[4] : '\0', length > 5 ? date[5] : '\0'};
  return NumberAt(date, 7) * 10000 + MonthOf(month) * 100 + NumberAt(date, 0);
}

SRNEvns::SRNEvns(const std::string& code, const std::string& date, const std::string& time)
    : srn(code.substr(0, 5)),
      firstDate(date),
      firstTime(time.substr(0, 8)),
      lastDate(date),
      lastTime(time.substr(0, 8)),
      firstDay(DateValue(date.c_str())),
      lastDay(firstDay) {}

void SRNEvns::AddOccurrence(const std::string& date, const std::string& time, uint32_t day) {
  const std::string t = time.substr(0, 8);
  if (day < firstDay || (day == firstDay && t < firstTime)) {
    firstDay = day;
    firstDate = date;
    firstTime = t;
  } else if (day > lastDay || (day == lastDay && t > lastTime)) {
    lastDay = day;
    lastDate = date;
    lastTime = t;
  }
  ++count;
}

void AnalysedEvns::AddSrn(const std::string& code, const std::string& date, const std::string& time) {
  const std::string five = code.substr(0, 5);
  for (SRNEvns& r : srns) {
    if (r.srn == five) {
      r.AddOccurrence(date, time, DateValue(date.c_str()));
      return;
    }
  }
  InsertSorted(srns, SRNEvns(code, date, time), [](const SRNEvns& r) { return r.srn; });
}

std::vector<AnalysedEvns> ReadAnalysisReport(const char* report, const char* adapterSerial) {
  std::vector<AnalysedEvns> devices;
  if (report == nullptr) return devices;
  const std::vector<std::string> lines = ReportLines(report);
  if (lines.empty()) return devices;
  const size_t dateLength = DateLength(lines[0]);
  for (const std::string& line : lines) {
    const std::vector<std::string> f = SplitFields(line);
    if (f.size() < 2) continue;
    if (adapterSerial != nullptr && f[1].compare(0, kSerialLength, adapterSerial, kSerialLength) != 0) continue;
    const std::string date = f[0].substr(0, dateLength);
    const std::string time = f[0].size() > dateLength ? f[0].substr(dateLength + 1) : "";
    const std::string key = f[1].substr(0, kKeyLength);
    auto found = std::find_if(devices.begin(), devices.end(), [&](const AnalysedEvns& d) { return d.key == key; });
    if (found != devices.end()) {
      if (f.size() > 4) found->AddSrn(f[4], date, time);
      continue;
    }
    AnalysedEvns device;
    device.key = key;
    device.fixKey = key;
    if (f.size() > 5) device.enclosureId = f[5].substr(0, kEnclosureIdLength);
    // An enclosure's line names it by its 16-character identifier and then
    // by the enclosure id under which the logger keeps its errors (a disk's
    // line carries a slot after that): Fix names it by the latter.
    if (key.size() == kKeyLength && f.size() == 6) device.fixKey = device.enclosureId;
    if (f.size() > 6) {
      const uint32_t slot = NumberAt(f[6].c_str(), 0);
      device.slot = slot > kLastSlot ? 0 : static_cast<uint8_t>(slot);
    }
    if (f.size() > 4) device.srns.emplace_back(f[4], date, time);
    InsertSorted(devices, std::move(device), [](const AnalysedEvns& d) { return d.key; });
  }
  return devices;
}

std::string ReportFromWords(const char* words, size_t size) {
  std::string report;
  bool lineHasBar = false;
  for (size_t at = 0; at < size && words[at] != '\0';) {
    size_t end = at;
    while (end < size && words[end] != '\0' && words[end] != '\n') ++end;
    const std::string word(words + at, end - at);
    at = end < size && words[end] == '\n' ? end + 1 : end;
    if (word.empty()) continue;
    const bool hasBar = word.find('|') != std::string::npos;
    // A line's date and time come before its first '|': a word without one
    // after the fields of a line begins the next line. A word that begins
    // with '|' follows a field whose padding blanks were dropped.
    if (report.empty() || (lineHasBar && !hasBar)) {
      if (!report.empty()) report += '\n';
      lineHasBar = false;
    } else if (word[0] != '|') {
      report += ' ';
    }
    report += word;
    lineHasBar = lineHasBar || hasBar;
  }
  if (!report.empty()) report += '\n';
  return report;
}

uint32_t WriteAnalysisReport(StorPages& page, const char* report, const char* adapterSerial, int32_t mode) {
  const std::vector<AnalysedEvns> devices = ReadAnalysisReport(report, adapterSerial);
  if (devices.empty()) return 0;
  if (adapterSerial != nullptr && mode == 0) WriteDiagnosticsTitle(page);
  ExtNHttp& s = page.Stream();
  const bool deviceColumns = mode == 1 && adapterSerial == nullptr;
  s << "<table border>\n  <tr align=center>\n";
  if (mode == 1) WriteHeaderCell(page, "rowspan=2", 0);
  if (deviceColumns) {
    WriteHeaderCell(page, "rowspan=2 nowrap", kSerialText);
    WriteHeaderCell(page, "colspan=2 nowrap", kEnclosureText);
  }
  WriteHeaderCell(page, "rowspan=2 nowrap", kSrnText);
  WriteHeaderCell(page, "rowspan=2 nowrap", kNumText);
  WriteHeaderCell(page, "colspan=2 nowrap", kFirstText);
  WriteHeaderCell(page, "colspan=2 nowrap", kLastText);
  s << "  </tr>\n  <tr align=center>\n";
  if (deviceColumns) {
    WriteHeaderCell(page, "nowrap", kIdText);
    WriteHeaderCell(page, "nowrap", kSlotText);
  }
  for (uint32_t id : {kDateText, kTimeText, kDateText, kTimeText}) WriteHeaderCell(page, "nowrap", id);
  s << "  </tr>\n";
  for (const AnalysedEvns& device : devices) WriteRows(page, device, mode);
  s << "</table>\n";
  return static_cast<uint32_t>(devices.size());
}
