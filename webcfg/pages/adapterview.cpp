// The adapter view: one adapter's type, its role in a two-adapter node,
// whether it is of this computer, its vital product data, a button that
// checks its code levels with the level-check service and one that shows the
// speeds of its four SSA links.
#include <cctype>
#include <cstring>
#include <string>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/adapterview.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

// This page's index in PageTable, used for its icon.
constexpr uint32_t kAdapterPage = 1;
constexpr uint32_t kTitle = 4100;           // "Adapter view"
constexpr uint32_t kNodeFailed = 4150;      // "Unable to get the adapters for the specified node."
constexpr uint32_t kVpdFailed = 4151;       // "Unable to get the adapter VPD."
constexpr uint32_t kNotInNode = 4153;       // "The adapter was not found in the node."
constexpr uint32_t kLinkError = 6818;
constexpr uint32_t kNoData = 6822;
constexpr uint32_t kClusterType = 0x3130;   // "10"
constexpr uint32_t kTwoChannelType = 0x3035;  // "05"
// The state word of each SIC port: one port in error stops the link-speed button, and at least one
// operating port is needed to show it.
constexpr uint32_t kPortOperating = 3, kPortNotOperational = 2, kPortError = 1;
// Room for one VPD value: at most 29 characters plus the terminator.
constexpr uint32_t kValueRoom = 30;


// Each SIC has two port records side by side, so sic 1, port 0 lies at kSicPorts + 2 *
// kSicPortRecord.
const uint8_t* SicPort(const uint8_t* record, uint32_t sic, uint32_t port) {
  return record + rec::kSicPorts + 2 * rec::kSicPortRecord * sic + rec::kSicPortRecord * port;
}

// The node's record of the adapter the page is about: the first, or on a
// cluster node the one whose serial the page names. Null when it is not
// there.
const uint8_t* ChooseRecord(const StorPages& page, const uint8_t* node, uint32_t count) {
  // The adapter records follow the node's own record.
  const uint8_t* first = node + rec::kNodeRecord;
  auto serialIs = [&](const uint8_t* r) {
    // Serials compare on at most 8 bytes, stopping early at a terminator in either.
    return std::strncmp(reinterpret_cast<const char*>(r + rec::kSerialNumber), page.adapterSerial, 8) == 0;
  };
  // A non-cluster adapter takes the first record whatever its serial; on a cluster node the first
  // is taken only when its serial matches.
  if (plat::LoadLE32(first + rec::kLevelCode) != kClusterType || serialIs(first)) return first;
  const uint8_t* second = first + rec::kAdapterRecord;
  // Only a two-adapter node's second record is tried; otherwise null, which AdapterView reports as
  // kNotInNode.
  return count == 2 && serialIs(second) ? second : nullptr;
}

// The value goes out as given, with no escaping.
void Row(StorPages& page, uint32_t label, const std::string& value) {
  page.Stream() << "  <tr align=left>\n     <td nowrap> <b>" << page.Load(label).Text()
                << "</b></td>\n     <td colspan=3 nowrap>" << value << "</td>\n";
}

}  // namespace

// Reads one VPD record at cursor. Record 0 must be the fixed-size "VPD" head; later ones start
// with '*' and byte 3 holds the record's length in 2-byte words, head included. On success cursor
// and index move past it and the size is returned; on failure both stay put.
int32_t NextVpdRecord(const uint8_t*& cursor, const uint8_t* end, uint32_t& index, uint32_t& dataLength,
                      char* value, uint32_t valueSize) {
  // Cleared first, so a failed read leaves an empty value and a zero length.
  if (valueSize > 0) value[0] = '\0';
  dataLength = 0;
  const auto left = static_cast<size_t>(end - cursor);
  uint32_t size;
  if (index == 0) {
    if (left < kVpdHead || std::memcmp(cursor, "VPD", 3) != 0) return kVpdBadRecord;
    size = kVpdHead;
  } else {
    if (left < 4 || cursor[0] != '*') return kVpdBadRecord;
    // Signed, so a length byte of 128 or more turns negative and fails the check below.
    const auto words = static_cast<int8_t>(cursor[3]);
    // A record must hold data and end within the bytes received.
    if (words * 2 <= 4 || static_cast<size_t>(words) * 2 > left) return kVpdBadLength;
    size = static_cast<uint32_t>(words) * 2;
  }
  dataLength = size - 4;
  if (valueSize > 0) {
    // The value is cut to fit: 40 data bytes with valueSize 30 copy 29 bytes and end at value[29].
    const uint32_t n = dataLength < valueSize - 1 ? dataLength : valueSize - 1;
    std::memcpy(value, cursor + 4, n);
    value[n] = '\0';
  }
  cursor += size;
  ++index;
  return static_cast<int32_t>(size);
}

