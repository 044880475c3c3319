// Candidates, creating, deleting and attaching, and the requests about one
// resource, through the library against small simulated systems.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simfixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/physicalposition.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "storage_hw.h"

using ssatest::DiskSerial;
using ssatest::SimTest;

namespace {

// One RAID adapter: eight free disks on its first loop, two on its second,
// one with 524-byte blocks; a RAID-5 array R1 of D9 and D10 and one more
// disk on the second loop; D12 attached as disk 5.
std::string SmallSystem(int freeOnFirstLoop = 8) {
  // The adapter line names L1 and L2 as its sic0 and sic1, and the lines after it add disks, the
  // array and an attachment by name, so a name must be declared before a later line uses it.
  std::string hw =
      "loop L1\nloop L2\n"
      "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n";
  // Disks are declared first-loop first, so with the default of 8 the second loop's D90 to D94 are
  // the 9th to 13th disks: Serial(9) is D90, Serial(10) is D91 and Serial(13) is D94. A larger
  // argument shifts those numbers, which only the twenty-disk test uses.
  for (int i = 1; i <= freeOnFirstLoop; ++i) hw += "disk D" + std::to_string(i) + " loop=L1\n";
  // D93 is the one disk given blocksize=524, which keeps it out of candidate lists taken at the
  // 512 value.
  hw += "disk D90 loop=L2\ndisk D91 loop=L2\ndisk D92 loop=L2\ndisk D93 loop=L2 blocksize=524\ndisk D94 loop=L2\n";
  // R1 takes three of the five second-loop disks, and D94 is attached on the next line, so the
  // second loop has no free disk but D93.
  hw += "array R1 adapter=A1 kind=K members=D90,D91,D92\n";
  // D94 holds disk number 5, so GetNextDiskNumber first answers 6 and an RDV block asking for 5
  // conflicts.
  hw += "attach D94 adapter=A1 number=5\n";
  return hw;
}

// The serial of the description's n-th disk (in declaration order, from 1).
std::string Serial(int n) { return DiskSerial(n); }

// An array's serial: its name filled to 14 characters, then its letter.
std::string ArraySerial(std::string name, char letter) {
  // resize pads a short name with '_' and also cuts a longer one to 14: "R1" becomes
  // "R1____________", and 'K' makes the 15-character serial.
  name.resize(14, '_');
  return name + letter;
}

// Counts the trace entries with command 101 whose first parameter byte is the opcode. The bool
// adds as 0 or 1, and an empty parm is tested first so parm[0] is never read past its end.
int Count(const std::vector<qvxsim::TraceEntry>& t, int opcode) {
  int n = 0;
  for (auto& e : t) n += e.command == 101 && !e.parm.empty() && e.parm[0] == opcode;
  return n;
}

// SetUp loads the default system; a test that needs another layout calls Load again, which
// replaces it, as the twenty-disk test does.
class CreateTest : public SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(SmallSystem())); }

  // The default RDV block of a filter.
  static void Defaults(Filter* f, uint8_t block[32]) {
    ASSERT_EQ(f->LoadSds(0), 0);
    // Zeroing first means no value written into the block by an earlier use, such as the strip
    // size below, survives into the new defaults.
    std::memset(block, 0, 32);
    f->FillDefaultRdvs(block);
  }

  static std::vector<std::string> Listed(Filter* f) {
    std::vector<std::string> out;
    // RefreshResources(1) is called again as the bound of each pass, and an index whose
    // GetResource fails is skipped, so the list can be shorter than the count.
    for (int32_t i = 0; i < f->RefreshResources(1); ++i) {
      Resource* r = nullptr;
      if (f->GetResource(i, r) == 0) out.push_back(r->GetSerialNumber());
    }
    return out;
  }
};

}  // namespace

