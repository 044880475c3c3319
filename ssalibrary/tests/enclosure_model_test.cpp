// Enclosure element records and the enclosure model without an adapter:
// bit queries, the packed stream in both directions, and streams that end
// early or carry counts that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "ssalibrary/enclosure.h"

namespace {

// Packs a record into a vector through its Pack(at, size).
template <class T>
std::vector<uint8_t> Packed(const T& record) {
  // PackedSize only sizes the buffer; the end pointer Pack returns must equal the start plus the
  // size it reports, and the resize keeps just those bytes.
  std::vector<uint8_t> out(record.PackedSize());
  uint32_t size = 0;
  uint8_t* behind = record.Pack(out.data(), size);
  EXPECT_EQ(behind, out.data() + size);
  out.resize(size);
  return out;
}

// PackedSize(0) leaves out the descriptor section that PackedSize(1) adds, and it reserves one
// byte more per slot with a drive than Pack writes, so the resize trims the buffer to what Pack
// reported.
std::vector<uint8_t> Packed(CDrawerEnclosure& e) {
  std::vector<uint8_t> out(e.PackedSize(0));
  uint32_t size = 0;
  e.Pack(out.data(), size, nullptr);
  out.resize(size);
  return out;
}

// One element status fed to every record kind, so each record reads its own fields out of the same
// four bytes; the fan and power expectations below depend on byte 3 being 0x5A.
const uint8_t kElement[4] = {0x11, 0x05, 0x43, 0x5A};

}  // namespace

// Every kind: packed size and bytes, a round trip, and a stream one byte
// short of the record.
TEST(EnclosureElementsTest, EveryKindPacksUnpacksAndRefusesAShortStream) {
  // unpackAndRepack returns the pointer past the record, or null when the stream is too short; on
  // success it also stores the fresh record's packed bytes in repacked, to be compared with the
  // original.
  struct Case {
    const char* name;
    uint32_t size;
    std::function<std::vector<uint8_t>()> pack;
    std::function<const uint8_t*(const uint8_t*, const uint8_t*)> unpackAndRepack;  // null when short
    std::vector<uint8_t> repacked;
  };
  CDrawerBypass bypass;
  bypass.SetFromElement(kElement);
  CDrawerFan fan;
  fan.SetFromElement(kElement);
  CDrawerPower power;
  power.SetFromElement(kElement);
  CDrawerTemperature temp;
  temp.SetFromElement(kElement);
  // Raw stored bytes, high critical first and low critical last, in the order GetThresholdBytes
  // indexes them; each byte is the temperature plus 20.
  const uint8_t thresholds[4] = {70, 65, 25, 20};
  temp.SetThresholds(thresholds);
  CDrawerController controller;
  controller.SetFromElement(kElement);
  CDrawerDisplay display;
  display.SetFromElement(kElement);
  RsrcData drive;
  // The drive packs as 23 bytes: the 13-character serial, then the two numbers as little-endian
  // 32-bit values at offsets 15 and 19.
  drive.Set("ACD000000100D", 'K', 2);
  CDrawerEntity slot;
  // A reported slot that holds a drive packs as 28 bytes, against 6 for an empty or unreported
  // slot.
  slot.SetFromElement(kElement, 3, nullptr);
  slot.SetDrive(drive, 3);

  std::vector<Case> cases;
  // The unpack closure captures the case's index, not a reference to it, because later push_back
  // calls can reallocate cases and leave a reference dangling; the pack closure holds the record
  // by reference, so every record must outlive the loop below.
  auto add = [&cases](const char* name, uint32_t size, auto& record) {
    using T = std::remove_reference_t<decltype(record)>;
    cases.push_back(Case{name, size, [&record] { return Packed(record); }, nullptr, {}});
    cases.back().unpackAndRepack = [&cases, i = cases.size() - 1](const uint8_t* at, const uint8_t* end) {
      T fresh;
      const uint8_t* behind = fresh.Unpack(at, end);
      if (behind) cases[i].repacked = Packed(fresh);
      return behind;
    };
  };
  // The expected packed size of each kind, checked before the round trip.
  add("RsrcData", 23, drive);
  add("CDrawerEntity", 28, slot);
  add("CDrawerBypass", 4, bypass);
  add("CDrawerFan", 5, fan);
  add("CDrawerPower", 1, power);
  add("CDrawerTemperature", 6, temp);
  add("CDrawerController", 1, controller);
  add("CDrawerDisplay", 4, display);

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::vector<uint8_t> bytes = cases[i].pack();
    ASSERT_EQ(bytes.size(), cases[i].size);
    // A full stream must be consumed exactly, and the record rebuilt from it must pack to the same
    // bytes.
    EXPECT_EQ(cases[i].unpackAndRepack(bytes.data(), bytes.data() + bytes.size()), bytes.data() + bytes.size());
    EXPECT_EQ(cases[i].repacked, bytes);
    // One byte short must make the whole unpack fail with null, never return a partial pointer.
    EXPECT_EQ(cases[i].unpackAndRepack(bytes.data(), bytes.data() + bytes.size() - 1), nullptr);
  }
}

