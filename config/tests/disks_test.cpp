// Privacy records, boot records and disk numbers of attached disks against
// the simulator in this process, checked in what the simulated disks hold.
#include <gtest/gtest.h>

#include <cstring>

#include "config/diskactions.h"
#include "config/privacy.h"
#include "config/raidactions.h"
#include "config/resourcescreens.h"
#include "resourcefixture.h"

namespace cfgtest {
namespace {

std::string Record(const std::string& first8, uint32_t count, const std::string& mark, const std::string& owner) {
  std::string r(32, '\0');
  r.replace(0, first8.size(), first8);
  std::memcpy(&r[8], &count, 4);
  r.replace(16, mark.size(), mark);
  r.replace(24, owner.size(), owner);
  return r;
}

class DiskTest : public ResourceFixture {
 protected:
  // A disk's privacy record or boot block, as the simulator holds it.
  std::vector<uint8_t> Privacy(const std::string& disk) {
    std::lock_guard<std::mutex> hold(engine.lock());
    const auto& p = engine.world().disks[engine.world().DiskIndex(disk)].privacy;
    return {p.begin(), p.end()};
  }
  void SetPrivacy(const std::string& disk, const std::string& bytes) {
    std::lock_guard<std::mutex> hold(engine.lock());
    auto& p = engine.world().disks[engine.world().DiskIndex(disk)].privacy;
    std::fill(p.begin(), p.end(), 0);
    std::copy(bytes.begin(), bytes.end(), p.begin());
  }
  // Under the engine's lock.
  std::vector<uint8_t>& Boot(const std::string& disk) {
    return engine.world().disks[engine.world().DiskIndex(disk)].boot;
  }
  std::string RecordOf(const std::string& disk) {
    const std::vector<uint8_t> p = Privacy(disk);
    return {p.begin(), p.end()};
  }
  uint32_t CountOf(const std::string& disk) {
    uint32_t c;
    std::memcpy(&c, RecordOf(disk).data() + 8, 4);
    return c;
  }
  // The 'C' requests that attach (7) and detach (8), in order, by disk.
  std::vector<std::string> AttachRequests() {
    std::map<std::string, std::string> names;
    for (auto& [name, disk] : Disks()) names[disk.first.substr(0, 14)] = name;
    std::vector<std::string> out;
    for (const auto& e : Sent()) {
      if (TripleOf(e) != "2/101/6" || e.parm.size() < 20 || e.parm[2] != 'C') continue;
      if (e.parm[0] != 7 && e.parm[0] != 8) continue;
      const std::string serial(reinterpret_cast<const char*>(e.parm.data() + 4), 14);
      out.push_back((e.parm[0] == 7 ? "attach " : "detach ") + names[serial]);
    }
    engine.ClearTrace();
    return out;
  }
  std::map<std::string, uint32_t> Numbers() {
    std::lock_guard<std::mutex> hold(engine.lock());
    std::map<std::string, uint32_t> out;
    for (const auto& at : engine.world().domains[0].attachments)
      if (at.disk >= 0) out[engine.world().disks[at.disk].name] = at.number;
    return out;
  }
  void AttachBlock() {
    ASSERT_EQ(SetSdsField('C', SdsBlockSize, 11, 512, data.attributes), 0);
  }
};

TEST_F(DiskTest, PrivacyOwnersOfAttachedDisksAndTheirAccess) {
  ASSERT_TRUE(Start(System(5, "attach D1 adapter=A1 number=1\nattach D2 adapter=A1 number=2\n"
                              "attach D3 adapter=A1 number=3\nattach D4 adapter=A1 number=4\n")));
  struct Case {
    const char* disk;
    std::string record;
    bool owned;
    const char* owner;
    const char* access;
  } cases[] = {
      {"D1", std::string(32, '\0'), false, "", "Public"},
      {"D2", Record("ISALSIGN", 3, "PRIVDISK", "S0000011"), true, "S0000011", "Private"},
      // Only the mark counts: a record without the signature has an owner.
      {"D3", Record("XXXXXXXX", 0, "PRIVDISK", "S0999999"), true, "S0999999", "Other"},
      {"D4", Record("ISALSIGN", 1, "PRIVDISK", ""), true, "", "None"},
  };
  for (const Case& c : cases) SetPrivacy(c.disk, c.record);
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    ResourceItem* item = ChosenItem(&data.ResourceList, ++i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->SerialNumber, SerialOf(c.disk));
    ASSERT_EQ(item->privacy != nullptr, c.owned);
    if (c.owned) {
      EXPECT_STREQ(static_cast<char*>(item->privacy), c.owner);
    }
    std::string access;
    ASSERT_EQ(AccessText(static_cast<const uint8_t*>(item->privacy), 11, &access), 0);
    EXPECT_EQ(access, c.access);
  }
  EXPECT_EQ(ErrorScreens(), 0);