// Each expected Value() is port letter times 65536 plus a middle byte times 256 plus a low byte,
// e.g. 'A'*65536 + 253*256 + 5 for the second reply.
TEST(PhysicalPositionTest, ValuesAndOrder) {
  struct Case {
    uint8_t s[4];
    uint32_t value, port;
  } cases[] = {
      {{3, 7, 255, 255}, 'B' * 65536u + 252 * 256 + 7, 'B'},  // reached only through port B
      {{9, 9, 2, 5}, 'A' * 65536u + 253 * 256 + 5, 'A'},
      {{255, 255, 255, 255}, 'B' * 65536u + 0 * 256 + 255, 'B'},
  };
  for (auto& c : cases) {
    PhysicalPosition p;
    p.SetFromReply(c.s);
    EXPECT_EQ(p.Value(), c.value);
    EXPECT_EQ(p.GetPort(), c.port);
  }
  PhysicalPosition unknown, a, b;
  unknown.Set(PhysicalPosition::kUnknown, 255, 255);
  EXPECT_EQ(unknown.Value(), 0x00FF00FFu);
  a.Set('A', 1, 9);
  b.Set('B', 1, 9);
  // B after A holds with equal other parts, and the unknown position sorts after both.
  EXPECT_TRUE(b.IsAfter(a));
  EXPECT_TRUE(unknown.IsAfter(b));
}

// An empty list gives 5; otherwise the answer is the first missing number above the smallest used
// one: {5,6,8} gives 7, {9} gives 10, and {6,5,9,6} sorts to 5,6,6,9 and gives 7.
TEST(FreeNumberTest, UsedNumbersAndTheFirstGap) {
  struct Case {
    std::vector<uint32_t> used;
    uint32_t next;
  } cases[] = {{{5, 6, 8}, 7}, {{5, 6, 7}, 8}, {{}, 5}, {{6, 5, 9, 6}, 7}, {{9}, 10}};
  for (auto& c : cases) {
    std::vector<uint32_t> list;
    for (uint32_t v : c.used) Filter::InsertSorted(list, v);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end()));
    EXPECT_EQ(Filter::NextFreeNumber(list), c.next);
    // Each inserted number, duplicates included, reads as taken (0), and 100 as free (1).
    for (uint32_t v : c.used) EXPECT_EQ(Filter::IsNumberFree(list, v), 0u);
    EXPECT_EQ(Filter::IsNumberFree(list, 100), 1u);
  }
}

TEST_F(CreateTest, CandidatesFollowTheValuesAndTheLoops) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  uint8_t block[32];
  Defaults(k, block);
  int32_t count = -1;
  ASSERT_EQ(k->GetCandidates(block, count), 0);
  EXPECT_EQ(count, 8);  // the free disks on the first loop
  EXPECT_EQ(k->GetCandidateCount(), 8);
  Resource* r = nullptr;
  // Index 8 is one past the last of the eight candidates at 0 to 7.
  EXPECT_EQ(k->GetCandidate(8, r), kStatusCandidateEnd);
  EXPECT_EQ(k->IsCandidate(Serial(3).c_str()), 1u);
  EXPECT_EQ(k->IsCandidate(Serial(2).c_str()), 0u);  // the cursor moved past it

  // In loop order from port A: D1 is one hop from the adapter's port 1.
  int32_t portA = 0;
  // portA receives how many candidates are reached through port A; all eight are here.
  ASSERT_EQ(k->SortCandidatesByPosition(portA), 0);
  EXPECT_EQ(portA, 8);
  k->RewindCandidates();
  std::vector<std::string> order;
  while (k->NextCandidate(r) == 0) order.push_back(r->GetSerialNumber());
  ASSERT_EQ(order.size(), 8u);
  EXPECT_EQ(order.front(), Serial(1));
  EXPECT_EQ(order.back(), Serial(8));

  // The second network, whose 524-byte disk is no candidate at 512.
  const SdsEntry* e = nullptr;
  // The empty body only walks the entries; e is null if the list ends without id 21, which the
  // assertion catches.
  for (e = k->FirstSdsEntry(); e && e->id != 21; e = k->NextSdsEntry()) {
  }
  ASSERT_NE(e, nullptr);
  // Writes 1 into the field that entry's offset and width mark within the 32-byte block.
  Resource::InsertBitField(block, e->offset, e->width, 1);
  ASSERT_EQ(k->GetCandidates(block, count), 0);
  EXPECT_EQ(count, 0);  // every 512-byte disk of the second loop is in R1 or attached
  EXPECT_EQ(k->NextCandidate(r), kStatusCandidateEnd);
}

