// The control-file page (22): the event logger's control file as a form, the
// log file's name and size, the link-speed check, the logging into the
// family's alert service and, per event template, whether and for which SRN
// patterns the logger raises an alert. The back-end reads the file and writes
// it whole from the form, then has the logger reload it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/filenames.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

// Page numbers index PageTable; the button ids are compared with what page.ActionId returns.
constexpr uint32_t kCtrlPage = 22;
constexpr uint32_t kLoggerPage = 15;
constexpr uint32_t kRefreshButton = 3001;
constexpr uint32_t kOkButton = 3037;
constexpr uint32_t kCancelButton = 3038;
constexpr uint32_t kIconAlt = 3023;          // "Ctrl file"
constexpr uint32_t kLogFileText = 3522;
constexpr uint32_t kLogSizeText = 3523;
constexpr uint32_t kKbText = 3312;
constexpr uint32_t kLinkSpeedText = 3670;
constexpr uint32_t kFamilyLoggingText = 3526;
constexpr uint32_t kLoggingListText = 3524;
constexpr uint32_t kTemplateText = 3900;     // template n: 3900 + n
constexpr uint32_t kSrnText = 3525;
constexpr uint32_t kInvalidAction = 5017;
constexpr uint32_t kNoName = 5123;           // "No control file specified."
constexpr uint32_t kNoSize = 5124;           // "No control max. file size specified."
constexpr uint32_t kBadName = 4091;          // "Wrong log file name: ..."
constexpr uint32_t kBadSize = 4092;          // "Wrong log size: ..."
constexpr uint32_t kBadTemplate = 5125;      // "Wrong SSA Template specified."
constexpr uint32_t kBadSrn = 5126;           // "Wrong SRN specified."
constexpr uint32_t kNoData = 6822;
// The logger's reply code for a finished reload; WriteControlFileRequest turns any other code into
// a warning.
constexpr uint32_t kReloadDone = 13;

// Template numbers run from 1 to 23, and a file holds at most this many entries.
constexpr uint32_t kTemplates = 23;
constexpr uint32_t kConfigComplete = 20;     // shown without checkbox and pattern
// An entry is the template number, five SRN pattern characters and one more byte, which the form
// sends as zero.
constexpr uint32_t kEntrySize = 7;
constexpr uint32_t kPatternLength = 5;
constexpr size_t kMaxNameLength = 50;
// 2097151 is 2^21 - 1; times 1024 it is 2147482624 bytes.
constexpr uint32_t kMaxSizeKb = 2097151;
// Bits of the flag byte that the read reply carries and the write request sends.
constexpr uint8_t kFamilyLogging = 1, kSnmp = 2, kLinkSpeed = 8;

// What request 490 answered.
struct ControlSettings {
  std::string name;
  uint32_t sizeKb = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> entries;  // kEntrySize bytes each
  // The number of entries; entries holds count * kEntrySize bytes once ReadSettings accepted them.
  uint32_t count = 0;
};

bool Empty(const char* text) { return text == nullptr || *text == '\0'; }

// A size in KB the log's offsets hold: decimal digits only, 1 to 2097151.
bool ReadSize(const char* text, uint32_t& sizeKb) {
  uint64_t value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // Checked after every digit, so a long string fails before it can overflow. "2097152" fails at
    // its last digit; "0" parses but returns false.
    if (value > kMaxSizeKb) return false;
  }
  sizeKb = static_cast<uint32_t>(value);
  return value >= 1;
}

// Names one pattern box as WriteForm draws it and WriteControlFileRequest reads it: template 3,
// place 4 gives "03_4".
std::string PatternField(uint32_t templ, uint32_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "%.2d_%d", static_cast<int>(templ), static_cast<int>(k));
  return name;
}

// Reads request 490's fields: 0, or 6822 / 111 when one is missing or broken.
uint32_t ReadSettings(const IpcMessage& message, ControlSettings& out) {
  uint32_t status = 0;
  std::unique_ptr<uint8_t[]> name(CopyReplyField(message, 0, &status));
  // The copy belongs to the unique_ptr and is freed on every return.
  if (!name) return status;
  const uint32_t nameSize = message.ReplyParamSize(0);
  // A NUL inside the field keeps the string copy below within the reply. Fewer than four fields
  // means size, flags or count is missing.
  if (std::memchr(name.get(), '\0', nameSize) == nullptr || message.ReplyParamCount() < 4) return kNoData;
  out.name = reinterpret_cast<const char*>(name.get());
  out.sizeKb = ReplyU32(message, 1);
  out.flags = message.ReplyParamSize(2) > 0 ? *static_cast<const uint8_t*>(message.ReplyParam(2)) : 0;
  out.count = ReplyU32(message, 3);
  // With no entries, the fifth field is not needed.
  if (out.count == 0) return 0;
  // More than 23 entries, or fewer bytes than count * 7, is rejected, so the copy below stays
  // inside the field.
  if (out.count > kTemplates || message.ReplyParamCount() < 5 ||
      message.ReplyParamSize(4) < out.count * kEntrySize)
    return kNoData;
  const auto* entries = static_cast<const uint8_t*>(message.ReplyParam(4));
  out.entries.assign(entries, entries + out.count * kEntrySize);
  return 0;
}

