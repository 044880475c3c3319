// The element cells of the enclosure view: the operator panel and
// controller table, fans, power supplies and bypass cards. Each shows its
// element's state by colour and picture; with the descriptor page at hand a
// click on it shows the element's details in an alert box. Texts from the
// enclosure and its descriptor page are escaped for the script string they
// land in.
#include <cstdio>
#include <string>

#include "ssalibrary/enclosure.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/enclosurecells.h"
#include "webcfg/pages/enclosurepages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint32_t kViewTitle = 6207;  // "Enclosure view"
constexpr const char* kTarget = "RIRAra";
// kNl and kTab hold a backslash followed by n or t, not control characters, because every details
// text is placed inside a script string, where these escapes become the line breaks and tabs of
// the details box.
const std::string kNl = "\\n";
const std::string kTab = "\\t";

// Text loads a resource text by id and turns it into a std::string; Upper does the same on an
// upper-cased copy and supplies the heading at the top of each details text.
std::string Text(const StorPages& page, uint32_t id) { return TextOf(page.Load(id)); }

std::string Upper(const StorPages& page, uint32_t id) {
  ResString t = page.Load(id);
  t.ToUpper();
  return TextOf(t);
}

// NL name ":" tabs value; the value is the caller's, already escaped.
std::string Line(const StorPages& page, uint32_t name, const std::string& tabs, const std::string& value) {
  // For example, Line(page, 4203, kTab, x) gives "\n", the text 4203, ":", "\t" and x; the name is
  // never escaped here, so only the value must come in already escaped.
  return kNl + Text(page, name) + ":" + tabs + value;
}

// The ResString is scratch space for TrueFalseText; the return type makes the result a std::string
// before the scratch ends, so callers may keep it.
std::string Flag(const StorPages& page, uint32_t on) {
  ResString t;
  return TrueFalseText(page, on, t);
}

// NL NL "Vital Product Data" NL "FRU Part Number:" TAB fru, and the serial
// number's line when `serial` is given.
std::string Vpd(const StorPages& page, const std::string& fru, const std::string* serial) {
  // The serial number's line is added only for a non-null pointer; fans pass nullptr and get the
  // part number alone, while the panel, controller, power supplies and bypass cards pass a serial.
  std::string out = kNl + kNl + Text(page, 4101) + Line(page, 4105, kTab, ScriptText(fru));
  if (serial) out += Line(page, 4203, kTab, ScriptText(*serial));
  return out;
}

// A picture linked to its details box.
void LinkedImage(StorPages& page, const char* image, const std::string& title, int32_t height, int32_t width,
                 const std::string& details) {
  // The details go to Image as the picture's link, together with the view title and kTarget;
  // callers give the sizes as height and width: 33 by 33 for fans, 32 by 32 for power supplies, 18
  // by 33 for bypass cards.
  page.Stream().Image(image, title.c_str(), 0, 0, height, width, details.c_str(), title.c_str(),
                      page.Load(kViewTitle).Text(), -1, -1, "", kTarget, 0);
}

void PlainImage(StorPages& page, const char* image, const std::string& title) {
  // No size and no link, used when there are no descriptors or the element reports nothing, so the
  // picture opens no details.
  page.Stream().Image(image, title.c_str(), 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
}

// The panel's and controller's links: "#" and the upper-case title.
void TitleAnchor(StorPages& page, const std::string& title, const std::string& details) {
  // The href is "#" plus the title, so the link leads nowhere on the page; what a click shows
  // comes from the details passed with kClickAlertFalse. The anchor is left open for the caller to
  // close with "</a>".
  page.Stream().Anchor(("#" + title).c_str(), title.c_str(), nullptr, title.c_str(), page.Load(kViewTitle).Text(),
                       kClickAlertFalse, details.c_str(), nullptr);
}

}  // namespace