TEST_F(CreateTest, RefusedValuesAndUnknownPositions) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  uint8_t block[32];
  Defaults(k, block);
  // The strip size out of its limits: the adapter refuses with -485.
  Resource::InsertBitField(block, 48, 16, 4096);
  int32_t count = -1;
  EXPECT_EQ(k->GetCandidates(block, count), kStatusNotACandidate);
  // A refused request leaves the count at 0 and the cursor already at its end.
  EXPECT_EQ(count, 0);
  Resource* r = nullptr;
  EXPECT_EQ(k->NextCandidate(r), kStatusCandidateEnd);
  // A disk number in use conflicts (-492 -> 107).
  Filter* c = a.GetFilter('C');
  Defaults(c, block);
  // Bits 16 to 31 get 5, the number D94 already holds.
  Resource::InsertBitField(block, 16, 16, 5);
  EXPECT_EQ(c->GetCandidates(block, count), kStatusRdvConflict);

  // Hardware inquiries that fail with -14 sort last and are not port A.
  Defaults(k, block);
  ASSERT_EQ(k->GetCandidates(block, count), 0);
  const std::string lost = Serial(1);
  TamperIacl([&](IaclExchange& x) {
    // 0xFFF2 stored as a 16-bit little-endian result is -14, set only for opcode 16 naming D1 in
    // parameter bytes 4 to 18; D1 then sorts to index 7 and portA drops from 8 to 7.
    if (x.opcode == 16 && std::memcmp(x.parm + 4, lost.data(), 15) == 0) plat::StoreLE16(x.result, 0xFFF2);
  });
  int32_t portA = 0;
  ASSERT_EQ(k->SortCandidatesByPosition(portA), 0);
  EXPECT_EQ(portA, 7);
  ASSERT_EQ(k->GetCandidate(7, r), 0);
  EXPECT_EQ(std::string(r->GetSerialNumber()), lost);
}

TEST_F(CreateTest, TwentyCandidatesAreReadInPagesOfSixteenAndFour) {
  // Reloading with 20 free first-loop disks replaces the system SetUp built.
  ASSERT_TRUE(Load(SmallSystem(20)));
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  uint8_t block[32] = {};
  ASSERT_EQ(k->LoadSds(0), 0);
  k->FillDefaultRdvs(block);
  std::vector<uint32_t> pages;
  TamperIacl([&](IaclExchange& x) {
    // Records the LE32 at parameter bytes 40 to 43 of each opcode-6 request long enough to hold
    // it; 16 plus 4 covers all 20 candidates.
    if (x.opcode == 6 && x.parmSize >= 44) pages.push_back(plat::LoadLE32(x.parm + 40));
  });
  int32_t count = 0;
  ASSERT_EQ(k->GetCandidates(block, count), 0);
  EXPECT_EQ(count, 20);
  EXPECT_EQ(pages, (std::vector<uint32_t>{16, 4}));
}

