// The page state carried to the next request: links, hidden fields and the
// redirect to the previous page, and the reading of it back.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/formtoken.h"
#include "webcfg/framework/storpages.h"

namespace {

constexpr uint32_t kNoArrayName = 4509;  // "No array name."
constexpr uint32_t kNoData = 6822;       // "The operation did not produce data."
constexpr uint32_t kOutOfMemory = 111;
constexpr uint32_t kDeleteButton = 3010;
constexpr uint32_t kCreateButton = 3046;
constexpr uint32_t kCreateArrayButton = 3003;
constexpr uint32_t kFixButton = 3024;
constexpr uint32_t kViewCfgButton = 3068;

// The array name as it travels: a '#' at index 12 (the letter's separator)
// becomes ','.
std::string TravellingName(const char* name) {
  // At most 15 characters are taken. "ABCDEFGHIJKL#M" becomes "ABCDEFGHIJKL,M"; ReadArrayName
  // turns the comma back into '#'.
  std::string s(name, strnlen(name, 15));
  if (s.size() > 12 && s[12] == '#') s[12] = ',';
  return s;
}

bool IsOneOf(uint32_t value, std::initializer_list<uint32_t> set) {
  for (uint32_t v : set)
    if (v == value) return true;
  return false;
}

// The SRN beside an error line of a redirect's address, as data:
// "<line>,<digits>,<anchor>", with ",t" when the status line goes back to
// the page's title as the pointer leaves its link; <line> counts the
// address's error lines from 0.
std::string SrnArgument(int32_t line, const SrnReference& srn) {
  std::string value = std::to_string(line) + "," + srn.digits + "," + srn.anchor;
  if (srn.titleOnLeave) value += ",t";
  return value;
}

// Whether `text` is `least` to `most` decimal (or hexadecimal) digits.
bool IsDigits(std::string_view text, size_t least, size_t most, bool hex) {
  if (text.size() < least || text.size() > most) return false;
  for (char c : text)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  return true;
}

// An SRN argument read back, only as SrnArgument writes one: the line's
// number, the SRN's five hexadecimal digits and its anchor (the digits, or a
// byte in decimal). Anything else is no SRN, so that nothing of an address
// but digits goes into a link.
bool ReadSrnArgument(std::string_view value, int32_t& line, SrnReference& srn) {
  std::vector<std::string_view> fields;
  // Each comma ends a field and the last field takes the rest, so empty fields are kept: "1,,26"
  // has three fields, and its empty second field then fails the digit check.
  for (size_t from = 0;; ) {
    const size_t comma = value.find(',', from);
    fields.push_back(value.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (fields.size() < 3 || fields.size() > 4 || (fields.size() == 4 && fields[3] != "t")) return false;
  if (!IsDigits(fields[0], 1, 2, false) || !IsDigits(fields[1], 5, 5, true)) return false;
  // The anchor must either repeat the digits, as AddStatusMessage makes it, or be a decimal byte
  // up to 255, as AddMessage makes it.
  const bool byte = IsDigits(fields[2], 1, 3, false) && std::stoi(std::string(fields[2])) <= 255;
  if (fields[2] != fields[1] && !byte) return false;
  line = std::stoi(std::string(fields[0]));
  // string_view::copy writes no terminator, and the reset clears whatever an earlier read left
  // there.
  srn = SrnReference{};
  fields[1].copy(srn.digits, 5);
  fields[2].copy(srn.anchor, fields[2].size());
  srn.titleOnLeave = fields.size() == 4;
  return true;
}

}  // namespace

uint32_t StorPages::WriteStateLink(ResString& out, uint32_t page, uint32_t previous, const int32_t* node,
                                   uint32_t local, const uint8_t* uid, const char* serial, const char* filter,
                                   const char* nameField, const char* diskSn) {
  std::string link = "ssa?pageid=" + std::to_string(page);
  uint32_t result = 0;
  // Every return stores the link built so far, so an error code comes with a partial link that
  // stops before the missing value.
  auto finish = [&](uint32_t r) {
    out = link.c_str();
    return r;
  };
  // Page 0 carries only its page id.
  if (page == 0) return finish(0);
  link += "&prevpgId=" + std::to_string(previous);
  // Only pages 15, 16 and 17 may go without an adapter serial.
  if (serial == nullptr) return finish(IsOneOf(page, {15, 16, 17}) ? 0 : kNoAdapterSerial);
  link += "&node=" + std::to_string(node ? static_cast<uint32_t>(*node) : address.nodeNumber);
  link += "&Local=" + std::to_string(local);
  // An address that is not local needs its eight-byte uid, written as hexadecimal.
  if (local == 0) {
    if (uid == nullptr) return finish(kNoSsaUid);
    ResString hex;
    BytesToHex(uid, 8, hex);
    link += "&ssauid=";
    link += hex.Text();
  }
  link += "&adpsn=";
  AppendLinkValue(link, serial);
  if (page == 28 || page == 29) {
    link += "&elid=";
    AppendLinkValue(link, nameField);
    return finish(0);
  }
  // Pages 1, 2, 3 and 27 take nothing beyond the adapter serial.
  if (IsOneOf(page, {1, 2, 3, 27})) return finish(0);
  if (filter != nullptr) {
    link += "&filter=";
    // Only the filter's first character travels; an empty filter leaves "filter=" with no value.
    if (*filter) AppendLinkValue(link, std::string(1, *filter).c_str());
    if (nameField != nullptr) {
      link += "&";
      if (previous == 28) {
        link += "elid=";
        AppendLinkValue(link, nameField);
      } else if (nameField[0] == '\0') {
        char pool[8];
        PoolReference(static_cast<uint8_t>(nameField[1]), static_cast<uint8_t>(nameField[2]), pool);
        link += "hpId=";
        link += pool;
      } else if (previous == 24 || previous == 25) {
        link += "hpId=";
        AppendLinkValue(link, nameField);
      } else {
        link += "arrname=";
        AppendLinkValue(link, TravellingName(nameField).c_str());
      }
    }
  }
  if (diskSn != nullptr) {
    link += "&disksn=";
    AppendLinkValue(link, diskSn);
  }
  return finish(result);
}

uint32_t StorPages::WriteStateFields() {
  ExtNHttp& s = *stream_;
  // Each value written as a hidden field is then removed from the request's arguments.
  s.HiddenULong("pageid", pageId);
  RemoveVariable("pageid");
  // The pages in this set carry only their page id.
  if (!IsOneOf(pageId, {0, 15, 16, 17, 20, 21, 22, 32, 34})) {
    if (previousPageId != kNoPage) s.HiddenULong("prevpgId", previousPageId);
    RemoveVariable("prevpgId");
    s.HiddenULong("node", address.nodeNumber);
    s.HiddenLong("Local", static_cast<int32_t>(address.local));
    RemoveVariable("node");
    RemoveVariable("Local");
    if (address.local == 0) {
      ResString hex;
      BytesToHex(address.ssaUid, 8, hex);
      s.Hidden("ssauid", hex.Text());
      RemoveVariable("ssauid");
    }
    s.Hidden("adpsn", HtmlEscaped(adapterSerial).c_str());
    RemoveVariable("adpsn");
    if (pageId != 1 && filterLetter != 0) {
      s.RemoveArg("filter");
      char letter[2] = {filterLetter, 0};
      s.Hidden("filter", HtmlEscaped(letter).c_str());
      // On a pool page, or a page opened from one, the name travels as hpId. Elsewhere it goes as
      // arrname, except on pages 4 and 24 or when the name is empty.
      if (pageId == 25 || previousPageId == 25) {
        s.Hidden("hpId", HtmlEscaped(std::string(name, strnlen(name, 16)).c_str()).c_str());
        s.RemoveArg("hpId");
      } else if (pageId != 4 && pageId != 24 && name[0] != '\0') {
        s.Hidden("arrname", HtmlEscaped(TravellingName(name).c_str()).c_str());
        s.RemoveArg("arrname");
      }
    }
    if (pageId == 6) {
      s.Hidden("disksn", HtmlEscaped(std::string(diskSerial, strnlen(diskSerial, 16)).c_str()).c_str());
      s.RemoveArg("disksn");
    }
  }
  if (actionId == 0) return 0;
  // Fix on page 17 passes each non-empty event on and writes no action field.
  if (actionId == kFixButton && pageId == 17) {
    for (int32_t n = 0; const char* event = s.GetArg("event", n); ++n)
      if (*event) s.Hidden("event", HtmlEscaped(event).c_str());
    s.RemoveArgs("event");
    return 0;
  }
  if (actionId == kViewCfgButton && pageId == 19) return 0;
  // actionText is the same buffer that FormatSize returns, so a later FormatSize call replaces
  // this text.
  actionText = Load(actionId);
  s.Hidden("action", actionText.Text());
  RemoveVariable("action");
  return 0;
}

uint32_t StorPages::RedirectToPage(int32_t flag) {
  ExtNHttp& s = *stream_;
  URL url;
  // "2" follows delete and create actions, and "1" follows any other.
  if (flag != 0)
    url.AddArg("rExp", IsOneOf(actionId, {kDeleteButton, kCreateButton, kCreateArrayButton}) ? "2" : "1");
  if (pageId == 6 && filterLetter == 'Y' && actionId == kDeleteButton) url.AddArg("flag", "HDskD");
  // A previous page outside the table sends the redirect to page 0.
  uint32_t previous = previousPageId >= kPageCount ? 0 : previousPageId;
  url.AddArg("pageid", std::to_string(previous).c_str());
  // A redirect to page 0 or 15 carries only the page id and the messages.
  if (previous != 0 && previous != 15) {
    url.AddArg("prevpgId", std::to_string(static_cast<int32_t>(ParentPage(previous))).c_str());
    if (!IsOneOf(pageId, {0, 15, 16, 17, 20, 21, 22, 23, 32})) {
      url.AddArg("node", std::to_string(static_cast<int32_t>(address.nodeNumber)).c_str());
      // Only the first character of the decimal value is kept.
      url.AddArg("Local", std::to_string(static_cast<int32_t>(address.local)).substr(0, 1).c_str());
      if (address.local == 0) {
        ResString hex;
        BytesToHex(address.ssaUid, 8, hex);
        url.AddArg("ssauid", hex.Text());
      }
      url.AddArg("adpsn", adapterSerial);
      if (previous > 3) {
        // Filter and name go on only when the request itself carried a filter.
        if (s.GetArg("filter") != nullptr) {
          char letter[2] = {filterLetter, 0};
          url.AddArg("filter", letter);
          std::string n = TravellingName(name);
          if (previous == 25) url.AddArg("hpId", n.c_str());
          else if (pageId > 4 && s.GetArg("arrname") != nullptr) url.AddArg("arrname", n.c_str());
        }
        if (previous != 25 && previous >= 6 && s.GetArg("disksn") != nullptr)
          url.AddArg("disksn", std::string(diskSerial, strnlen(diskSerial, 16)).c_str());
      }
    }
  }
  AddMessageArguments(url);
  s.Redirect(url);
  return 0;
}

uint32_t StorPages::RedirectToThisPage() {
  // The page the request ends on (a settings page goes back to the view it
  // set), with its own state as its links carry it, and nothing of the form
  // that asked for the action.
  // `hpId` is state on a pool's view and the disk views opened from it;
  // elsewhere it is the pool the array view's form asks for.
  static const char* const kState[] = {"node",    "Local", "ssauid", "adpsn", "filter", "hpId",
                                       "arrname", "elid",  "disksn", "wrap"};
  // hpId is carried only on a pool page or a page opened from one.
  const bool pool = pageId == 25 || previousPageId == 25;
  URL url;
  // The last value of each variable is used, so a value appended later overrides an earlier one.
  if (const char* refresh = LastVariable("rExp")) url.AddArg("rExp", refresh);
  url.AddArg("pageid", std::to_string(pageId).c_str());
  if (LastVariable("prevpgId") != nullptr) url.AddArg("prevpgId", std::to_string(previousPageId).c_str());
  for (const char* name : kState)
    if (const char* value = LastVariable(name); value != nullptr && (pool || std::strcmp(name, "hpId") != 0))
      url.AddArg(name, value);
  AddMessageArguments(url);
  stream_->Redirect(url);
  // kRedirected tells the caller that the answer has already been written.
  return kRedirected;
}

void StorPages::AddMessageArguments(URL& url) const {
  // An error's SRN goes beside it as data, never as the tags of its link:
  // the next page makes the link again.
  int32_t errorLine = url.ArgCount(kErrorArgument);
  for (uint32_t i = 0; i < messages_.Count(); ++i) {
    const Message& m = messages_.At(i);
    ResString text;
    MessageText(m, text);
    // Any kind other than info or warning travels as an Error.
    const bool error = m.kind != kMessageInfo && m.kind != kMessageWarning;
    url.AddArg(error ? kErrorArgument : m.kind == kMessageInfo ? "Info" : "Warning", text.Text());
    if (!error) continue;
    if (!m.srn.Empty()) url.AddArg(kSrnArgument, SrnArgument(errorLine, m.srn).c_str());
    ++errorLine;
  }
  // The next page shows the texts only with the token: they are this
  // server's own.
  if (messages_.Count() > 0 && url.GetArg(kFormTokenField) == nullptr)
    url.AddArg(kFormTokenField, FormTokenOfRequest().c_str());
}

SrnReference StorPages::QuerySrn(int32_t line) const {
  // The first argument that parses and names this line wins; malformed ones are skipped.
  for (int32_t i = 0; const char* value = stream_->GetArg(kSrnArgument, i); ++i) {
    int32_t at = -1;
    SrnReference srn;
    if (ReadSrnArgument(value, at, srn) && at == line) return srn;
  }
  return SrnReference{};
}

uint32_t StorPages::ReadAdapterAddress() {
  ExtNHttp& s = *stream_;
  const char* node = s.GetArg("node");
  if (node == nullptr) {
    address = AdapterAddress{};
    // A missing node clears the whole address.
    return kNoNodeNumber;
  }
  // A node that is not numeric reads as 0.
  address.nodeNumber = static_cast<uint32_t>(std::strtoul(node, nullptr, 10));
  const char* local = s.GetArg("Local");
  // Local is 0 only when its value starts with '0'; a missing or other value means local.
  address.local = (local != nullptr && local[0] == '0') ? 0 : 1;
  if (address.local == 1) return 0;
  const char* uid = s.GetArg("ssauid");
  if (uid == nullptr || *uid == '\0') return kNoSsaUid;
  return HexToBytes(uid, address.ssaUid, 8);
}

uint32_t StorPages::ReadArrayName() {
  const char* arrname = stream_->GetArg("arrname");
  // Only a name of exactly 15 characters is accepted, and the memcpy takes its terminator too.
  if (arrname == nullptr || std::strlen(arrname) != 15) return kNoArrayName;
  std::memcpy(name, arrname, 16);
  if (name[12] == ',') name[12] = '#';
  return 0;
}

const char* StorPages::FormatSize(float value, float divisor) {
  float quotient = value / divisor;
  char text[48];
  // Divisor 1000 rounds to a whole number: 2600/1000 gives "3". Any other divisor keeps one
  // decimal: 1536/1024 gives "1.5". The text lives in actionText until the next call.
  std::snprintf(text, sizeof text, divisor == 1000.0f ? "%1.0f" : "%1.1f", static_cast<double>(quotient));
  actionText = text;
  return actionText.Text();
}

void StorPages::RemoveVariable(const char* variable) { stream_->RemoveArgs(variable); }

const char* StorPages::LastVariable(const char* variable) const {
  // The last occurrence is returned, so a later duplicate wins.
  const int32_t count = stream_->ArgCount(variable);
  return count > 0 ? stream_->GetArg(variable, count - 1) : nullptr;
}

// The caller owns the returned block and frees it with delete[]. A missing or empty field gives
// kNoData, and status is set on every path.
uint8_t* CopyReplyField(const IpcMessage& message, uint32_t index, uint32_t* status) {
  uint32_t size = index < message.ReplyParamCount() ? message.ReplyParamSize(index) : 0;
  if (size == 0) {
    *status = kNoData;
    return nullptr;
  }
  auto* block = new (std::nothrow) uint8_t[size];
  if (block == nullptr) {
    *status = kOutOfMemory;
    return nullptr;
  }
  std::memcpy(block, message.ReplyParam(index), size);
  *status = 0;
  return block;
}

const char* TrimmedName(const char* field, ResString& out) {
  // At most 14 characters are read and trailing underscores are dropped: "DISK01____" gives
  // "DISK01", and all underscores give an empty text.
  std::string s(field, strnlen(field, 14));
  while (!s.empty() && s.back() == '_') s.pop_back();
  out = s.c_str();
  return out.Text();
}

RequestStatus ReplyStatus(const IpcMessage& message, uint32_t status) {
  RequestStatus out;
  const auto* field = static_cast<const uint8_t*>(message.ReplyParam(0));
  // Detail and Extra are read only when the message was sent and the first reply field is at least
  // kWireSize long. Detail is the little-endian word at offset 4, and Extra is bytes 8 to 11. Code
  // is always the status passed in.
  if (status < kIpcNotSent && field != nullptr && message.ReplyParamSize(0) >= RequestStatus::kWireSize) {
    out.Detail = plat::LoadLE32(field + 4);
    std::memcpy(out.Extra, field + 8, 4);
  }
  out.Code = status;
  return out;
}