// With an unreported controller the table holds one empty cell, and the display's state is not
// looked at.
void WriteEnclosurePanelTable(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors) {
  ExtNHttp& s = page.Stream();
  s << "<table border=1>\n  <tr align=center>\n";
  CDrawerController& controller = enclosure.GetController();
  if (!controller.IsReported()) {
    s << "    <td></td>\n  </tr>\n</table>\n";
    return;
  }
  const CDrawerDisplay& display = enclosure.GetDisplay();
  // The display cell turns red when the display is faulty and light cyan otherwise.
  s << "    <td bgcolor=" << (display.IsFaulty() ? "#FF0000" : "#99FFFF") << " nowrap><b>&nbsp ";
  // "* " before the ID marks a swapped display, the same mark the power supply and bypass cells
  // use.
  if (display.IsSwapped()) s << "* ";
  // The ID is taken by length as exactly four characters, not up to a terminator, before escaping.
  const std::string id = HtmlEscaped(std::string(enclosure.GetEnclosureId(), 4).c_str());
  // Without descriptors the ID is plain text; with them it becomes the text of the anchor opened
  // by TitleAnchor.
  if (!descriptors) {
    s << id;
  } else {
    const std::string title = Upper(page, 3663);
    std::string details = kNl + kNl + title + kNl + kNl;
    // A display that is not installed shows only the text 3664 in its details: no state lines and
    // no product data.
    if (display.IsNotInstalled()) {
      details += Text(page, 3664);
    } else {
      const std::string serial = enclosure.GetDisplaySerialNumber(descriptors);
      // Order in the details: the text 6324 with the faulty flag after two tabs, then the text
      // 6326 with the swapped flag, then the product data with the serial number.
      details += Text(page, 6324) + ":" + kTab + kTab + Flag(page, display.IsFaulty()) +
                 Line(page, 6326, kTab + kTab, Flag(page, display.IsSwapped())) +
                 Vpd(page, enclosure.GetDisplayFruPartNumber(descriptors), &serial);
    }
    TitleAnchor(page, title, details);
    s << id << "</a>";
  }
  s << "&nbsp</b></td>\n";
  // Model 'T' puts the controller in a row of its own, under the panel cell instead of beside it.
  if (enclosure.GetModelLetter() == 'T') s << "  </tr>\n  <tr align=center>\n";
  s << "    <td bgcolor=" << (controller.IsFaulty() ? "#FF0000" : "lightgreen") << " nowrap><b>&nbsp ";
  const std::string title = Upper(page, 6280);
  std::string details = kNl + kNl + title + kNl + kNl + Text(page, 6324) + ":" + kTab + kTab +
                        Flag(page, controller.IsFaulty());
  // The controller's faulty line is always there; product data and code level need the
  // descriptors, yet the anchor is written either way.
  if (descriptors) {
    const std::string serial = enclosure.GetControllerSerialNumber(descriptors);
    details += Vpd(page, enclosure.GetControllerFruPartNumber(descriptors), &serial) +
               Line(page, 6282, kTab, ScriptText(enclosure.GetControllerCodeLevel(descriptors)));
  }
  TitleAnchor(page, title, details);
  // The text 3665 is the link text, and "</a>" closes the anchor TitleAnchor opened.
  s << page.Load(3665) << "</a>&nbsp</b></td>\n  </tr>\n</table>\n";
}

// The caller has already written "<td" and the cell's attributes; this function ends that opening
// tag, adding a bgcolor if needed, so every return must write ">". A missing fan gets only that.
void WriteFanImage(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors, uint32_t fan) {
  ExtNHttp& s = page.Stream();
  const CDrawerFan* f = enclosure.GetFan(fan);
  if (!f) {
    s << ">";
    return;
  }
  // Only a reported fan can count as faulty, so an unreported fan is never red.
  const bool faulty = f->IsReported() && f->IsFaulty();
  if (faulty) s << " bgcolor=#FF0000";
  s << ">";
  const std::string title = Text(page, 6222 + fan);
  if (!descriptors || !f->IsReported()) {
    PlainImage(page, "ssafan.gif", title);
    return;
  }
  const std::string details = kNl + kNl + Upper(page, 6222 + fan) + kNl + kNl + Text(page, 6324) + ":" + kTab +
                              kTab + Flag(page, faulty) +
                              Vpd(page, enclosure.GetFanFruPartNumber(fan, descriptors), nullptr);
  // The faulty flag picks the picture, so the red cell and the picture always agree.
  LinkedImage(page, faulty ? "ssafanf.gif" : "ssafan.gif", title, 33, 33, details);
}

// Like WriteFanImage, this ends an opening tag the caller began; a missing or unreported supply
// leaves the cell empty.
void WritePowerSupplyCell(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors,
                          uint32_t supply) {
  ExtNHttp& s = page.Stream();
  const CDrawerPower* p = enclosure.GetPowerSupply(supply);
  if (!p || !p->IsReported()) {
    s << ">";
    return;
  }
  // A supply that is not OK gets #8B0000, which wins over the red of a faulty one.
  if (!p->IsOk()) s << " bgcolor=#8B0000";
  else if (p->IsFaulty()) s << " bgcolor=#FF0000";
  s << ">";
  // The swap mark appears only on a supply that is OK.
  if (p->IsOk() && p->IsSwapped()) s << "* ";
  const std::string title = Text(page, 6292 + supply);
  if (!descriptors) {
    PlainImage(page, "ssapow.gif", title);
    return;
  }
  const std::string serial = enclosure.GetPowerSerialNumber(supply, descriptors);
  // Here the swapped line comes before the faulty one, the reverse of the panel's order.
  const std::string details = kNl + kNl + Upper(page, 6292 + supply) + kNl + kNl + Text(page, 6326) + ":" + kTab +
                              kTab + Flag(page, p->IsSwapped()) + Line(page, 6324, kTab + kTab, Flag(page, p->IsFaulty())) +
                              Vpd(page, enclosure.GetPowerFruPartNumber(supply, descriptors), &serial);
  LinkedImage(page, p->IsFaulty() ? "ssapowf.gif" : "ssapow.gif", title, 32, 32, details);
}

