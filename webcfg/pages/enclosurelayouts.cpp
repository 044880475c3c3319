// The enclosure view's drawings: the arrangement of both models and the
// view's own cells, whose pictures open the elements' details.
#include "webcfg/pages/enclosuredrawing.h"

#include "ssalibrary/enclosure.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/enclosurecells.h"
#include "webcfg/pages/enclosurepages.h"
#include "webcfg/pages/pages.h"

namespace {

// The same quiet colour as the form's.
constexpr const char* kQuiet = "#f1f9dc";

// Fills the shared arrangement with the view's cells; descriptors_ may be null, and then the
// element writers draw plain pictures without details.
class ViewDrawing : public EnclosureDrawing {
 public:
  ViewDrawing(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors)
      : EnclosureDrawing(page, enclosure), descriptors_(descriptors) {}

 protected:
  void Pair(const PairPlace& at) override {
    ExtNHttp& s = page_.Stream();
    const bool present = Present(at.card);
    const bool red = present && EitherFaulty(at.card);
    // A present pair is quiet only in the slot row; an absent one also in model 'T' pair 8/9, e.g.
    // absent 8/9 in the model 'T' grid gets kQuiet while absent 1/16 gets no colour.
    const bool quiet = present ? at.slotRow : at.slotRow || (at.modelT && at.card == 8);
    s << "    <td " << at.attributes;
    if (red) s << " bgcolor=#FF0000";
    else if (quiet) s << " bgcolor=" << kQuiet;
    s << ">";
    if (!present) {
      // An absent pair keeps "&nbsp" only in model 'T''s slot row.
      s << (at.slotRow && at.modelT ? "&nbsp" : "") << "</td>\n";
      return;
    }
    WriteBypassCardImage(page_, enclosure_, descriptors_, at.card);
    ResString a, b;
    // The mode texts follow modes in order, so pair 12/13 lists bypass 13 first; with arrows they
    // read "<- first" and "second ->".
    BypassSlotModeText(page_, enclosure_, at.modes[0], a);
    BypassSlotModeText(page_, enclosure_, at.modes[1], b);
    if (at.arrows) s << "<br><- " << TextOf(a) << "<br>" << TextOf(b) << " ->";
    else s << "<br>" << TextOf(a) << "<br>" << TextOf(b);
    s << "</td>\n";
  }
  void Slot(uint32_t slot, const char* attributes, bool, bool) override {
    page_.Stream() << "    <td " << attributes;
    // The view asks WriteSlotCell for mode 1, the form for 0.
    WriteSlotCell(page_, enclosure_, descriptors_, slot, 1);
    page_.Stream() << "</td>\n";
  }
  void Fan(uint32_t fan, const char* attributes, bool modelT) override {
    ExtNHttp& s = page_.Stream();
    const CDrawerFan* f = enclosure_.GetFan(fan);
    s << "    <td " << attributes;
    // Only the standard layout leaves an unreported fan's cell empty; model 'T' still calls
    // WriteFanImage, which gives it the plain picture.
    if (!modelT && !f->IsReported()) {
      s << "></td>\n";
      return;
    }
    WriteFanImage(page_, enclosure_, descriptors_, fan);
    ResString speed;
    s << (modelT ? "<br>" : " &nbsp ") << FanSpeedText(page_, f->GetSpeedCode(), speed) << "</td>\n";
  }
  void Power(uint32_t supply, const char* attributes) override {
    page_.Stream() << "    <td " << attributes;
    WritePowerSupplyCell(page_, enclosure_, descriptors_, supply);
    page_.Stream() << "</td>\n";
  }
  void Panel() override { WriteEnclosurePanelTable(page_, enclosure_, descriptors_); }

 private:
  const uint8_t* descriptors_;
};

}  // namespace

// Every card other than 1, 4 and 8 is paired with 13, which is right for 12, the one other card
// the drawings use.
uint32_t EnclosureDrawing::Partner(uint32_t card) {
  switch (card) {
    case 1: return 16;
    case 4: return 5;
    case 8: return 9;
    default: return 13;
  }
}

bool EnclosureDrawing::Present(uint32_t card) const {
  const CDrawerBypass* a = enclosure_.GetBypassByNumber(static_cast<uint8_t>(card));
  const CDrawerBypass* b = enclosure_.GetBypassByNumber(static_cast<uint8_t>(Partner(card)));
  // A pair counts only when both cards are found and both are installed.
  return a && b && a->IsInstalled() && b->IsInstalled();
}

bool EnclosureDrawing::EitherFaulty(uint32_t card) const {
  const CDrawerBypass* a = enclosure_.GetBypassByNumber(static_cast<uint8_t>(card));
  const CDrawerBypass* b = enclosure_.GetBypassByNumber(static_cast<uint8_t>(Partner(card)));
  // Unlike Present, a faulty card counts even when it is not installed.
  return (a && a->IsFaulty()) || (b && b->IsFaulty());
}

