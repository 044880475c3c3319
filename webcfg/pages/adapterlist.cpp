// The adapter list (page 0), the entry page of the configuration pages: every
// node of the server with its local adapter and the remote adapters reached
// through it, each serial a link to the adapter's view; the level-check
// buttons for the pages and the driver; the driver's version; the adapters
// that failed their self-test; and the start of the link-speed check.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kRefreshButton = 3001;
constexpr uint32_t kLinkCheckButton = 3058;
constexpr uint32_t kCheckPagesButton = 3324;    // "Check DVN Version"
constexpr uint32_t kCheckDriverButton = 3563;   // "Check DD Version"
constexpr uint32_t kDriverVersionText = 3562;   // "Device Driver Version"
constexpr uint32_t kAdapterViewHint = 3607;     // "Display the adapter view."
constexpr uint32_t kNodeText = 4001;            // then Bus, Slot, Serial number, Type
constexpr uint32_t kRemoteText = 4006;
constexpr uint32_t kPrimaryText = 4007;
constexpr uint32_t kNoNodesText = 4020;         // no entry: an empty centred line
constexpr uint32_t kNoAdapterList = 4050;       // "Unable to get the adapter list."
constexpr uint32_t kInvalidAction = 5017;
constexpr uint32_t kNoDriverVersion = 6805;
constexpr uint32_t kLinkCheckFailed = 6806;
constexpr uint32_t kNoData = 6822;              // "The operation did not produce data."
constexpr uint32_t kLinkCheckStarted = 11000;
constexpr uint32_t kSrnNoResponse = 210;

constexpr uint32_t kNodeHead = 24;
constexpr uint32_t kAdapterRecord = 88;
constexpr uint32_t kSickRecord = 19;
constexpr uint32_t kSickNode = 11, kSickRegisters = 15;
constexpr uint32_t kRemoteUid = 0, kSerial = 14, kIsLocal = 23, kPrimary = 31, kTypeCode = 32;

const char* const kLevelCheckWidth = "410";
const char* const kLevelCheckHeight = "400";

int32_t I32(const uint8_t* p) { return static_cast<int32_t>(plat::LoadLE32(p)); }

struct NodeEntry {
  uint32_t number = 0;
  int32_t bus = 0;
  int32_t slot = 0;
  std::vector<const uint8_t*> adapters;
};

// Reads the node list (i32 count, then each node head with its adapter
// records) within its field. False when a head or a record would lie beyond
// the field's end: the list is not used then.
bool ReadNodes(const uint8_t* list, uint32_t size, int32_t& count, std::vector<NodeEntry>& nodes) {
  if (size < 4) return false;
  count = I32(list);
  uint32_t at = 4;
  for (int32_t i = 0; i < count; ++i) {
    if (size - at < kNodeHead) return false;
    NodeEntry node;
    node.number = plat::LoadLE32(list + at);
    node.bus = I32(list + at + 4);
    node.slot = I32(list + at + 12);
    const int32_t adapters = I32(list + at + 20);
    at += kNodeHead;
    if (adapters > 0) {
      if (static_cast<uint32_t>(adapters) > (size - at) / kAdapterRecord) return false;
      for (int32_t a = 0; a < adapters; ++a) node.adapters.push_back(list + at + kAdapterRecord * a);
      at += kAdapterRecord * static_cast<uint32_t>(adapters);
    }
    nodes.push_back(std::move(node));
  }
  return true;
}

// The driver's version from its reply field: a text ended inside the field.
std::string DriverVersion(const IpcMessage& message, uint32_t index) {
  if (index >= message.ReplyParamCount()) return "";
  const auto* text = static_cast<const char*>(message.ReplyParam(index));
  const uint32_t size = message.ReplyParamSize(index);
  if (text == nullptr || std::memchr(text, '\0', size) == nullptr) return "";
  return text;
}

// A level-check button: it opens the service's page in a window of its own
// and does not submit the form.
void WriteLevelCheckButton(StorPages& page, uint32_t textId, const std::string& url, const char* window) {
  ExtNHttp& s = page.Stream();
  ResString script;
  ExtNHttp::MakeWindowOpenScript(script, url.c_str(), window, kLevelCheckWidth, kLevelCheckHeight);
  s << "<td nowrap>";
  s.SubmitButtonOnClick(nullptr, page.Load(textId).Text(), kClickScriptFalse, script.Text());
  s << "</td>\n";
}