TEST(EnclosureElementsTest, PackedFormsHoldTheFieldsInOrder) {
  RsrcData drive;
  drive.Set("ACD000000100D", 0x4B, 2);
  const std::vector<uint8_t> d = Packed(drive);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()), 13), "ACD000000100D");
  // 0x4B is the 'K' used elsewhere; bytes 13 and 14 lie between the serial and this value and are
  // not checked here.
  EXPECT_EQ(plat::LoadLE32(d.data() + 15), 0x4Bu);
  EXPECT_EQ(plat::LoadLE32(d.data() + 19), 2u);

  CDrawerFan fan;
  fan.SetFromElement(kElement);  // byte 3 0x5A: speed 2, fault bit 6
  // The fan packs its speed code as a little-endian 32-bit value, followed by the raw byte 3 it
  // was read from.
  EXPECT_EQ(Packed(fan), (std::vector<uint8_t>{2, 0, 0, 0, 0x5A}));
  EXPECT_EQ(fan.GetSpeedCode(), 2u);
  EXPECT_TRUE(fan.IsFaulty());

  CDrawerPower power;
  power.SetFromElement(kElement);  // 0x11 | 0x40 from byte 3
  EXPECT_EQ(Packed(power), (std::vector<uint8_t>{0x51}));
}

TEST(EnclosureElementsTest, SlotsWithoutADriveOrNotReportedPackAsSixBytes) {
  CDrawerEntity empty;
  // A slot that was never set packs as these six fixed bytes; the trailing 0xFF is also what an
  // unreported slot holding a drive ends with.
  EXPECT_EQ(Packed(empty), (std::vector<uint8_t>{0xFF, 128, 0, 0, 0, 0xFF}));

  // Not reported but holding a drive record: still 6 bytes, and unpacking
  // that into a slot with a drive deletes the drive.
  CDrawerEntity unreported;
  RsrcData drive;
  drive.Set("ACD000000100D", 1, 1);
  unreported.SetDrive(drive, 0);
  const std::vector<uint8_t> bytes = Packed(unreported);
  ASSERT_EQ(bytes.size(), 6u);
  EXPECT_EQ(bytes[5], 0xFF);

  CDrawerEntity receiver;
  receiver.SetFromElement(kElement, 0, nullptr);
  receiver.SetDrive(drive, 0);
  ASSERT_NE(receiver.GetDriveData(), nullptr);
  EXPECT_EQ(receiver.Unpack(bytes.data(), bytes.data() + bytes.size()), bytes.data() + 6);
  EXPECT_EQ(receiver.GetDriveData(), nullptr);
  EXPECT_EQ(receiver.GetDriveSerialNumber(), nullptr);

  // Copies own their drive records.
  CDrawerEntity copy(unreported);
  unreported.Reset();
  ASSERT_NE(copy.GetDriveData(), nullptr);
  EXPECT_TRUE(copy.HoldsDrive("ACD000000100D"));
}