TEST_F(CreateTest, ArraysAreCreatedFromCandidatesAndDeleted) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  Filter* free = a.GetFilter('A');
  const size_t freeBefore = Listed(free).size();
  uint8_t block[32];
  Defaults(k, block);
  const std::string s1 = Serial(1), s2 = Serial(2), s3 = Serial(3);
  const char* members[] = {s1.c_str(), s2.c_str(), s3.c_str()};
  ASSERT_EQ(k->CreateResource("NEWARRAY", block, 3, members), 0);
  EXPECT_EQ(Listed(free).size(), freeBefore - 3);
  auto arrays = Listed(k);
  ASSERT_EQ(arrays.size(), 2u);
  // The new array is listed after R1, at index 1.
  EXPECT_EQ(arrays[1], ArraySerial("NEWARRAY", 'K'));
  Resource* made = k->FindResource(ArraySerial("NEWARRAY", 'K').c_str(), 0);
  ASSERT_NE(made, nullptr);
  uint32_t total = 0;
  ASSERT_EQ(made->LoadComponents(total, 1), 0);
  EXPECT_EQ(total, 3u);

  // The refusals the adapter gives reach the caller as their codes.
  EXPECT_EQ(k->CreateResource("NEWARRAY", block, 3, members), kStatusNameExists);
  // With the default of 8 free disks, the 9th declared disk is D90.
  const std::string taken = Serial(9), s4 = Serial(4);  // the 9th disk, D90, is in R1
  const char* notFree[] = {s1.c_str(), taken.c_str(), s4.c_str()};
  EXPECT_EQ(k->CreateResource("OTHER", block, 3, notFree), kStatusBadComponents);

  int16_t failing = 0;
  EXPECT_EQ(k->DeleteResource("NOSUCHARRAY", failing, 0), kStatusNoSuchResource);
  ASSERT_EQ(k->DeleteResource(ArraySerial("NEWARRAY", 'K').c_str(), failing, 0), 0);
  EXPECT_EQ(Listed(k).size(), 1u);
  EXPECT_EQ(Listed(free).size(), freeBefore);
}

TEST_F(CreateTest, LimitsAreEnforcedBeforeAnythingIsSent) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  uint8_t block[32];
  Defaults(k, block);
  std::vector<std::string> serials;
  for (int i = 1; i <= 17; ++i) serials.push_back(Serial(i));
  std::vector<const char*> p;
  for (auto& s : serials) p.push_back(s.c_str());
  // Draining the trace first makes the count at the end cover only the three refused calls, which
  // must send no opcode-7 request.
  Sent();
  EXPECT_EQ(k->CreateResource("BIG", block, 17, p.data()), kStatusBadComponents);
  EXPECT_EQ(k->CreateResource("SIXTEENCHARSXXXX", block, 3, p.data()), kStatusSerialLength);
  const char* longSerial[] = {"0123456789ABCDEFG"};
  EXPECT_EQ(k->CreateResource("OK", block, 1, longSerial), kStatusSerialLength);
  EXPECT_EQ(Count(Sent(), 7), 0);
}

TEST_F(CreateTest, AttachGivesTheNextFreeNumberAndRewritesThePrivacyRecord) {
  Adapter a(11, nullptr);
  Filter* c = a.GetFilter('C');
  uint32_t next = 0;
  int16_t failing = 0;
  ASSERT_EQ(a.GetNextDiskNumber(failing, next), 0);
  // Numbers start at 5 and D94 holds 5, so 6 is the first free one.
  EXPECT_EQ(next, 6u);

  const std::string s1 = Serial(1);
  // 0xFFFFFFFF asks for no set number, and the disk gets the next free one, 6.
  ASSERT_EQ(c->AttachResource(s1.c_str(), 0xFFFFFFFF, 1), 0);
  Resource* attached = c->FindResource(s1.c_str(), 1);
  ASSERT_NE(attached, nullptr);
  int32_t number = -1;
  ASSERT_EQ(attached->ReadDeviceNumber(number), 0);
  EXPECT_EQ(number, 6);
  Resource::AccessResult access{};
  ASSERT_EQ(attached->ReadDiskAccess(access), 0);
  EXPECT_EQ(access.state, Resource::kAccessNone);

  struct Case {
    const char* what;
    std::string serial;
    uint32_t number;
    int32_t want;
  } cases[] = {
      {"number in use", Serial(2), 6, kStatusNumberInUse},
      {"number 0", Serial(2), 0, kStatusNumberInUse},
      {"an array member is no candidate", Serial(9), 9, kStatusNotACandidate},
  };
  for (auto& cs : cases) EXPECT_EQ(c->AttachResource(cs.serial.c_str(), cs.number, 1), cs.want) << cs.what;
  EXPECT_EQ(a.GetFilter('K')->AttachResource(Serial(2).c_str(), 9, 1), kStatusNoSuchFilter);

  ASSERT_EQ(c->AttachResource(Serial(2).c_str(), 8, 1), 0);
  ASSERT_EQ(a.GetNextDiskNumber(failing, next), 0);
  // With 5, 6 and 8 taken the first gap is 7, as in the free-number cases.
  EXPECT_EQ(next, 7u);
}