void WriteForm(StorPages& page, const ControlSettings& settings) {
  ExtNHttp& s = page.Stream();
  ResString title = page.Load(PageTable[kCtrlPage].title);
  title.ToUpper();
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kCtrlPage].icon, TextOf(page.Load(kIconAlt)), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1,
          nullptr, nullptr, 0);
  s << "</td>\n    <td> <h1>" << kTitleSsa << TextOf(page.Load(PageTable[kLoggerPage].title)) << "</h1>\n      <h2>"
    << TextOf(title) << "</h2></td>\n  </tr>\n</table>\n</center>\n<br>\n";

  s << "<table>\n  <tr>\n    <td nowrap> <b>" << TextOf(page.Load(kLogFileText)) << "</b></td>\n    <td>";
  s.TextInput("lfn", HtmlEscaped(settings.name.c_str()).c_str(), 12, 12, nullptr);
  s << "</td>\n    <td> &nbsp </td>\n    <td nowrap> <b>" << TextOf(page.Load(kLogSizeText))
    << "</b></td>\n    <td nowrap>";
  s.TextInputULong("ls", settings.sizeKb, 8, 8, nullptr);
  s << TextOf(page.Load(kKbText)) << "</td>\n  </tr>\n  <tr>\n    <td colspan=5 nowrap>";
  s.CheckBox("lspeed", "", (settings.flags & kLinkSpeed) ? 1 : 0, nullptr);
  s << " <b>" << TextOf(page.Load(kLinkSpeedText)) << "</b></td>\n  </tr>\n  <tr>\n    <td colspan=5 nowrap>";
  s.CheckBox("kx", "", (settings.flags & kFamilyLogging) ? 1 : 0, nullptr);
  s << " <b>" << TextOf(page.Load(kFamilyLoggingText)) << "</b></td>\n  </tr>\n</table>\n";
  // The form has no field for the SNMP switch; it travels with the form so
  // that a save keeps it as it was read.
  if (settings.flags & kSnmp) s.Hidden("snmp", "1");

  s << "<p>\n<b>" << TextOf(page.Load(kLoggingListText)) << "</b><p>\n<table border>\n  <tr>\n    <td> </td>\n"
    << "    <td nowrap> <b>" << TextOf(page.Load(kTemplateText)) << "</b></td>\n    <td colspan=5 nowrap> <b>"
    << TextOf(page.Load(kSrnText)) << "</b></td>\n  </tr>\n";
  for (uint32_t n = 1; n <= kTemplates; ++n) {
    const uint8_t* entry = nullptr;
    // The first entry with template n fills its row; a later entry with the same number is not
    // shown.
    for (uint32_t i = 0; i < settings.count && entry == nullptr; ++i)
      if (settings.entries[i * kEntrySize] == n) entry = &settings.entries[i * kEntrySize];
    s << "  <tr align=center valign=middle>\n    <td>";
    // Template 20's row is drawn empty with no checkbox, so a form saved from this page holds no
    // entry for it.
    if (n == kConfigComplete) {
      s << "</td>\n  </tr>\n";
      continue;
    }
    // Each checkbox is named pup with its template number as value, which is how the write learns
    // which templates are on.
    s.CheckBoxInt("pup", static_cast<int32_t>(n), entry != nullptr ? 1 : 0, nullptr);
    s << "</td>\n    <td align=left nowrap> " << TextOf(page.Load(kTemplateText + n)) << "</td>\n";
    for (uint32_t k = 0; k < kPatternLength; ++k) {
      // A one-character string; a zero byte, or a template without an entry, gives an empty box.
      const char value[2] = {entry != nullptr ? static_cast<char>(entry[1 + k]) : '\0', '\0'};
      s << "    <td nowrap> ";
      s.TextInput(PatternField(n, k).c_str(), HtmlEscaped(value).c_str(), 1, 1, nullptr);
      s << "</td>\n";
    }
    s << "  </tr>\n";
  }
  s << "</table>\n";
}

}  // namespace

bool IsSrnChar(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '?'; }