TEST(EnclosureElementsTest, BitQueries) {
  // Slot: {status, slot, byte 2, byte 3}.
  struct SlotCase {
    uint8_t e[4];
    uint32_t code;
    bool swapped, pfa, identify, faulty;
  } slots[] = {
      {{0x01, 1, 0x00, 0x00}, 1, false, false, false, false},
      {{0x05, 2, 0x00, 0x00}, 5, false, false, false, false},
      {{0x05, 3, 0x00, 0x02}, 37, false, false, false, false},  // a bypassed empty slot: dummy
      {{0x53, 4, 0x42, 0x00}, 3, true, true, true, true},
  };
  for (auto& c : slots) {
    CDrawerEntity s;
    // SetFromElement returns the slot number byte e[1]. The status code comes from the low bits of
    // byte 0 (0x53 yields 3), and 0x53 with byte 2 set to 0x42 turns on all four flags at once.
    EXPECT_EQ(s.SetFromElement(c.e, 0, nullptr), c.e[1]);
    EXPECT_EQ(s.GetStatusCode(), c.code);
    EXPECT_EQ(s.IsSwapped() != 0, c.swapped);
    EXPECT_EQ(s.IsPfa() != 0, c.pfa);
    EXPECT_EQ(s.IsIdentifying() != 0, c.identify);
    EXPECT_EQ(s.IsFaulty() != 0, c.faulty);
    EXPECT_EQ(s.GetSlotNumber(), c.e[1]);
  }

  // Bypass: {status, number, type and cable, byte 3}.
  struct BypassCase {
    uint8_t e[4];
    uint32_t forced, mode, cable, card, offset;
    bool installed;
  } cards[] = {
      {{0x01, 1, 0x42, 0x00}, 0, 1, 2, 64, 84, true},
      {{0x01, 16, 0x03, 0x02}, 0, 2, 4, 0, 88, true},  // automatic and bypassed
      {{0x01, 13, 0xA1, 0x08}, 8, 8, 1, 160, 112, true},
      {{0x01, 5, 0x00, 0x1C}, 16, 16, 0, 0, 96, true},
      {{0x05, 7, 0x00, 0x00}, 0, 1, 0, 0, 84, false},  // not installed; no such number
      {{128, 0, 0, 0}, 0, 1, 0, 0, 84, false},
  };
  // The card type is byte 2's high nibble (0x42 gives 64, 0xA1 gives 160). The page offset is 84
  // plus 4 per position of the card number in the order 1, 16, 4, 5, 8, 9, 12, 13: 16 gives 88, 5
  // gives 96 and 13 gives 112, while an unknown number such as 7 or 0 also reads 84.
  for (auto& c : cards) {
    CDrawerBypass b;
    b.SetFromElement(c.e);
    EXPECT_EQ(b.GetForcedMode(), c.forced);
    EXPECT_EQ(b.GetMode(), c.mode);
    EXPECT_EQ(b.GetCableType(), c.cable);
    EXPECT_EQ(b.GetCardType(), c.card);
    EXPECT_EQ(b.GetPageOffset(), c.offset);
    EXPECT_EQ(b.IsInstalled(), c.installed);
  }

  // A power supply counts as swapped for status codes 8 to 15 too; clearing
  // the swap clears status bit 3 with it.
  CDrawerPower p;
  const uint8_t nine[4] = {0x09, 0, 0, 0};
  p.SetFromElement(nine);
  EXPECT_TRUE(p.IsSwapped());
  p.SetSwap(0);
  EXPECT_EQ(p.GetStatus(), 0x01);
  EXPECT_TRUE(p.IsOk());
  // Setting the swap again gives 0x19, not 0x09: bit 4 comes back together with bit 3.
  p.SetSwap(1);
  EXPECT_EQ(p.GetStatus(), 0x19);

  CDrawerController c;
  // A controller is unreported until an element status has been set, and an element with status 1
  // is not faulty.
  EXPECT_FALSE(c.IsReported());
  const uint8_t ok[4] = {0x01, 0, 0, 0};
  c.SetFromElement(ok);
  EXPECT_TRUE(c.IsReported());
  EXPECT_FALSE(c.IsFaulty());

  CDrawerDisplay d;
  const uint8_t missing[4] = {0x05, 0, 0, 0};
  d.SetFromElement(missing);
  EXPECT_TRUE(d.IsNotInstalled());
  d.SetSwap(1);
  EXPECT_TRUE(d.IsSwapped());
}