TEST_F(CreateTest, HotSparesAndIdentifyLights) {
  Adapter a(11, nullptr);
  Filter* y = a.GetFilter('Y');
  EXPECT_EQ(a.GetFilter('C')->CreateHotSpare(Serial(4).c_str()), kStatusNoSuchFilter);
  ASSERT_EQ(y->CreateHotSpare(Serial(4).c_str()), 0);
  EXPECT_EQ(Listed(y), (std::vector<std::string>{Serial(4)}));

  Filter* d = a.GetFilter('D');
  EXPECT_EQ(d->FlashResource("", 1), kStatusNoSuchResource);
  ASSERT_EQ(d->FlashResource(Serial(2).c_str(), 1), 0);
  ASSERT_EQ(a.GetFilter('K')->FlashResource(ArraySerial("R1", 'K').c_str(), 1), 0);
  auto lit = [&] {
    int n = 0;
    for (auto& disk : engine.world().disks) n += disk.identify;
    return n;
  };
  // One light for D2 and one for each of R1's three members gives 4; creating the hot spare lights
  // none.
  EXPECT_EQ(lit(), 4);
  ASSERT_EQ(a.FlashAllOff(1), 0);
  EXPECT_EQ(lit(), 0);
}

TEST_F(CreateTest, ComponentExchangeAndItsCandidates) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  uint8_t block[32];
  Defaults(k, block);
  const std::string s1 = Serial(1), s2 = Serial(2), s3 = Serial(3);
  const char* members[] = {s1.c_str(), s2.c_str(), s3.c_str()};
  ASSERT_EQ(k->CreateResource("X", block, 3, members), 0);
  Resource* arr = k->FindResource(ArraySerial("X", 'K').c_str(), 1);
  ASSERT_NE(arr, nullptr);

  uint32_t count = 0;
  ASSERT_EQ(arr->LoadExchangeCandidates(count), 0);
  // After X takes D1 to D3, D4 to D8 remain free on the first loop.
  EXPECT_EQ(count, 6u);  // the five free disks of the loop and the blank entry
  char serial[16];
  uint8_t bytes[2];
  ASSERT_EQ(arr->FirstExchangeCandidate(serial, bytes), 0);
  // Each step overwrites serial, so after count-1 steps it holds the last entry.
  for (uint32_t i = 1; i < count; ++i) ASSERT_EQ(arr->NextExchangeCandidate(serial, bytes), 0);
  EXPECT_STREQ(serial, "Blank ReservedZ");
  EXPECT_EQ(bytes[0], 20);
  EXPECT_EQ(arr->NextExchangeCandidate(serial, bytes), kStatusEndOfList);
  // Index count is one past the last entry.
  EXPECT_EQ(arr->GetExchangeCandidate(serial, static_cast<int32_t>(count)), kStatusEndOfList);

  const std::string s5 = Serial(5);
  ASSERT_EQ(arr->ExchangeComponent(s2.c_str(), s5.c_str()), 0);
  uint32_t total = 0;
  ASSERT_EQ(arr->LoadComponents(total, 1), 0);
  EXPECT_TRUE(arr->HasComponent(s5.c_str(), 1));
  EXPECT_FALSE(arr->HasComponent(s2.c_str(), 1));
  // A disk of another network, or one already in use, cannot come in.
  EXPECT_EQ(arr->ExchangeComponent(s1.c_str(), Serial(9).c_str()), 5);
}

