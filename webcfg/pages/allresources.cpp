// The resources of one filter on every adapter of the server, in one table
// grouped by adapter with the adapter's serial beside each group. The disks
// attached to the host ('C') also show their disk numbers and drive letters.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"

namespace {

// The page's index in PageTable, which gives this page's parent and icon.
constexpr uint32_t kAllResourcesPage = 23;
constexpr uint32_t kTitle = 4450;          // "Resource list"
constexpr uint32_t kNoResources = 4301;    // "no resources"
constexpr uint32_t kListFailed = 4303;     // "Error getting filter resources."
constexpr uint32_t kNoData = 6822;
// Each block starts with a 9-byte serial field, of which at most 8 characters are read, and then a
// little-endian record count: 13 bytes before its records.
constexpr uint32_t kBlockHead = 13, kSerialWidth = 9;
constexpr uint32_t kRecord = rec::kResourceRecord;
// The drive letters are read up to the record's end at most, whether or not they end in a NUL.
constexpr uint32_t kMostLetters = kRecord - rec::resource::kDriveLetters;

// One adapter's block of the reply: its serial and its records.
struct Block {
  std::string serial;
  uint32_t count = 0;
  const uint8_t* records = nullptr;
};

// The blocks of the reply, each within the field; false when a count passes
// what was received.
bool ReadBlocks(const uint8_t* field, size_t size, uint32_t count, std::vector<Block>& blocks) {
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // at never passes size, so the subtraction cannot wrap; too few bytes left for a head fails
    // the whole reply.
    if (size - at < kBlockHead) return false;
    Block b;
    const auto* serial = reinterpret_cast<const char*>(field + at);
    b.serial.assign(serial, strnlen(serial, kSerialWidth - 1));
    b.count = plat::LoadLE32(field + at + kSerialWidth);
    at += kBlockHead;
    // Dividing instead of multiplying keeps a huge count from overflowing: the count must fit into
    // the bytes left behind the head. Bytes after the last block are ignored.
    if (b.count > (size - at) / kRecord) return false;
    // The records are not copied: they point into the field, which must outlive the blocks.
    b.records = field + at;
    at += static_cast<size_t>(b.count) * kRecord;
    blocks.push_back(b);
  }
  return true;
}

// The header ids in the order the row cells are written, without the first hint column: 'C' gives
// 7 cells, 'X' gives 4, any other filter 5. A change here must match WriteAdapterResourceRows.
std::vector<uint32_t> HeaderCells(char filter) {
  std::vector<uint32_t> cells;
  if (filter == 'C') cells = {3305, 3717};
  cells.push_back(IsArrayLetter(static_cast<uint8_t>(filter)) ? 3301 : 4203);
  if (filter != 'X') cells.push_back(4401);
  cells.push_back(4204);
  if (filter != 'X') cells.push_back(4202);
  cells.push_back(3655);
  return cells;
}

