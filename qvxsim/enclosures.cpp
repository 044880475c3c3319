/*
 * Simulates SES enclosures for the adapter's disks: builds them from hardware records, renders
 * their diagnostic pages from the shared World state and applies the pages clients send back.
 * Clients reach a disk's enclosure through a numbered handle that Open issues and ties to one
 * adapter. ScsiCommand runs RECEIVE or SEND DIAGNOSTIC through that handle, and Close drops it.
 * Control commands arm and clear faults that change what the pages report; arming bumps the
 * enclosure's generation code and queues an adapter event so readers rescan. A card forced to
 * bypass marks the disks of its slot group removed.
 */
#include "enclosures.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "devices.h"
#include "engine.h"
#include "events.h"
#include "hwfields.h"
#include "queue.h"
#include "results.h"
#include "views.h"
#include "world.h"

namespace qvxsim {

namespace {

// Slots per enclosure; slots 0..7 and 8..15 form two element types on page 2 (see SlotAt).
constexpr uint32_t kSlots = 16;
// Open lets one adapter hold at most this many handles at a time.
constexpr uint32_t kHandlesPerAdapter = 16;
// Bypass card numbers in page order; a card numbered n bounds slot group (n - 1) / 4, so 1 and 4
// bound group 0 and 13 and 16 bound group 3, two cards per group.
constexpr uint8_t kBypassNumbers[8] = {1, 16, 4, 5, 8, 9, 12, 13};
constexpr uint8_t kForcedBypass = 8;  // the forced mode that bypasses the card's slots

// Element status codes.
constexpr uint8_t kOk = 1;
constexpr uint8_t kFault = 3;
constexpr uint8_t kNotInstalled = 5;
// kSwapBit marks a replaced element in byte 0 of a status element; in a page-2 write, kSelect
// together with it clears that element's swap flag.
constexpr uint8_t kSwapBit = 0x10;
constexpr uint8_t kSelect = 0x80;

// Bits of the enclosure status byte.
constexpr uint8_t kCritical = 0x02;
constexpr uint8_t kNonCritical = 0x04;

// Page 2 offsets (the overall element of each type precedes its elements).
constexpr uint32_t kPage2Size = 172;
// Slots 0..7 sit at 12..40 after the overall at 8, slots 8..15 at 48..76 after the overall at 44,
// and bypass cards at 84..112. Fans sit at 120..128 and power supplies at 136..140. Two
// temperature, controller and panel elements start at 144, 152 and 160, ending at 168 within the
// 172-byte page.
constexpr uint32_t kOverallBypass = 80;
constexpr uint32_t kFanAt = 120;
constexpr uint32_t kOverallFan = 116;
constexpr uint32_t kPowerAt = 136;
constexpr uint32_t kOverallPower = 132;
constexpr uint32_t kTemperatureAt = 144;
constexpr uint32_t kControllerAt = 152;
constexpr uint32_t kPanelAt = 160;
// The descriptor chain DescriptorPage builds ends exactly at this size.
constexpr uint32_t kDescriptorPageSize = 772;

// Application results of the SCSI command.
constexpr int16_t kCheckCondition = -20;     // a page or command the enclosure does not have
constexpr int16_t kNoEnclosure = -40;        // the disk has enclosure services but no enclosure
constexpr int16_t kInUse = -12;              // the device is open already
constexpr int16_t kGenerationMismatch = -17; // the generation code of a write is not the current one

// The microcode page (page 4 with byte 4 0x3C): {4, 0, image length + 4,
// 0x3C, temporary flag, 0, 0, image}.
constexpr uint8_t kMicrocodeCode = 0x3C;
// Image bytes a microcode page carries after its 8-byte header: ApplyMicrocode needs 32776 bytes
// in all and a page length of 32772.
constexpr uint32_t kMicrocodeImage = 0x8000;

// Slot 0 lands at 12 and slot 7 at 40; slot 8 lands at 48, since the second slot type's overall
// element at 44 comes first, and slot 15 at 76.
uint32_t SlotAt(uint32_t slot) { return slot < 8 ? 12 + 4 * slot : 48 + 4 * (slot - 8); }
// Takes the card's index 0..7, not its number: index n sits at 84 + 4n, right after the overall
// element at 80.
uint32_t BypassAt(uint32_t n) { return 84 + 4 * n; }

// Left-justifies text and pads it with spaces to width; longer text is cut at width and bytes past
// the vector's end are skipped.
void PutText(std::vector<uint8_t>& p, uint32_t at, const std::string& text, size_t width) {
  for (size_t i = 0; i < width && at + i < p.size(); ++i) p[at + i] = i < text.size() ? text[i] : ' ';
}

// Big-endian; unlike PutText it does no bounds check, so the caller keeps at + 3 inside the page.
void PutBE32(std::vector<uint8_t>& p, uint32_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The disk in a slot (0..15) of the enclosure, or -1.
int DiskInSlot(const World& w, const SimEnclosure& e, uint32_t slot) {
  // Disk slots are 1-based, so slot 0 matches a disk in slot 1; a removed disk does not count, and
  // the first match wins.
  for (size_t d = 0; d < w.disks.size(); ++d)
    if (w.disks[d].enclosure == e.name && w.disks[d].slot == static_cast<int>(slot) + 1 && !w.disks[d].removed)
      return static_cast<int>(d);
  return -1;
}

// The disk in a slot (0..15) that a forced bypass took off the loop, or -1.
int BypassedDiskInSlot(const World& w, const SimEnclosure& e, uint32_t slot) {
  // Only the slot's group list is searched, so a disk removed some other way is not found here.
  for (int d : e.bypassedDisks[slot / 4])
    if (w.disks[d].slot == static_cast<int>(slot) + 1 && w.disks[d].removed) return d;
  return -1;
}

// A card forced to bypass takes the disks of its group of four slots (the
// group it sits at either end of) off the loop, as `disk <name> remove`
// does; when neither card of the group bypasses any more they come back.
// Without an engine the disks' loss is not reported.
void ApplyForcedBypass(Engine* engine, World& w, SimEnclosure& e) {
  // Each of the four groups is recomputed from the cards' forced modes on every call, so it
  // follows both page-2 writes and bypass-card faults.
  for (uint32_t group = 0; group < e.bypassedDisks.size(); ++group) {
    bool bypassed = false;
    // Example: card 8 (index 4) in mode 8 gives (8 - 1) / 4 = 1, so slots 4..7 are bypassed.
    for (uint32_t n = 0; n < 8; ++n)
      bypassed = bypassed || ((kBypassNumbers[n] - 1u) / 4 == group && e.bypass[n].forcedMode == kForcedBypass);
    std::vector<int>& out = e.bypassedDisks[group];
    // No card of the group forces bypass now, so every disk the group took comes back and its list
    // empties.
    if (!bypassed) {
      for (int d : out) w.disks[d].removed = false;
      out.clear();
      continue;
    }
    // A group already bypassed keeps its list; disks placed in its slots afterwards stay on the
    // loop.
    if (!out.empty()) continue;
    for (uint32_t slot = group * 4; slot < group * 4 + 4; ++slot) {
      const int d = DiskInSlot(w, e, slot);
      if (d < 0) continue;
      // Read before the disk is marked removed, so only a disk that was still served is reported
      // lost; a failed one is removed silently.
      const bool served = !w.disks[d].Failed();
      w.disks[d].removed = true;
      out.push_back(d);
      if (served && engine) ReportDiskLoss(*engine, w, d, DiskLoss::Removed);
    }
  }
}

// Overload for callers holding an engine, so disk losses are reported.
void ApplyForcedBypass(Engine& engine, World& w, SimEnclosure& e) { ApplyForcedBypass(&engine, w, e); }

// A disk of the enclosure that lost its power shows as a failed first power
// supply.
bool DisksWithoutPower(const World& w, const SimEnclosure& e) {
  for (const SimDisk& d : w.disks)
    if (d.enclosure == e.name && d.condition == DiskCondition::Power) return true;
  return false;
}

// An armed temperature fault overrides the built-in reading.
int CurrentTemperature(const SimEnclosure& e) { return e.temperatureFault ? e.faultTemperature : e.temperature; }

// Temperature flags: over failure 3, over warning 2, under failure 1, under
// warning 0.
uint8_t TemperatureFlags(const SimEnclosure& e) {
  // thresholds holds high critical, high warning, low warning, low critical; with {60, 50, 5, 0},
  // a reading of 55 sets only 0x04 and one of 0 sets 0x03.
  const int t = CurrentTemperature(e);
  uint8_t f = 0;
  if (t >= e.thresholds[0]) f |= 0x08;
  if (t >= e.thresholds[1]) f |= 0x04;
  if (t <= e.thresholds[3]) f |= 0x02;
  if (t <= e.thresholds[2]) f |= 0x01;
  return f;
}

// Page encoding of a temperature: degrees plus 20, clamped to 0..254, so 35 becomes 55 and -30
// becomes 0; a page-5 write subtracts the 20 again.
uint8_t Stored(int degrees) { return static_cast<uint8_t>(std::clamp(degrees + 20, 0, 254)); }

// Source of byte 1 of pages 2 and 8 and of the listing's status word.
uint8_t EnclosureStatus(const World& w, const SimEnclosure& e) {
  uint8_t s = 0;
  bool fan = false, bypass = false, power = false;
  for (auto& f : e.fans) fan = fan || f.fault;
  for (auto& b : e.bypass) bypass = bypass || b.fault;
  for (auto& p : e.power) power = power || p.fault;
  power = power || DisksWithoutPower(w, e);
  const uint8_t flags = TemperatureFlags(e);
  // 0x0A are the over and under failure flags and 0x05 the two warnings; critical and noncritical
  // can both be set.
  if (power || e.controllerFault || (flags & 0x0A)) s |= kCritical;
  if (fan || bypass || e.panelFault || (flags & 0x05)) s |= kNonCritical;
  return s;
}

// The overall element of a type: OK, or a fault with byte 3 bit 6.
void Overall(std::vector<uint8_t>& p, uint32_t at, bool fault) {
  p[at] = fault ? kFault : kOk;
  p[at + 3] = fault ? 0x40 : 0;
}

// Page 1 is 88 bytes: a 56-byte header holding the enclosure descriptor, then eight 4-byte type
// headers of which only type and element count are filled.
std::vector<uint8_t> ConfigurationPage(const SimEnclosure& e) {
  // Type descriptor headers: {type, possible elements, subenclosure, text length}.
  const uint8_t types[8][2] = {{0x01, 8}, {0x01, 8}, {0x80, 8}, {0x03, 3}, {0x02, 2}, {0x04, 1}, {0x07, 1}, {0x0C, 1}};
  std::vector<uint8_t> p(56 + 4 * 8, 0);
  p[0] = 1;
  PutBE32(p, 4, e.generation);
  p[8] = 0x11;  // one enclosure services process, this one
  p[10] = 8;    // type descriptor headers
  p[11] = 44;   // enclosure descriptor bytes 12..55
  // The logical id fills bytes from 12 on; make gives it eight bytes, ending at 19 just before the
  // vendor at 20.
  std::copy(e.logicalId.begin(), e.logicalId.end(), p.begin() + 12);
  PutText(p, 20, e.vendor, 8);
  PutText(p, 28, e.product, 12);
  PutText(p, 40, e.id, 4);
  PutText(p, 44, e.revision, 4);
  PutText(p, 48, e.fru, 8);
  for (int t = 0; t < 8; ++t) {
    p[56 + 4 * t] = types[t][0];
    p[57 + 4 * t] = types[t][1];
  }
  // The page length excludes the first four bytes: 84 here.
  p[2] = static_cast<uint8_t>((p.size() - 4) >> 8);
  p[3] = static_cast<uint8_t>(p.size() - 4);
  return p;
}

// reader is the disk whose handle issued the read; its slot gets bit 0 of byte 2.
std::vector<uint8_t> StatusPage(const World& w, const SimEnclosure& e, int reader) {
  std::vector<uint8_t> p(kPage2Size, 0);
  p[0] = 2;
  p[1] = EnclosureStatus(w, e);
  p[3] = kPage2Size - 4;
  PutBE32(p, 4, e.generation);
  bool slotFault = false;
  for (uint32_t s = 0; s < kSlots; ++s) {
    uint8_t* el = &p[SlotAt(s)];
    const int d = DiskInSlot(w, e, s);
    el[1] = static_cast<uint8_t>(s + 1);
    // An armed slot state replaces every byte the disk would report except the slot number, and
    // its fault still feeds the overall slot elements.
    if (const SimSlotState& st = e.slots[s]; st.set) {
      el[0] = static_cast<uint8_t>((st.code & 0x0F) | (st.pfa ? 0x40 : 0) | (st.swap ? kSwapBit : 0));
      el[2] = static_cast<uint8_t>((st.fault ? 0x40 : 0) | (st.identify ? 0x02 : 0) | (d >= 0 && d == reader ? 1 : 0));
      // Codes 33 and 37 also set byte 3's 0x02 bit, while byte 0 keeps only their low nibble,
      // showing 1 and 5.
      el[3] = st.code >= 32 ? 0x02 : 0;
      slotFault = slotFault || st.fault;
      continue;
    }
    if (d < 0) {
      // A drive that a forced bypass took off the loop is there, bypassed;
      // an empty slot holds a dummy carrier, bypassed too.
      const int off = BypassedDiskInSlot(w, e, s);
      // A bypassed disk shows OK unless its condition is not Ok, when it shows faulted.
      el[0] = off < 0 ? kNotInstalled : w.disks[off].condition != DiskCondition::Ok ? kFault : kOk;
      el[3] = 0x02;
      continue;
    }
    // A drive that failed still sits in its slot: the enclosure reports it
    // there with its fault light on, as it does a drive that lost its power.
    const SimDisk& disk = w.disks[d];
    el[0] = kOk;
    if (disk.Failed()) el[2] |= 0x40;
    if (disk.identify) el[2] |= 0x02;
    if (d == reader) el[2] |= 0x01;
    slotFault = slotFault || disk.Failed();
  }
  // Both slot types share one overall state, faulted when any slot shows a fault.
  Overall(p, 8, slotFault);
  Overall(p, 44, slotFault);
  bool any = false;
  for (uint32_t n = 0; n < 8; ++n) {
    const SimBypassCard& b = e.bypass[n];
    uint8_t* el = &p[BypassAt(n)];
    // missing outranks fault, and the swap bit is ORed onto whichever code results.
    el[0] = static_cast<uint8_t>((b.missing ? kNotInstalled : b.fault ? kFault : kOk) | (b.swap ? kSwapBit : 0));
    el[1] = b.number;
    el[2] = static_cast<uint8_t>((b.type & 0xE0) | (b.cable & 3));
    // A faulted card sets 0x42 in byte 3, fault plus bypassed; forced-mode bits 0x1C pass through,
    // so mode 8 shows as 0x08.
    el[3] = static_cast<uint8_t>((b.fault ? 0x42 : 0) | (b.bypassed ? 0x02 : 0) | (b.forcedMode & 0x1C));
    any = any || b.fault;
  }
  Overall(p, kOverallBypass, any);
  any = false;
  for (uint32_t n = 0; n < 3; ++n) {
    const SimFan& f = e.fans[n];
    uint8_t* el = &p[kFanAt + 4 * n];
    el[0] = f.fault ? kFault : kOk;
    // Example: speed code 3 gives 900, i.e. 9000 rpm, stored as byte 1 = 900 >> 8 = 3 and byte 2 =
    // 900 & 0xFF = 132.
    const uint16_t rpm10 = f.fault ? 0 : static_cast<uint16_t>(f.speed * 300);  // actual speed / 10
    el[1] = static_cast<uint8_t>((rpm10 >> 8) & 0x07);
    el[2] = static_cast<uint8_t>(rpm10);
    el[3] = static_cast<uint8_t>(f.fault ? 0x40 : (f.speed & 7));  // a failed fan stands still
    any = any || f.fault;
  }
  Overall(p, kOverallFan, any);
  any = false;
  for (uint32_t n = 0; n < 2; ++n) {
    const SimPowerSupply& s = e.power[n];
    // Disks that lost their power show only on the first supply.
    const bool fault = s.fault || (n == 0 && DisksWithoutPower(w, e));
    uint8_t* el = &p[kPowerAt + 4 * n];
    el[0] = static_cast<uint8_t>((fault ? kFault : kOk) | (s.swap ? kSwapBit : 0));
    el[3] = fault ? 0x40 : 0;
    // An armed power state overrides the code: "unreported" replaces byte 0 whole, swap bit
    // included, "notok" shows not installed, and "faulty" sets only byte 3's fault bit.
    if (s.state == "unreported") el[0] = 0x80;  // the library's "not reported"
    if (s.state == "notok") el[0] = static_cast<uint8_t>(kNotInstalled | (s.swap ? kSwapBit : 0));
    if (s.state == "faulty") el[3] = 0x40;
    any = any || fault;
  }
  Overall(p, kOverallPower, any);
  const uint8_t flags = TemperatureFlags(e);
  // The overall temperature element and the sensor carry the same status, the stored reading in
  // byte 2 and the flags in byte 3.
  for (uint32_t at : {kTemperatureAt, kTemperatureAt + 4}) {
    p[at] = flags ? kFault : kOk;
    p[at + 2] = Stored(CurrentTemperature(e));
    p[at + 3] = flags;
  }
  // unreported outranks a controller fault; the overall and the element read alike.
  for (uint32_t at : {kControllerAt, kControllerAt + 4})
    p[at] = e.controllerUnreported ? 0x80 : e.controllerFault ? kFault : kOk;
  for (uint32_t at : {kPanelAt, kPanelAt + 4})
    p[at] = static_cast<uint8_t>((e.panelAbsent ? kNotInstalled : e.panelFault ? kFault : kOk) |
                                 (e.panelSwap ? kSwapBit : 0));
  return p;
}

// Page 5 uses page 2's size, and only the two temperature elements carry the four stored
// thresholds.
std::vector<uint8_t> ThresholdPage(const SimEnclosure& e) {
  std::vector<uint8_t> p(kPage2Size, 0);
  p[0] = 5;
  p[3] = kPage2Size - 4;
  PutBE32(p, 4, e.generation);
  // With noThresholds the elements stay zero, the values a page-5 write treats as leaving each
  // threshold unchanged.
  if (e.noThresholds) return p;
  for (uint32_t at : {kTemperatureAt, kTemperatureAt + 4})
    for (int i = 0; i < 4; ++i) p[at + i] = Stored(e.thresholds[i]);
  return p;
}

// Page 7: a chain of descriptors {0, 0, length (big-endian), text} whose
// texts fall where the library reads them, the controller's first among
// those of 36 bytes or more.
std::vector<uint8_t> DescriptorPage(const World& w, const SimEnclosure& e) {
  std::vector<uint8_t> p(kDescriptorPageSize, 0);
  p[0] = 7;
  p[2] = static_cast<uint8_t>((kDescriptorPageSize - 4) >> 8);
  p[3] = static_cast<uint8_t>(kDescriptorPageSize - 4);
  PutBE32(p, 4, e.generation);
  // Descriptors start after the 8-byte header; the enclosure's text starts at 12, the controller's
  // 40 bytes at 689 and the panel's 39 at 733, ending at 772.
  uint32_t at = 8;
  // Appends one descriptor of `length` text bytes; gives where the text starts.
  auto descriptor = [&p, &at](uint32_t length) {
    p[at + 2] = static_cast<uint8_t>(length >> 8);
    p[at + 3] = static_cast<uint8_t>(length);
    const uint32_t text = at + 4;
    at = text + length;
    return text;
  };
  // FN takes text bytes 0..10 and SN 15 bytes from byte 12, so a 12-byte descriptor has room for
  // FN alone.
  auto fruText = [&p](uint32_t text, const std::string& fru, const std::string& serial) {
    PutText(p, text, "FN " + fru, 11);
    if (!serial.empty()) PutText(p, text + 12, "SN " + serial, 15);
  };
  PutText(p, descriptor(10), "ENCL " + e.id, 10);
  // Link state of a slot's port: "F" when no disk is present, "2" for a disk that answers, "0" for
  // one that does not.
  auto link = [&](uint32_t s) -> std::string {
    const int d = DiskInSlot(w, e, s);
    if (d < 0) return "F";
    return w.disks[d].Answers() ? "2" : "0";
  };
  // What a slot's port is cabled to: its bypass card, or the next slot's
  // drive (" =") or an empty or dummy carrier (" o").
  auto neighbour = [&](uint32_t s, int step) -> std::string {
    const uint32_t number = s + 1;
    // A slot whose number belongs to a bypass card shows that card's number as its upstream
    // neighbour, right-aligned in two characters, e.g. " 4" or "16".
    if (step < 0 && std::find(std::begin(kBypassNumbers), std::end(kBypassNumbers), number) != std::end(kBypassNumbers)) {
      char t[6];
      std::snprintf(t, sizeof t, "%2u", number);
      return t;
    }
    const int next = static_cast<int>(s) + step;
    // Positions past either end of the enclosure count as empty.
    if (next < 0 || next >= static_cast<int>(kSlots)) return " o";
    return DiskInSlot(w, e, static_cast<uint32_t>(next)) >= 0 ? " =" : " o";
  };
  for (uint32_t s = 0; s < kSlots; ++s) {
    // A marker descriptor separates the two slot groups.
    if (s == 8) PutText(p, descriptor(8), "SLOTS9+", 8);
    const uint32_t text = descriptor(12);
    // Each slot text holds two 6-byte port fields, upstream then downstream; a slot-4 disk that
    // answers, with a disk in slot 5, reads "2 4   2 =   ".
    PutText(p, text, link(s) + neighbour(s, -1), 6);
    PutText(p, text + 6, link(s) + neighbour(s, 1), 6);
  }
  PutText(p, descriptor(7), "BYPASS", 7);
  for (uint32_t n = 0; n < 8; ++n) {
    char serial[13];
    // At most four characters of the id, "BYP" and five digits make 12 characters, which with the
    // terminator fill serial's 13 bytes.
    std::snprintf(serial, sizeof serial, "%.4sBYP%05u", e.id.c_str(), n + 1);
    fruText(descriptor(28), "QX0317" + std::to_string(20 + n), serial);
  }
  // Empty descriptors separate the bypass, fan and power-supply groups.
  descriptor(0);
  for (uint32_t n = 0; n < 3; ++n) fruText(descriptor(12), "QX03173" + std::to_string(n), "");
  descriptor(0);
  for (uint32_t n = 0; n < 2; ++n) {
    char serial[13];
    std::snprintf(serial, sizeof serial, "%.4sPSU%05u", e.id.c_str(), n + 1);
    fruText(descriptor(28), "QX03174" + std::to_string(n), serial);
  }
  PutText(p, descriptor(4), "CTRL", 4);
  {
    char serial[13];
    std::snprintf(serial, sizeof serial, "%.4sCTL00001", e.id.c_str());
    const uint32_t text = descriptor(40);
    fruText(text, "QX031750", serial);
    // One line of text "FN ... SN ... CL ...", as SES tools show it; the
    // code level is 7 characters (page offset 720), whose last 4 are the
    // enclosure's level.
    p[text + 11] = ' ';
    p[text + 27] = ' ';
    PutText(p, text + 28, "CL 000" + ShownCodeLevel(e), 10);
    for (uint32_t i = text + 38; i < text + 40; ++i) p[i] = 0;
  }
  {
    char serial[13];
    std::snprintf(serial, sizeof serial, "%.4sPNL00001", e.id.c_str());
    // The panel's text is one byte shorter than the controller's, which makes the chain end
    // exactly at 772.
    const uint32_t text = descriptor(39);
    fruText(text, "QX031760", serial);
    for (uint32_t i = text + 27; i < text + 39; ++i) p[i] = 0;
  }
  return p;
}

// The enclosures an armed fault or control command names.
SimEnclosure* NamedEnclosure(World& w, const std::map<std::string, std::string>& args, std::string& error) {
  // Without enclosure=, a world with a single enclosure uses it; with any other count the name is
  // required.
  auto it = args.find("enclosure");
  if (it == args.end()) {
    if (w.enclosures.list.size() == 1) return &w.enclosures.list[0];
    error = "name the enclosure: enclosure=NAME";
    return nullptr;
  }
  SimEnclosure* e = w.enclosures.Find(it->second);
  if (!e) error = "no enclosure named '" + it->second + "'";
  return e;
}

// The adapters of this host whose loops reach a disk of the enclosure.
std::vector<SimAdapter*> ReportingAdapters(World& w, const SimEnclosure& e) {
  // Adapters that are not local are skipped, and each local one is listed once, as soon as one
  // disk of the enclosure is reachable from it.
  std::vector<SimAdapter*> out;
  for (SimAdapter& a : w.adapters) {
    if (!a.IsLocal()) continue;
    for (const SimDisk& d : w.disks)
      if (d.enclosure == e.name && Reaches(w, a, d)) {
        out.push_back(&a);
        break;
      }
  }
  return out;
}

// The enclosure's status changed: each adapter that reaches it reports the
// event that makes the logger read its pages, data {3, 0, 0xC0}.
void QueueEnclosureEvent(Engine& engine, World& w, const SimEnclosure& e) {
  for (SimAdapter* a : ReportingAdapters(w, e)) {
    auto ev = NewEvent(kDeviceAdapter, kEventHardware, a->serial);
    ev[kEventDataAt] = 0x03;
    ev[kEventDataAt + 2] = 0xC0;
    engine.queue().Put(kItemAdapterEvent, ev.data(), static_cast<uint32_t>(ev.size()));
  }
}

// A microcode page: its length, code and the image's byte sum must be
// right, else nothing changes (a check condition). By the simulator's
// convention an image whose first three bytes are decimal digits brings
// that level; any other leaves the level as it was.
int16_t ApplyMicrocode(SimEnclosure& e, const uint8_t* data, uint32_t length) {
  // The page length in bytes 2..3 counts everything after byte 3: 0x8004 is the 4 remaining header
  // bytes plus the image.
  const uint32_t pageLength = (uint32_t{data[2]} << 8) | data[3];
  if (length < 8 + kMicrocodeImage || pageLength != kMicrocodeImage + 4) return kCheckCondition;
  const uint8_t* image = data + 8;
  uint8_t sum = 0;
  // The image's bytes must add up to 0 modulo 256.
  for (uint32_t i = 0; i < kMicrocodeImage; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  if (sum != 0) return kCheckCondition;
  std::string level = e.codeLevel;
  // Example: an image starting "123" brings level "0123", matching codeLevel's four characters.
  if (std::isdigit(image[0]) && std::isdigit(image[1]) && std::isdigit(image[2]))
    level = "0" + std::string(reinterpret_cast<const char*>(image), 3);
  // Byte 5 set to 1 loads the level only as temporary, shown by ShownCodeLevel until
  // RevertTemporaryCode or a later permanent download; any other value makes it permanent and
  // drops the temporary one.
  if (data[5] == 1) {
    e.temporaryCode = level;
  } else {
    e.codeLevel = level;
    e.temporaryCode.clear();
  }
  // Counted on every accepted download, even one that keeps the level.
  ++e.downloads;
  return 0;
}

// Applies a SEND DIAGNOSTIC page; the application result.
int16_t ApplyPage(SimEnclosure& e, const uint8_t* data, uint32_t length) {
  if (length < 4) return kCheckCondition;
  // Each page-2 or page-5 write consumes one stale write armed by the generation fault, moving the
  // generation before the comparison so even the current code mismatches; count=2 fails the next
  // two such writes with -17.
  auto generationMatches = [&e, data, length] {
    if (e.staleWrites > 0) {
      --e.staleWrites;
      ++e.generation;
    }
    if (length < 8) return false;
    const uint32_t g = (uint32_t{data[4]} << 24) | (uint32_t{data[5]} << 16) | (uint32_t{data[6]} << 8) | data[7];
    return g == e.generation;
  };
  switch (data[0]) {
    case 2: {
      // A page-2 write must be a full 172-byte page; only bypass cards with select set take its
      // forced mode.
      if (length < kPage2Size) return kCheckCondition;
      if (!generationMatches()) return kGenerationMismatch;
      for (uint32_t n = 0; n < 8; ++n) {
        const uint8_t* el = data + BypassAt(n);
        if (!(el[0] & kSelect)) continue;
        // Writing mode 0 returns a card to automatic, dropping a mode set by a fault or an earlier
        // write.
        e.bypass[n].forcedMode = el[3] & 0x1C;
        if (el[0] & kSwapBit) e.bypass[n].swap = false;
      }
      for (uint32_t n = 0; n < 2; ++n)
        if ((data[kPowerAt + 4 * n] & (kSelect | kSwapBit)) == (kSelect | kSwapBit)) e.power[n].swap = false;
      for (uint32_t n = 0; n < kSlots; ++n)
        if ((data[SlotAt(n)] & (kSelect | kSwapBit)) == (kSelect | kSwapBit)) e.slots[n].swap = false;
      if ((data[kPanelAt] & (kSelect | kSwapBit)) == (kSelect | kSwapBit)) e.panelSwap = false;
      break;
    }
    case 4:
      // Page 4 is a microcode download when byte 4 is 0x3C; with byte 4 equal to 30 and at least
      // 12 bytes it sets a new 4-character id from bytes 8..11.
      if (length >= 8 && data[4] == kMicrocodeCode) {
        if (const int16_t rc = ApplyMicrocode(e, data, length); rc != 0) return rc;
        break;
      }
      if (length < 12 || data[4] != 30) return kCheckCondition;
      e.id.assign(reinterpret_cast<const char*>(data + 8), 4);
      for (char& c : e.id)
        if (c < 0x20 || c > 0x7E) c = ' ';
      ++e.generation;  // the configuration page changed
      break;
    case 5: {
      if (length < kPage2Size) return kCheckCondition;
      if (!generationMatches()) return kGenerationMismatch;
      // A zero byte leaves its threshold as it was; any other is stored minus 20, so 80 sets 60
      // degrees.
      for (int i = 0; i < 4; ++i)
        if (data[kTemperatureAt + i]) e.thresholds[i] = data[kTemperatureAt + i] - 20;
      break;
    }
    default:
      return kCheckCondition;
  }
  return 0;
}

// 2/50/16: open a located disk, {device value, 1, 0, 1, 0}; a handle.
void Open(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  // The parameter area must hold at least eight bytes, though only the first word, the device's
  // resource id, is read.
  if (cmd.parm.size < 8) {
    cmd.application = result::kBadRequest;
    return;
  }
  const uint32_t device = cmd.parm.Get32(0);
  int disk = -1;
  // The loop does not stop early, so the last disk with that resource id that the adapter reaches
  // is used.
  for (size_t d = 0; d < w.disks.size(); ++d)
    if (w.disks[d].resourceId == device && Reaches(w, a, w.disks[d])) disk = static_cast<int>(d);
  if (disk < 0) {
    cmd.application = result::kNoSuchResource;
    return;
  }
  if (DeviceFaultAnswers(e, w, a, cmd, disk)) return;
  uint32_t mine = 0;
  // One scan enforces both limits: a disk open through any adapter is in use, and this adapter may
  // hold at most 16 handles.
  for (auto& [h, open] : w.enclosures.handles) {
    if (open.disk == disk) {
      cmd.application = kInUse;
      return;
    }
    mine += open.adapter == a.name ? 1 : 0;
  }
  if (mine >= kHandlesPerAdapter) {
    cmd.application = kInUse;
    return;
  }
  // Handles are numbered from nextHandle, which this code only ever increments.
  const uint32_t handle = w.enclosures.nextHandle++;
  w.enclosures.handles[handle] = SesHandle{a.name, disk, cmd.client};
  cmd.stat.Clear();
  cmd.stat.Put32(0, handle);
}

// 2/51/16: close a handle.
void Close(Engine&, World& w, SimAdapter& a, Command& cmd) {
  auto it = w.enclosures.handles.find(cmd.parm.Get32(0));
  // Only the adapter that opened a handle can close it; any other request is a bad request.
  if (cmd.parm.size < 4 || it == w.enclosures.handles.end() || it->second.adapter != a.name) {
    cmd.application = result::kBadRequest;
    return;
  }
  w.enclosures.handles.erase(it);
}

// The sense fault: a check condition with the sense it names.
bool SenseFaultAnswers(Engine& e, SimAdapter& a, Command& cmd) {
  Fault f;
  // FaultFires is only consulted once the sense fault is armed.
  if (!e.FaultArmed("sense") || !e.FaultFires("sense", &cmd, &f, &a)) return false;
  // Values parse with base 0, so asc=0x24 and asc=36 are the same. A missing key takes its
  // default: sense key 5, asc 0, ascq 0 and 18 sense bytes.
  auto value = [&f](const char* key, long def) {
    auto it = f.args.find(key);
    return it == f.args.end() ? def : std::strtol(it->second.c_str(), nullptr, 0);
  };
  cmd.application = kCheckCondition;
  PutCheckCondition(cmd, static_cast<uint8_t>(value("sk", 5)), static_cast<uint8_t>(value("asc", 0)),
                    static_cast<uint8_t>(value("ascq", 0)), static_cast<uint8_t>(value("bytes", 18)));
  return true;
}

// 2/59/16: a SCSI command to an open disk, {handle, 0, 0, word, CDB[6]}:
// RECEIVE DIAGNOSTIC RESULTS {1C, 01, page, length} or SEND DIAGNOSTIC
// {1D, 10, 00, length}. A check condition carries its sense in a status
// area of 36 bytes.
void ScsiCommand(Engine& engine, World& w, SimAdapter& a, Command& cmd) {
  auto it = w.enclosures.handles.find(cmd.parm.Get32(0));
  if (cmd.parm.size < 14 || it == w.enclosures.handles.end() || it->second.adapter != a.name) {
    cmd.application = result::kBadRequest;
    return;
  }
  const uint8_t* cdb = cmd.parm.data + 8;
  // The page a busy fault filters on: for SEND DIAGNOSTIC the first byte sent, or -1 when nothing
  // was sent; otherwise CDB byte 2.
  const long page = cdb[0] == 0x1D ? (cmd.xmit.size ? cmd.xmit.data[0] : -1) : cdb[2];
  // Device and sense faults answer before any busy fault and before the disk's own state is
  // consulted.
  if (DeviceFaultAnswers(engine, w, a, cmd, it->second.disk) || SenseFaultAnswers(engine, a, cmd)) return;
  for (auto b = w.enclosures.busy.begin(); b != w.enclosures.busy.end(); ++b) {
    // An empty adapter or node 0 matches any; a page of -1 matches any page.
    if ((!b->adapter.empty() && b->adapter != a.name) || (b->node && b->node != cmd.node)) continue;
    if (b->page >= 0 && b->page != page) continue;
    cmd.application = b->result;
    // The first matching busy fault answers; its count drops with each answer and the fault is
    // erased when it reaches zero.
    if (b->remaining > 0 && --b->remaining == 0) w.enclosures.busy.erase(b);
    return;
  }
  const SimDisk& disk = w.disks[it->second.disk];
  if (!disk.Answers()) {
    cmd.application = result::kDiskFailed;
    return;
  }
  // A disk without enclosure services gets a check condition; one with them whose enclosure was
  // never built gets kNoEnclosure.
  SimEnclosure* e = disk.ses ? w.enclosures.Find(disk.enclosure) : nullptr;
  if (!e) {
    cmd.application = disk.ses ? kNoEnclosure : kCheckCondition;
    return;
  }
  const uint32_t length = (uint32_t{cdb[3]} << 8) | cdb[4];
  // no-status refuses only a RECEIVE of page 2; other pages still read.
  if (cdb[0] == 0x1C && (cdb[1] & 1) && cdb[2] == 2 && e->noStatus) {
    cmd.application = result::kDiskFailed;  // a hardware error: the status is not reported
    return;
  }
  // A RECEIVE needs bit 0 of CDB byte 1; without it the command falls through to the
  // invalid-command answer.
  if (cdb[0] == 0x1C && (cdb[1] & 1)) {
    const std::vector<uint8_t> page = SesPage(w, *e, cdb[2], it->second.disk);
    if (page.empty()) {
      cmd.application = kCheckCondition;
      PutCheckCondition(cmd, 5, 0x24, 0);  // invalid field in the CDB
      return;
    }
    // Returns at most the length the CDB allows; a shorter page is returned whole.
    cmd.recv.Write(0, page.data(), std::min<uint32_t>(length, static_cast<uint32_t>(page.size())));
  } else if (cdb[0] == 0x1D) {
    // The data applied is cut to the CDB's length as well as to what was sent.
    const uint32_t n = std::min(length, cmd.xmit.size);
    cmd.application = ApplyPage(*e, cmd.xmit.data, n);
    if (cmd.application == kCheckCondition) PutCheckCondition(cmd, 5, 0x26, 0);  // invalid field in the parameters
    if (cmd.application == 0) {
      // After an accepted write, forced bypass is reapplied so a page-2 mode change moves disks at
      // once, and the configuration is flagged changed.
      ApplyForcedBypass(engine, w, *e);
      w.configChanged = true;
    }
  } else {
    cmd.application = kCheckCondition;
    PutCheckCondition(cmd, 5, 0x20, 0);  // invalid command
  }
}

// Fault names with the element count each takes (0: the enclosure as a whole).
const std::map<std::string, int> kElementFaults = {
    {"fan", 3}, {"power-supply", 2}, {"bypass", 8}, {"controller", 0}, {"panel", 0}, {"temperature", 0},
};

// The faults that set an element's state rather than fail it, with their
// keys besides "enclosure".
const std::map<std::string, std::set<std::string>> kStateFaults = {
    {"slot", {"n", "code", "pfa", "swap", "fault", "identify"}},
    {"bypass-card", {"n", "type", "cable", "mode", "missing", "swap", "bypassed"}},
    {"fan-speed", {"n", "speed"}},
    {"power-state", {"n", "state"}},
    {"panel-state", {"state"}},
    {"controller-state", {"state"}},
    {"no-thresholds", {}},
    {"no-status", {}},
};

bool IsEnclosureFault(const std::string& name) {
  // Names Arm and Clear handle: both fault tables plus ses-busy and generation, which set no
  // single element.
  return kElementFaults.count(name) || kStateFaults.count(name) || name == "ses-busy" || name == "generation";
}

// Base 0, so "0x10" is 16 and "010" is 8. Empty text, trailing characters, overflow and values
// outside min..max fail and leave out unchanged.
bool ParseNumber(const std::string& text, long min, long max, long& out) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end || errno || v < min || v > max) return false;
  out = v;
  return true;
}

// The state faults: an element shows the state they name until cleared.
template <typename Number>
std::string SetState(SimEnclosure& e, const std::string& name, std::map<std::string, std::string>& args,
                     Number& number) {
  // A flag key counts as set when present with any value but "0".
  auto flag = [&args](const char* key) { return args.count(key) && args[key] != "0"; };
  // Reads the state key and checks it against the allowed values; a missing state reads as empty
  // and fails, listing the values joined by "|".
  auto choice = [&args, &name](const std::set<std::string>& values, std::string& out) -> std::string {
    out = args["state"];
    if (values.count(out)) return "";
    std::string list;
    for (const std::string& v : values) list += (list.empty() ? "" : "|") + v;
    return "error: fault " + name + ": state must be " + list + "\n";
  };
  // n is 1-based throughout; each branch stores into element n - 1 once number has checked its
  // range.
  long n = 1;
  if (name == "slot") {
    long code = 1;
    if (std::string err = number("n", 1, 16, 1, n); !err.empty()) return err;
    if (std::string err = number("code", 0, 37, 1, code); !err.empty()) return err;
    if (code != 0 && code != 1 && code != 5 && code != 33 && code != 37)
      return "error: fault slot: code must be 0, 1, 5, 33 or 37\n";
    // A slot state replaces any earlier one for that slot, with each flag 0 unless given.
    e.slots[n - 1] = SimSlotState{true, static_cast<int>(code), flag("pfa"), flag("swap"), flag("fault"),
                                  flag("identify")};
  } else if (name == "bypass-card") {
    long type = 0, cable = 0, mode = 0;
    if (std::string err = number("n", 1, 8, 1, n); !err.empty()) return err;
    SimBypassCard& b = e.bypass[n - 1];
    // Absent keys keep the card's current type, cable and mode, so re-arming changes only what is
    // named; type then keeps only its top three bits.
    if (std::string err = number("type", 0, 255, b.type, type); !err.empty()) return err;
    if (std::string err = number("cable", 0, 3, b.cable, cable); !err.empty()) return err;
    if (std::string err = number("mode", 0, 16, b.forcedMode, mode); !err.empty()) return err;
    if (mode % 4 != 0) return "error: fault bypass-card: mode must be 0, 4, 8, 12 or 16\n";
    b.type = static_cast<uint8_t>(type & 0xE0);
    b.cable = static_cast<uint8_t>(cable);
    b.forcedMode = static_cast<uint8_t>(mode);
    b.missing = flag("missing");
    b.bypassed = flag("bypassed");
    // swap stays set once given; changed marks the card for Clear and for the fault listing.
    b.swap = b.swap || flag("swap");
    b.changed = true;
  } else if (name == "fan-speed") {
    long speed = 3;
    if (std::string err = number("n", 1, 3, 1, n); !err.empty()) return err;
    if (std::string err = number("speed", 0, 7, 3, speed); !err.empty()) return err;
    e.fans[n - 1].speed = static_cast<uint8_t>(speed);
  } else if (name == "power-state") {
    if (std::string err = number("n", 1, 2, 1, n); !err.empty()) return err;
    std::string state;
    if (std::string err = choice({"notok", "faulty", "swapped"}, state); !err.empty()) return err;
    // swapped sets the supply's swap flag, and the other states are kept as its state string for
    // StatusPage.
    if (state == "swapped") e.power[n - 1].swap = true;
    else e.power[n - 1].state = state;
  } else if (name == "panel-state") {
    std::string state;
    if (std::string err = choice({"absent", "swapped"}, state); !err.empty()) return err;
    if (state == "absent") e.panelAbsent = true;
    else e.panelSwap = true;
  } else if (name == "controller-state") {
    std::string state;
    if (std::string err = choice({"unreported"}, state); !err.empty()) return err;
    e.controllerUnreported = true;
  } else if (name == "no-status") {
    e.noStatus = true;
  } else {
    // Only no-thresholds reaches here; every other state fault has its own branch.
    e.noThresholds = true;
  }
  return "";
}

std::string Arm(Engine& engine, World& w, const std::vector<std::string>& words) {
  // EnclosureControl calls Arm only with at least two words.
  const std::string& name = words[1];
  std::map<std::string, std::string> args;
  for (size_t i = 2; i < words.size(); ++i) {
    const auto eq = words[i].find('=');
    // Every further word must be key=value; a repeated key keeps its last value.
    if (eq == std::string::npos) return "error: expected key=value, got '" + words[i] + "'\n";
    args[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  // Gives def when the key is absent, else parses it within min..max, returning an error line when
  // it is out of range.
  auto number = [&args, &name](const char* key, long min, long max, long def, long& out) -> std::string {
    auto it = args.find(key);
    out = def;
    if (it == args.end()) return "";
    if (!ParseNumber(it->second, min, max, out))
      return "error: fault " + name + ": " + key + " must be a number from " + std::to_string(min) + " to " +
             std::to_string(max) + "\n";
    return "";
  };
  // Keys are checked against the fault's allowed set before any is used, so one mistyped key fails
  // the command before anything changes.
  std::set<std::string> allowed;
  if (name == "ses-busy")
    allowed = {"node", "adapter", "result", "count", "page"};
  else if (name == "generation")
    allowed = {"enclosure", "count"};
  else if (name == "temperature")
    allowed = {"enclosure", "degrees"};
  else if (kStateFaults.count(name)) {
    allowed = kStateFaults.at(name);
    allowed.insert("enclosure");
  } else if (kElementFaults.at(name) > 0)
    allowed = {"enclosure", "n"};
  else
    allowed = {"enclosure"};
  for (auto& [key, value] : args)
    if (!allowed.count(key)) return "error: fault " + name + " takes no key '" + key + "'\n";

  if (name == "ses-busy") {
    SesBusy b;
    long v = 0;
    // Defaults: result -14, one answer, any page, any node.
    if (std::string e = number("result", -32768, -1, -14, v); !e.empty()) return e;
    b.result = static_cast<int16_t>(v);
    if (std::string e = number("count", 1, 1000000, 1, b.remaining); !e.empty()) return e;
    if (std::string e = number("page", 0, 255, -1, b.page); !e.empty()) return e;
    if (std::string e = number("node", 1, 255, 0, v); !e.empty()) return e;
    b.node = static_cast<uint32_t>(v);
    // A node or adapter given must exist; given both, a command must match both.
    if (b.node && !w.AdapterAtNode(b.node)) return "error: fault ses-busy: no adapter at node " + args["node"] + "\n";
    if (args.count("adapter")) {
      b.adapter = args["adapter"];
      if (!w.AdapterByName(b.adapter)) return "error: fault ses-busy: no adapter named '" + b.adapter + "'\n";
    }
    w.enclosures.busy.push_back(b);
    // A busy fault belongs to no enclosure, so every enclosure's event is queued.
    for (SimEnclosure& e : w.enclosures.list) QueueEnclosureEvent(engine, w, e);
    return "ok\n";
  }
  std::string error;
  SimEnclosure* e = NamedEnclosure(w, args, error);
  if (!e) return "error: fault " + name + ": " + error + "\n";
  if (kStateFaults.count(name)) {
    if (std::string err = SetState(*e, name, args, number); !err.empty()) return err;
    // A bypass-card fault with mode 8 takes the group's disks off the loop at once and reports
    // their loss.
    if (name == "bypass-card") ApplyForcedBypass(engine, w, *e);
  } else if (name == "generation") {
    if (std::string err = number("count", 1, 1000000, 1, e->staleWrites); !err.empty()) return err;
  } else if (name == "temperature") {
    long degrees = 0;
    // The default reading is 5 degrees above high critical, e.g. 65 for a threshold of 60.
    if (std::string err = number("degrees", -20, 234, e->thresholds[0] + 5, degrees); !err.empty()) return err;
    e->temperatureFault = true;
    e->faultTemperature = static_cast<int>(degrees);
  } else if (name == "controller") {
    e->controllerFault = true;
  } else if (name == "panel") {
    e->panelFault = true;
  } else {
    long n = 0;
    if (std::string err = number("n", 1, kElementFaults.at(name), 1, n); !err.empty()) return err;
    if (name == "fan") e->fans[n - 1].fault = true;
    if (name == "power-supply") e->power[n - 1].fault = true;
    if (name == "bypass") e->bypass[n - 1].fault = true;
  }
  // Every armed enclosure fault moves the generation code and queues the adapters' event, so
  // readers fetch the pages again.
  ++e->generation;
  QueueEnclosureEvent(engine, w, *e);
  return "ok\n";
}

// Clears an enclosure fault everywhere; a part that had failed counts as
// replaced, so its swap bit is set. True when anything was armed.
bool Clear(Engine& engine, World& w, const std::string& name) {
  bool any = false;
  if (name == "ses-busy") {
    // ses-busy clears every busy fault at once.
    any = !w.enclosures.busy.empty();
    w.enclosures.busy.clear();
    return any;
  }
  for (SimEnclosure& e : w.enclosures.list) {
    bool changed = false;
    // Clears a flag and tells whether it was set; any set flag marks the enclosure changed.
    auto clear = [&changed](bool& fault) {
      changed = changed || fault;
      const bool was = fault;
      fault = false;
      return was;
    };
    if (name == "fan")
      for (auto& f : e.fans) clear(f.fault);
    if (name == "power-supply")
      for (auto& p : e.power) p.swap = clear(p.fault) || p.swap;
    if (name == "bypass")
      for (auto& b : e.bypass) b.swap = clear(b.fault) || b.swap;
    if (name == "controller") clear(e.controllerFault);
    if (name == "panel") e.panelSwap = clear(e.panelFault) || e.panelSwap;
    if (name == "temperature") clear(e.temperatureFault);
    if (name == "slot")
      for (auto& st : e.slots) clear(st.set);
    if (name == "bypass-card")
      for (uint32_t n = 0; n < 8; ++n)
        if (clear(e.bypass[n].changed)) {
          const SimBypassCard fresh;
          e.bypass[n].type = fresh.type;
          e.bypass[n].cable = fresh.cable;
          e.bypass[n].forcedMode = fresh.forcedMode;
          e.bypass[n].missing = false;
          e.bypass[n].bypassed = false;
          ApplyForcedBypass(engine, w, e);
        }
    if (name == "fan-speed")
      for (auto& f : e.fans)
        if (f.speed != SimFan().speed) {
          // A fan off its default speed marks the enclosure changed; the local flag only feeds
          // clear's bookkeeping.
          bool was = true;
          clear(was);
          f.speed = SimFan().speed;
        }
    if (name == "power-state")
      for (auto& p : e.power)
        if (!p.state.empty()) {
          bool was = true;
          clear(was);
          p.state.clear();
        }
    if (name == "panel-state") clear(e.panelAbsent);
    if (name == "controller-state") clear(e.controllerUnreported);
    if (name == "no-thresholds") clear(e.noThresholds);
    if (name == "no-status") clear(e.noStatus);
    // The generation fault's remaining count clears without moving the generation code.
    if (name == "generation" && e.staleWrites) {
      e.staleWrites = 0;
      any = true;
    }
    // Each enclosure that changed gets one new generation code, however many flags were cleared.
    if (changed) ++e.generation;
    any = any || changed;
  }
  return any;
}

std::string Listing(const World& w) {
  std::ostringstream out;
  out << "ok\n";
  for (const SimEnclosure& e : w.enclosures.list) {
    const uint8_t status = EnclosureStatus(w, e);
    out << "enclosure " << e.name << " id=" << e.id << " eli=" << HexId(e.logicalId) << " generation=" << e.generation
        << " status=" << ((status & kCritical) ? "critical" : (status & kNonCritical) ? "noncritical" : "ok") << "\n";
    out << "  slots";
    for (uint32_t s = 0; s < kSlots; ++s) {
      const int d = DiskInSlot(w, e, s);
      const int off = d < 0 ? BypassedDiskInSlot(w, e, s) : -1;
      // A slot shows its disk, a disk a forced bypass took marked "(bypassed)", or "-" when empty.
      out << " " << s + 1 << ":" << (d >= 0 ? w.disks[d].name : off >= 0 ? w.disks[off].name + "(bypassed)" : "-");
      if (d >= 0 && w.disks[d].ses) out << "(ses)";
      if (d >= 0 && w.disks[d].Failed()) out << "(failed)";
      if (const SimSlotState& st = e.slots[s]; st.set)
        out << "(code=" << st.code << (st.pfa ? ",pfa" : "") << (st.swap ? ",swap" : "") << (st.fault ? ",fault" : "")
            << (st.identify ? ",identify" : "") << ")";
    }
    out << "\n  bypass";
    for (const SimBypassCard& b : e.bypass)
      out << " " << unsigned(b.number) << ":" << (b.missing ? "missing" : b.fault ? "fault" : "ok")
          << (b.forcedMode ? ",forced=" + std::to_string(b.forcedMode) : "") << (b.swap ? ",swap" : "")
          << (b.bypassed ? ",bypassed" : "")
          << (b.changed ? ",type=" + std::to_string(b.type) + ",cable=" + std::to_string(b.cable) : "");
    out << "\n  fans";
    for (size_t n = 0; n < e.fans.size(); ++n)
      out << " " << n + 1 << ":" << (e.fans[n].fault ? "fault" : "ok") << ",speed=" << unsigned(e.fans[n].speed);
    out << "\n  power";
    for (size_t n = 0; n < e.power.size(); ++n)
      out << " " << n + 1 << ":" << (e.power[n].fault ? "fault" : "ok") << (e.power[n].swap ? ",swap" : "")
          << (e.power[n].state.empty() ? "" : "," + e.power[n].state);
    out << "\n  temperature " << CurrentTemperature(e) << "C thresholds=";
    if (e.noThresholds) out << "none";
    else out << e.thresholds[0] << "," << e.thresholds[1] << "," << e.thresholds[2] << "," << e.thresholds[3];
    out << "\n";
    out << "  controller " << (e.controllerUnreported ? "unreported" : e.controllerFault ? "fault" : "ok")
        << " code=" << e.codeLevel;
    if (!e.temporaryCode.empty()) out << " temporary=" << e.temporaryCode;
    out << "\n";
    out << "  panel " << (e.panelAbsent ? "absent" : e.panelFault ? "fault" : "ok") << (e.panelSwap ? " swap" : "")
        << "\n";
  }
  return out.str();
}

}  // namespace

// Linear search by name: the first match, or nullptr.
SimEnclosure* EnclosureState::Find(const std::string& name) {
  for (SimEnclosure& e : list)
    if (e.name == name) return &e;
  return nullptr;
}

bool BuildEnclosures(const std::vector<HwRecord>& records, World& world, std::string& error) {
  auto& list = world.enclosures.list;
  list.clear();
  // A default enclosure: the logical id's last byte is its 1-based place in the list, the id is
  // the name padded or cut to 4 characters ("ab" gives "ab  "), and the bypass cards take their
  // numbers.
  auto make = [&list](const std::string& name) {
    SimEnclosure e;
    e.name = name;
    const uint8_t n = static_cast<uint8_t>(list.size() + 1);
    e.logicalId = {0x00, 0x04, 0xAC, 0xE0, 0x00, 0x00, 0x00, n};
    e.id = (name + "    ").substr(0, 4);
    for (uint32_t b = 0; b < 8; ++b) e.bypass[b].number = kBypassNumbers[b];
    return e;
  };
  for (const HwRecord& r : records) {
    Fields f(r, error);
    if (world.enclosures.Find(r.name)) f.Fail("enclosure " + r.name + " declared twice");
    SimEnclosure e = make(r.name);
    if (f.Has("eli")) e.logicalId = f.Id("eli");
    auto text = [&f](const char* key, std::string& field, size_t width) {
      // A key not given keeps the default, and either way the value must have exactly width
      // characters.
      field = f.Text(key, field);
      if (field.size() != width) f.Fail(std::string(key) + " must have " + std::to_string(width) + " characters");
    };
    text("id", e.id, 4);
    text("vendor", e.vendor, 8);
    text("product", e.product, 12);
    text("revision", e.revision, 4);
    text("fru", e.fru, 8);
    text("code", e.codeLevel, 4);
    // builtCodeLevel keeps the declared level apart from later downloads.
    e.builtCodeLevel = e.codeLevel;
    if (f.Has("pages")) {
      e.pages.clear();
      std::istringstream in(f.Text("pages"));
      std::string part;
      long v = 0;
      // Each comma-separated part must be a new number 0..255, and the list given replaces the
      // default pages.
      while (std::getline(in, part, ','))
        if (ParseNumber(part, 0, 255, v) && std::find(e.pages.begin(), e.pages.end(), v) == e.pages.end())
          e.pages.push_back(static_cast<uint8_t>(v));
        else
          f.Fail("pages must be distinct page numbers from 0 to 255, separated by commas");
    }
    e.temperature = static_cast<int>(f.Int("temperature", e.temperature, -20, 234));
    if (f.Has("thresholds")) {
      std::istringstream in(f.Text("thresholds"));
      std::vector<long> values;
      std::string part;
      long v = 0;
      bool ok = true;
      while (std::getline(in, part, ',')) {
        // Once a part fails, ok stays false, while values still collects every part so the count
        // is checked too.
        ok = ok && ParseNumber(part, -19, 234, v);
        values.push_back(v);
      }
      if (!ok || values.size() != 4)
        f.Fail("thresholds must be four numbers from -19 to 234: high critical, high warning, low warning, low critical");
      else
        for (int i = 0; i < 4; ++i) e.thresholds[i] = static_cast<int>(values[i]);
    }
    // A declared logical id must differ from those of all earlier records.
    for (const SimEnclosure& o : list)
      if (o.logicalId == e.logicalId) f.Fail("eli used twice");
    f.CheckAllUsed();
    // The first record with an error ends the build with false, leaving the list as built so far.
    if (!f.Ok()) return false;
    list.push_back(e);
  }
  // A disk naming an enclosure no record declared gets a default one, made once per name.
  for (const SimDisk& d : world.disks)
    if (!d.enclosure.empty() && !world.enclosures.Find(d.enclosure)) list.push_back(make(d.enclosure));
  // The built copies are taken once all enclosures exist, from declared or default values.
  for (SimEnclosure& e : list) {
    e.builtId = e.id;
    e.builtThresholds = e.thresholds;
  }
  return true;
}

void RestoreForcedBypass(World& world) {
  // Without an engine no disk loss is reported; only the removed flags and group lists are rebuilt
  // from the cards' forced modes.
  for (SimEnclosure& e : world.enclosures.list) ApplyForcedBypass(nullptr, world, e);
}

const std::string& ShownCodeLevel(const SimEnclosure& e) {
  return e.temporaryCode.empty() ? e.codeLevel : e.temporaryCode;
}

// Drops the temporary level of each enclosure that has a disk the adapter reaches, moving its
// generation; enclosures without a temporary level are skipped.
void RevertTemporaryCode(World& world, const SimAdapter& adapter) {
  for (SimEnclosure& e : world.enclosures.list) {
    if (e.temporaryCode.empty()) continue;
    for (const SimDisk& d : world.disks)
      if (d.enclosure == e.name && Reaches(world, adapter, d)) {
        e.temporaryCode.clear();
        ++e.generation;
        break;
      }
  }
}

// -1 for an unknown handle or one opened through another adapter.
int OpenDisk(const World& world, const SimAdapter& adapter, uint32_t handle) {
  auto it = world.enclosures.handles.find(handle);
  if (it == world.enclosures.handles.end() || it->second.adapter != adapter.name) return -1;
  return it->second.disk;
}

std::vector<uint8_t> SesPage(const World& world, const SimEnclosure& e, uint8_t page, int reader) {
  // A page not in the enclosure's list, or listed but without a builder here, gives an empty
  // result, which ScsiCommand answers with a check condition.
  if (std::find(e.pages.begin(), e.pages.end(), page) == e.pages.end()) return {};
  switch (page) {
    case 0: {
      // Page 0 lists the supported pages in declared order, with their count as the length byte.
      std::vector<uint8_t> p{0, 0, 0, static_cast<uint8_t>(e.pages.size())};
      p.insert(p.end(), e.pages.begin(), e.pages.end());
      return p;
    }
    case 1: return ConfigurationPage(e);
    case 2: return StatusPage(world, e, reader);
    case 5: return ThresholdPage(e);
    case 7: return DescriptorPage(world, e);
    // Page 8 carries only the enclosure status byte.
    case 8: return {8, EnclosureStatus(world, e), 0, 0};
    default: return {};
  }
}

// Keys are {2, command, 16}; the SCSI command needs a handle from Open, which Close gives back.
void RegisterEnclosureCommands(HandlerTable& table) {
  table[{2, 50, 16}] = Open;
  table[{2, 59, 16}] = ScsiCommand;
  table[{2, 51, 16}] = Close;
}

const char kEnclosureHelp[] =
    "enclosures                  the enclosures with their slots and elements\n"
    "fault fan|power-supply|bypass enclosure=E n=N   the element fails (clearing it counts as\n"
    "                            a replacement: power supplies and bypass cards show swapped)\n"
    "fault controller|panel enclosure=E              the element fails\n"
    "fault temperature enclosure=E degrees=N         the sensor reads N (default 5 above high critical)\n"
    "fault slot enclosure=E n=N [code=0|1|5|33|37] [pfa=1] [swap=1] [fault=1] [identify=1]\n"
    "                            the slot reports that element instead of its disk's\n"
    "fault bypass-card enclosure=E n=N [type=T] [cable=0-3] [mode=0|4|8|12|16] [missing=1] [swap=1]\n"
    "          [bypassed=1]      mode 8 takes the disks of the card's four slots off the loop;\n"
    "                            bypassed=1: the card reports itself bypassed;\n"
    "                            mode=0 sets a card back to automatic, also after a page-2 write\n"
    "fault fan-speed enclosure=E n=N speed=0-7     the fan runs at that speed code\n"
    "fault power-state enclosure=E n=N state=notok|faulty|swapped\n"
    "fault panel-state enclosure=E state=absent|swapped\n"
    "fault controller-state enclosure=E state=unreported\n"
    "fault no-thresholds enclosure=E                the threshold page reports none\n"
    "fault no-status enclosure=E    the status page cannot be read (-4): no element, power\n"
    "                            supplies and fans among them, is reported\n"
    "fault generation enclosure=E [count=N]          the next N writes find the generation code changed\n"
    "fault ses-busy [node=N|adapter=A] [page=P] [result=R] [count=N]  SES commands (of page P)\n"
    "                            answer R (-14) N times (once)\n"
    "                            every enclosure fault also queues the adapters' enclosure event\n";

std::string EnclosureControl(Engine& engine, World& world, const std::vector<std::string>& w) {
  // An empty answer means the words were not an enclosure command, except that a bare clear or
  // clear all also answers empty after clearing every enclosure fault.
  if (w.empty()) return {};
  if (w[0] == "enclosures") return Listing(world);
  // fault and clear are handled here only for names IsEnclosureFault knows.
  const bool ours = w.size() > 1 && IsEnclosureFault(w[1]);
  if (w[0] == "fault" && ours) return Arm(engine, world, w);
  // A false from Clear means nothing of that name was armed.
  if (w[0] == "clear" && ours) return Clear(engine, world, w[1]) ? "ok\n" : "error: no fault '" + w[1] + "' is armed\n";
  if (w[0] == "clear" && (w.size() < 2 || w[1] == "all")) {
    for (auto& [name, n] : kElementFaults) Clear(engine, world, name);
    for (auto& [name, keys] : kStateFaults) Clear(engine, world, name);
    Clear(engine, world, "ses-busy");
    Clear(engine, world, "generation");
  }
  return {};
}

// One line per armed fault, in the key=value form Arm takes, with remaining counts in parentheses;
// bypass-card lines name only the card.
std::string EnclosureFaults(const World& world) {
  std::ostringstream out;
  for (const SimEnclosure& e : world.enclosures.list) {
    for (size_t n = 0; n < e.fans.size(); ++n)
      if (e.fans[n].fault) out << "fan enclosure=" << e.name << " n=" << n + 1 << "\n";
    for (size_t n = 0; n < e.power.size(); ++n)
      if (e.power[n].fault) out << "power-supply enclosure=" << e.name << " n=" << n + 1 << "\n";
    for (size_t n = 0; n < e.bypass.size(); ++n)
      if (e.bypass[n].fault) out << "bypass enclosure=" << e.name << " n=" << n + 1 << "\n";
    if (e.controllerFault) out << "controller enclosure=" << e.name << "\n";
    if (e.panelFault) out << "panel enclosure=" << e.name << "\n";
    if (e.temperatureFault) out << "temperature enclosure=" << e.name << " degrees=" << e.faultTemperature << "\n";
    if (e.staleWrites) out << "generation enclosure=" << e.name << " (" << e.staleWrites << " left)\n";
    for (size_t n = 0; n < e.slots.size(); ++n)
      if (e.slots[n].set) out << "slot enclosure=" << e.name << " n=" << n + 1 << " code=" << e.slots[n].code << "\n";
    for (size_t n = 0; n < e.bypass.size(); ++n)
      if (e.bypass[n].changed) out << "bypass-card enclosure=" << e.name << " n=" << n + 1 << "\n";
    for (size_t n = 0; n < e.fans.size(); ++n)
      if (e.fans[n].speed != SimFan().speed)
        out << "fan-speed enclosure=" << e.name << " n=" << n + 1 << " speed=" << unsigned(e.fans[n].speed) << "\n";
    for (size_t n = 0; n < e.power.size(); ++n)
      if (!e.power[n].state.empty())
        out << "power-state enclosure=" << e.name << " n=" << n + 1 << " state=" << e.power[n].state << "\n";
    if (e.panelAbsent) out << "panel-state enclosure=" << e.name << " state=absent\n";
    if (e.controllerUnreported) out << "controller-state enclosure=" << e.name << " state=unreported\n";
    if (e.noThresholds) out << "no-thresholds enclosure=" << e.name << "\n";
    if (e.noStatus) out << "no-status enclosure=" << e.name << "\n";
  }
  for (const SesBusy& b : world.enclosures.busy) {
    out << "ses-busy";
    if (!b.adapter.empty()) out << " adapter=" << b.adapter;
    if (b.node) out << " node=" << b.node;
    if (b.page >= 0) out << " page=" << b.page;
    out << " result=" << b.result;
    if (b.remaining > 0) out << " (" << b.remaining << " left)";
    out << "\n";
  }
  return out.str();
}

}  // namespace qvxsim