void WriteTitle(StorPages& page, const ResString& title) {
  ExtNHttp& s = page.Stream();
  s << "<center>\n<table>\n<td>";
  s.Image(PageTable[0].icon, title.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
  s << "</td>\n<td align=center nowrap><h1><font color=#ff0000>S</font><font color=#00ff00>S</font>"
       "<font color=#0000ff>A</font> "
    << title << "</h1></td>\n</table>\n<p>\n";
}

void WriteLevelChecks(StorPages& page, const std::string& driverVersion) {
  ExtNHttp& s = page.Stream();
  ResString base;
  GetLevelCheckUrl(base);
  const std::string address = std::string("http://") + base.Text();
  s << "<table bgcolor=lightgrey border=1 cellpadding=0 cellspacing=0>\n<tr>\n";
  WriteLevelCheckButton(page, kCheckPagesButton, address + "?version=v" + kPagesVersion + "&OS=NT4", "VersionCheck");
  if (!driverVersion.empty()) {
    // The version is the driver image's text: it goes into the query as a
    // value and no further.
    std::string url = address + "?ddVersion=";
    AppendLinkValue(url, driverVersion.c_str());
    WriteLevelCheckButton(page, kCheckDriverButton, url + "&OS=NT4", "DDVersionCheck");
  }
  s << "</tr></table></center>\n<p>\n";
  if (driverVersion.empty()) return;
  s << "<hr>\n<table border=0>\n<tr><td nowrap><b>" << page.Load(kDriverVersionText) << "</b></td><td nowrap> &nbsp ";
  HtmlEscape(s, driverVersion.c_str());
  s << "</td></tr>\n</table>\n<hr><p>\n";
}

// The cells of one adapter record: the serial as a link to the adapter's
// view (plain text when no link can be made) and its type.
void WriteAdapterCells(StorPages& page, const NodeEntry& node, const uint8_t* record, const ResString& title) {
  ExtNHttp& s = page.Stream();
  const std::string serial(reinterpret_cast<const char*>(record + kSerial),
                           strnlen(reinterpret_cast<const char*>(record + kSerial), 8));
  const uint32_t local = plat::LoadLE32(record + kIsLocal);
  const uint32_t type = plat::LoadLE32(record + kTypeCode);
  const int32_t number = static_cast<int32_t>(node.number);
  ResString link;
  s << "<td nowrap>";
  const uint32_t made = page.WriteStateLink(link, 1, 0, &number, local, local == 0 ? record + kRemoteUid : nullptr,
                                            serial.c_str(), nullptr, nullptr, nullptr);
  if (made == 0) {
    s.Anchor(link.Text(), nullptr, nullptr, page.Load(kAdapterViewHint).Text(), title.Text(), 0, nullptr, nullptr);
    HtmlEscape(s, serial.c_str());
    s << "</a>";
  } else {
    HtmlEscape(s, serial.c_str());
  }
  if (record[kPrimary] == 1) s << "<br><font color=#ff0000>" << page.Load(kPrimaryText) << "</font>";
  s << "</td>\n<td align=left nowrap>";
  if (local != 0) {
    page.adapterType = type;
    s << page.Load(type);
  } else {
    s << page.Load(kRemoteText);
    if (type != page.adapterType) s << " (<font color=red>" << page.Load(type) << "</font>)";
  }
  s << "</td>\n</tr>\n";
}

void WriteAdapterTable(StorPages& page, const std::vector<NodeEntry>& nodes, const ResString& title) {
  ExtNHttp& s = page.Stream();
  s << "<table border>\n<tr><td> </td>";
  for (uint32_t id = kNodeText; id < kNodeText + 5; ++id) s << "<td nowrap> <b>" << page.Load(id) << "</b></td>";
  s << "</tr>\n";
  for (const NodeEntry& node : nodes) {
    if (node.adapters.empty()) continue;
    const size_t rows = node.adapters.size();
    s << "<tr align=center>\n<td rowspan=" << rows << ">";
    page.WriteAdapterHint(title.Text(), node.adapters[0]);
    s << "</td>\n<td rowspan=" << rows << ">" << node.number << "</td>\n<td rowspan=" << rows << ">";
    if (node.bus != -1) s << node.bus;
    s << "</td>\n<td rowspan=" << rows << ">";
    if (node.slot != -1) s << node.slot;
    s << "</td>\n";
    for (size_t i = 0; i < rows; ++i) {
      if (i > 0) s << "<tr align=center>\n";
      WriteAdapterCells(page, node, node.adapters[i], title);
    }
  }
  s << "</table>\n<p>\n";
}

}  // namespace

