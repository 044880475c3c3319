// The enclosure requests through storbase: the enclosures of an adapter, one
// of them with its descriptor page, and settings written to one and read
// back, each compared with the simulator's own listing of its enclosures.
#include <chrono>
#include <cstring>

#include "base/tests/packed_enclosure.h"
#include "base/tests/storbase_fixture.h"

namespace {

class EnclosureRequestTest : public DefaultSystemTest {
 protected:
  static std::string Eli(const char* hex) { return Uid(hex); }
  static std::string E1() { return Eli("0004ACE000000001"); }
  static std::string E2() { return Eli("0004ACE000000002"); }
  SimEnclosureListing Sim(const std::string& name) { return SimEnclosureListing::Of(sim.Control("enclosures"), name); }

  // The packed record of one enclosure (request 570), read.
  std::string Record(const std::string& eli) {
    Reply r = Ask(REQ_ENCLOSURE, Node11({eli}));
    EXPECT_EQ(r.status, 0u);
    return r.fields.empty() ? std::string() : r.fields[0];
  }
  static PackedEnclosure Parsed(const std::string& record) {
    PackedEnclosure e;
    EXPECT_EQ(e.Parse(record, 0, false), record.size());
    return e;
  }
};

// Node 11's local adapter and its partner in the other host see the two
// drawers of its loops; node 12's adapter sees none.
TEST_F(EnclosureRequestTest, TheListHoldsTheEnclosuresAsTheSimulatorHasThem) {
  struct Case {
    std::vector<std::string> adapter;
    const char* serial;
  };
  for (const Case& c : {Case{Node11({}), "S0712011"},
                        Case{{U32(11), U32(0), Uid("0004AC7200000000")}, "S0712021"}}) {
    Reply r = Ask(REQ_ENCLOSURE_LIST, c.adapter);
    ASSERT_EQ(r.status, 0u) << c.serial;
    ASSERT_EQ(r.fields.size(), 1u);
    std::vector<PackedEnclosure> list;
    ASSERT_TRUE(ParseEnclosureList(r.fields[0], false, list)) << c.serial;
    ASSERT_EQ(list.size(), 2u);
    for (const PackedEnclosure& e : list) {
      const std::string name = e.Id() == "DRW1" ? "E1" : "E2";
      const SimEnclosureListing s = Sim(name);
      SCOPED_TRACE(name + " through " + c.serial);
      EXPECT_EQ(e.valid, 1);
      EXPECT_EQ(e.Id(), s.id);
      EXPECT_EQ(HexBytes(e.logicalId), s.eli);
      EXPECT_EQ(e.adapters, std::vector<std::string>{c.serial});
      EXPECT_EQ(s.temperature, std::to_string(e.temperature[0] - 20) + "C thresholds=" +
                                   std::to_string(e.Threshold(0)) + "," + std::to_string(e.Threshold(1)) + "," +
                                   std::to_string(e.Threshold(2)) + "," + std::to_string(e.Threshold(3)));
      // Sixteen drives; the enclosure-services disk that read the status
      // names itself in its slot.
      for (int slot = 0; slot < 16; ++slot) {
        EXPECT_EQ(e.slots[slot].status[0] & 0x0F, 1) << slot;
        EXPECT_EQ(e.slots[slot].status[1], slot + 1);
      }
      EXPECT_EQ(e.slots[0].drive, DiskSerial(name == "E1" ? "D01" : "D17"));
      EXPECT_EQ(e.slots[0].adapterIndex, 0);
      std::string numbers;
      for (auto& card : e.bypass) numbers += std::to_string(card[1]) + " ";
      EXPECT_EQ(numbers, "1 16 4 5 8 9 12 13 ");
    }
  }

  Reply none = Ask(REQ_ENCLOSURE_LIST, Node(12, {}));
  ASSERT_EQ(none.status, 0u);
  EXPECT_EQ(none.fields, std::vector<std::string>{U32(0)});
}

TEST_F(EnclosureRequestTest, OneEnclosureAndItsViewWithTheDescriptorPage) {
  const PackedEnclosure e2 = Parsed(Record(E2()));
  EXPECT_EQ(e2.Id(), "DRW2");
  EXPECT_EQ(e2.temperature[0], 26 + 20);

  Reply view = Ask(REQ_ENCLOSURE_VIEW, Node11({E1()}));
  ASSERT_EQ(view.status, 0u);
  ASSERT_EQ(view.fields.size(), 2u);
  const PackedEnclosure e1 = Parsed(view.fields[0]);
  EXPECT_EQ(e1.Id(), "DRW1");
  EXPECT_EQ(view.fields[0], Record(E1()));
  const std::string& page = view.fields[1];
  ASSERT_EQ(page.size(), 772u);
  EXPECT_EQ(page[0], 7);
  // The controller's texts: its serial names the enclosure, its code level
  // is the simulator's, the last 4 of its 7 characters.
  EXPECT_EQ(page.substr(704, 4), "DRW1");
  const std::string code = Sim("E1").controller;
  EXPECT_EQ(std::strlen(page.c_str() + 720), 7u);
  EXPECT_EQ("ok code=" + std::string(page.c_str() + 723), code);

  // A descriptor page that cannot be read, through any of the drives of
  // the 16 slots, leaves the second field empty.
  ASSERT_EQ(sim.Control("fault ses-busy node=11 page=7 result=-40 count=16"), "");
  Reply without = Ask(REQ_ENCLOSURE_VIEW, Node11({E1()}));
  ASSERT_EQ(without.status, 0u);
  ASSERT_EQ(without.fields.size(), 2u);
  EXPECT_EQ(Parsed(without.fields[0]).Id(), "DRW1");
  EXPECT_EQ(without.fields[1], "");
}

// A failed drive is in its slot as a drive with its fault light on, and
// named there: the enclosure is read through it as through any other.
TEST_F(EnclosureRequestTest, AFailedDriveStaysInItsSlot) {
  sim.Control("disk D02 fail");
  const PackedEnclosure e1 = Parsed(Record(E1()));
  const auto& slot = e1.slots[1];
  EXPECT_EQ(slot.status[0] & 0x0F, 1);
  EXPECT_EQ(slot.status[1], 2);
  EXPECT_EQ(slot.status[2] & 0x40, 0x40);
  EXPECT_EQ(slot.drive, DiskSerial("D02"));
  EXPECT_EQ(e1.slots[0].status[2] & 0x40, 0);
}

TEST_F(EnclosureRequestTest, Refusals) {
  sim.Control("fault sick node=12 srn=D2B35");
  const std::string sick("\x0d\x2b\x35\x00", 4);
  const std::string record = Record(E1());
  struct Case {
    const char* what;
    uint32_t code;
    std::vector<std::string> fields;
    uint32_t status;
    std::string extra;
  };
  const Case cases[] = {
      {"570 unknown id", REQ_ENCLOSURE, Node11({Eli("0004ACE000000009")}), 600, ""},
      {"590 unknown id", REQ_ENCLOSURE_VIEW, Node11({Eli("0004ACE000000009")}), 600, ""},
      {"580 unknown id", REQ_ENCLOSURE_SETTINGS, Node11({Eli("0004ACE000000009"), record}), 600, ""},
      {"570 id cut short", REQ_ENCLOSURE, Node11({E1().substr(0, 4)}), 600, ""},
      {"570 no id", REQ_ENCLOSURE, Node11({}), 600, ""},
      {"560 sick adapter", REQ_ENCLOSURE_LIST, Node(12, {}), kReqAdapterFailed, sick},
      {"570 sick adapter", REQ_ENCLOSURE, Node(12, {E1()}), kReqAdapterFailed, sick},
      {"580 sick adapter", REQ_ENCLOSURE_SETTINGS, Node(12, {E1(), record}), kReqAdapterFailed, sick},
      {"590 sick adapter", REQ_ENCLOSURE_VIEW, Node(12, {E1()}), kReqAdapterFailed, sick},
      {"560 empty node", REQ_ENCLOSURE_LIST, Node(13, {}), kReqUnusable, std::string(4, '\0')},
      {"570 unknown remote adapter", REQ_ENCLOSURE, {U32(11), U32(0), Uid("0004AC7F00000000"), E1()}, kReqUnusable,
       std::string(4, '\0')},
  };
  const std::string before = sim.Control("enclosures");
  for (const Case& c : cases) {
    Reply r = Ask(c.code, c.fields);
    EXPECT_EQ(r.status, c.status) << c.what;
    ASSERT_EQ(r.fields.size(), 1u) << c.what;
    EXPECT_EQ(r.U32(0), c.status) << c.what;
    if (!c.extra.empty()) {
      EXPECT_EQ(r.fields[0].substr(8), c.extra) << c.what;
    }
  }
  EXPECT_EQ(sim.Control("enclosures"), before);  // nothing was written
}

// A settings record that does not fit its field is refused before any
// adapter is asked.
TEST_F(EnclosureRequestTest, MalformedSettingsAreRefusedUnsent) {
  const std::string record = Record(E1());
  ASSERT_GT(record.size(), 200u);
  std::string tooManyAdapters = record;
  plat::StoreLE32(tooManyAdapters.data() + record.size() - 13, 0xFFFFFFFFu);
  std::string oneSerialMissing = record;
  plat::StoreLE32(oneSerialMissing.data() + record.size() - 13, 2);
  std::string driveCut = record.substr(0, 82 + 5 + 10);  // inside slot 1's drive record
  const std::string blocks[] = {"", record.substr(0, 1), record.substr(0, 81), driveCut,
                                record.substr(0, record.size() - 14), record.substr(0, record.size() - 1),
                                tooManyAdapters, oneSerialMissing};
  sim.Control("trace clear");
  for (const std::string& block : blocks) {
    Reply r = Ask(REQ_ENCLOSURE_SETTINGS, Node11({E1(), block}));
    EXPECT_EQ(r.status, kReqMalformedRequest) << block.size();
    EXPECT_EQ(r.fields.size(), 1u);
  }
  EXPECT_EQ(sim.Control("trace 100"), "");  // nothing went to an adapter
  // Bytes after the record are not part of it.
  EXPECT_EQ(Ask(REQ_ENCLOSURE_SETTINGS, Node11({E1(), record + std::string(8, '\0')})).status, 0u);
}

TEST_F(EnclosureRequestTest, SettingsAreWrittenAndReadBack) {
  std::string wanted = Record(E1());
  PackedEnclosure e1 = Parsed(wanted);
  // High warning threshold 45 -> 40; bypass cards 8 and 9 (a pair, ending
  // slots 5-8 and 9-12) forced to mode 8; the enclosure ID DRW1 -> NEW1.
  // The enclosure is read and written through D01 in slot 1, which stays.
  wanted[54 + 3] = static_cast<char>(40 + 20);
  wanted[e1.bypassAt + 4 * 4 + 3] = 8;
  wanted[e1.bypassAt + 4 * 5 + 3] = 8;
  wanted.replace(23 + 12, 4, "NEW1");
  const auto start = std::chrono::steady_clock::now();
  Reply r = Ask(REQ_ENCLOSURE_SETTINGS, Node11({E1(), wanted}));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.status, 0u);
  EXPECT_TRUE(r.fields.empty());
  // Each of the three writes took effect and was followed by its pause.
  EXPECT_GE(took, std::chrono::seconds(3));