TEST_F(CreateTest, ComponentOrderIsReadAndWritten) {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  Resource* arr = k->FindResource(ArraySerial("R1", 'K').c_str(), 1);
  ASSERT_NE(arr, nullptr);
  int16_t failing = 0;
  const uint8_t two = 2;
  // A null serial list with one value sets every member, as the loop below checks for all three.
  ASSERT_EQ(arr->SetComponentOrder(nullptr, &two, 1, failing), 0);
  ASSERT_EQ(arr->LoadComponentOrder(failing), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(arr->ComponentAt(i)->GetOrderBytes()[0], 2) << i;

  // Only the named member changes; a serial that is no member is skipped.
  const std::string member = Serial(10);
  const char* serials[] = {"NOTAMEMBER0000D", member.c_str()};
  const uint8_t values[] = {7, 4};
  ASSERT_EQ(arr->SetComponentOrder(serials, values, 2, failing), 0);
  ASSERT_EQ(arr->LoadComponentOrder(failing), 0);
  // Members come back in declaration order D90, D91, D92, so index 1 is D91, the only one named.
  EXPECT_EQ(arr->ComponentAt(0)->GetOrderBytes()[0], 2);
  EXPECT_EQ(arr->ComponentAt(1)->GetOrderBytes()[0], 4);
  EXPECT_EQ(arr->ComponentAt(2)->GetOrderBytes()[0], 2);

  Resource* disk = a.GetFilter('D')->FindResource(Serial(1).c_str(), 1);
  ASSERT_NE(disk, nullptr);
  EXPECT_EQ(disk->LoadComponentOrder(failing), kStatusNotAnArray);
}

TEST_F(CreateTest, DiskServiceRequests) {
  Adapter a(11, nullptr);
  Filter* free = a.GetFilter('A');
  Resource* d1 = free->FindResource(Serial(1).c_str(), 1);
  ASSERT_NE(d1, nullptr);
  EXPECT_EQ(d1->Test(), 0);
  EXPECT_EQ(d1->Certify(), 0);
  // The certify is let finish so the disk is idle again before Format is asked.
  clock.Advance(20000);  // the certify runs to its end
  // Block size 0 keeps the disk's own.
  engine.world().disks[0].blockSize = 524;
  ASSERT_EQ(d1->Format(0u), 0);
  EXPECT_EQ(engine.world().disks[0].blockSize, 524u);
  clock.Advance(20000);

  // Service mode: the disk shows wrapped until the adapter resets it.
  ASSERT_EQ(d1->Wrap(), 0);
  EXPECT_TRUE(engine.world().disks[0].wrapped);
  int16_t failing = 0;
  ASSERT_EQ(a.ResetServiceMode(failing), 0);
  EXPECT_FALSE(engine.world().disks[0].wrapped);

  // A disk in an array can be neither formatted nor wrapped.
  Resource* member = a.GetFilter('D')->FindResource(Serial(9).c_str(), 1);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->Format(0u), kStatusWrongUsage);
  EXPECT_EQ(member->Wrap(), kStatusWrongUsage);

  uint32_t port = 0, x = 0, y = 0;
  uint8_t byte = 9;
  ASSERT_EQ(d1->GetHardwareIds(port, x, y, byte), 0);
  EXPECT_EQ(port, 0u);
  EXPECT_EQ(x, 0u);  // next to port 1
  EXPECT_EQ(byte, 0);

  EXPECT_EQ(d1->AdapterAcceptsIacl(), 1u);
  const std::string reply = Control("fault iacl-refused adapter=A1 count=1");
  EXPECT_EQ(reply.substr(0, 2), "ok") << reply;
  // The fault's count of 1 makes only the next check answer 0.
  EXPECT_EQ(d1->AdapterAcceptsIacl(), 0u);
}