uint32_t AdapterListActions(StorPages& page, int32_t& goOn) {
  ExtNHttp& s = page.Stream();
  goOn = 1;
  const char* action = s.GetArg("action");
  if (action == nullptr || *action == '\0') return 0;
  page.actionId = page.ActionId(action);
  if (page.actionId == kLinkCheckButton) {
    IpcMessage message(REQ_LINK_SPEED_CHECK);
    uint8_t budget[4];
    plat::StoreLE32(budget, LoggerTimeout());
    message.AddParam(budget, sizeof budget);
    const uint32_t status = AskStorBase(page, message);
    if (status == 0) {
      page.AddMessage(kLinkCheckStarted, kMessageInfo, kClassSrn, nullptr);
    } else {
      const RequestStatus failed = ReplyStatus(message, status);
      page.AddSrnStatusMessage(&failed, kLinkCheckFailed, kMessageError, kClassSrn);
    }
  } else if (page.actionId != kRefreshButton) {
    page.AddMessage(kInvalidAction, kMessageError, kClassString, nullptr);
  }
  s.RemoveArg("action");
  page.actionId = 0;
  return 0;
}

uint32_t AdapterList(StorPages& page) {
  int32_t goOn = 1;
  const uint32_t result = AdapterListActions(page, goOn);
  if (goOn != 1) return result;
  IpcMessage message(REQ_ADAPTER_LIST);
  const uint32_t status = AskStorBase(page, message);
  // The back-end was not reached: nothing is written.
  if (status >= kIpcNotSent) return status;
  return AdapterListReply(page, message, status);
}

uint32_t AdapterListReply(StorPages& page, const IpcMessage& message, uint32_t status) {
  RequestStatus failure = ReplyStatus(message, status);
  std::unique_ptr<uint8_t[]> list;
  int32_t nodeCount = 0;
  std::vector<NodeEntry> nodes;
  if (status == 0) {
    list.reset(CopyReplyField(message, 0, &failure.Code));
    if (list && !ReadNodes(list.get(), message.ReplyParamSize(0), nodeCount, nodes)) failure.Code = kNoData;
  }

  // The adapters that failed their self-test, whether or not the list came.
  uint32_t sickCount = 0;
  if (message.ReplyParamCount() > 1 && message.ReplyParamSize(1) >= 4)
    sickCount = plat::LoadLE32(static_cast<const uint8_t*>(message.ReplyParam(1)));
  uint32_t versionField = 2;
  if (sickCount > 0) {
    versionField = 3;
    const auto* sick = static_cast<const uint8_t*>(message.ReplyParam(2));
    const uint32_t records = sick ? message.ReplyParamSize(2) / kSickRecord : 0;
    for (uint32_t i = 0; i < sickCount && i < records; ++i) {
      RequestStatus srn;
      srn.Code = kSrnNoResponse;
      srn.Detail = plat::LoadLE32(sick + kSickRecord * i + kSickNode);
      std::memcpy(srn.Extra, sick + kSickRecord * i + kSickRegisters, 4);
      page.AddSrnMessage(&srn, kMessageError, kClassSrn);
    }
  }
  const std::string driverVersion = DriverVersion(message, versionField);

  const ResString title = page.Load(PageTable[0].title);
  if (failure.Code != 0) {
    page.AddSrnStatusMessage(&failure, kNoAdapterList, kMessageError, kClassSrn);
    // The header carries the messages: it is the message page.
    page.WritePageHeader(nullptr);
    return failure.Code;
  }
  // Said before the header, which writes the page's messages.
  if (driverVersion.empty()) {
    RequestStatus none;
    page.AddSrnStatusMessage(&none, kNoDriverVersion, kMessageError, kClassSrn);
  }
  const uint32_t header = page.WritePageHeader(nullptr);
  if (header != 0) return header;
  WriteTitle(page, title);
  WriteLevelChecks(page, driverVersion);

  ExtNHttp& s = page.Stream();
  page.itemCount = nodeCount > 0 ? static_cast<uint32_t>(nodeCount) : 0;
  if (nodeCount < 1) {
    s << "<center>" << page.Load(kNoNodesText) << "</center>\n";
    return 0;
  }
  WriteAdapterTable(page, nodes, title);
  return 0;
}
