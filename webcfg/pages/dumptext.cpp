/*
 * Turns the adapter configuration record into the text of the dump. A header is built from the
 * fixed adapter part, then the filters with their resource entries, nested through their
 * components, then the enclosure part unpacked into drawers. DumpWriter appends every line to one
 * output string, and WriteDump calls Header, Filters and Enclosures in that order. Filters returns
 * where the enclosure part begins, so a resource section that does not fit drops the enclosures
 * too. Reads of the variable part go through a Cursor held against the record's end, and the file
 * form writes more than the page form.
 */
#include "webcfg/pages/dumptext.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/adapterview.h"
#include "webcfg/pages/deviceservices.h"
#include "webcfg/pages/enclosurecells.h"
#include "webcfg/pages/pages.h"

namespace {

// Adapter part.
constexpr uint32_t kNode = 9, kLocal = 21, kAccess = 25, kType = 26, kVpdCount = 30, kVpd = 34;
// Resource entry: its fixed part, then the attribute count.
constexpr uint32_t kSize = 0, kBlockSize = 4, kNumber = 12, kKind = 16, kTypeCode = 20, kSerial = 32, kState = 48,
                   kProgress = 49, kPartnerType = 69, kVendor = 104, kProduct = 113, kDriveSerial = 130, kModel = 147,
                   kRos = 151, kRam = 154, kDate = 157, kServo = 163, kSide = 168, kLocation = 169,
                   kLocationState = 171, kAttributeCount = 172, kFixed = 176;
// An attribute is 9 bytes: an id byte, a 32-bit value at offset 1 and a 32-bit unit at offset 5.
constexpr uint32_t kAttribute = 9;
// The least an entry takes: its fixed part and the component count.
constexpr uint32_t kLeastEntry = kFixed + 4;
// A side byte of 255 means a disk entry has no location to write.
constexpr uint8_t kNoSide = 255;

// The column rules of the resource part and of the enclosure part.
constexpr size_t kValueColumn = 32, kHeadingColumn = 40;

// The record as it is walked: every read is held against its end.
struct Cursor {
  // Next byte to read; reads only go forward.
  const uint8_t* at;
  // One past the record's last byte; every length check is made against it.
  const uint8_t* end;
  size_t Left() const { return static_cast<size_t>(end - at); }
  bool Has(size_t n) const { return Left() >= n; }
};

// Loads the little-endian bits and copies them into a float, so neither host byte order nor
// alignment affects the value.
float FloatAt(const uint8_t* p) {
  const uint32_t bits = plat::LoadLE32(p);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A fixed field as text, up to its first zero or most bytes, so a full field needs no terminator.
std::string Text(const uint8_t* field, size_t most) {
  const char* c = reinterpret_cast<const char*>(field);
  return std::string(c, strnlen(c, most));
}

// Writes the dump into out_ while page_ supplies label texts, size formatting and resource texts;
// WriteDump creates one per dump and calls Header, Filters and Enclosures in that order.
class DumpWriter {
 public:
  DumpWriter(StorPages& page, std::string& out) : page_(page), out_(out) {}

  void Header(const uint8_t* record, bool file) {
    // The file form opens with a blank line; the page form does not.
    if (file) out_ += "\n";
    out_ += DumpTimeText(plat::Time());
    out_ += "\n\n";
    // A zero local value adds the bracketed note after the time and selects text 4119 for the
    // second access line instead of 4120.
    const uint32_t local32 = plat::LoadLE32(record + kLocal);
    if (local32 == 0) out_ += " (" + Label(4006) + ")\n";
    else out_ += "\n";
    Value(0, Label(4001), 1, kValueColumn, std::to_string(plat::LoadLE32(record + kNode)));
    Value(0, Label(4116), 1, kValueColumn, Label(plat::LoadLE32(record + kType)));
    const uint8_t access = record[kAccess];
    // An access byte of 0 writes neither access line; 1 and 2 each pick a text, and any other
    // value leaves the first line's value empty.
    if (access != 0) {
      Value(0, Label(4117), 1, kValueColumn, access == 1 ? Label(4122) : access == 2 ? Label(4121) : "");
      Value(0, Label(4118), 1, kValueColumn, Label(local32 == 0 ? 4119 : 4120));
    }
    // The VPD items start at kVpd, and VpdItems stays within kDumpVpdArea whatever this count
    // says.
    const uint32_t items = plat::LoadLE32(record + kVpdCount);
    if (items > 0) {
      Heading(0, Label(4101), 0, kHeadingColumn, '-');
      VpdItems(record + kVpd, items);
    }
  }

  // The filters; the position after the last one, null when the section does
  // not fit in the record.
  const uint8_t* Filters(Cursor c) {
    // c is a copy, so the caller's position moves only through the pointer this returns.
    if (!c.Has(4)) return nullptr;
    const uint32_t filters = plat::LoadLE32(c.at);
    c.at += 4;
    if (filters == 0) return c.at;
    // Each filter needs at least 5 bytes (its letter and its count), so a count above Left()/5
    // cannot fit and fails before any line is written; with 12 bytes left, at most 2 filters fit.
    if (filters > c.Left() / 5) return nullptr;
    out_ += "\n";
    Heading(0, Label(3508), 0, kHeadingColumn, '=');
    Value(2, Label(3662), 0, kValueColumn, std::to_string(filters));
    for (uint32_t f = 0; f < filters; ++f) {
      if (!c.Has(5)) return nullptr;
      const char letter = static_cast<char>(c.at[0]);
      const uint32_t count = plat::LoadLE32(c.at + 1);
      c.at += 5;
      out_ += "\n";
      Heading(2, Label(FilterTypeText(letter, 0)), 0, kHeadingColumn, '-');
      Value(4, Label(3509), 5, kValueColumn, std::to_string(count));
      out_ += "\n";
      // A failure in any filter's entries fails the whole section, and the enclosure part is then
      // not written.
      if (!Entries(letter, count, c, 1)) return nullptr;
    }
    return c.at;
  }

  // The enclosure part: all of it for the file, the short form for the page.
  void Enclosures(const uint8_t* at, const uint8_t* end, bool file) {
    // Nothing is written without the 4-byte count, or when the resource section failed and passed
    // null.
    if (at == nullptr || end - at < 4) return;
    CDrawers drawers;
    // The record carries each enclosure's descriptor page (or its empty
    // length); the page's short form leaves them unused. A list that does
    // not unpack is not shown at all: what it holds past the damage is not
    // known.
    if (drawers.Unpack(at, end, 1) == nullptr) return;
    const uint32_t count = drawers.GetCount();
    if (count < 1) return;
    out_ += "\n";
    const std::string title = Label(6419);
    out_ += title + DumpPad(title.size(), kHeadingColumn, '=') + "\n";
    const std::string number = Label(6420);
    out_ += "  " + number + ":" + DumpPad(number.size(), kValueColumn, ' ') + std::to_string(count) + "\n";
    for (uint32_t i = 0; i < count; ++i) Enclosure(*drawers.GetEnclosure(i), file);
    drawers.Clear();
  }

 private:
  std::string Label(uint32_t id) const { return id == 0 ? std::string() : TextOf(page_.Load(id)); }
  static std::string Flag(StorPages& page, uint32_t on) { return TextOf(page.Load(on ? 6402 : 6401)); }
  std::string Flag(uint32_t on) const { return Flag(page_, on); }

  // Writes the indent, the label, a colon, the padding and the value. k counts the characters
  // already on the line besides the label, so values line up at column. For the label "Node" with
  // k 1, DumpPad(5, 32) gives one space and 27 fill characters.
  void Value(size_t indent, const std::string& label, size_t k, size_t column, const std::string& value) {
    out_.append(indent, ' ');
    out_ += label + ":" + DumpPad(label.size() + k, column, ' ') + value + "\n";
  }
  // Like Value without a colon or value: the fill character runs from the label to column.
  void Heading(size_t indent, const std::string& label, size_t k, size_t column, char fill) {
    out_.append(indent, ' ');
    out_ += label + DumpPad(label.size() + k, column, fill) + "\n";
  }
  // The enclosure part's lines: the value after column 40.
  void Value40(size_t indent, const std::string& label, size_t k, const std::string& value) {
    Value(indent, label, k, kHeadingColumn, value);
  }

  // Items of a 3-character keyword, a length byte b and b x 2 - 4 bytes of
  // value (3 for the "VPD" head), within the VPD area; the walk ends at an
  // item that would pass it or whose length byte gives no length.
  void VpdItems(const uint8_t* vpd, uint32_t items) {
    size_t at = 0;
    for (uint32_t i = 0; i < items; ++i) {
      if (at + 4 > kDumpVpdArea) return;
      const uint8_t* item = vpd + at;
      const bool head = std::memcmp(item, "VPD", 3) == 0;
      const uint8_t b = item[3];
      // A length byte below 2 would make b x 2 - 4 negative, so the walk stops there.
      if (!head && b < 2) return;
      // For b = 10 the value takes 16 bytes and the next item starts 20 bytes on; the "VPD" head
      // item always takes 7.
      const size_t valueSize = head ? 3 : static_cast<size_t>(b) * 2 - 4;
      if (at + 4 + valueSize > kDumpVpdArea) return;
      if (!head) {
        const char keyword[4] = {static_cast<char>(item[0]), static_cast<char>(item[1]), static_cast<char>(item[2]), 0};
        // VpdKeywordText gives the label id for the keyword; the head item writes no line.
        Value(2, Label(VpdKeywordText(keyword)), 3, kValueColumn, Text(item + 4, valueSize));
      }
      at += 4 + valueSize;
    }
  }

  // The unit's low 12 bits decide the form. 8 picks one of two texts by whether the value is 1.
  // 0x200 gives a text for values 0 and 1 and the number above them. The other listed units append
  // their unit text, so value 512 with unit 16 gives "512" followed by text 3313.
  std::string Unit(uint32_t value, uint32_t unit) const {
    const std::string v = std::to_string(value);
    switch (unit & 0xFFF) {
      case 8: return Label(value == 1 ? 3303 : 3304);
      case 0x200: return value > 1 ? v : Label(3660 + value);
      case 1: return v + Label(3311);
      case 2: return v + Label(3312);
      case 4: return v + Label(3314);
      case 16: return v + Label(3313);
      case 32: return v + Label(3315);
      case 64: return v + Label(3316);
      case 128: return v + Label(3317);
      case 256: return v + Label(3318);
      default: return v;
    }
  }

  // `count` entries from the cursor at level + 1; false when the record
  // ends inside them or nests too deep.
  bool Entries(char letter, uint32_t count, Cursor& c, uint32_t level) {
    // Entries at depth L are indented 2 x L spaces. Stopping past kDumpMostLevels + 1 bounds the
    // recursion however deeply the record nests components.
    const uint32_t L = level + 1;
    // Each entry needs at least kLeastEntry (180) bytes, so a count above Left()/180 cannot fit.
    if (L > kDumpMostLevels + 1 || count > c.Left() / kLeastEntry) return false;
    const size_t I = 2 * L;
    for (uint32_t n = 0; n < count; ++n) {
      if (!c.Has(kFixed)) return false;
      const uint8_t* e = c.at;
      const uint32_t attributes = plat::LoadLE32(e + kAttributeCount);
      // The check divides rather than multiplies, so a huge attribute count cannot overflow before
      // the bound is tested.
      if (attributes > (c.Left() - kFixed) / kAttribute) return false;
      const uint8_t* after = e + kFixed + static_cast<size_t>(attributes) * kAttribute;
      // The 4-byte component count must also fit after the attributes before the entry's lines are
      // written.
      if (c.end - after < 4) return false;
      Entry(letter, e, I, L);
      if (attributes > 0) {
        Heading(I, Label(4704), 2 * L, kHeadingColumn, '.');
        for (uint32_t a = 0; a < attributes; ++a) {
          const uint8_t* item = e + kFixed + a * kAttribute;
          Value(I + 2, Label(3400 + item[0]), 2 * L + 3, kValueColumn,
                Unit(plat::LoadLE32(item + 1), plat::LoadLE32(item + 5)));
        }
      }
      const uint32_t components = plat::LoadLE32(after);
      // The components are read from just past the count, so the next sibling starts after the
      // last byte of its predecessor's descendants.
      c.at = after + 4;
      if (components == 0) continue;
      Heading(I, Label(3507), 2 * L, kHeadingColumn, '.');
      Value(I + 2, Label(3400), 2 * L + 3, kValueColumn, std::to_string(components));
      out_ += "\n";
      // A failure at any depth ends the whole walk.
      if (!Entries(letter, components, c, L)) return false;
    }
    return true;
  }

  // An entry's lines up to its attributes.
  void Entry(char letter, const uint8_t* e, size_t I, uint32_t L) {
    out_ += "\n";
    const std::string serial = Text(e + kSerial, 15);
    out_.append(I, ' ');
    const std::string label = Label(4203);
    out_ += label + ":" + DumpPad(label.size() + 2 * L + 1, kValueColumn, ' ') + serial;
    // Disk entries ('D') with a side below 255 get their location: side 1 with location bytes 3
    // and 7 gives "B|3-7", followed by the state's text (3729 to 3731 for states 0 to 2, else
    // 3156).
    if (letter == 'D' && e[kSide] < kNoSide) {
      static const uint32_t kStates[] = {3729, 3730, 3731};
      const uint8_t state = e[kLocationState];
      out_ += "    ";
      out_ += static_cast<char>('A' + e[kSide]);
      out_ += "|" + std::to_string(e[kLocation]) + "-" + std::to_string(e[kLocation + 1]) + "  (" +
              Label(state < 3 ? kStates[state] : 3156) + ")";
    }
    out_ += "\n";
    const size_t k = 2 * L + 1;
    const uint32_t type = plat::LoadLE32(e + kTypeCode), partner = plat::LoadLE32(e + kPartnerType);
    // The number line is written for 'C' entries and for fast-write entries whose partner is 'C',
    // except in filter 'E'.
    if (letter != 'E' && (type == 'C' || (type == 'E' && partner == 'C')))
      Value(I, Label(3305), k, kValueColumn, std::to_string(plat::LoadLE32(e + kNumber)));
    std::string status = ResourceStatusText(page_, static_cast<char>(e[kState]), e[kProgress], 1);
    if (status == "&nbsp") status.clear();  // the pages' empty cell
    Value(I, Label(4204), k, kValueColumn, status);
    // Entries of filter 'X' stop after their status line.
    if (letter == 'X') return;
    ResString typeText;
    // A fast-write entry ('E') shows its partner's type instead of its own.
    std::string typeLine = TextOf(page_.ResourceTypeText(type == 'E' ? partner : type, typeText));
    if (IsRaidTypeLetter(letter) && e[kSerial + 14] == 'D') typeLine += " (" + Label(3225) + ")";
    Value(I, Label(4202), k, kValueColumn, typeLine);
    const float size = FloatAt(e + kSize);
    // Sizes of 1 or less get no line.
    if (size > 1.0f) Value(I, Label(4401), k, kValueColumn, std::string(page_.FormatSize(size, 1e9f)) + Label(3310));
    // Only entries of kind 'D' go on to the block size and, in filter 'D', to the drive's VPD
    // texts.
    if (plat::LoadLE32(e + kKind) != 'D') return;
    const uint32_t blockSize = plat::LoadLE32(e + kBlockSize);
    if (blockSize > 1) Value(I, Label(3401), k, kValueColumn, std::to_string(blockSize) + Label(3313));
    if (letter != 'D') return;
    Heading(I, Label(4101), 2 * L, kHeadingColumn, '.');
    static const struct {
      uint32_t label, offset, length;
    } kTexts[] = {{4610, kVendor, 8}, {4611, kProduct, 16}, {4617, kDriveSerial, 16}, {4612, kModel, 3},
                  {4613, kRos, 2},    {4614, kRam, 2},      {4615, kDate, 5},          {4616, kServo, 4}};
    // Each text is read within its own field length, and empty texts are skipped.
    for (const auto& t : kTexts) {
      const std::string text = Text(e + t.offset, t.length);
      if (!text.empty()) Value(I + 2, Label(t.label), 2 * L + 3, kValueColumn, text);
    }
  }

  static std::string Degrees(StorPages& page, int32_t value) { return std::to_string(value) + TextOf(page.Load(6206)); }

  void Enclosure(CDrawerEnclosure& e, bool file) {
    if (file) out_ += "\n";
    // The id is at most 4 characters; DumpPad(8, 40) gives a fixed run of one space and 32 dashes
    // whatever the id's length.
    out_ += "    " + std::string(e.GetEnclosureId(), strnlen(e.GetEnclosureId(), 4)) + ":" + DumpPad(8, 40, '-') + "\n";
    const CDrawerTemperature& t = e.GetTemperature();
    // Thresholds count as present when the enclosure reports them or its low warning threshold
    // reads 0; only then are the critical and warning marks and the four threshold lines written.
    const bool limits = t.HasThresholds() || t.GetLowWarningThreshold() == 0;
    std::string temperature = Degrees(page_, t.GetTemperature());
    // Critical is tested before warning, so a temperature that is both gets the critical mark
    // only.
    if (limits && t.IsCritical()) temperature += " (" + Label(6230) + ")";
    else if (limits && t.IsWarning()) temperature += " (" + Label(6231) + ")";
    Value40(4, Label(6205), 4, temperature);
    if (limits) {
      Heading(6, Label(6230), 6, kHeadingColumn, '.');
      Value40(6, Label(6232), 6, Degrees(page_, t.GetLowCriticalThreshold()));
      Value40(6, Label(6233), 6, Degrees(page_, t.GetHighCriticalThreshold()));
      Heading(6, Label(6231), 6, kHeadingColumn, '.');
      Value40(6, Label(6232), 6, Degrees(page_, t.GetLowWarningThreshold()));
      Value40(6, Label(6233), 6, Degrees(page_, t.GetHighWarningThreshold()));
    }
    Heading(4, Label(4101), 4, kHeadingColumn, '.');
    char eli[17] = {};
    // Writes the 8-byte logical id as 16 lower-case hex digits. Each snprintf writes two digits
    // and a zero that the next one overwrites, and the 17th byte ends the text.
    for (int i = 0; i < 8; ++i) std::snprintf(eli + 2 * i, 3, "%2.2x", e.GetLogicalId()[i]);
    Value40(6, Label(6201), 6, eli);
    Value40(6, Label(4610), 6, Text(reinterpret_cast<const uint8_t*>(e.GetVendorId()), 8));
    Value40(6, Label(4611), 6, Text(reinterpret_cast<const uint8_t*>(e.GetProductId()), 16));
    Value40(6, Label(6229), 6, Text(reinterpret_cast<const uint8_t*>(e.GetRevisionLevel()), 4));
    Value40(6, Label(4105), 6, Text(reinterpret_cast<const uint8_t*>(e.GetFruPartNumber()), 8));
    if (file) EnclosureFileParts(e);
    else EnclosurePageParts(e);
  }

  // The page's short form: the panel and the controller, then nothing more.
  void EnclosurePageParts(CDrawerEnclosure& e) {
    const CDrawerDisplay& panel = e.GetDisplay();
    if (panel.IsNotInstalled()) {
      Heading(4, Label(3664), 4, kHeadingColumn, '.');
    } else {
      Heading(4, Label(3663), 4, kHeadingColumn, '.');
      Value(4, Label(6324), 6, kHeadingColumn, Flag(panel.IsFaulty()));
      Value(4, Label(6326), 6, kHeadingColumn, Flag(panel.IsSwapped()));
    }
    Heading(4, Label(6280), 4, kHeadingColumn, '.');
    Value(4, Label(6324), 6, kHeadingColumn, Flag(e.GetController().IsFaulty()));
  }

  // Writes the part number and serial, plus the code level when code is given, under a VPD
  // heading; callers pass them only when the enclosure has descriptors.
  void Descriptors(const std::string& part, const std::string& serial, const std::string* code = nullptr) {
    Heading(6, Label(4101), 6, kHeadingColumn, '.');
    Value40(8, Label(4105), 8, part);
    Value40(8, Label(4203), 8, serial);
    if (code) Value40(8, Label(6282), 8, *code);
  }

  void EnclosureFileParts(CDrawerEnclosure& e) {
    // Descriptor lines are written only when the record carried the enclosure's descriptor page.
    const bool descriptors = e.HasDescriptors();
    // Operator panel.
    out_ += "\n";
    const CDrawerDisplay& panel = e.GetDisplay();
    const std::string panelLabel = Label(3663);
    out_ += "    " + panelLabel;
    if (panel.IsNotInstalled()) {
      // For a panel that is not installed, its text goes on the heading line itself; otherwise the
      // heading is filled with dots and the panel's flags follow.
      out_ += DumpPad(panelLabel.size() + 4, kHeadingColumn, ' ') + Label(3664) + "\n";
    } else {
      out_ += DumpPad(panelLabel.size() + 4, kHeadingColumn, '.') + "\n";
      Value40(6, Label(6324), 6, Flag(panel.IsFaulty()));
      Value40(6, Label(6326), 6, Flag(panel.IsSwapped()));
      if (descriptors) Descriptors(e.GetDisplayFruPartNumber(), e.GetDisplaySerialNumber());
    }
    // Controller.
    out_ += "\n";
    Heading(4, Label(6280), 4, kHeadingColumn, '.');
    Value40(6, Label(6324), 6, Flag(e.GetController().IsFaulty()));
    if (descriptors) {
      const std::string code = e.GetControllerCodeLevel();
      Descriptors(e.GetControllerFruPartNumber(), e.GetControllerSerialNumber(), &code);
    }
    Drives(e, descriptors);
    Bypasses(e, descriptors);
    // Fans.
    out_ += "\n";
    Heading(4, Label(6423), 4, kHeadingColumn, '-');
    // Every fan gets a heading and its fault line, with the part number when there are
    // descriptors.
    for (uint32_t n = 0; n < CDrawerEnclosure::kFans; ++n) {
      out_ += "\n";
      const std::string fan = Label(6222 + n);
      out_ += "      " + fan + ":" + DumpPad(fan.size() + 6, kHeadingColumn, ',') + "\n";
      const std::string fault = Label(6324);
      out_ += "        " + fault + ":" + DumpPad(fault.size() + 6, kHeadingColumn, ' ') + Flag(e.GetFan(n)->IsFaulty()) +
              "\n";
      if (descriptors) {
        Heading(6, Label(4101), 6, kHeadingColumn, '.');
        Value40(8, Label(4105), 8, e.GetFanFruPartNumber(n));
      }
    }
    // Power supplies.
    out_ += "\n";
    Heading(4, Label(6424), 4, kHeadingColumn, '-');
    for (uint32_t n = 0; n < CDrawerEnclosure::kPowerSupplies; ++n) {
      const CDrawerPower& power = *e.GetPowerSupply(n);
      // Power supplies for which IsOk is false are left out.
      if (!power.IsOk()) continue;
      out_ += "\n";
      const std::string supply = Label(6292 + n);
      out_ += "      " + supply + ":" + DumpPad(supply.size() + 6, kHeadingColumn, ',') + "\n";
      Value40(6, Label(6324), 6, Flag(power.IsFaulty()));
      Value40(6, Label(6326), 6, Flag(power.IsSwapped()));
      if (descriptors) Descriptors(e.GetPowerFruPartNumber(n), e.GetPowerSerialNumber(n));
    }
  }

  void Drives(CDrawerEnclosure& e, bool descriptors) {
    out_ += "\n";
    Heading(4, Label(6421), 4, kHeadingColumn, '-');
    for (uint32_t n = 0; n < CDrawerEnclosure::kSlots; ++n) {
      const CDrawerEntity& slot = *e.GetEntity(n);
      out_ += "\n      ";
      const uint32_t status = slot.GetStatusCode();
      const std::string number = std::to_string(static_cast<int>(slot.GetSlotNumber()));
      // A slot whose status is neither 0 nor 1 gets text 6237 for 37, text 6238 for 5, or no text
      // for any other value, followed only by its slot number.
      if (status != 0 && status != 1) {
        if (status == 37) out_ += Label(6237);
        else if (status == 5) out_ += Label(6238);
        out_ += "\n";
        Value40(6, Label(6323), 6, number);
        continue;
      }
      const std::string drive = Label(6322);
      out_ += drive + DumpPad(drive.size() + 6, kHeadingColumn, ' ');
      // At most 15 characters of the serial are written, and none when the slot has no serial.
      if (const char* serial = slot.GetDriveSerialNumber()) out_ += Text(reinterpret_cast<const uint8_t*>(serial), 15);
      out_ += "\n";
      Value40(6, Label(6323), 6, number);
      Value40(6, Label(6324), 6, Flag(slot.IsFaulty()));
      Value40(6, Label(6325), 6, Flag(slot.IsPfa()));
      Value40(6, Label(6326), 6, Flag(slot.IsSwapped()));
      Value40(6, Label(6327), 6, Flag(slot.IsIdentifying()));
      if (!descriptors) continue;
      // With descriptors, both ports of the slot get their link lines.
      for (uint32_t port = 0; port < 2; ++port) {
        const std::string title = Label(6328) + std::to_string(port);
        out_ += "      " + title + DumpPad(title.size() + 6, kHeadingColumn, '.') + "\n";
        PortLines(e, n, port);
      }
    }
  }

  void Bypasses(CDrawerEnclosure& e, bool descriptors) {
    out_ += "\n";
    Heading(4, Label(6422), 4, kHeadingColumn, '-');
    for (uint32_t n = 0; n < CDrawerEnclosure::kBypassCards; ++n) {
      const CDrawerBypass& card = *e.GetBypass(n);
      // Bypass cards that are not installed are skipped.
      if (!card.IsInstalled()) continue;
      out_ += "\n";
      BypassLines(card);
      Value40(6, Label(6324), 6, Flag(card.IsFaulty()));
      Value40(6, Label(6326), 6, Flag(card.IsSwapped()));
      if (descriptors) Descriptors(e.GetBypassFruPartNumber(n), e.GetBypassSerialNumber(n));
    }
  }

  // A slot port's link and, when it works, what it connects to.
  void PortLines(CDrawerEnclosure& e, uint32_t slot, uint32_t port);
  // A bypass card's number with its card type, and its cable type.
  void BypassLines(const CDrawerBypass& card);

  StorPages& page_;
  std::string& out_;
};

void DumpWriter::PortLines(CDrawerEnclosure& e, uint32_t slot, uint32_t port) {
  const char status = e.GetLinkStatus(slot, port);
  ResString text;
  Value40(8, Label(6329), 8, LinkStatusText(page_, status, text));
  // Link status '0' writes only the link line; any other status adds the connection line.
  if (status != '0') Value40(8, Label(6330), 8, ConnectionText(page_, e.GetConnection(slot, port), text));
}

void DumpWriter::BypassLines(const CDrawerBypass& card) {
  ResString text;
  Value40(6, Label(6425) + " " + std::to_string(static_cast<int>(card.GetNumber())), 6,
          BypassCardTypeText(page_, card.GetCardType(), text));
  Value40(6, Label(6272), 6, CableTypeText(page_, card.GetCableType(), text));
}

void WriteDump(StorPages& page, const uint8_t* record, size_t size, std::string& out, bool file) {
  // A missing record, or one shorter than the adapter part, leaves out unchanged.
  if (record == nullptr || size < kDumpAdapterPart) return;
  DumpWriter w(page, out);
  w.Header(record, file);
  // The variable part begins after the fixed adapter part.
  const uint8_t* enclosures = w.Filters(Cursor{record + kDumpAdapterPart, record + size});
  w.Enclosures(enclosures, record + size, file);
}

}  // namespace

// Formats the time in local time as weekday, month, day padded to two places, time of day and
// year; the text is empty when the conversion fails.
std::string DumpTimeText(time_t when) {
  char text[64] = {};
  struct tm local {};
  if (localtime_r(&when, &local) != nullptr) std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &local);
  return text;
}

// Returns one space, then fill characters up to column, capped at 69. A length at or past column
// gives the single space only; length 10 with column 32 gives one space and 22 fill characters.
std::string DumpPad(size_t length, size_t column, char fill) {
  std::string pad = " ";
  if (column >= length) pad.append(std::min<size_t>(column - length, 69), fill);
  return pad;
}

// The file form: leading blank lines and the full enclosure parts.
void WriteAdapterDump(StorPages& page, const uint8_t* record, size_t size, std::string& out) {
  WriteDump(page, record, size, out, true);
}

// The page form: each enclosure's panel and controller only.
void WriteDumpPageFallback(StorPages& page, const uint8_t* record, size_t size, std::string& out) {
  WriteDump(page, record, size, out, false);
}