// Maps a record's 3-character keyword to its label's string id; an unknown keyword gets 4102.
uint32_t VpdKeywordText(const char* keyword) {
  static const struct {
    const char* keyword;
    uint32_t id;
  } kKeywords[] = {
      {"VPD", 4103}, {"*PN", 4104}, {"*FN", 4105}, {"*SN", 4106}, {"*EC", 4107}, {"*MF", 4108}, {"*RL", 4109},
      {"*LL", 4110}, {"*DD", 4111}, {"*DS", 4112}, {"*Z0", 4113}, {"*Z1", 4114}, {"*Z2", 4115},
  };
  for (const auto& k : kKeywords)
    if (std::strncmp(keyword, k.keyword, 3) == 0) return k.id;
  return 4102;
}

// Writes only the letters, word by word. A word with a capital first letter gets that letter in
// blue and a space after it; any other word is written with no space, so it runs into the next
// word.
void WriteInitialCapsText(ExtNHttp& s, const char* text) {
  for (const char* p = text; *p;) {
    if (!std::isalpha(static_cast<unsigned char>(*p))) {
      ++p;
      continue;
    }
    const char* start = p;
    while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
    const std::string word(start, p);
    if (std::isupper(static_cast<unsigned char>(word[0])))
      s << "<font color=#0000ff>" << word[0] << "</font>" << word.substr(1) << " ";
    else
      s << word;
  }
}

// Checks the four ports A1, A2, B1 and B2. Any port in error gives kLinkError before anything is
// written. With no operating port nothing is written and the result is 0. Otherwise it writes a
// button whose click shows every port's state in an alert.
uint32_t WriteAdapterLinkSpeeds(StorPages& page, const uint8_t* record) {
  bool operating = false;
  for (uint32_t sic = 0; sic < 2; ++sic)
    for (uint32_t port = 0; port < 2; ++port) {
      const uint32_t state = plat::LoadLE32(SicPort(record, sic, port));
      if (state == kPortError) return kLinkError;
      operating = operating || state == kPortOperating;
    }
  if (!operating) return 0;
  std::string heading = page.Load(3713).Text();
  for (char& c : heading) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // "\\n" and "\\t" put a backslash and a letter into the alert's script text, not line breaks
  // into the C++ string.
  std::string alert = heading + "\\n\\n" + page.Load(6328).Text() + "\\t" + page.Load(3716).Text() + "\\n";
  for (uint32_t sic = 0; sic < 2; ++sic)
    for (uint32_t port = 0; port < 2; ++port) {
      const uint8_t* p = SicPort(record, sic, port);
      alert += "\\n";
      // 'A' + sic and '1' + port name the ports A1 to B2.
      alert += static_cast<char>('A' + sic);
      alert += static_cast<char>('1' + port);
      alert += "\\t";
      const uint32_t state = plat::LoadLE32(p);
      // The speed is the port's second word times 20; a word of 2 shows as 40 followed by text
      // 3321.
      if (state == kPortOperating) alert += std::to_string(plat::LoadLE32(p + 4) * 20) + page.Load(3321).Text();
      else if (state == kPortNotOperational) alert += page.Load(3714).Text();
      else alert += page.Load(3100).Text();
    }
  page.Stream().SubmitButtonOnClick("", page.Load(3713).Text(), kClickAlertFalse, alert.c_str());
  return 0;
}

