// The enclosure settings forms: the warning thresholds, the enclosure ID,
// the forced modes of the bypass cards and the resets of the swap bits,
// drawn over the enclosure as the view draws it.
#include <cstdio>
#include <string>

#include "ssalibrary/enclosure.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/enclosurecells.h"
#include "webcfg/pages/enclosuredrawing.h"
#include "webcfg/pages/enclosurepages.h"
#include "webcfg/pages/pages.h"

namespace {

// The index into PageTable whose icon heads the form.
constexpr uint32_t kSettingsPage = 29;
// Background of the slot-row pair cells and of pairs that are not drawn; the view's cells use the
// same colour.
constexpr const char* kQuiet = "#f1f9dc";

// Fills the shared arrangement with form cells: a mode select in each drawn pair, reset boxes on
// swapped slots and supplies, thresholds and ID left to WriteHead.
class FormDrawing : public EnclosureDrawing {
 public:
  using EnclosureDrawing::EnclosureDrawing;

 protected:
  void Pair(const PairPlace& at) override {
    ExtNHttp& s = page_.Stream();
    // The model 'T' form draws pairs 4/5, 12/13 and 8/9 only when both
    // cards are there.
    const bool drawn = !at.modelT || at.card == 1 || Present(at.card);
    // Only a drawn pair can be red; red wins over the quiet colour.
    const bool red = drawn && EitherFaulty(at.card);
    s << "    <td " << at.attributes;
    if (red) s << " bgcolor=#FF0000";
    else if (at.slotRow || !drawn) s << " bgcolor=" << kQuiet;
    s << ">";
    if (!drawn) {
      // An undrawn pair cell is closed at once, with "&nbsp" only in the slot row.
      s << (at.slotRow ? "&nbsp" : "") << "</td>\n";
      return;
    }
    // The title ids match WriteBypassCardImage: card 1 uses 6251, 4 uses 6254, 8 uses 6257 and
    // card 12 uses 6260.
    const uint32_t title = at.card == 1 ? 6251 : at.card == 4 ? 6254 : at.card == 8 ? 6257 : 6260;
    s.Image(red ? "ssabypf.gif" : "ssabyp.gif", page_.Load(title).Text(), 0, 0, -1, -1, nullptr, nullptr, nullptr,
            -1, -1, nullptr, nullptr, 0);
    s << "<br>";
    // The select is named after the card's index in the enclosure, not its bypass number: index 3
    // gives "bp?03". No select is written when GetBypass finds no card.
    const uint32_t index = enclosure_.FindBypassIndexCopy(static_cast<uint8_t>(at.card));
    if (const CDrawerBypass* card = enclosure_.GetBypass(index)) {
      char name[8];
      std::snprintf(name, sizeof name, "bp?%2.2u", index);
      WriteBypassModeSelect(page_, name, *card);
    }
    s << "</td>\n";
  }

  void Slot(uint32_t slot, const char* attributes, bool rear, bool modelT) override {
    ExtNHttp& s = page_.Stream();
    const CDrawerEntity* e = enclosure_.GetEntity(slot);
    s << "    <td " << attributes;
    if (modelT) {
      // Model 'T' slots go to WriteSlotCell with no descriptors, so its pictures open no details;
      // the reset box follows inside the same cell.
      WriteSlotCell(page_, enclosure_, nullptr, slot, 0);
      if (e->IsSwapped()) SwapBox("encs", slot, true);
      s << "</td>\n";
      return;
    }
    // An unreported slot counts as code 128, which lands in the empty cell below; codes 5 and 37
    // show the texts 6238 and 6237, bold for code 5 on the front.
    const uint32_t code = e->IsReported() ? e->GetStatusCode() : 128;
    if (code == 5) {
      s << "><font color=red>" << (rear ? "" : "<b>") << page_.Load(6238) << (rear ? "" : "</b>") << "</font></td>\n";
      return;
    }
    if (code == 37) {
      s << ">" << page_.Load(6237) << "</td>\n";
      return;
    }
    if (code > 1) {
      s << "></td>\n";
      return;
    }
    // Faulty and PFA together give #FF8C00, faulty alone red, PFA alone #B8860B.
    if (e->IsFaulty() && e->IsPfa()) s << " bgcolor=#FF8C00";
    else if (e->IsFaulty()) s << " bgcolor=#FF0000";
    else if (e->IsPfa()) s << " bgcolor=#B8860B";
    s << ">";
    const RsrcData* drive = e->GetDriveData();
    const char* serial = e->GetDriveSerialNumber();
    // The ghost picture stands in for a slot without drive data.
    std::string image = "ssaghost.gif";
    if (drive) {
      ResString label;
      image = ComponentImage(page_, drive->GetUsage(), label, drive->GetFastWriteState());
    }
    s.Image(image.c_str(), "Drive", 0, 0, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr, nullptr, 0);
    s << "<br>";
    // The reset box is named "encs" plus the slot in two digits: slot 7 gives "encs07".
    if (e->IsSwapped()) SwapBox("encs", slot, true);
    // The serial number shows only with drive data and a non-empty serial; otherwise "&nbsp" keeps
    // the line.
    if (drive && serial && serial[0]) s << HtmlEscaped(ResourceSerialText(page_, serial));
    else s << "&nbsp";
    s << "</td>\n";
  }

