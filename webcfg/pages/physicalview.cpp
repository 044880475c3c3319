// The physical view of an adapter's two SSA networks. Each network is a
// table: the devices met on the way out of port 1, a break row where the
// loop is open, and the devices met coming back into port 2. Disks link to
// their disk view, a fast-write disk also to the resource it caches, and
// adapters of other servers on the loop tell their ports in an alert. The
// page also takes an adapter out of service mode.
#include "webcfg/pages/physicalview.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

// Renders the physical view of an adapter's two SSA networks. A reset-button action first sends
// the service-mode reset. PhysicalView then requests the view, reads reply fields 0 and 1 as the
// loop records of networks 0 and 1 and field 2 as the adapter type. It writes a message page
// instead when the request fails or a non-empty record does not parse. Otherwise it writes the
// header and one table per network through WriteNetwork: port 1's entries forward, a red break row
// where needed, then port 2's entries backward. Rows set page.adapterType, page.usage and
// page.serviceMode, which later output such as the page tail reads.
constexpr uint32_t kPhysicalPage = 2;
constexpr uint32_t kDiskPage = 6, kArrayPage = 5;
constexpr uint32_t kTitle = 4200;          // "Physical view"
constexpr uint32_t kViewFailed = 4216;
constexpr uint32_t kNoData = 6822;  // "The operation did not produce data."
constexpr uint32_t kNoResources = 6831;    // "Unable to get resources."
constexpr uint32_t kShowResource = 3613;   // "Display the resource view."
constexpr uint32_t kAdapterText = 3651;    // "Adapter"
constexpr uint32_t kPortText = 4209;       // "A1"; +1 "A2", +2 "B1", +3 "B2"
constexpr uint32_t kResetButton = 3031;
constexpr uint32_t kClosedLoop = 950, kOpenLoop = 960;
// Five 32-bit little-endian words: state, kind, wrap count and the two entry counts.
constexpr uint32_t kLoopHead = 20;
constexpr uint8_t kAdapterKind = 'Z', kDiskKind = '[';
constexpr uint8_t kFormatting = '2', kNoSize = '3';
constexpr uint32_t kLevel05 = 0x3035;
constexpr float kSmallestSize = 999999.0f;

namespace le = loopentry;

