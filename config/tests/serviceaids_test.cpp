// The disk service aids: the block-size answers, which disks count as free
// for the destructive aids, and the screen's actions against the simulator
// in this process.
#include <gtest/gtest.h>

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
  // D1: refused (the waiting window is left with Esc); the screen is
  // built again with the cursor at the top; D4: asked, yes.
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

}  // namespace
}  // namespace cfgtest