void WriteBypassCardImage(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors,
                          uint32_t number) {
  ExtNHttp& s = page.Stream();
  // Without descriptors every card gets the plain picture under the general title 6250.
  if (!descriptors || number > 15) {
    PlainImage(page, "ssabyp.gif", Text(page, 6250));
    return;
  }
  // Numbers outside the cases keep partner 12 and title 6260; case 12 changes only the partner, to
  // 13. Each pair shares one title id, e.g. 4 and 5 both use 6254.
  uint32_t partner = 12, titleId = 6260;
  switch (number) {
    case 1: partner = 16, titleId = 6251; break;
    case 16: partner = 1, titleId = 6251; break;
    case 4: partner = 5, titleId = 6254; break;
    case 5: partner = 4, titleId = 6254; break;
    case 8: partner = 9, titleId = 6257; break;
    case 9: partner = 8, titleId = 6257; break;
    case 12: partner = 13; break;
    default: break;
  }
  const uint32_t i = enclosure.FindBypassIndex(static_cast<uint8_t>(number));
  const uint32_t j = enclosure.FindBypassIndex(static_cast<uint8_t>(partner));
  // Only the card itself must be found; the partner may be missing, and `other` is checked for
  // null wherever it is used.
  if (i == CDrawerEnclosure::kNoBypass) {
    PlainImage(page, "ssabyp.gif", Text(page, titleId));
    return;
  }
  const CDrawerBypass* card = enclosure.GetBypass(i);
  const CDrawerBypass* other = enclosure.GetBypass(j);
  // The picture turns red if either card of the pair is faulty, though the first section's faulty
  // line shows the card itself only.
  const bool faulty = card->IsFaulty() || (other && other->IsFaulty());
  if (card->IsSwapped()) s << "* ";
  const uint32_t type = card->GetCardType();
  // Types 0 and 32 make a single card: the title moves to the next id, e.g. 6251 becomes 6252 for
  // this card, and 6253 below for the partner.
  const bool single = type == 0 || type == 32;
  if (single) ++titleId;
  ResString text;
  const std::string typeText = BypassCardTypeText(page, type, text);
  // The lambda shares the scratch `text` with typeText, which is safe because typeText and each
  // cable text become std::strings at once.
  auto cable = [&page, &text](const CDrawerBypass* b) {
    return std::string(b ? CableTypeText(page, b->GetCableType(), text) : "");
  };
  char numbers[2][12];
  // "%2.2u" gives at least two digits: 1 becomes "01", 16 stays "16".
  std::snprintf(numbers[0], sizeof numbers[0], "%2.2u", number);
  std::snprintf(numbers[1], sizeof numbers[1], "%2.2u", partner);
  const std::string cableOn = Text(page, 6272);
  std::string details = kNl + kNl + Upper(page, 6250) + kNl + kNl + Text(page, titleId) + kTab + typeText + kNl +
                        cableOn + numbers[0] + ":" + kTab + cable(card) + kNl + cableOn + numbers[1] + ":" + kTab +
                        cable(other) + Line(page, 6324, kTab + kTab, Flag(page, card->IsFaulty())) +
                        Line(page, 6326, kTab + kTab, Flag(page, card->IsSwapped()));
  std::string serial = enclosure.GetBypassSerialNumber(i, descriptors);
  details += Vpd(page, enclosure.GetBypassFruPartNumber(i, descriptors), &serial);
  // A single card adds a second section for the partner, with its own title, cable, flags and
  // product data after a dashed line.
  if (single) {
    ++titleId;
    serial = enclosure.GetBypassSerialNumber(j, descriptors);
    details += kNl + kTab + "----------" + kNl + kNl + Text(page, titleId) + kTab + typeText + kNl + cableOn + ":" +
               kTab + cable(other) + Line(page, 6324, kTab + kTab, Flag(page, other && other->IsFaulty())) +
               Line(page, 6326, kTab + kTab, Flag(page, other && other->IsSwapped())) +
               Vpd(page, enclosure.GetBypassFruPartNumber(j, descriptors), &serial);
  }
  // The picture's title is the last title used: 6253 for a single card of pair 1/16, otherwise
  // 6251.
  LinkedImage(page, faulty ? "ssabypf.gif" : "ssabyp.gif", Text(page, titleId), 18, 33, details);
}