TEST_F(CreateTest, BootRecordsAreFoundAndDeletedOnFreeDisksOnly) {
  Adapter a(11, nullptr);
  auto& disks = engine.world().disks;
  for (int i : {0, 12}) {
    // World disk 0 is D1 and disk 12 is D94, the 13th declared, which is attached and so found in
    // filter C.
    disks[i].boot[510] = 0x55;
    disks[i].boot[511] = 0xAA;
  }
  Resource* d1 = a.GetFilter('A')->FindResource(Serial(1).c_str(), 1);
  Resource* host = a.GetFilter('C')->FindResource(Serial(13).c_str(), 1);
  ASSERT_NE(d1, nullptr);
  ASSERT_NE(host, nullptr);
  uint32_t flag = 0;
  Sent();
  ASSERT_EQ(host->HasMasterBootRecord(flag), 0);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(Count(Sent(), 27), 2);  // its length, then the block
  EXPECT_EQ(host->DeleteMasterBootRecord(flag), kStatusBootRecordInUse);
  // The refused delete leaves the host's signature untouched.
  EXPECT_EQ(disks[12].boot[511], 0xAA);
  ASSERT_EQ(d1->DeleteMasterBootRecord(flag), 0);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(disks[0].boot[511], 0);
  ASSERT_EQ(d1->HasMasterBootRecord(flag), 0);
  EXPECT_EQ(flag, 0u);

  // A longer block is read whole, and its end decides.
  uint32_t reads = 0;
  TamperIacl([&](IaclExchange& x) {
    // Every opcode-27 reply for filter A claims 1024 bytes; only a status buffer of 8 plus 1024
    // bytes, the second read, gets the signature in its last two bytes.
    if (x.opcode != 27 || x.letter != 'A') return;
    ++reads;
    plat::StoreLE32(x.stat + 4, 1024);
    if (x.statSize == 8 + 1024) x.stat[8 + 1022] = 0x55, x.stat[8 + 1023] = 0xAA;
  });
  ASSERT_EQ(d1->HasMasterBootRecord(flag), 0);
  EXPECT_EQ(reads, 2u);
  EXPECT_EQ(flag, 1u);
  // Clearing the hook keeps later exchanges untouched.
  TamperIacl(nullptr);
}

TEST_F(CreateTest, AFailedMemberDegradesItsArray) {
  ASSERT_EQ(Control("disk D91 fail").substr(0, 2), "ok");
  EXPECT_EQ(Control("disk NODISK fail").substr(0, 5), "error");
  Adapter a(11, nullptr);
  Resource* arr = a.GetFilter('K')->FindResource(ArraySerial("R1", 'K').c_str(), 1);
  ASSERT_NE(arr, nullptr);
  char serial[16];
  uint8_t bytes[2];
  arr->GetIdentity(serial, bytes);
  EXPECT_EQ(bytes[0], '+');
  uint32_t total = 0;
  ASSERT_EQ(arr->LoadComponents(total, 1), 0);
  std::string states;
  for (int i = 0; arr->ComponentAt(i); ++i) {
    arr->ComponentAt(i)->GetIdentity(serial, bytes);
    states += static_cast<char>(bytes[0]);
  }
  // D91 is R1's second member, so its '<' is in the middle.
  EXPECT_EQ(states, "A<A");
  // The failed disk answers its test with a hardware error.
  Resource* d = a.GetFilter('D')->FindResource(Serial(10).c_str(), 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Test(), -4);
  ASSERT_EQ(Control("disk D91 return").substr(0, 2), "ok");
  // The array is looked up again after the disk's return, so its identity is read anew, not from
  // before.
  arr = a.GetFilter('K')->FindResource(ArraySerial("R1", 'K').c_str(), 1);
  arr->GetIdentity(serial, bytes);
  EXPECT_EQ(bytes[0], '*');
}