TEST(EnclosureElementsTest, TemperatureThresholdsAndStates) {
  struct Case {
    int32_t degrees;
    uint8_t stored;
  } cases[] = {{-21, 0}, {-20, 0}, {-19, 1}, {0, 20}, {234, 254}, {235, 0}};
  // A threshold is stored as degrees plus 20 in one byte: -19 stores 1, 0 stores 20 and 234 stores
  // 254, while -21 and 235 both store 0, the same as -20, which marks the threshold as not set.
  for (auto& c : cases) {
    CDrawerTemperature t;
    t.SetLowCriticalThreshold(c.degrees);
    EXPECT_EQ(t.GetThresholdBytes()[3], c.stored) << c.degrees;
    t.SetHighCriticalThreshold(c.degrees);
    EXPECT_EQ(t.GetThresholdBytes()[0], c.stored) << c.degrees;
  }

  CDrawerTemperature t;
  EXPECT_FALSE(t.IsReported());
  EXPECT_FALSE(t.IsCritical());
  t.SetHighCriticalThreshold(50);
  t.SetHighWarningThreshold(45);
  t.SetLowWarningThreshold(10);
  t.SetLowCriticalThreshold(5);
  EXPECT_TRUE(t.HasThresholds());
  struct State {
    uint8_t stored;  // temperature + 20
    bool warning, critical;
  } states[] = {{45, false, false}, {65, true, false}, {70, true, true}, {30, true, false}, {25, true, true}};
  // Byte 2 of the element holds the temperature plus 20. Against thresholds stored as 70, 65, 30
  // and 25, touching a limit already counts: 65 (45 degrees) warns, 70 (50 degrees) is critical,
  // and on the low side 30 warns and 25 is critical.
  for (auto& s : states) {
    const uint8_t e[4] = {0x01, 0, s.stored, 0x08};
    t.SetFromElement(e);
    EXPECT_TRUE(t.IsReported());
    EXPECT_EQ(t.IsWarning(), s.warning) << int(s.stored);
    EXPECT_EQ(t.IsCritical(), s.critical) << int(s.stored);
  }
  // No low critical threshold: never critical.
  CDrawerTemperature none;
  none.SetHighCriticalThreshold(10);
  const uint8_t hot[4] = {0x01, 0, 200, 0};
  none.SetFromElement(hot);
  EXPECT_FALSE(none.IsCritical());
}

namespace {

// A status page: every slot filled, slot 2 reporting, with the other
// elements set.
std::vector<uint8_t> StatusPage() {
  std::vector<uint8_t> p(172, 0);
  p[0] = 2;
  p[1] = 0x02;
  p[3] = 168;
  // GetGenerationCode reads four bytes ending here, so this 9 comes back as its byte 3.
  p[7] = 9;
  for (uint32_t s = 0; s < 16; ++s) {
    // Each of the 16 slots reports status 1 and its slot number counted from 1, so
    // CountReportedSlots finds all 16.
    uint8_t* e = p.data() + SlotElementOffset(s);
    e[0] = 0x01;
    e[1] = static_cast<uint8_t>(s + 1);
  }
  // FindReportingSlot answers with the slot number of this element, 3, not its index 2.
  p[SlotElementOffset(2) + 2] = 0x01;  // the reporting disk's slot
  // The card numbers in page order, which fix each card's index and page offset; FindBypassIndex
  // answers 8, the card count, for a number not listed.
  const uint8_t numbers[8] = {1, 16, 4, 5, 8, 9, 12, 13};
  for (uint32_t n = 0; n < 8; ++n) {
    p[BypassElementOffset(n)] = 0x01;
    p[BypassElementOffset(n) + 1] = numbers[n];
  }
  for (uint32_t n = 0; n < 3; ++n) p[120 + 4 * n] = 0x01, p[123 + 4 * n] = 0x03;
  for (uint32_t n = 0; n < 2; ++n) p[136 + 4 * n] = 0x01;
  p[144] = 0x01;
  // Reads back as a temperature of 25, the stored byte less 20.
  p[146] = 45;
  p[152] = 0x01;
  p[160] = 0x01;
  return p;
}

// The eight idByte bytes at offset 12 become the logical identifier matched by FindByLogicalId;
// the four bytes at 40 are the enclosure id, the 'T' at 44 gives the model letter, and offset 48
// holds the FRU part number.
std::vector<uint8_t> ConfigurationPage(uint8_t idByte, const char* id) {
  std::vector<uint8_t> p(112, 0);
  p[0] = 1;
  std::memset(p.data() + 12, idByte, 8);
  std::memcpy(p.data() + 20, "QVX     ", 8);
  std::memcpy(p.data() + 28, "7133-D40    ", 12);
  std::memcpy(p.data() + 40, id, 4);
  std::memcpy(p.data() + 44, "T012", 4);
  std::memcpy(p.data() + 48, "31H7131 ", 8);
  return p;
}

}  // namespace