// The rows of one adapter's block; the header before the first block with
// records, a separator before every later one.
void WriteAdapterResourceRows(StorPages& page, const Block& block, uint32_t& rows) {
  // An empty block writes nothing, not even the header, so the header comes before the first block
  // that has records.
  if (block.count == 0) return;
  ExtNHttp& s = page.Stream();
  const char filter = page.filterLetter;
  const std::vector<uint32_t> cells = HeaderCells(filter);
  if (rows == 0) {
    s << "  <tr align=center>\n    <td></td>\n";
    for (uint32_t id : cells) s << "    <td nowrap><b>" << page.Load(id).Text() << "</b></td>\n";
    s << "  </tr>\n";
  } else {
    // The +1 covers the hint column, which is not among the header cells.
    s << "<tr><td bgcolor=whyte colspan=" << cells.size() + 1 << "></td></tr>\n";
  }
  const ResString title = page.Load(kTitle);
  for (uint32_t i = 0; i < block.count; ++i) {
    const uint8_t* r = block.records + static_cast<size_t>(i) * kRecord;
    const uint32_t usage = plat::LoadLE32(r + rec::resource::kTypeCode);
    const uint8_t state = r[rec::resource::kListBytes];
    s << "  <tr>\n    <td align=center>";
    page.WriteResourceHint(title.Text(), r, nullptr, true);
    s << "</td>\n";
    if (filter == 'C') {
      char number[16];
      // The disk number is shown in hex with at least two digits, e.g. 10 shows as "0A".
      std::snprintf(number, sizeof number, "%.2X", plat::LoadLE32(r + rec::resource::kDiskNumber));
      const auto* letters = reinterpret_cast<const char*>(r + rec::resource::kDriveLetters);
      s << "    <td align=right nowrap> " << number << page.Load(3309).Text() << "</td>\n"
        << "    <td align=center nowrap> " << HtmlEscaped(std::string(letters, strnlen(letters, kMostLetters)).c_str())
        << "</td>\n";
    }
    // 15 bytes into a zeroed 16-byte buffer, so the serial always ends in a NUL.
    char serial[16] = {};
    std::memcpy(serial, r + rec::resource::kSerial, 15);
    s << "    <td align=center nowrap> ";
    // Under 'X' only a record in state 'G' shows its name; the others keep an empty cell.
    if (filter != 'X' || state == 'G')
      s << "<a>" << HtmlEscaped(usage == 'D' ? ResourceSerialText(page, serial) : ResourceNameText(page, serial))
        << "</a>";
    s << "</td>\n";
    if (filter != 'X') {
      float size;
      // memcpy reads the float whatever the record's alignment.
      std::memcpy(&size, r + rec::resource::kSize, sizeof size);
      s << "    <td align=right nowrap> " << page.FormatSize(size, 1000000000.0f) << page.Load(3310).Text()
        << "</td>\n";
    }
    s << "    <td align=center nowrap> " << ResourceStatusText(page, static_cast<char>(state), r[rec::resource::kListBytes + 1], 0)
      << "</td>\n";
    if (filter != 'X') s << "    <td align=center nowrap> " << TextOf(page.Load(ResourceTypeTextId(usage))) << "</td>\n";
    // The adapter serial cell spans all of the block's rows, so only the first row writes it.
    if (i == 0)
      s << "    <td align=center valign=top bgcolor=white rowspan=" << block.count << " nowrap> "
        << HtmlEscaped(block.serial.c_str()) << "</td>\n";
  }
  rows += block.count;
}

}  // namespace

uint32_t AllResouvcesList(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // A bad filter returns before any page ids are set.
  if (const uint32_t bad = ReadListFilter(page); bad != 0) return bad;
  page.pageId = kAllResourcesPage;
  page.previousPageId = PageTable[kAllResourcesPage].parent;
  page.returnPage = kNoPage;

  IpcMessage message(REQ_ALL_RESOURCES);
  AddU32Field(message, static_cast<uint8_t>(page.filterLetter));
  uint32_t status = AskStorBase(page, message);
  // A request that never reached the back-end returns with no message.
  if (status >= kIpcNotSent) return status;
  RequestStatus failure = ReplyStatus(message, status);
  std::vector<uint8_t> field;
  std::vector<Block> blocks;
  if (status == 0) {
    // A reply needs a count in parameter 0 and the blocks in parameter 1; anything less, or blocks
    // that do not fit, is reported as kNoData.
    const bool counted = message.ReplyParamCount() > 1 && message.ReplyParamSize(0) >= 4;
    const uint32_t count = counted ? plat::LoadLE32(message.ReplyParam(0)) : 0;
    if (counted) {
      const auto* p = static_cast<const uint8_t*>(message.ReplyParam(1));
      // The field is copied into a vector declared outside this branch, so the blocks' record
      // pointers stay valid until the page is written.
      field.assign(p, p + message.ReplyParamSize(1));
    }
    if (!counted || !ReadBlocks(field.data(), field.size(), count, blocks)) failure = StatusOf(status = kNoData);
  }
  if (status != 0) {
    // Any failure writes the message page instead of the table and returns the failure's code.
    page.AddSrnStatusMessage(&failure, kListFailed, kMessageError, kClassSrn);
    page.WriteMessagePage(1);
    return failure.Code;
  }

  page.WritePageHeader(nullptr);
  const ResString title = page.Load(kTitle);
  const uint32_t filterText = FilterTypeText(page.filterLetter, 0);
  std::string text = filterText != 0 ? TextOf(page.Load(filterText)) : "";
  // Without a string id for the filter, or with an empty one, the filter letter itself is shown.
  if (text.empty()) text = HtmlEscaped(std::string(1, page.filterLetter).c_str());
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kAllResourcesPage].icon, title.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br>\n      <b>" << text << "</b></td>\n    <td> <h1>" << kTitleSsa << title.Text()
    << "</h1>      </td></tr>\n</table>\n<p>\n<table align=center border>\n";
  uint32_t rows = 0;
  for (const Block& block : blocks) WriteAdapterResourceRows(page, block, rows);
  // A valid reply with no blocks, or only empty ones, ends here.
  if (rows == 0) s << "<tr>" << page.Load(kNoResources).Text() << "</tr>\n";
  s << "</table>\n</center>\n";
  s.flush();
  return 0;
}