// Runs the page's actions first and returns their result when they already answered. It then asks
// for the node's adapters and, if they came, the chosen adapter's VPD. Any failure is shown as a
// message page. adapterCount receives the node's adapter count, or 0 after a failure.
uint32_t AdapterView(StorPages& page, int32_t& adapterCount) {
  ExtNHttp& s = page.Stream();
  uint32_t goOn = 1;
  const uint32_t handled = AdapterViewActions(page, goOn);
  if (goOn != 1) return handled;

  IpcMessage nodeMessage(REQ_ADAPTER_VIEW);
  AddU32Field(nodeMessage, page.address.nodeNumber);
  uint32_t status = AskStorBase(page, nodeMessage);
  // The back-end was not reached: nothing is written.
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    const RequestStatus failure = ReplyStatus(nodeMessage, status);
    page.AddSrnStatusMessage(&failure, kNodeFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  // The node's adapters: the count of field 0, the records of field 1.
  uint32_t count = 0;
  // Only the count in field 0 matters here; the copy is freed at once.
  uint8_t* countField = CopyCountedField(nodeMessage, 0, 0, 4, 0, &count, &status);
  delete[] countField;
  const uint32_t nodeSize = nodeMessage.ReplyParamCount() > 1 ? nodeMessage.ReplyParamSize(1) : 0;
  // Field 1 must hold the node record plus count adapter records: with count 2, that is
  // kNodeRecord + 2 * kAdapterRecord bytes. A count of 0 also counts as no data.
  if (status == 0 && (nodeSize < rec::kNodeRecord || count == 0 ||
                      count > (nodeSize - rec::kNodeRecord) / rec::kAdapterRecord))
    status = kNoData;
  // A failed reply reports no adapters to the caller.
  if (status != 0) count = 0;
  adapterCount = static_cast<int32_t>(count);
  RequestStatus failure = StatusOf(status);

  IpcMessage vpdMessage(REQ_ADAPTER_VPD);
  const uint8_t* vpd = nullptr;
  uint32_t vpdLength = 0;
  if (status == 0) {
    AddAddressFields(page, vpdMessage);
    status = AskStorBase(page, vpdMessage);
    if (status >= kIpcNotSent) return status;
    failure = ReplyStatus(vpdMessage, status);
    if (status == 0) {
      // The VPD's length is read the same way, from field 0.
      uint8_t* lengthField = CopyCountedField(vpdMessage, 0, 0, 4, 0, &vpdLength, &status);
      delete[] lengthField;
      // A zero length leaves vpd null; the page is still written, without VPD rows and with empty
      // code levels.
      if (status == 0 && vpdLength > 0) {
        // The bytes must be there as the length says.
        if (vpdMessage.ReplyParamCount() < 2 || vpdMessage.ReplyParamSize(1) < vpdLength) status = kNoData;
        else vpd = static_cast<const uint8_t*>(vpdMessage.ReplyParam(1));
      }
      failure = StatusOf(status);
    }
  }
  if (status != 0) {
    page.AddSrnStatusMessage(&failure, kVpdFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }

  const auto* node = static_cast<const uint8_t*>(nodeMessage.ReplyParam(1));
  const uint8_t* record = ChooseRecord(page, node, count);
  if (record == nullptr) {
    page.AddMessage(static_cast<int32_t>(kNotInNode), kMessageError, kClassSrn, nullptr);
    page.WriteMessagePage(1);
    return kNotInNode;
  }

  // The header comes only after every check, so each failure above could still write a message
  // page.
  const uint32_t header = page.WritePageHeader(nullptr);
  if (header != 0) return header;
  page.adapterType = plat::LoadLE32(record + rec::kLevelCode);
  // The state starts at 1 only when the record shows a fast-write cache; a *Z1 value beginning
  // with '0' clears it in the loop below.
  const bool fastWrite = plat::LoadLE32(record + rec::kHasFastWrite) == 1;
  page.fastWriteState = fastWrite ? 1 : 0;

  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(page.adapterType == kTwoChannelType ? "Ssascz.gif" : PageTable[kAdapterPage].icon,
          page.Load(3651).Text(), 3, 0, 39, 100, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
  s << "<br> <b>" << HtmlEscaped(page.adapterSerial) << "</b></td>\n    <td nowrap> <h1>" << kTitleSsa
    << page.Load(kTitle).Text() << "</h1></td>\n  </tr>\n</table>\n<p>\n";

  // The code levels for the level check, and whether the cache card has
  // memory.
  std::string ros, microcode;
  const uint8_t* end = vpd ? vpd + vpdLength : nullptr;
  char value[kValueRoom];
  uint32_t dataLength = 0;
  uint32_t index = 0;
  // The walk needs more than 4 bytes left and stops at the first record that cannot be read.
  for (const uint8_t* at = vpd; at && end - at > 4;) {
    const uint8_t* start = at;
    if (NextVpdRecord(at, end, index, dataLength, value, sizeof value) < 1) break;
    // The ROS level keeps at most 12 characters and the microcode level at most 4.
    if (std::strncmp(reinterpret_cast<const char*>(start), "*RL", 3) == 0) ros = std::string(value).substr(0, 12);
    else if (std::strncmp(reinterpret_cast<const char*>(start), "*LL", 3) == 0) microcode = std::string(value).substr(0, 4);
    else if (std::strncmp(reinterpret_cast<const char*>(start), "*Z1", 3) == 0 && fastWrite && value[0] == '0')
      page.fastWriteState = 0;
  }

  s << "<table bgcolor=lightgrey border=1 cellpadding=0 cellspacing=0>\n  <tr>\n    <td nowrap>";
  // The levels are %-encoded; the script escapes the whole address.
  ResString base, script;
  GetLevelCheckUrl(base);
  std::string url = "http://";
  url += base.Text();
  url += "?LL=";
  AppendLinkValue(url, microcode.c_str());
  url += "&ROS=";
  AppendLinkValue(url, ros.c_str());
  url += "&OS=NT4";
  ExtNHttp::MakeWindowOpenScript(script, url.c_str(), "CodeLevelCheck", "410", "400");
  s.SubmitButtonOnClick(nullptr, page.Load(3325).Text(), kClickScriptFalse, script.Text());
  s << "</td>\n<td nowrap>";
  WriteAdapterLinkSpeeds(page, record);
  s << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";

  s << "<table width=120%>\n";
  Row(page, 4116, TextOf(page.Load(page.adapterType)));
  // The role row appears only on a two-adapter cluster node: a master byte of 1 gives 4122,
  // otherwise 4121.
  if (count == 2 && page.adapterType == kClusterType)
    Row(page, 4117, page.Load(record[rec::kMaster] == 1 ? 4122 : 4121).Text());
  // 4120 for an adapter of this computer, 4119 otherwise.
  Row(page, 4118, page.Load(4119 + (page.address.local == 1 ? 1 : 0)).Text());
  s << "  <tr>\n    &nbsp\n  <tr>\n    <td nowrap>";
  WriteInitialCapsText(s, page.Load(4101).Text());
  s << "</td>\n    <td colspan=3><hr></td>\n";

  // Restarted so that the second walk reads the head record again.
  index = 0;
  for (const uint8_t* at = vpd; at && end - at > 4;) {
    const uint8_t* start = at;
    if (NextVpdRecord(at, end, index, dataLength, value, sizeof value) < 1) break;
    // index has already been incremented here, so a new row opens before the 2nd, 4th and later
    // records, giving two keyword and value pairs to a row.
    if (index % 2 == 0) s << " <tr align=left>\n";
    if (index == 1) continue;  // the head record
    // Cut to 29 characters and escaped before it is written.
    const std::string text = std::string(value).substr(0, kValueRoom - 1);
    s << "    <td nowrap><b>" << page.Load(VpdKeywordText(reinterpret_cast<const char*>(start))).Text()
      << "</b></td>\n    <td nowrap>" << HtmlEscaped(text.c_str()) << "</td>\n";
  }
  s << "</table>\n";
  s.flush();
  return 0;
}