TEST(EnclosureModelTest, AdapterSerialTakesEightCharactersAndATerminator) {
  // Assign keeps at most eight characters plus a terminator, clears what a longer earlier text
  // left behind, and turns null into an empty text.
  AdpSerialNumber serial;
  serial.Assign("S0712011XYZ");
  EXPECT_STREQ(serial.text, "S0712011");
  serial.Assign("AB");  // a shorter text leaves nothing of the longer one
  EXPECT_STREQ(serial.text, "AB");
  EXPECT_EQ(serial.text[7], '\0');
  serial.Assign(nullptr);
  EXPECT_STREQ(serial.text, "");
}

TEST(EnclosureModelTest, TakesPagesAndAnswersAboutSlots) {
  CDrawerEnclosure e;
  EXPECT_FALSE(e.IsValid());
  e.SetConfiguration(ConfigurationPage(0x51, "EN01").data(), "S0712011");
  // Setting the configuration twice through the same adapter still lists that adapter once.
  e.SetConfiguration(ConfigurationPage(0x51, "EN01").data(), "S0712011");
  EXPECT_TRUE(e.IsValid());
  EXPECT_EQ(e.GetAdapterCount(), 1u);
  EXPECT_EQ(std::string(e.GetEnclosureId()), "EN01");
  EXPECT_EQ(e.GetModelLetter(), 'T');
  EXPECT_EQ(std::string(e.GetFruPartNumber()), "31H7131 ");

  // Through an adapter that is not in the list: the slot's adapter index is
  // 0xFF.
  e.SetStatus(nullptr, StatusPage().data(), "S0000099");
  EXPECT_EQ(e.GetEntity(2)->GetAdapterIndex(), CDrawerEntity::kNoAdapter);
  EXPECT_TRUE(e.HasTroubleStatus());
  EXPECT_EQ(e.GetGenerationCode()[3], 9);
  EXPECT_EQ(e.CountReportedSlots(), 16u);
  EXPECT_TRUE(e.IsComplete());
  EXPECT_EQ(e.GetTemperature().GetTemperature(), 25);
  EXPECT_EQ(e.FindBypassIndex(16), 1u);
  EXPECT_EQ(e.FindBypassIndex(2), 8u);
  // The Copy variants must give the same answers as the plain lookups, including for the missing
  // card number 2.
  for (uint8_t number : {1, 16, 2}) EXPECT_EQ(e.FindBypassIndexCopy(number), e.FindBypassIndex(number));
  EXPECT_EQ(e.GetPowerSupplyCopy(1), e.GetPowerSupply(1));
  EXPECT_EQ(e.GetPowerSupplyCopy(2), nullptr);
  EXPECT_EQ(e.GetBypass(8), nullptr);
  EXPECT_EQ(e.GetEntity(16), nullptr);
  EXPECT_EQ(FindReportingSlot(StatusPage().data()), 3);
  EXPECT_EQ(FindReportingSlot(nullptr), -1);

  // A drive in slot index 4: FindDrive counts from 1, FindEnclosureOfDrive
  // from 0.
  RsrcData drive;
  drive.Set("ACD000000500D", 1, 1);
  e.GetEntity(4)->SetDrive(drive, 0);
  EXPECT_EQ(e.FindDrive("ACD000000500D"), 5u);
  EXPECT_EQ(e.FindDrive("ACD000000600D"), CDrawerEnclosure::kNoDrive);
  EXPECT_EQ(e.FindEntityByAdapter(0, 0), e.GetEntity(4));
  EXPECT_EQ(e.FindEntityByAdapter(0, 1), nullptr);

  CDrawers list;
  CDrawers other;
  // A list assigned from an empty one is empty, so the drive held by e above is not found, since e
  // belongs to no list, and the lookup returns 114.
  list.Assign(other);
  char id[5];
  uint32_t slot = 99;
  EXPECT_EQ(list.FindEnclosureOfDrive("ACD000000500D", id, slot), 114);

  // Paired bypass cards and the forced modes kept: 0, 4, 8, 12 and 16; any
  // other is the invalid mode, stored as 28.
  e.SetBypassMode(2, 8, 1);
  EXPECT_EQ(e.GetBypass(3)->GetForcedMode(), 8u);
  const struct {
    uint32_t mode;
    uint8_t stored;
  } modes[] = {{0, 0}, {4, 4}, {8, 8}, {12, 12}, {16, 16}, {7, 28}, {2, 28}, {20, 28}, {32, 28}, {255, 28}};
  for (const auto& m : modes) {
    e.SetBypassMode(4, m.mode, 0);
    EXPECT_EQ(e.GetBypass(4)->GetForcedModeByte(), m.stored) << m.mode;
  }
  EXPECT_EQ(e.GetBypass(5)->GetForcedModeByte(), 0);
  e.SetEnclosureId("XY12");
  EXPECT_EQ(std::string(e.GetEnclosureId()), "XY12");
}

