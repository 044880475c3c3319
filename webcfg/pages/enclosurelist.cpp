// The enclosure list: one row per enclosure that the adapter sees, with its
// two power supplies, three fans and temperature; the enclosure ID links to
// the enclosure's view.
#include <string>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "ssalibrary/enclosure.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/enclosurecells.h"
#include "webcfg/pages/enclosurepages.h"
#include "webcfg/pages/pages.h"

namespace {

// The page the enclosure ID links to.
constexpr uint32_t kViewPage = 28;
constexpr uint32_t kTitle = 6200;  // "Enclosure list"
constexpr uint32_t kNoData = 6822;  // "The operation did not produce data."

void WriteHeadings(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // The headings must match WriteEnclosureRow: one ID column, two power columns, three fan
  // columns, one temperature column; the second row's fixed numbers label these columns.
  s << "<table border>\n  <tr align=center>\n    <td rowspan=2 nowrap> <b>" << page.Load(6202) << "</b></td>\n";
  const struct {
    const char* cell;
    const char* image;
    const char* alt;
    uint32_t text;
  } heads[] = {{"colspan=2 align=center", "ssapow.gif", "Power", 6203},
               {"colspan=3 align=center", "ssafan.gif", "Fan", 6204},
               {"rowspan=2 align=center", "ssatmp.gif", "Temperature", 6205}};
  for (const auto& h : heads) {
    s << "    <td " << h.cell << ">";
    s.Image(h.image, h.alt, 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
    s << "<br>\n      <b>" << page.Load(h.text) << "</b></td>\n";
  }
  s << "  </tr>\n  <tr align=center>\n    <td> 1</td>\n    <td> 2</td>\n"
       "    <td> 1</td>\n    <td> 2</td>\n    <td> 3</td>\n  </tr>\n";
}

}  // namespace

void WriteEnclosureRow(StorPages& page, CDrawerEnclosure& enclosure) {
  // An invalid enclosure writes no cells, leaving the caller's row empty.
  if (!enclosure.IsValid()) return;
  ExtNHttp& s = page.Stream();
  s << "  <td align=left";
  // Trouble colours the ID cell: red for severe status, #B8860B otherwise.
  if (enclosure.HasTroubleStatus()) s << " bgcolor=" << (enclosure.HasSevereStatus() ? "#FF0000" : "#B8860B");
  s << " nowrap>&nbsp ";
  // The logical ID is turned into hex in page's scratch text, and that hex text goes into the link
  // so the view page can find this enclosure.
  BytesToHex(enclosure.GetLogicalId(), 8, page.Scratch());
  ResString link;
  const int32_t node = static_cast<int32_t>(page.address.nodeNumber);
  page.WriteStateLink(link, kViewPage, page.pageId, &node, page.address.local, page.address.ssaUid,
                      page.adapterSerial, nullptr, page.Scratch().Text(), nullptr);
  s.Anchor(HtmlEscaped(link.Text()).c_str(), nullptr, nullptr, page.Load(3614).Text(), page.Load(kTitle).Text(), 0,
           nullptr, nullptr);
  s << HtmlEscaped(std::string(enclosure.GetEnclosureId(), 4).c_str()) << "</a></td>\n";
  for (uint32_t n = 0; n < CDrawerEnclosure::kPowerSupplies; ++n) {
    const CDrawerPower* p = enclosure.GetPowerSupply(n);
    s << "    <td nowrap>";
    if (!p->IsReported()) s << "&nbsp";
    else s << page.Load(p->IsOk() ? 6227 : 6228);
    s << "</td>\n";
  }
  ResString text;
  for (uint32_t n = 0; n < CDrawerEnclosure::kFans; ++n) {
    const CDrawerFan* f = enclosure.GetFan(n);
    s << "    <td nowrap>";
    if (f->IsReported()) s << FanSpeedText(page, f->GetSpeedCode(), text) << "</td>\n";
    else s << "&nbsp </td>\n";
  }
  WriteTemperatureCell(page, enclosure.GetTemperature());
}

uint32_t EnclosureList(StorPages& page) {
  ExtNHttp& s = page.Stream();
  // The request carries the page's address fields; statuses at kIpcNotSent or above go back as
  // they are, with no message on the page.
  IpcMessage message(REQ_ENCLOSURE_LIST);
  AddAddressFields(page, message);
  uint32_t status = AskStorBase(page, message);
  if (status >= kIpcNotSent) return status;
  CDrawers list;
  if (status == 0) {
    const auto* field = static_cast<const uint8_t*>(message.ReplyParamCount() > 0 ? message.ReplyParam(0) : nullptr);
    const uint32_t size = field ? message.ReplyParamSize(0) : 0;
    // A missing, empty or unreadable reply counts as kNoData, reported like any other failure.
    if (size == 0 || !list.Unpack(field, field + size, 0)) status = kNoData;
  }
  if (status != 0) {
    // A failure adds an error message to the page and returns its code; no page header or table is
    // written.
    const RequestStatus failure = ReplyStatus(message, status);
    page.AddSrnMessage(&failure, kMessageError, kClassSrn);
    return failure.Code;
  }

  page.WritePageHeader(nullptr);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[page.pageId].icon, "EnclosureList", 3, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "</td>\n    <td align=center> <h1>" << kTitleSsa << page.Load(kTitle) << "</h1>      "
    << HtmlEscaped(page.adapterSerial) << "</td>\n  </tr>\n";
  // With no enclosures the text 6225 goes into the heading table and no list table is written.
  if (list.GetCount() == 0) {
    s << "  <tr align=center>\n    <td colspan=2> <p> &nbsp <p>" << page.Load(6225) << "</td>\n  </tr>\n"
      << "</table>\n</center>\n<p>\n";
    return 0;
  }
  s << "</table>\n</center>\n<p>\n";
  WriteHeadings(page);
  // Each row's "<tr>" and "</tr>" come from here; WriteEnclosureRow writes only the cells.
  for (uint32_t i = 0; i < list.GetCount(); ++i) {
    s << "  <tr align=center>\n";
    WriteEnclosureRow(page, *list.GetEnclosure(i));
    s << "  </tr>\n";
  }
  s << "</table>\n";
  list.Clear();
  return 0;
}
