// The component exchange page: the disks that can take the place of an
// array's component, one of which the administrator chooses. The choice goes
// back to the disk view, which exchanges.
#include <cstring>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/records.h"
#include "base/requests.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/resourceops.h"
#include "webcfg/pages/wizard.h"

namespace {

constexpr uint32_t kTitle = 4800;          // "Component exchange"
constexpr uint32_t kButton = 3013;         // "Comp. Exchange"
constexpr uint32_t kListFailed = 4810;     // "Failed to get the candidates to exchange."
constexpr uint32_t kNoCandidates = 4811;   // "No candidates to exchange."
constexpr uint32_t kBlankReserved = 6199;  // "Blank reserved"

// True when serial is nonempty and its character at index 14 equals letter; the rows below test
// 'Z' and 'D' this way.
bool EndsIn(const char* serial, char letter) { return serial[0] != '\0' && serial[14] == letter; }

}  // namespace

// Returns 0 after writing the page; a failed candidate request returns the status from
// AskForResources, and an empty list shows an info page and returns kNoCandidates.
uint32_t ComponentExchange(StorPages& page, uint32_t letter) {
  ExtNHttp& s = page.Stream();
  ShiftPageIds(page, kExchangePage);

  IpcMessage message(REQ_EXCHANGE_CANDIDATES);
  AddAddressFields(page, message);
  // The request names the current component by letter and the padded page.name.
  AddU32Field(message, letter);
  message.AddParam(page.name, sizeof page.name);
  std::vector<uint8_t> list;
  uint32_t count = 0;
  // On success list holds count records of rec::kResourceRecord bytes each.
  if (const uint32_t status = AskForResources(page, message, kListFailed, list, count); status != 0) return status;
  if (count < 1) {
    page.AddMessage(static_cast<int32_t>(kNoCandidates), kMessageInfo, kClassString, nullptr);
    page.WriteMessagePage(1);
    return kNoCandidates;
  }
  if (const uint32_t header = page.WritePageHeader(nullptr); header != 0) return header;

  // The heading and the blank-place test use the disk serial when one is set, else the resource
  // name.
  const bool disk = page.diskSerial[0] != '\0';
  const char* component = disk ? page.diskSerial : page.name;
  const ResString title = page.Load(kTitle);
  const ResString button = page.Load(kButton);
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kExchangePage].icon, button.Text(), 3, 0, 40, 125, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br>\n      <b>"
    << HtmlEscaped(disk ? ResourceSerialText(page, page.diskSerial) : ResourceNameText(page, page.name))
    << "</b></td>\n    <td><h1>" << kTitleSsa << title.Text() << "</h1>\n      " << HtmlEscaped(page.adapterSerial)
    << "</td>\n  </tr>\n</table>\n</center>\n<p>\n";

  auto head = [&](uint32_t id) { s << "    <td align=center><b>" << page.Load(id).Text() << "</b></td>\n"; };
  s << "<table align=center border>\n  <tr>\n    <td></td>\n";
  head(4801);
  head(4204);
  head(4401);
  s << "  </tr>\n";
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = list.data() + static_cast<size_t>(i) * rec::kResourceRecord;
    // Copying 15 bytes into a zeroed 16-byte buffer keeps the serial zero-terminated for EndsIn,
    // the text helpers and escaping.
    char serial[16] = {};
    std::memcpy(serial, r + rec::resource::kSerial, 15);
    // A blank place is never exchanged for another blank place.
    if (EndsIn(serial, 'Z') && EndsIn(component, 'Z')) continue;
    s << "  <tr>\n    <td>";
    s.RadioButton("compExch", HtmlEscaped(serial).c_str());
    s << "</td>\n    <td align=center nowrap>";
    // Blank places get the loaded label, serials ending in 'D' their serial text, and others their
    // name text.
    if (EndsIn(serial, 'Z')) s << page.Load(kBlankReserved).Text();
    else if (EndsIn(serial, 'D')) s << HtmlEscaped(ResourceSerialText(page, serial));
    else s << HtmlEscaped(ResourceNameText(page, serial));
    s << "</td>\n    <td align=center nowrap>"
      << ResourceStatusText(page, static_cast<char>(r[rec::resource::kListBytes]), r[rec::resource::kListBytes + 1], 0)
      << "</td>\n    <td align=right nowrap>";
    float size;
    std::memcpy(&size, r + rec::resource::kSize, sizeof size);
    // A zero size shows an empty cell instead of a formatted zero.
    if (size == 0.0f) s << "&nbsp";
    else s << page.FormatSize(size, 1.0e9f);
    s << "</td>\n  </tr>\n";
  }
  s << "</table>\n";
  // Submitting the form sends the button text as action together with the chosen compExch serial.
  s.Hidden("action", button.Text());
  return 0;
}