TEST(EnclosureModelTest, ListPacksOnlyValidEnclosuresAndUnpacksThem) {
  CDrawerEnclosure valid;
  valid.SetConfiguration(ConfigurationPage(0x51, "EN01").data(), "S0712011");
  valid.AddAdapter("S0712021");
  valid.SetStatus(nullptr, StatusPage().data(), "S0712011");
  RsrcData drive;
  drive.Set("ACD000000300D", 'K', 2);
  valid.GetEntity(2)->SetDrive(drive, 1);
  const std::vector<uint8_t> one = Packed(valid);
  EXPECT_EQ(one.size(), 54 + 6 + 1 + 4 + 2 + 15 + 15 * 6 + 28 + 32 + 4 + 2 * 9u);
  EXPECT_EQ(valid.PackedSize(0), one.size() + 1);  // a slot with a drive reserves 29
  // The extra 776 bytes hold the descriptor section: a 4-byte length and the 772-byte page.
  EXPECT_EQ(valid.PackedSize(1), valid.PackedSize(0) + 776);

  // The list of a valid and a not yet valid enclosure: count 1, one record.
  CDrawers list;
  CDrawers source;
  {
    // Build a list through Unpack of a hand-made stream of one record...
    std::vector<uint8_t> stream(4);
    // A list stream is a little-endian 32-bit record count followed by the packed records.
    plat::StoreLE32(stream.data(), 1);
    stream.insert(stream.end(), one.begin(), one.end());
    ASSERT_EQ(source.Unpack(stream.data(), stream.data() + stream.size(), 0), stream.data() + stream.size());
  }
  ASSERT_EQ(source.GetCount(), 1u);
  // ... and mark a second copy not valid.
  CDrawers two;
  {
    std::vector<uint8_t> stream(4);
    plat::StoreLE32(stream.data(), 2);
    stream.insert(stream.end(), one.begin(), one.end());
    stream.insert(stream.end(), one.begin(), one.end());
    ASSERT_NE(two.Unpack(stream.data(), stream.data() + stream.size(), 0), nullptr);
  }
  two.GetEnclosure(1)->Invalidate();
  uint32_t size = 0;
  std::unique_ptr<uint8_t[]> packed(nullptr);
  // With a null buffer, Pack allocates one itself and returns the pointer past its end; the start
  // is recovered as behind minus size and freed through unique_ptr<uint8_t[]>. The invalidated
  // second record is skipped, so the count reads 1.
  uint8_t* behind = two.Pack(nullptr, size, nullptr);
  ASSERT_NE(behind, nullptr);
  packed.reset(behind - size);
  EXPECT_EQ(size, 4 + one.size());
  EXPECT_EQ(plat::LoadLE32(packed.get()), 1u);
  EXPECT_EQ(std::vector<uint8_t>(packed.get() + 4, packed.get() + size), one);

  ASSERT_EQ(list.Unpack(packed.get(), packed.get() + size, 0), packed.get() + size);
  CDrawerEnclosure* back = list.GetEnclosure(0);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Packed(*back), one);
  // The adapters keep the order they were added in: the configuring adapter is 0, the one added
  // later is 1, and index 2 has no serial.
  EXPECT_EQ(back->GetAdapterIndex("S0712021"), 1);
  EXPECT_EQ(back->FindAdapter("S0712011"), 0);
  EXPECT_EQ(back->GetAdapterSerialNumber(2), nullptr);
  EXPECT_TRUE(back->GetEntity(2)->HoldsDrive("ACD000000300D"));
  EXPECT_EQ(back->GetEntity(2)->GetDriveData()->GetFastWriteState(), 2u);
  uint8_t eli[8];
  std::memset(eli, 0x51, 8);
  EXPECT_EQ(list.FindByLogicalId(eli), 0);
  EXPECT_EQ(list.CountForAdapter("S0712021"), 1u);
  EXPECT_EQ(list.CountForAdapter(nullptr), 1u);
  EXPECT_EQ(list.FindIndexForAdapter("S0712099", 0), -1);
  char id[5];
  uint32_t slot = 0;
  // Success returns 0, copies the four-character id, and gives the slot index 2 counted from 0.
  EXPECT_EQ(list.FindEnclosureOfDrive("ACD000000300D", id, slot), 0);
  EXPECT_EQ(std::string(id), "EN01");
  EXPECT_EQ(slot, 2u);
}