  const SimEnclosureListing s = Sim("E1");
  EXPECT_EQ(s.id, "NEW1");
  EXPECT_NE(s.temperature.find("thresholds=55,40,10,5"), std::string::npos) << s.temperature;
  EXPECT_EQ(s.bypass, "1:ok 16:ok 4:ok 5:ok 8:ok,forced=8 9:ok,forced=8 12:ok 13:ok");
  EXPECT_NE(s.slots.find(" 4:D04(ses) 5:D05(bypassed) "), std::string::npos) << s.slots;
  EXPECT_NE(s.slots.find(" 12:D12(bypassed) 13:D13(ses) "), std::string::npos) << s.slots;

  // The pages read the enclosure again and see the new settings, and the
  // drives of slots 5 to 12 bypassed (status code 33).
  const PackedEnclosure after = Parsed(Record(E1()));
  EXPECT_EQ(after.Id(), "NEW1");
  EXPECT_EQ(after.Threshold(1), 40);
  EXPECT_EQ(after.bypass[4][3] & 0x1C, 8);
  EXPECT_EQ(after.bypass[5][3] & 0x1C, 8);
  for (int slot = 0; slot < 16; ++slot) {
    const bool bypassed = slot >= 4 && slot < 12;
    EXPECT_EQ(after.slots[slot].status[0] & 0x0F, 1) << slot;
    EXPECT_EQ(after.slots[slot].status[3] & 0x02, bypassed ? 2 : 0) << slot;
  }
  Reply view = Ask(REQ_ENCLOSURE_VIEW, Node11({E1()}));
  ASSERT_EQ(view.status, 0u);
  EXPECT_EQ(Parsed(view.fields[0]).Id(), "NEW1");
  Reply list = Ask(REQ_ENCLOSURE_LIST, Node11({}));
  std::vector<PackedEnclosure> enclosures;
  ASSERT_TRUE(ParseEnclosureList(list.fields.at(0), false, enclosures));
  ASSERT_EQ(enclosures.size(), 2u);
  EXPECT_TRUE(enclosures[0].Id() == "NEW1" || enclosures[1].Id() == "NEW1");

  // A power supply replaced after a fault shows swapped until the settings
  // reset its swap bit.
  sim.Control("fault power-supply enclosure=E1 n=2");
  sim.Control("clear power-supply");
  ASSERT_EQ(Sim("E1").power, "1:ok 2:ok,swap");
  wanted = Record(E1());
  ASSERT_NE(Parsed(wanted).power[1] & 0x18, 0);
  EXPECT_EQ(Ask(REQ_ENCLOSURE_SETTINGS, Node11({E1(), wanted})).status, 0u);
  EXPECT_EQ(Sim("E1").power, "1:ok 2:ok");
  EXPECT_EQ(Parsed(Record(E1())).power[1] & 0x18, 0);
}

// The settings page sends only the fields its form set: a record without
// an enclosure ID leaves the ID as it is.
TEST_F(EnclosureRequestTest, SettingsWithoutAnIdKeepTheId) {
  std::string record = Record(E1());
  record.replace(23 + 12, 4, std::string(4, '\0'));
  const std::string before = sim.Control("enclosures");
  EXPECT_EQ(Ask(REQ_ENCLOSURE_SETTINGS, Node11({E1(), record})).status, 0u);
  EXPECT_EQ(sim.Control("enclosures"), before);
}

}  // namespace
