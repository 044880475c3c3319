// The disk service aids: the block-size answers, which disks count as free
// for the destructive aids, and the screen's actions against the simulator
// in this process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/serviceaids.h"
#include "resourcefixture.h"

namespace cfgtest {
namespace {

TEST(BlockSizeAnswer, TakesThreeDigitsFor512Or524Only) {
  struct Case {
    const char* answer;
    bool ok;
    uint32_t size;
  } const cases[] = {
      {"512", true, 512}, {"524", true, 524}, {"513", false, 0},  {"51", false, 0},   {"", false, 0},
      {"5 2", false, 0},  {"0x2", false, 0},  {"020", false, 0},  {"100", false, 0},
      {"ABC", false, 0},  {"-12", false, 0},  {"1024", false, 0},
  };
  for (const Case& c : cases) {
    char answer[5] = {};
    std::strncpy(answer, c.answer, 3);
    uint32_t size = 0;
    const bool ok = BlockSizeAnswer(answer, &size);
    EXPECT_EQ(ok, c.ok) << c.answer;
    if (c.ok) {
      EXPECT_EQ(size, c.size) << c.answer;
    }
  }
}

class ServiceAidsTest : public ResourceFixture {
 protected:
  void TearDown() override {
    NotHidden = 1;
    ResourceFixture::TearDown();
  }
  ResourceItem* DiskItem(const std::string& name) {
    EmptyResourceList(&data.ResourceList);
    if (GenerateResourceList('D', 11, &data.ResourceList) != 0) return nullptr;
    const std::string serial = SerialOf(name);
    for (QUE* q = Que_First(&data.ResourceList.queue); q != nullptr && q != &data.ResourceList.queue; q = Que_Next(q))
      if (serial == reinterpret_cast<ResourceItem*>(q)->SerialNumber) return reinterpret_cast<ResourceItem*>(q);
    return nullptr;
  }
};

TEST_F(ServiceAidsTest, OnlyDisksNoResourceUsesAreFree) {
  ASSERT_TRUE(Start(System(7,
                           "array R5 adapter=A1 kind=K members=D1,D2,D3\n"
                           "attach D4 adapter=A1 number=20\n"
                           "hotspare D5 adapter=A1\n")));
  const struct {
    const char* disk;
    int free;
  } cases[] = {{"D1", 0}, {"D3", 0}, {"D4", 0}, {"D5", 0}, {"D6", 1}, {"D7", 1}};
  for (const auto& c : cases) {
    ResourceItem* disk = DiskItem(c.disk);
    ASSERT_NE(disk, nullptr) << c.disk;
    EXPECT_EQ(DiskIsFree(disk, 11), c.free) << c.disk << "\n" << engine.Control("config");
  }
}

// Service mode is F4; the first disk on the loop is the first item.
const std::string kF4 = "\x1bOS";

// How many IACL requests of operation `op` were sent.
int Ops(const std::vector<qvxsim::TraceEntry>& sent, uint16_t op) {
  int n = 0;
  for (const auto& e : sent) n += e.command == 101 && e.parm.size() >= 2 && (e.parm[0] | e.parm[1] << 8) == op;
  return n;
}

TEST_F(ServiceAidsTest, OneDiskInServiceModeAndExitUnwrapsIt) {
  ASSERT_TRUE(Start(System(3, "cabling L1 order=A1,D1,D2,D3\n")));
  // The cursor starts on the port line above D1.
  term.Keys({kDown, kF4, kEnter, kDown, kF4, kEsc});
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  const auto sent = Sent();
  EXPECT_EQ(Ops(sent, 21), 1) << LogText();
  EXPECT_GE(Ops(sent, 22), 1);
  EXPECT_NE(LogText().find("is in service mode"), std::string::npos) << LogText();
  EXPECT_EQ(engine.Control("config").find("wrapped"), std::string::npos);
}

TEST_F(ServiceAidsTest, FormatIsRefusedForAnArrayMemberAndSentForAFreeDisk) {
  ASSERT_TRUE(Start(System(4, "array R5 adapter=A1 kind=K members=D1,D2,D3\ncabling L1 order=A1,D1,D2,D3,D4\n")));
  // D1: refused (the waiting window is left with Esc); the cursor stays
  // on D1; D4: asked, yes.
  term.Keys({kDown, kF2, kEsc, kDown, kDown, kDown, kF2, kDown, kEnter, kEsc});
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  EXPECT_NE(term.output.find("is in use and cannot be formatted"), std::string::npos);
  EXPECT_EQ(Ops(Sent(), 25), 1) << LogText();
  const std::string config = engine.Control("config");
  const size_t d4 = config.find("disk D4");
  ASSERT_NE(d4, std::string::npos);
  EXPECT_NE(config.substr(d4, config.find('\n', d4) - d4).find("state=formatting"), std::string::npos) << config;
}

// With -h: F6 initialises D1's surface, F7 checks it before and after the
// simulator's clock has let the initialisation run through.
TEST_F(ServiceAidsTest, InitSurfCheckIsIncompleteUntilTheLastBlocksAreReached) {
  ASSERT_TRUE(Start(System(2, "cabling L1 order=A1,D1,D2\n")));
  const std::string kF6 = "\x1b[17~", kF7 = "\x1b[18~";
  NotHidden = 0;
  term.Keys({kDown, kF7, kEsc, kF6, kDown, kEnter, kF7, kEsc, kEsc});
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  const auto sent = Sent();
  EXPECT_EQ(Ops(sent, 28), 2);
  EXPECT_EQ(Ops(sent, 31), 1) << LogText();
  // Before, the untouched blocks read as zeros (complete); once started,
  // the marker is still in the last two blocks.
  const size_t first = term.output.find("is complete");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(term.output.find("is not complete", first), std::string::npos);
  engine.Control("clock step=25000");
  term.output.clear();
  term.Keys({kDown, kF7, kEsc, kEsc});
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  EXPECT_NE(term.output.find("is complete"), std::string::npos);
  EXPECT_EQ(term.output.find("is not complete"), std::string::npos);
}


// One adapter on node 11 with `small` disks of 512-byte blocks, then
// `large` of 524, cabled in that order: the k-th disk is k rows below the
// port line.
std::string MixedSystem(int small, int large) {
  std::string hw = "loop L1\nadapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n";
  std::string order = "cabling L1 order=A1";
  for (int i = 1; i <= small + large; ++i) {
    hw += "disk D" + std::to_string(i) + " loop=L1" + (i > small ? " blocksize=524" : "") + "\n";
    order += ",D" + std::to_string(i);
  }
  return hw + order + "\n";
}

// The screen keeps its cursor from one showing to the next: Home, then
// down to the n-th row.
const std::string kHome = "\x1b[1~";
std::vector<std::string> Row(int n) {
  std::vector<std::string> keys = {kHome};
  keys.insert(keys.end(), static_cast<size_t>(n), kDown);
  return keys;
}

void Append(std::vector<std::string>& keys, const std::vector<std::string>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
}

// The block size and flag word of the format request sent, if one was.
struct FormatRequest {
  bool sent = false;
  uint32_t blockSize = 0;
  uint32_t flags = 0;
};
FormatRequest FormatSent(const std::vector<qvxsim::TraceEntry>& sent) {
  FormatRequest f;
  for (const auto& e : sent)
    if (e.command == 101 && e.parm.size() >= 28 && (e.parm[0] | e.parm[1] << 8) == 25) {
      f.sent = true;
      std::memcpy(&f.blockSize, e.parm.data() + 20, 4);
      std::memcpy(&f.flags, e.parm.data() + 24, 4);
    }
  return f;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The block-size question takes typed digits, or its proposal as it stands.
const std::vector<std::string> kProposed = {kEnter};
std::vector<std::string> Typed(const std::string& digits) {
  std::vector<std::string> keys;
  for (char c : digits) keys.push_back(std::string(1, c));
  Append(keys, {kEnter});
  return keys;
}
// The LRC question stands on Yes, the quick-format question (a warning) on No.
const std::vector<std::string> kLrcYes = {kEnter}, kLrcNo = {kDown, kEnter}, kQuickYes = {kDown, kEnter},
                               kQuickNo = {kEnter}, kLeave = {kEsc}, kConfirmYes = {kDown, kEnter};

TEST_F(ServiceAidsTest, TheFormatQuestionsGiveTheBlockSizeAndFlagWord) {
  ASSERT_TRUE(Start(MixedSystem(6, 6)));
  const std::string kLrc = "longitudinal redundancy", kQuick = "Format it quickly?";
  const struct Case {
    const char* what;
    bool hidden;
    int disk;  // 1 to 6: 512-byte blocks, 7 to 12: 524
    std::vector<std::vector<std::string>> answers;  // until the confirmation
    bool sent;
    uint32_t blockSize, flags;
    bool lrcAsked, quickAsked;
    int wrongSizes;
  } cases[] = {
      {"512 kept", true, 1, {kProposed}, true, 512, 0, false, false, 0},
      {"524 on a 512 disk with LRC", true, 2, {Typed("524"), kLrcYes}, true, 524, 1, true, false, 0},
      {"524 on a 512 disk without LRC", true, 3, {Typed("524"), kLrcNo}, true, 524, 0, true, false, 0},
      {"a wrong size asked again", true, 4, {Typed("513"), Typed("512")}, true, 512, 0, false, false, 1},
      {"not three hexadecimal digits", true, 5, {Typed("0x2"), Typed("512")}, true, 512, 0, false, false, 1},
      {"524 kept, LRC and quick", true, 7, {kProposed, kLrcYes, kQuickYes}, true, 524, 3, true, true, 0},
      {"524 kept, quick only", true, 8, {kProposed, kLrcNo, kQuickYes}, true, 524, 2, true, true, 0},
      {"524 kept, neither", true, 9, {kProposed, kLrcNo, kQuickNo}, true, 524, 0, true, true, 0},
      {"512 on a 524 disk", true, 10, {Typed("512")}, true, 512, 0, false, false, 0},
      {"Exit on the LRC question", true, 11, {kProposed, kLeave}, false, 0, 0, true, false, 0},
      {"Exit on the quick question", true, 12, {kProposed, kLrcYes, kLeave}, false, 0, 0, true, true, 0},
      {"Exit on the block size", true, 6, {kLeave}, false, 0, 0, false, false, 0},
      {"not hidden: 512 without a question", false, 12, {}, true, 512, 0, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotHidden = c.hidden ? 0 : 1;
    term.output.clear();
    const int wrongBefore = Count(LogText(), "must be 512 or 524");
    std::vector<std::string> keys = Row(c.disk);
    keys.push_back(kF2);
    for (const auto& a : c.answers) Append(keys, a);
    if (c.sent) Append(keys, kConfirmYes);
    keys.push_back(kEsc);
    term.Keys(keys);
    Sent();
    EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
    const FormatRequest f = FormatSent(Sent());
    EXPECT_EQ(f.sent, c.sent) << LogText();
    if (c.sent) {
      EXPECT_EQ(f.blockSize, c.blockSize);
      EXPECT_EQ(f.flags, c.flags);
    }
    EXPECT_EQ(term.output.find(kLrc) != std::string::npos, c.lrcAsked);
    EXPECT_EQ(term.output.find(kQuick) != std::string::npos, c.quickAsked);
    EXPECT_EQ(term.output.find("Format this disk?") != std::string::npos, c.sent);
    EXPECT_EQ(Count(LogText(), "must be 512 or 524") - wrongBefore, c.wrongSizes);
  }
}

TEST_F(ServiceAidsTest, CertifyIsSentAndTheSimulatorCertifies) {
  ASSERT_TRUE(Start(System(2, "cabling L1 order=A1,D1,D2\n")));
  const std::string kF3 = "\x1bOR";
  term.Keys({kDown, kDown, kF3, kEsc});
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  EXPECT_EQ(Ops(Sent(), 26), 1) << LogText();
  const std::string config = engine.Control("config");
  const size_t d2 = config.find("disk D2");
  ASSERT_NE(d2, std::string::npos);
  EXPECT_NE(config.substr(d2, config.find('\n', d2) - d2).find("state=certifying"), std::string::npos) << config;
}

// Enter on a disk being formatted shows how far the format is, not its view;
// on an adapter of the loop it does nothing.
TEST_F(ServiceAidsTest, SelectShowsTheFormatsProgressWhileItRuns) {
  ASSERT_TRUE(Start(
      "loop L1\n"
      "host CLUSTER2\n"
      "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 priority=2\n"
      "adapter B1 host=CLUSTER2 level=10 serial=S0000021 uid=0004AC0000002100 sic0=L1 priority=1\n"
      "disk D1 loop=L1\ndisk D2 loop=L1\ncabling L1 order=A1,D1,B1,D2\n"));
  std::vector<std::string> keys = Row(1);
  Append(keys, {kF2, kDown, kEnter, kEsc});
  term.Keys(keys);
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  ASSERT_EQ(Ops(Sent(), 25), 1) << LogText();
  engine.Control("clock step=5000");
  term.output.clear();
  // D1 (formatting), B1 (nothing happens), D2 (its view, left with Escape).
  keys = Row(1);
  Append(keys, {kEnter, kEsc});
  Append(keys, Row(2));
  Append(keys, {kEnter});
  Append(keys, Row(3));
  Append(keys, {kEnter, kEsc, kEsc});
  term.Keys(keys);
  EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
  EXPECT_NE(term.output.find("The disk is being formatted: 25 percent done."), std::string::npos) << term.output;
  // D2's own view was shown after the progress.
  const size_t progress = term.output.find("percent done");
  EXPECT_NE(term.output.find("Disks Resource", progress), std::string::npos);
  EXPECT_EQ(ErrorScreens(), 0) << LogText();
}

// Refresh reads the loops afresh: each disk's hop counts are asked again.
TEST_F(ServiceAidsTest, RefreshReadsTheLoopsAgain) {
  ASSERT_TRUE(Start(System(3, "cabling L1 order=A1,D1,D2,D3\n")));
  const std::string kF11 = "\x1b[23~";
  for (int refreshes : {0, 1, 2}) {
    std::vector<std::string> keys(static_cast<size_t>(refreshes), kF11);
    keys.push_back(kEsc);
    term.Keys(keys);
    Sent();
    EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
    int inquiries = 0;
    for (const auto& e : Sent()) inquiries += e.command == 101 && e.parm.size() >= 3 && e.parm[0] == 16 && e.parm[2] == 'D';
    EXPECT_EQ(inquiries, 3 * (1 + refreshes)) << refreshes;
  }
}

// A block read that names more bytes than its answer holds fails the check
// instead of being cut to size.
TEST_F(ServiceAidsTest, InitSurfCheckFailsOnAnAnswerLongerThanTheMarker) {
  ASSERT_TRUE(Start(System(1, "")));
  const std::string kF7 = "\x1b[18~";
  NotHidden = 0;
  const struct {
    uint32_t length;
    const char* result;
  } cases[] = {{744, "is complete"}, {745, "could not be read"}};
  for (const auto& c : cases) {
    TamperIacl([&](ssatest::IaclExchange& x) {
      if (x.opcode == 27 && x.letter == 'D' && x.stat != nullptr && x.statSize >= 8) std::memcpy(x.stat + 4, &c.length, 4);
    });
    term.output.clear();
    std::vector<std::string> keys = Row(1);
    Append(keys, {kF7, kEsc, kEsc});
    term.Keys(keys);
    EXPECT_EQ(DiskServiceAids(&data, 11), 0) << LogText();
    EXPECT_NE(term.output.find(c.result), std::string::npos) << c.length;
  }
  TamperIacl(nullptr);
}

}  // namespace
}  // namespace cfgtest