TEST(EnclosureModelTest, UnpackStaysInsideTheStream) {
  CDrawerEnclosure e;
  e.SetConfiguration(ConfigurationPage(0x51, "EN01").data(), "S0712011");
  std::vector<uint8_t> bytes = Packed(e);
  // The packed form ends with the adapter count and the adapter serials, 9 bytes each, so with one
  // adapter the count lies 13 bytes before the end.
  const size_t countAt = bytes.size() - 4 - 9;
  CDrawerEnclosure back;
  // Every cut short of the end.
  for (size_t n = 0; n < bytes.size(); ++n)
    EXPECT_EQ(back.Unpack(bytes.data(), bytes.data() + n, 0), nullptr) << n;
  EXPECT_FALSE(back.IsValid());
  // An adapter count beyond the bytes.
  plat::StoreLE32(bytes.data() + countAt, 0x20000000);
  EXPECT_EQ(back.Unpack(bytes.data(), bytes.data() + bytes.size(), 0), nullptr);

  // A descriptor section whose length is not a page's.
  std::vector<uint8_t> withPage(bytes.begin(), bytes.begin() + countAt);
  std::vector<uint8_t> tail(4 + 772, 'x');
  plat::StoreLE32(tail.data(), 772);
  withPage.insert(withPage.end(), tail.begin(), tail.end());
  withPage.insert(withPage.end(), {1, 0, 0, 0});
  withPage.insert(withPage.end(), {'S', '0', '7', '1', '2', '0', '1', '1', 0});
  ASSERT_NE(back.Unpack(withPage.data(), withPage.data() + withPage.size(), 1), nullptr);
  EXPECT_TRUE(back.HasDescriptors());
  // The descriptors point into the caller's stream rather than into a copy, so that buffer must
  // stay alive as long as they are read.
  EXPECT_EQ(back.GetDescriptors(), withPage.data() + countAt + 4);
  plat::StoreLE32(withPage.data() + countAt, 771);
  EXPECT_EQ(back.Unpack(withPage.data(), withPage.data() + withPage.size(), 1), nullptr);
  plat::StoreLE32(withPage.data() + countAt, 0xFFFFFFFF);
  EXPECT_EQ(back.Unpack(withPage.data(), withPage.data() + withPage.size(), 1), nullptr);
}