uint32_t WriteControlFileRequest(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // The log is a file of the logger's own directory.
  const char* name = s.GetArg("lfn");
  if (Empty(name)) return kNoName;
  if (!plat::IsPlainFileName(name, kMaxNameLength)) return kBadName;
  const char* size = s.GetArg("ls");
  uint32_t sizeKb = 0;
  if (Empty(size)) return kNoSize;
  if (!ReadSize(size, sizeKb)) return kBadSize;

  std::string entries;
  uint32_t count = 0;
  // One pup value per checked template, in the order the form sent them.
  for (int32_t i = 0; const char* value = s.GetArg("pup", i); ++i) {
    // The form offers fewer templates than there are entries.
    if (count == kTemplates) return kBadTemplate;
    const long templ = std::strtol(value, nullptr, 10);
    if (templ < 1 || templ > static_cast<long>(kTemplates)) return kBadTemplate;
    // The initializer sets the template number and zeroes the other bytes, so the seventh byte
    // goes out as zero.
    char entry[kEntrySize] = {static_cast<char>(templ)};
    for (uint32_t k = 0; k < kPatternLength; ++k) {
      const char* c = s.GetArg(PatternField(static_cast<uint32_t>(templ), k).c_str());
      // An empty box is sent as '?'. Any character other than a hex digit or '?' fails the whole
      // form.
      entry[1 + k] = Empty(c) ? '?' : c[0];
      if (!IsSrnChar(entry[1 + k])) return kBadSrn;
    }
    entries.append(entry, kEntrySize);
    ++count;
  }
  uint8_t flags = 0;
  // Checkboxes count by presence. snmp must be non-empty, matching the hidden field WriteForm
  // emits.
  if (s.GetArg("lspeed") != nullptr) flags |= kLinkSpeed;
  if (s.GetArg("kx") != nullptr) flags |= kFamilyLogging;
  if (!Empty(s.GetArg("snmp"))) flags |= kSnmp;

  // Field order: name with its NUL, size, flag byte, count, entries, timeout.
  IpcMessage message(REQ_LOGGER_WRITE_CTRL);
  message.AddParam(name, static_cast<uint32_t>(std::strlen(name) + 1));
  AddU32Field(message, sizeKb);
  message.AddParam(&flags, 1);
  AddU32Field(message, count);
  message.AddParam(entries.data(), static_cast<uint32_t>(entries.size()));
  AddU32Field(message, LoggerTimeout());
  const uint32_t status = AskLogger(page, message);
  // On status 0 the first reply field says whether the reload happened. Any other code shows as a
  // warning while the function still returns the status.
  if (status == 0) {
    const uint32_t code = ReplyU32(message, 0);
    if (code != kReloadDone) {
      const uint32_t id = code == 10 ? 6514 : code == 11 ? 6513 : code == 12 ? 6515 : code == 14 ? 6512 : 6516;
      page.AddMessage(static_cast<int32_t>(id), kMessageWarning, kClassSrn, nullptr);
    }
  }
  return status;
}

uint32_t ControlFileActions(StorPages& page, int32_t& goOn) {
  ExtNHttp& s = page.Stream();
  // goOn stays 1 when the caller should go on to draw the form, and is set to 0 once this function
  // has led elsewhere.
  goOn = 1;
  s.RemoveArg("action");
  const char* answer = s.GetArg("answer");
  // Without an answer, as on the first visit, the form is just drawn.
  if (Empty(answer)) return 0;
  page.actionId = page.ActionId(answer);
  s.RemoveArg("answer");
  switch (page.actionId) {
    case kRefreshButton: return 0;
    case kOkButton: {
      goOn = 0;
      const uint32_t code = WriteControlFileRequest(page);
      // Form and logger codes are shown as messages; statuses at or above kIpcNotSent are not.
      // EventLogger then runs, and if it fails the page redirects.
      if (code != 0 && code < kIpcNotSent)
        page.AddMessage(static_cast<int32_t>(code), kMessageError, kClassSrn, nullptr);
      page.actionId = 0;
      const uint32_t result = EventLogger(page);
      if (result != 0) page.RedirectToPage(0);
      return result;
    }
    case kCancelButton:
      goOn = 0;
      // Cancel returns to the logger page without writing anything.
      page.previousPageId = kLoggerPage;
      page.RedirectToPage(0);
      return 0;
    default:
      page.AddMessage(kInvalidAction, kMessageError, kClassString, nullptr);
      return 0;
  }
}

// Runs the button actions first; only when they leave goOn at 1 is the file read and the form
// drawn.
uint32_t ELogModifyCtrlFile(StorPages& page) {
  page.pageId = kCtrlPage;
  page.previousPageId = kLoggerPage;
  int32_t goOn = 1;
  const uint32_t result = ControlFileActions(page, goOn);
  if (goOn == 0) return result;

  IpcMessage message(REQ_LOGGER_READ_CTRL);
  // Statuses at or above kIpcNotSent return at once. A reply failure or a broken reply is shown as
  // an SRN message before any header is written.
  uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  ControlSettings settings;
  if (status == 0) status = ReadSettings(message, settings);
  if (status != 0) {
    page.AddMessage(static_cast<int32_t>(status), kMessageError, kClassSrn, nullptr);
    return status;
  }
  const uint32_t header = page.WritePageHeader(nullptr);
  if (header != 0) return header;
  WriteForm(page, settings);
  return 0;
}