  // A read the disk refuses as unreadable is an error; any other failure
  // means no record.
  char* owner = nullptr;
  engine.Control("fault disk-transient disk=D2 result=-480");
  EXPECT_EQ(ReadPrivacy(SerialOf("D2").c_str(), 11, &owner), -1);
  EXPECT_EQ(ErrorScreens(), 1);
  engine.Control("fault disk-transient disk=D2 result=-5");
  EXPECT_EQ(ReadPrivacy(SerialOf("D2").c_str(), 11, &owner), 0);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(ErrorScreens(), 1);
  // A failure of the list's read fails the list.
  engine.Control("fault iacl-result op=27 result=-4");
  EXPECT_EQ(GenerateResourceList('C', 11, &data.ResourceList), -1);
  EXPECT_EQ(data.ResourceList.count, 0);
}

TEST_F(DiskTest, PrivacyWritesCountOnAndKeepTheSignature) {
  ASSERT_TRUE(Start(System(2, "attach D1 adapter=A1 number=1\n")));
  const std::string d1 = SerialOf("D1");
  const uint8_t owner[8] = {'S', '0', '0', '0', '0', '0', '1', '1'};
  // Whatever the area held, the count goes on from it and the signature
  // is written.
  SetPrivacy("D1", Record("GARBAGE!", 7, "", "") + "");
  {
    std::lock_guard<std::mutex> hold(engine.lock());
    engine.world().disks[0].privacy[13] = 0x5A;
  }
  ASSERT_EQ(WritePrivacy(d1.c_str(), 11, owner, 1), 0);
  EXPECT_EQ(RecordOf("D1"), Record("ISALSIGN", 8, "PRIVDISK", "S0000011"));
  // Public keeps the signature and the count, and clears the owner.
  ASSERT_EQ(WritePrivacy(d1.c_str(), 11, nullptr, 1), 0);
  EXPECT_EQ(RecordOf("D1"), Record("ISALSIGN", 9, "", ""));
  // A failed read before the write starts the count at 0.
  engine.Control("fault disk-transient disk=D1 result=-5");
  ASSERT_EQ(WritePrivacy(d1.c_str(), 11, owner, 1), 0);
  EXPECT_EQ(CountOf("D1"), 0u);
  // A failed write is shown only when asked for.
  engine.Control("fault iacl-result op=28 result=-5 count=2");
  EXPECT_EQ(WritePrivacy(d1.c_str(), 11, nullptr, 0), 2);
  EXPECT_EQ(ErrorScreens(), 0);
  EXPECT_EQ(WritePrivacy(d1.c_str(), 11, nullptr, 1), 2);
  EXPECT_EQ(ErrorScreens(), 1);
  EXPECT_EQ(RecordOf("D1").substr(16, 8), "PRIVDISK");

  // Access from the list: Private names this adapter, NoAccess nobody;
  // an adapter without a serial changes nothing.
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  ResourceItem* item = ChosenItem(&data.ResourceList, 1);
  ASSERT_EQ(SetDiskAccess(item, DiskAccess::NoAccess), 0);
  EXPECT_EQ(RecordOf("D1").substr(16), std::string("PRIVDISK") + std::string(8, '\0'));
  ASSERT_EQ(SetDiskAccess(item, DiskAccess::Private), 0);
  EXPECT_EQ(RecordOf("D1").substr(16), "PRIVDISKS0000011");
  const std::string before = RecordOf("D1");
  char serial[9];
  std::memcpy(serial, CurrentAdapter->serial, sizeof serial);
  CurrentAdapter->serial[0] = '\0';
  EXPECT_EQ(SetDiskAccess(item, DiskAccess::Public), 0);
  EXPECT_EQ(RecordOf("D1").substr(16), std::string(16, '\0'));
  SetPrivacy("D1", before);
  EXPECT_EQ(SetDiskAccess(item, DiskAccess::Private), 1);
  EXPECT_EQ(RecordOf("D1"), before);
  std::memcpy(CurrentAdapter->serial, serial, sizeof serial);

  // A detach through the transaction layer leaves the disk public.
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  item = ChosenItem(&data.ResourceList, 1);
  ASSERT_NE(item->privacy, nullptr);
  ASSERT_EQ(IaclResourceDelete(11, 'C', item->SerialNumber, item->privacy), 0);
  EXPECT_EQ(RecordOf("D1").substr(16), std::string(16, '\0'));
  EXPECT_EQ(Disks()["D1"].second, "free");
}

TEST_F(DiskTest, BootRecordsAreFoundBoundedAndClearedWhenTheUserAgrees) {
  ASSERT_TRUE(Start(System(2, "")));
  const std::string d1 = SerialOf("D1");
  struct Case {
    size_t size;
    bool signature;
    int probe;
  } cases[] = {
      {512, false, kNoBootRecord},
      {512, true, kBootRecordFound},
      // An area longer than a block is read as its first block.
      {100000, true, kNoBootRecord},
      {1, false, kNoBootRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    {
      std::lock_guard<std::mutex> hold(engine.lock());
      Boot("D1").assign(c.size, 0x11);
      if (c.signature) {
        Boot("D1")[c.size - 2] = 0x55;
        Boot("D1")[c.size - 1] = 0xAA;
      }
    }
    EXPECT_EQ(ProbeBootRecord(d1.c_str(), 11), c.probe);
  }

  ASSERT_EQ(GenerateResourceList('A', 11, &data.ResourceList), 0);
  ResourceItem* disk = ChosenItem(&data.ResourceList, 1);
  ASSERT_EQ(disk->SerialNumber, d1);
  // No record: nothing asked.
  {
    std::lock_guard<std::mutex> hold(engine.lock());
    Boot("D1").assign(512, 0);
  }
  EXPECT_EQ(ClearBootRecord(disk), 1);
  // A record: the question defaults to no, which keeps it.
  {
    std::lock_guard<std::mutex> hold(engine.lock());
    Boot("D1")[510] = 0x55;
    Boot("D1")[511] = 0xAA;
  }
  term.Keys({kEnter});
  EXPECT_EQ(ClearBootRecord(disk), 1);
  EXPECT_NE(term.output.find("holds a master boot record"), std::string::npos);
  EXPECT_EQ(ProbeBootRecord(d1.c_str(), 11), kBootRecordFound);
  term.Keys({kDown, kEnter});
  EXPECT_EQ(ClearBootRecord(disk), 1);
  {
    std::lock_guard<std::mutex> hold(engine.lock());
    EXPECT_EQ(Boot("D1"), std::vector<uint8_t>(512, 0));
  }
  // The first read failing gives 7, silently; a failed write is shown.
  engine.Control("fault disk-transient disk=D1 result=-5");
  EXPECT_EQ(ClearBootRecord(disk), 7);
  {
    std::lock_guard<std::mutex> hold(engine.lock());
    Boot("D1")[510] = 0x55;
    Boot("D1")[511] = 0xAA;
  }
  engine.Control("fault iacl-result op=28 result=-5");
  term.Keys({kDown, kEnter});
  EXPECT_EQ(ClearBootRecord(disk), 2);
  EXPECT_EQ(ErrorScreens(), 1);
}

TEST_F(DiskTest, DiskNumbersAreAskedInHexAndTakenNumbersMoveUp) {
  ASSERT_TRUE(Start(System(6, "attach D1 adapter=A1 number=4\nattach D2 adapter=A1 number=5\n"
                              "attach D3 adapter=A1 number=6\nattach D4 adapter=A1 number=9\n")));
  AttachBlock();
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  engine.ClearTrace();
  // A wrong answer is said so; 0 and numbers above 254 are asked again
  // without a word; a free number is taken as it is.
  uint32_t number = 10;
  term.Keys({"Z", "Z", kEnter, "0", "0", kEnter, "F", "F", kEnter, "0", "7", kEnter});
  ASSERT_EQ(AskDiskNumber(&data, 11, &number), 0);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(ErrorScreens(), 1);
  EXPECT_NE(LogText().find("two hexadecimal digits"), std::string::npos);
  EXPECT_NE(term.output.find("0A"), std::string::npos);

  // 4 is taken: declining asks again, Exit leaves.
  term.Keys({"0", "4", kEnter, kEnter, kEsc});
  EXPECT_EQ(AskDiskNumber(&data, 11, &number), -1);
  EXPECT_TRUE(AttachRequests().empty());

  // Agreeing moves 6 to 7, 5 to 6 and 4 to 5, the last first; 9 stays.
  term.Keys({"0", "4", kEnter, kDown, kEnter, kDown, kEnter});
  ASSERT_EQ(AskDiskNumber(&data, 11, &number), 0);
  EXPECT_EQ(number, 4u);
  EXPECT_NE(term.output.find("Disks to move: 3."), std::string::npos);
  EXPECT_EQ(AttachRequests(), (std::vector<std::string>{"detach D3", "attach D3", "detach D2", "attach D2",
                                                         "detach D1", "attach D1"}));
  EXPECT_EQ(Numbers(), (std::map<std::string, uint32_t>{{"D1", 5}, {"D2", 6}, {"D3", 7}, {"D4", 9}}));
}

TEST_F(DiskTest, NoRoomAboveTheLastNumberAndTheFirstProposal) {
  ASSERT_TRUE(Start(System(3, "attach D1 adapter=A1 number=253\nattach D2 adapter=A1 number=254\n")));
  AttachBlock();
  ASSERT_EQ(GenerateResourceList('C', 11, &data.ResourceList), 0);
  uint32_t number = 1;
  term.Keys({"F", "D", kEnter, kDown, kEnter, kEsc});
  EXPECT_EQ(AskDiskNumber(&data, 11, &number), -1);
  EXPECT_NE(LogText().find("cannot be moved up"), std::string::npos);
  EXPECT_EQ(Numbers(), (std::map<std::string, uint32_t>{{"D1", 253}, {"D2", 254}}));

  // With nothing attached the first disk is proposed 20, shown as 14, and
  // is attached with it.
  EmptyResourceList(&data.ResourceList);
  ResourceItem* chosen = nullptr;
  ASSERT_EQ(GenerateResourceList('A', 11, &data.candidateList), 0);
  chosen = reinterpret_cast<ResourceItem*>(Que_RemoveHead(&data.candidateList.queue));
  --data.candidateList.count;
  term.output.clear();
  term.Keys({kEnter});
  ASSERT_EQ(AttachDisk(&data, 11, chosen), 0);
  EXPECT_NE(term.output.find("14"), std::string::npos);
  EXPECT_EQ(Numbers()["D3"], 20u);
}

}  // namespace
}  // namespace cfgtest