  void Fan(uint32_t fan, const char* attributes, bool modelT) override {
    ExtNHttp& s = page_.Stream();
    const CDrawerFan* f = enclosure_.GetFan(fan);
    s << "    <td " << attributes;
    if (f->IsFaulty()) s << " bgcolor=#FF0000";
    s << ">";
    s.Image(f->IsFaulty() ? "ssafanf.gif" : "ssafan.gif", "Fan", 0, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1,
            nullptr, nullptr, 0);
    ResString speed;
    // Model 'T' puts the speed under the picture, the standard layout beside it.
    s << (modelT ? "<br>" : " &nbsp ") << FanSpeedText(page_, f->GetSpeedCode(), speed) << "</td>\n";
  }

  void Power(uint32_t supply, const char* attributes) override {
    ExtNHttp& s = page_.Stream();
    const CDrawerPower* p = enclosure_.GetPowerSupply(supply);
    s << "    <td " << attributes;
    if (!p->IsReported()) {
      s << "></td>\n";
      return;
    }
    if (!p->IsOk()) s << " bgcolor=#8B0000";
    else if (p->IsFaulty()) s << " bgcolor=#FF0000";
    s << ">";
    s.Image(p->IsFaulty() ? "ssapowf.gif" : "ssapow.gif", "PowerSupply", 0, -1, -1, -1, nullptr, nullptr, nullptr,
            -1, -1, nullptr, nullptr, 0);
    // The supply's reset box is "pw" plus two digits, e.g. "pw01", with no line break after it.
    if (p->IsSwapped()) SwapBox("pw", supply, false);
    s << "</td>\n";
  }

  // The form writes nothing in the panel's cell; the ID and its reset box are in WriteHead
  // instead.
  void Panel() override {}