// Reads a little-endian word whatever the host byte order.
uint32_t U32(const uint8_t* p) { return plat::LoadLE32(p); }
// memcpy reinterprets the word's bits as a float without breaking aliasing rules.
float Float(const uint8_t* p) {
  const uint32_t bits = plat::LoadLE32(p);
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A loop record as received: its head and its entries, port 1's first. An
// empty record, or one whose counts pass its size, is not usable.
struct Loop {
  bool usable = false;
  uint32_t state = 0, kind = 0, wrapped = 0, count1 = 0, count2 = 0;
  const uint8_t* entries = nullptr;
};

// Parses one loop record. The result is unusable when the field is shorter than the head or its
// counts need more entries than the field holds.
Loop ReadLoop(const std::vector<uint8_t>& field) {
  Loop loop;
  if (field.size() < kLoopHead) return loop;
  const uint8_t* head = field.data();
  loop.state = U32(head);
  loop.kind = U32(head + 4);
  loop.wrapped = U32(head + 8);
  // The counts are added in 64 bits so the sum cannot wrap. In 32 bits, 0xFFFFFFFF + 2 would wrap
  // to 1 and pass the check.
  const uint64_t count1 = U32(head + 12), count2 = U32(head + 16);
  // A 20-byte head followed by 3 whole entries allows count1 + count2 up to 3. Bytes past the last
  // whole entry are ignored.
  if (count1 + count2 > (field.size() - kLoopHead) / le::kSize) return loop;
  loop.count1 = static_cast<uint32_t>(count1);
  loop.count2 = static_cast<uint32_t>(count2);
  loop.entries = head + kLoopHead;
  loop.usable = true;
  return loop;
}

// A text field of an entry, ended at its width.
std::string Field(const uint8_t* entry, uint32_t offset, uint32_t width) {
  // strnlen stops at width, so a text with no terminator gives exactly width characters.
  const auto* text = reinterpret_cast<const char*>(entry + offset);
  return std::string(text, strnlen(text, width));
}

// An adapter's type code without the flag in its top byte.
uint32_t TypeCode(const uint8_t* entry) { return U32(entry + le::kLocation) & 0x00FFFFFF; }

// Writes an adapter's cells: an image that shows an alert hint with its serial, type text and two
// port names. The serial turns red when its type differs from the page's adapter type or when the
// entry is marked.
void WriteAdapterRow(StorPages& page, const uint8_t* entry, const char* title) {
  ExtNHttp& s = page.Stream();
  const uint32_t type = TypeCode(entry);
  const uint8_t link = entry[le::kLink];
  // A nonzero link byte means network 1, and its high nibble picks the side. Link 0x10 gives
  // network 1, side 1: the first port text is kPortText + 3 and the second kPortText + 2.
  const uint32_t network = link != 0 ? 1 : 0;
  const uint32_t side = link >> 4;
  const std::string serial = Field(entry, le::kSerial, 15);
  ResString hint, escaped;
  // The serial is script-escaped because it ends up inside the alert's script text.
  ScriptEscape(serial.c_str(), escaped);
  FormatAlertLine(hint, page.Load(3640), escaped.Text(), 26);
  FormatAlertLine(hint, page.Load(4005), TextOf(page.Load(type)), 30);
  hint += page.Load(4006).Text();
  hint += "\\n";
  hint += page.Load(3735).Text();
  hint += page.Load(kPortText + 2 * network + side).Text();
  hint += ", ";
  hint += page.Load(3736).Text();
  hint += page.Load(kPortText + 2 * network + (side != 1 ? 1 : 0)).Text();
  hint += "\\n";
  const ResString adapter = page.Load(kAdapterText);
  s << "    <td nowrap>";
  s.Anchor("", nullptr, nullptr, adapter.Text(), title, kClickAlertFalse, hint.Text(), nullptr);
  s.Image(AdapterImageName(type, entry), adapter.Text(), 0, 0, 25, 58, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "</a></td>\n    <td nowrap>";
  const bool otherType = page.adapterType != 0 && page.adapterType != type;
  // Marked only when the guard byte is zero and the flag byte, read as signed, is nonzero.
  const bool marked = entry[le::kFlagGuard] == 0 && static_cast<int8_t>(entry[le::kFlag]) != 0;
  if (otherType) s << "<font color=red>";
  if (marked) s << "<font color=red>";
  s << HtmlEscaped(serial.c_str());
  if (marked) s << "</font>";
  if (otherType) s << "</font>";
  s << "</td>\n    <td bgcolor=#00ff00 colspan=5> &nbsp </td>\n";
}

// Writes one disk's cells. A fast-write disk, usage 'E' with a nonzero cached usage, spans two
// rows, and the second names the cached resource. page.usage is set to the cached usage in that
// case, so the hint and use text describe the cached resource.
void WriteDiskRows(StorPages& page, const uint8_t* entry, bool wrapArgument, const char* title) {
  ExtNHttp& s = page.Stream();
  const uint32_t usage = U32(entry + le::kUsage);
  const uint32_t cachedUsage = U32(entry + le::kCachedUsage);
  const bool fastWrite = usage == 'E' && cachedUsage != 0;
  const int rows = fastWrite ? 2 : 1;
  page.usage = fastWrite ? cachedUsage : usage;
  const uint8_t status = entry[le::kStatus];
  char serial[16];
  SerialField(entry, le::kSerial, serial);
  const std::string span = " rowspan=" + std::to_string(rows) + ">";

  s << "    <td" << span;
  page.WritePoolResourceHint(title, serial, page.usage, nullptr, status, entry[le::kProgress],
                             U32(entry + le::kStateFlag));
  s << "</td>\n    <td nowrap" << span;
  ResString link;
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  const std::string text = HtmlEscaped(ResourceSerialText(page, serial));
  // The serial links to the disk view only when WriteStateLink returns 0. A wrappable disk's link
  // adds "wrap=1", which the page tail's 3028 button requires.
  if (page.WriteStateLink(link, kDiskPage, kPhysicalPage, &node, page.address.local, page.address.ssaUid,
                          page.adapterSerial, nullptr, nullptr, serial) == 0) {
    std::string href = link.Text();
    if (wrapArgument) href += "&wrap=1";
    const ResString over = page.Load(kShowResource);
    s.Anchor(href.c_str(), nullptr, nullptr, over.Text(), title, 0, nullptr, nullptr);
    s << text << "</a>";
  } else {
    s << text;
  }
  s << "</td>\n    <td nowrap" << span << "      " << LoopEntryStatusText(page, entry, 0) << "</td>\n";
  s << "    <td nowrap" << span;
  if (entry[le::kPfa] == 1) {
    const ResString pfa = page.Load(4205);
    s.Image("pfasmall.gif", pfa.Text(), 0, -1, 32, 32, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
  } else {
    s << "      &nbsp";
  }
  s << "</td>\n    <td nowrap align=center" << span;
  if (entry[le::kLocation] == 1) s << "????";
  else s << HtmlEscaped(Field(entry, le::kLocation, le::kLocationWidth).c_str());
  if (entry[le::kLink] < 255) s << " - " << static_cast<unsigned>(entry[le::kLink]);
  s << "</td>\n    <td nowrap align=right" << span;
  const float capacity = Float(entry + le::kCapacity);
  // A size below a megabyte is no size the disk reported.
  if (status != kNoSize && capacity >= kSmallestSize)
    s << page.FormatSize(capacity, 1000000000.0f) << page.Load(3310).Text();
  ResString use;
  s << " </td>\n    <td nowrap>      " << page.ResourceUseText(page.usage, use).Text() << " </td>\n";
  // A disk without fast write stops after its first row.
  if (!fastWrite) return;

  const char* colour = UsageColour(cachedUsage);
  s << "  <tr>\n    <td align=center nowrap bgcolor=" << colour << ">";
  char name[16];
  SerialField(entry, le::kCachedName, name);
  // A one-character string of the cached usage; codes of 256 or more give an empty string.
  const char letter[2] = {static_cast<char>(cachedUsage < 256 ? cachedUsage : 0), 0};
  const std::string shown = HtmlEscaped(ResourceNameText(page, name));
  if (page.WriteStateLink(link, kArrayPage, kPhysicalPage, &node, page.address.local, page.address.ssaUid,
                          page.adapterSerial, letter, name, nullptr) == 0) {
    const ResString over = page.Load(kShowResource);
    s.Anchor(link.Text(), nullptr, nullptr, over.Text(), title, 0, nullptr, nullptr);
    s << shown << "</a>";
  } else if (*colour) {
    s << shown;
  } else {
    s << "<font color=white>" << shown << "</font>";
  }
  s << "</td>\n";
}

// One row per entry (two for a fast-write disk): forward from the first,
// or backward from the last. The disks next to the break of an open loop, or
// any disk of a closed one, may be wrapped from their view.
void WriteLoopRows(StorPages& page, const uint8_t* first, uint32_t count, bool closed, bool forward) {
  ExtNHttp& s = page.Stream();
  const ResString title = page.Load(kTitle);
  for (uint32_t n = 0; n < count; ++n) {
    // Going backward, n = 0 takes the last entry.
    const uint32_t i = forward ? n : count - 1 - n;
    const uint8_t* entry = first + static_cast<size_t>(i) * le::kSize;
    s << "  <tr align=center>\n";
    if (entry[le::kKind] == kAdapterKind) {
      WriteAdapterRow(page, entry, title.Text());
    } else if (entry[le::kKind] == kDiskKind) {
      const uint32_t usage = U32(entry + le::kUsage);
      // Arrays, state flag 2 and a usage-1 disk that is formatting are never wrappable. The others
      // are wrappable on a closed loop, or when they are the last entry of their list, the one
      // next to the break.
      const bool wrappable = !IsArrayLetter(usage) && U32(entry + le::kStateFlag) != 2 &&
                             !(usage == 1 && entry[le::kStatus] == kFormatting) && (closed || i == count - 1);
      WriteDiskRows(page, entry, wrappable, title.Text());
    } else {
      s << "    <td>";
      s.Image("RsrcUnk.gif", "", 0, -1, 25, 26, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
      s << "</td>\n    <td bgcolor=#ffffff colspan=6 nowrap> <font color=#ff0000><b>" << page.Load(4213).Text()
        << "</b></font></td>\n";
    }
  }
}

void WritePortRow(StorPages& page, uint32_t network, uint32_t port) {
  page.Stream() << "  <tr align=center>\n    <td nowrap> <b>" << page.Load(kPortText + 2 * network + port).Text()
                << "</b></td>\n    <td bgcolor=#ffffff colspan=6> &nbsp </td>\n  </tr>\n";
}

// Writes one network's table: column headings, port 1's row, the entries and break row, then port
// 2's row. A record that is not usable gives one "Unable to get resources" row.
void WriteNetwork(StorPages& page, uint32_t network, const Loop& loop) {
  ExtNHttp& s = page.Stream();
  s << "<td>\n<table border>\n  <tr align=center>\n";
  for (uint32_t id : {4201u, 4203u, 4204u, 4205u, 3701u, 4401u, 4206u})
    s << "    <td><b>" << page.Load(id).Text() << "</b></td>\n";
  s << "  </tr>\n";
  WritePortRow(page, network, 0);
  if (!loop.usable) {
    s << "    <td align=center colspan=7><font color=red>" << page.Load(kNoResources).Text() << "</font></td>\n";
  } else {
    // Every network that is not a closed loop adds one to serviceMode, which the page tail's 3031
    // button needs.
    if (loop.kind != kClosedLoop) ++page.serviceMode;
    const bool closed = loop.kind == kClosedLoop;
    // The first entry of each port is the adapter itself; an invalid SIC
    // has none.
    const uint8_t* port2 = loop.entries + static_cast<size_t>(loop.count1) * le::kSize;
    if (loop.count1 > 1) WriteLoopRows(page, loop.entries + le::kSize, loop.count1 - 1, closed, true);
    // The red break row appears on an open loop or when port 1 lists nothing besides its adapter.
    if (loop.kind == kOpenLoop || loop.count1 < 2) {
      s << "    <td bgcolor=#ff0000 colspan=7 nowrap>";
      // When both ports list only their adapter, text 4208 is shown.
      if (loop.count1 == 1 && loop.count2 == 1) {
        s << " <font color=#ffffff><b>" << page.Load(4208).Text();
      } else {
        s << "<font color=#ffffff><b>";
        // A wrap count above 1 is formatted into text 3657, a count of 1 shows 3656 and 0 shows
        // 4207. snprintf cuts the result at 600 bytes.
        if (loop.wrapped > 1) {
          char text[600];
          std::snprintf(text, sizeof text, TextOf(page.Load(3657)), static_cast<int>(loop.wrapped));
          s << text;
        } else {
          s << page.Load(loop.wrapped == 1 ? 3656 : 4207).Text();
        }
      }
      s << "</b></font></td>\n";
    }
    if (loop.count2 > 1) WriteLoopRows(page, port2 + le::kSize, loop.count2 - 1, closed, false);
  }
  WritePortRow(page, network, 1);
  s << "</table>\n</td>\n";
}

}  // namespace

// Maps a usage code to the background colour of its cached-resource cell. Any code not listed
// gives an empty string, which WriteDiskRows tests.
const char* UsageColour(uint32_t usage) {
  switch (usage) {
    case 2: return "#808080";
    case 'A': return "#00FFFF";
    case 'B':
    case 'U':
    case 'Z': return "#FFFFFF";
    case 'C': return "#00FF00";
    case 'V': return "#C0C0C0";
    case 'W': return "#FF0000";
    case 'Y': return "#FFFF00";
    default: return "";
  }
}

// A null entry or a link byte of 32 or more gives the plain image. Link 0, links 1 to 15 and links
// 16 to 31 pick three variants, each in a level-05 and another form.
const char* AdapterImageName(uint32_t typeCode, const uint8_t* entry) {
  const bool level05 = typeCode == kLevel05;
  if (entry == nullptr || entry[le::kLink] >= 32) return level05 ? "Ssasscz.gif" : "SsaSadp.gif";
  const uint8_t link = entry[le::kLink];
  if (link == 0) return level05 ? "Ssasscza.gif" : "SsaSadpa.gif";
  if (link < 16) return level05 ? "Ssassczb.gif" : "SsaSadpb.gif";
  return level05 ? "Ssassczd.gif" : "SsaSadpd.gif";
}

// Appends a red failure note for failure byte 1 (text 4214) or 2 (text 4215). The returned pointer
// is into page.Scratch(), so it must be used before that buffer is written again.
const char* LoopEntryStatusText(StorPages& page, const uint8_t* entry, uint32_t plain) {
  std::string text = ResourceStatusText(page, static_cast<char>(entry[le::kStatus]), entry[le::kProgress], plain, true);
  const uint8_t failure = entry[le::kFailure];
  if (failure == 1 || failure == 2)
    text = text + " (<font color=#ff0000>" + TextOf(page.Load(failure == 1 ? 4214 : 4215)) + "</font>)";
  page.Scratch() = text.c_str();
  return page.Scratch().Text();
}

// A transport status at or above kIpcNotSent, or 0, is returned as it is. Any other status returns
// the code of the reply status.
uint32_t RequestResetServiceMode(StorPages& page) {
  IpcMessage message(REQ_RESET_SERVICE_MODE);
  AddAddressFields(page, message);
  const uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent || status == 0) return status;
  return ReplyStatus(message, status).Code;
}

uint32_t PhysicalView(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // The reset runs before the view is requested, so the view shows the adapter after it. Its
  // result is not checked. actionId is cleared so later checks do not see the reset action.
  if (ReadAction(page) == kResetButton) {
    RequestResetServiceMode(page);
    page.actionId = 0;
  }
  IpcMessage message(REQ_PHYSICAL_VIEW);
  AddAddressFields(page, message);
  const uint32_t status = AskStorBase(page, message);
  // Transport failures return without writing a message page.
  if (status >= kIpcNotSent) return status;
  if (status != 0) {
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnStatusMessage(&failure, kViewFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  const std::vector<uint8_t> fields[2] = {ReplyField(message, 0), ReplyField(message, 1)};
  const Loop loops[2] = {ReadLoop(fields[0]), ReadLoop(fields[1])};
  // A network without a record draws its "Unable to get resources." row; a
  // record that does not hold together fails the page like the back-end.
  for (uint32_t network = 0; network < 2; ++network) {
    if (fields[network].empty() || loops[network].usable) continue;
    RequestStatus failure{};
    failure.Code = kNoData;
    page.AddSrnStatusMessage(&failure, kViewFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }
  const std::vector<uint8_t> type = ReplyField(message, 2);
  // Field 2 gives the adapter type, or 0 when it is shorter than 4 bytes. Adapter rows and the
  // page tail's conditions compare against it.
  page.adapterType = type.size() >= 4 ? U32(type.data()) : 0;
  const uint32_t states[2] = {loops[0].state, loops[1].state};
  AddLinkStateMessages(page, states);

  // A nonzero header result ends the page with that code.
  if (const uint32_t header = page.WritePageHeader(nullptr); header != 0) return header;
  const ResString title = page.Load(kTitle);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kPhysicalPage].icon, title.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "</td>\n    <td nowrap>\n      <h1>" << kTitleSsa << title.Text() << "</h1>      "
    << HtmlEscaped(page.adapterSerial) << "</td>\n  </tr>\n</table>\n</center>\n<p>\n<table>\n  <tr valign=top>\n";
  for (uint32_t network = 0; network < 2; ++network) {
    // A spacer cell separates the two network tables.
    if (network == 1) s << "<td> &nbsp </td>\n";
    WriteNetwork(page, network, loops[network]);
  }
  s << "</tr></table>\n";
  s.flush();
  return 0;
}