TEST(EnclosureModelTest, DescriptorTexts) {
  std::vector<uint8_t> page(772, 0);
  auto put = [&page](uint32_t at, const char* text) { std::memcpy(page.data() + at, text, std::strlen(text)); };
  // slot 0 port 0, slot 0 port 1, slot 9 port 0, slot 15 port 1
  put(26, "2 =   ");
  put(32, "1 o   ");
  put(9 * 16 + 38, "012   ");
  put(15 * 16 + 44, "F 7   ");
  put(2 * 16 + 26, "0xy   ");
  put(308, "31H7001");
  put(320 + 32 * 7, "BYP0000008");
  put(568 + 32, "FAN0003");
  put(632 + 32, "PSU0000002");
  put(692, "CTL0001");
  put(720, "0042");
  put(748, "PNL0000001");
  CDrawerEnclosure e;
  // With no page attached, a link status reads 0 and the code level reads as empty.
  EXPECT_EQ(e.GetLinkStatus(0, 0), 0);  // no page
  EXPECT_EQ(e.GetControllerCodeLevel(), "");
  e.SetDescriptors(page.data());
  struct Case {
    uint32_t slot, port;
    char link;
    uint32_t connection;
  } cases[] = {{0, 0, '2', 17}, {0, 1, '1', 18}, {9, 0, '0', 12}, {15, 1, 'F', 7}, {2, 0, '0', 0}, {16, 0, 0, 0},
               {0, 2, 0, 0}};
  // The link status is the first character of a slot and port's text, and the connection comes
  // from the characters after it: "012" gives 12, "F 7" gives 7 and "0xy" gives 0. Slot 16 and
  // port 2 give 0 for both.
  for (auto& c : cases) {
    EXPECT_EQ(e.GetLinkStatus(c.slot, c.port), c.link) << c.slot << "/" << c.port;
    EXPECT_EQ(e.GetConnection(c.slot, c.port), c.connection) << c.slot << "/" << c.port;
  }
  EXPECT_EQ(e.GetBypassFruPartNumber(0), "31H7001");
  EXPECT_EQ(e.GetBypassSerialNumber(7), "BYP0000008");
  EXPECT_EQ(e.GetFanFruPartNumber(2), "FAN0003");
  EXPECT_EQ(e.GetPowerSerialNumber(1), "PSU0000002");
  EXPECT_EQ(e.GetControllerFruPartNumber(), "CTL0001");
  EXPECT_EQ(e.GetControllerCodeLevel(), "0042");
  EXPECT_EQ(e.GetDisplaySerialNumber(), "PNL0000001");
  // Text that was never written reads as empty.
  EXPECT_EQ(e.GetFanFruPartNumber(3), "");
  // The caller's own page instead of the attached one.
  std::vector<uint8_t> other(772, 0);
  other[26] = '1';
  // A page passed by the caller is read in place of the attached one.
  EXPECT_EQ(e.GetLinkStatus(0, 0, other.data()), '1');
}

TEST(EnclosureModelTest, ThresholdsNotWorthSendingAreNotSent) {
  CDrawerEnclosure current, wanted;
  AdapterAddress nowhere;
  // Unchanged, or a low critical of -20 (stored as 0, not set): nothing to
  // send, and no adapter is asked.
  EXPECT_EQ(current.WriteThresholds(nowhere, wanted), 1);
  wanted.GetTemperature().SetLowCriticalThreshold(-20);
  EXPECT_EQ(current.WriteThresholds(nowhere, wanted), 1);
  // Control and the enclosure id follow the same rule: writing back the enclosure's own id changes
  // nothing and returns 1.
  EXPECT_EQ(current.WriteControl(nowhere, wanted), 1);
  EXPECT_EQ(current.WriteEnclosureId(nowhere, current.GetEnclosureId()), 1);
}