// Pair 1/16 and pair 8/9 each span five rows at the sides; between them the front block (slots 0-7
// around pair 4/5, then the fans) and the rear block (slots 15 down to 8 around pair 12/13, then
// the supplies).
void EnclosureDrawing::Standard() {
  ExtNHttp& s = page_.Stream();
  s << "<table border=0>\n  <tr>\n";
  Pair({1, {1, 16}, "rowspan=5 align=right", false, false, false});
  s << "    <td align=left>";
  Panel();
  s << "</td>\n    <td align=right><b>" << page_.Load(6234) << "</b></td>\n";
  Pair({8, {8, 9}, "rowspan=5 align=left", false, false, false});
  s << "  </tr>\n  <tr>\n    <td colspan=2>\n<table width=100% border bgcolor=#aaaaaa>\n  <tr align=center>\n";
  for (uint32_t slot = 0; slot < 4; ++slot) Slot(slot, "width=75", false, false);
  Pair({4, {4, 5}, "width=85", true, true, false});
  for (uint32_t slot = 4; slot < 8; ++slot) Slot(slot, "width=75", false, false);
  s << "  </tr>\n  <tr align=center>\n";
  for (uint32_t fan = 0; fan < CDrawerEnclosure::kFans; ++fan) Fan(fan, "colspan=3", false);
  s << "  </tr>\n</table>\n    </td>\n  </tr>\n  <tr>\n    <td colspan=2> &nbsp </td>\n  </tr>\n"
       "  <tr>\n    <td colspan=2>\n<table width=100% border bgcolor=#aaaaaa>\n  <tr align=center>\n";
  // Counting down from 16 gives 15, 14, 13, 12, so the rear is drawn mirrored.
  for (uint32_t slot = 16; slot-- > 12;) Slot(slot, "width=75", true, false);
  Pair({12, {13, 12}, "width=85", true, true, false});
  for (uint32_t slot = 12; slot-- > 8;) Slot(slot, "width=75", true, false);
  s << "  </tr>\n  <tr align=center>\n";
  // Supply 1 is drawn left of supply 0.
  Power(1, "colspan=4");
  Power(0, "colspan=5");
  s << "  </tr>\n</table>\n    </td>\n  </tr>\n  <tr>\n    <td colspan=2 align=right><b>" << page_.Load(6235)
    << "</b> " << page_.Load(6236) << "</td>\n  </tr>\n</table>\n";
}

void EnclosureDrawing::ModelT() {
  ExtNHttp& s = page_.Stream();
  s << "<table border=0>\n  <tr>\n";
  Pair({1, {1, 16}, "colspan=3 align=center valign=bottom", false, true, true});
  s << "  </tr>\n  <tr>\n    <td align=right valign=top>";
  Panel();
  s << "</td>\n    <td rowspan=2>\n<table border bgcolor=#aaaaaa>\n";
  uint32_t slot = 0;
  // Nine rows: a fan every third row spans three rows, so fans 0, 1 and 2; row 4 holds pairs 4/5
  // and 12/13 and does not advance the slot, so row 5 pairs front slot 4 with rear slot 11.
  for (uint32_t row = 0; row < 9; ++row) {
    s << "  <tr align=center>\n";
    if (row % 3 == 0) Fan(row / 3, "rowspan=3 align=center", true);
    if (row == 4) Pair({4, {4, 5}, "width=85", true, false, true});
    else Slot(slot, "width=75", false, true);
    // Row 0 opens the spacer column that spans all nine rows.
    if (row == 0) s << "    <td rowspan=9> &nbsp </td>\n";
    if (row == 4) Pair({12, {13, 12}, "width=85", true, false, true});
    else Slot(15 - slot, "width=75 align=center", true, true);
    // Supply 1 spans rows 0 to 3 and supply 0 rows 4 to 8.
    if (row == 0) Power(1, "rowspan=4");
    if (row == 4) Power(0, "rowspan=5");
    if (row != 4) ++slot;
    s << "  </tr>\n";
  }
  s << "</table>\n    </td>\n    <td> &nbsp </td>\n  </tr>\n  <tr>\n    <td align=center valign=top><b>";
  WriteVerticalText(page_, page_.Load(6234).Text());
  s << "</b></td>\n    <td align=center valign=top><b>";
  WriteVerticalText(page_, page_.Load(6235).Text());
  s << "</b></td>\n  </tr>\n  <tr>\n";
  Pair({8, {8, 9}, "colspan=3 align=center", false, true, true});
  s << "  </tr>\n</table>\n";
}

void WriteVerticalText(StorPages& page, const char* text) {
  // Each character becomes a line of its own; a null text writes nothing.
  for (const char* p = text ? text : ""; *p; ++p) page.Stream() << *p << "<br>";
}

void WriteEnclosureLayout(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors) {
  ViewDrawing(page, enclosure, descriptors).Standard();
}

void WriteModelTEnclosureLayout(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors) {
  ViewDrawing(page, enclosure, descriptors).ModelT();
}
