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

}  // namespace
}  // namespace cfgtest