 private:
  // A reset box: the stem and the element's number in two digits.
  void SwapBox(const char* stem, uint32_t n, bool lineBreak) {
    char name[12];
    // The longest name here is "encs" and two digits, seven bytes with the terminator, well within
    // twelve.
    std::snprintf(name, sizeof name, "%s%2.2u", stem, n);
    page_.Stream().CheckBox(name, "1", 0, nullptr);
    page_.Stream() << page_.Load(6279) << (lineBreak ? "<br>" : "");
  }
};

// A printf format with two %s: the status-bar text, then the alert text. CheckValueLimits puts the
// default back and returns false when a value is outside its limits.
const char kFormScript[] =
    "<script language=\"JavaScript\">\n<!--\n"
    "window.defaultStatus = '%s';\n"
    "function FindInputField( inputFName )\n{\n"
    "  var elements = document.CfgForm.elements;\n"
    "  for( var i = 0; i < elements.length; i++ )\n"
    "    if( elements[i].name != '' && elements[i].name == inputFName )\n"
    "      return elements[i];\n"
    "  return null;\n}\n"
    "function CheckValueLimits( fieldName, defaultValue, minValue, maxValue )\n{\n"
    "  var field = FindInputField( fieldName );\n"
    "  if( field != null && ( field.value < minValue || field.value > maxValue ) )\n    {\n"
    "    window.alert( '%s' );\n"
    "    field.value = defaultValue;\n"
    "    return false;\n    }\n"
    "  return true;\n}\n"
    "// -->\n</script>\n";

void WriteInfoPicture(StorPages& page, uint32_t hint) {
  const ResString info = page.Load(3308);
  page.Stream().Image("Infobut.gif", info.Text(), 0, 0, -1, -1, page.Load(hint).Text(), info.Text(), info.Text(), -1,
                      -1, "", nullptr, 0);
}

void WriteThresholdField(StorPages& page, const char* name, int32_t value, const char* min, const char* max) {
  char current[16], script[96];
  // For a low threshold of 5 the field shows "05", and the script reads "CheckValueLimits( 'lwt',
  // 05, 0, 24 );", so a bad entry goes back to the shown value.
  std::snprintf(current, sizeof current, "%2.2u", static_cast<unsigned>(value));
  std::snprintf(script, sizeof script, "CheckValueLimits( '%s', %s, %s, %s );", name, current, min, max);
  page.Stream().TextInput(name, current, 3, 3, script);
}

void WriteHead(StorPages& page, CDrawerEnclosure& enclosure) {
  ExtNHttp& s = page.Stream();
  // 256 bytes of room for the two loaded texts; snprintf cuts off anything longer.
  char script[sizeof kFormScript + 256];
  std::snprintf(script, sizeof script, kFormScript, page.Load(6209).Text(), page.Load(3722).Text());
  s << script;
  const std::string id = HtmlEscaped(std::string(enclosure.GetEnclosureId(), 4).c_str());
  s << "<center>\n<table>\n  <tr align=center>\n    <td>";
  s.Image(PageTable[kSettingsPage].icon, "EnclosureView", 3, -1, -1, -1, nullptr, nullptr, nullptr, -1, -1, nullptr,
          nullptr, 0);
  s << "<br><b>" << id << "</b></td>\n    <td align=center> <h1>" << kTitleSsa << page.Load(6207) << "</h1><h2>"
    << page.Load(6209) << "</h2>" << HtmlEscaped(page.adapterSerial) << "</td>\n  </tr>\n</table>\n</center>\n";

  const CDrawerTemperature& t = enclosure.GetTemperature();
  s << "<table>\n  <tr valign=bottom>\n    <td><b>" << page.Load(6205) << "</b>:</td>\n";
  WriteTemperatureCell(page, t);
  // A low warning threshold of 0 degrees hides the thresholds.
  if (t.HasThresholds() && t.GetLowWarningThreshold() != 0) {
    const ResString degrees = page.Load(6206);
    s << "    <td>\n<table border>\n  <tr align=center>\n    <td colspan=2><b>" << page.Load(6231)
      << "</b></td>\n    <td></td>\n    <td colspan=2><font color=red><b>" << page.Load(6230)
      << "</b></font></td>\n  </tr>\n  <tr align=center>\n    <td><b>" << page.Load(6232) << "</b> ";
    WriteInfoPicture(page, 6198);
    s << "</td>\n    <td><b>" << page.Load(6233) << "</b> ";
    WriteInfoPicture(page, 6197);
    s << "</td>\n    <td></td>\n    <td><b>" << page.Load(6232) << "</b></td>\n    <td><b>" << page.Load(6233)
      << "</b></td>\n  </tr>\n  <tr align=center>\n    <td nowrap>";
    // The low warning threshold is kept between 0 and 24 and the high one between 25 and 50; the
    // critical thresholds are shown but cannot be edited.
    WriteThresholdField(page, "lwt", t.GetLowWarningThreshold(), "0", "24");
    s << degrees << "</td>\n    <td nowrap>";
    WriteThresholdField(page, "hwt", t.GetHighWarningThreshold(), "25", "50");
    s << degrees << "</td>\n    <td></td>\n    <td nowrap>" << t.GetLowCriticalThreshold() << degrees
      << "</td>\n    <td nowrap>" << t.GetHighCriticalThreshold() << degrees << "</td>\n  </tr>\n</table>\n    </td>\n";
  }
  s << "    <td> &nbsp &nbsp </td>\n    <td><b>" << page.Load(6202) << "</b></td>\n    <td colspan=2>";
  // The display's reset box "edss" appears only when the display is swapped.
  if (enclosure.GetDisplay().IsSwapped()) {
    s.CheckBox("edss", "1", 0, nullptr);
    s << page.Load(6279) << "<br>";
  }
  // The ID field "edsp" shows the escaped ID and takes at most four characters.
  s.TextInput("edsp", id.c_str(), 5, 4, nullptr);
  s << "</td>\n  </tr>\n</table>\n<p>\n";
}

void WriteTail(StorPages& page, const uint8_t id[8]) {
  ExtNHttp& s = page.Stream();
  ResString hex;
  // The element's eight-byte ID goes into the hidden "elid" field as hex text.
  BytesToHex(id, 8, hex);
  s.Hidden("elid", hex.Text());
  // The action text is loaded into page.actionText, then sent escaped in the hidden "action"
  // field.
  page.actionText = page.Load(page.actionId);
  s.Hidden("action", HtmlEscaped(TextOf(page.actionText)).c_str());
  WriteBypassConfirmScript(page);
}

}  // namespace

void WriteEnclosureSettingsForm(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t id[8]) {
  // Head, drawing, tail in this order, so the hidden fields and the confirm script come after
  // every field of the drawing.
  WriteHead(page, enclosure);
  FormDrawing(page, enclosure).Standard();
  WriteTail(page, id);
}

void WriteModelTSettingsForm(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t id[8]) {
  WriteHead(page, enclosure);
  FormDrawing(page, enclosure).ModelT();
  WriteTail(page, id);
}
