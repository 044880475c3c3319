// The hot-spare pool model: the pool view answers it parses, and the pools
// the simulated adapters derive from their hot spares and the arrays' order
// bytes, read and changed through the model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/hotspare.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/tests/simfixture.h"
#include "ssalibrary/tests/storage_hw.h"

namespace {

// A pool view answer: the head, then 16-byte entries {serial, flag}.
struct ViewAnswer {
  std::vector<uint8_t> b = std::vector<uint8_t>(16, 0);
  ViewAnswer(uint8_t spares, uint8_t components) {
    b[8] = spares, b[9] = components, b[10] = 3, b[11] = 2, b[12] = 0x10;
  }
  ViewAnswer& Entry(const char* serial, uint8_t flag) {
    uint8_t e[16] = {};
    std::memcpy(e, serial, std::min<size_t>(std::strlen(serial), 15));
    e[15] = flag;
    b.insert(b.end(), e, e + 16);
    return *this;
  }
  std::vector<uint8_t> Bytes(uint32_t length = 0) const {
    std::vector<uint8_t> out = b;
    plat::StoreLE32(out.data() + 4, length ? length : static_cast<uint32_t>(b.size() - 8));
    return out;
  }
};

TEST(HotsparePoolParse, ReadsSparesArraysAndComponents) {
  HotsparePool pool;
  auto bytes = ViewAnswer(2, 3)
                   .Entry("SPARE0000000001", 0x01)
                   .Entry("ARRAYONE______K", 0x02)
                   .Entry("MEMBER000000001", 0x14)
                   .Entry("MEMBER000000002", 0x24)
                   .Entry("SPARE0000000002", 0x01)
                   .Entry("ARRAYTWO______G", 0x02)
                   .Entry("MEMBER000000003", 0x14)
                   .Bytes();
  ASSERT_EQ(pool.Parse(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(pool.ConfiguredSize, 3u);
  EXPECT_EQ(pool.PoolSetting, 2u);
  EXPECT_EQ(pool.Flags, 0x10);
  ASSERT_EQ(pool.Hotspares.size(), 2u);
  EXPECT_STREQ(pool.Hotspares[1].text, "SPARE0000000002");
  ASSERT_EQ(pool.Arrays.size(), 2u);
  ASSERT_EQ(pool.Arrays[0].Components.size(), 2u);
  EXPECT_EQ(pool.Arrays[0].Components[1].Status, 0x20u);
  EXPECT_EQ(pool.Arrays[0].Components[1].Protected, 255);
  EXPECT_EQ(pool.GetComponentCount(), 3u);
  EXPECT_EQ(pool.FindComponentPoolId("MEMBER000000003"), pool.PoolId);
  EXPECT_EQ(pool.FindComponentPoolId("SPARE0000000001"), 255);
}

TEST(HotsparePoolParse, RefusesWhatContradictsItsHead) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int32_t status;
    size_t spares, components;
  } cases[] = {
      {"shorter than its head", ViewAnswer(0, 0).Bytes(8), 702, 0, 0},
      {"two spares, one announced",
       ViewAnswer(1, 1).Entry("SPARE0000000001", 1).Entry("SPARE0000000002", 1).Bytes(), 707, 1, 0},
      {"two components, one announced",
       ViewAnswer(1, 1).Entry("ARRAY_________K", 2).Entry("M1", 4).Entry("M2", 4).Bytes(), 708, 0, 0},
      // Reading ends once every announced entry was read.
      {"more than announced after the last", ViewAnswer(1, 0).Entry("S1", 1).Entry("S2", 1).Bytes(), 0, 1, 0},
      // A length word beyond the answer's area: only the area is read.
      {"length beyond the area", ViewAnswer(1, 0).Entry("SPARE0000000001", 1).Bytes(100000), 0, 1, 0},
      // Entries that are none of the three kinds are passed over.
      {"unknown entries", ViewAnswer(1, 0).Entry("X", 0x40).Entry("SPARE0000000001", 1).Bytes(), 0, 1, 0},
  };
  for (const auto& c : cases) {
    HotsparePool pool;
    EXPECT_EQ(pool.Parse(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.status) << c.what;
    EXPECT_EQ(pool.Hotspares.size(), c.spares) << c.what;
    size_t components = 0;
    for (auto& a : pool.Arrays) components += a.Components.size();
    EXPECT_EQ(components, c.components) << c.what;
  }
}

// One RAID adapter with two loops: spares in pools 0, 1 and 3 of network A
// and pool 0 of network B; RAID-5 array R1 on network A.
std::string PoolSystem() {
  return "loop L1\nloop L2\n"
         "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
         "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1\ndisk D5 loop=L1\ndisk D6 loop=L1\n"
         "disk D7 loop=L2\ndisk D8 loop=L2\n"
         "array R1 adapter=A1 kind=K members=D1,D2,D3\n"
         "hotspare D4 adapter=A1 pool=0 size=2 minimum=1\n"
         "hotspare D5 adapter=A1 pool=1\n"
         "hotspare D6 adapter=A1 pool=3\n"
         "hotspare D7 adapter=A1 pool=0\n";
}

class HotspareCfgTest : public ssatest::SimTest {
 protected:
  void SetUp() override { ASSERT_TRUE(Load(PoolSystem())); }
  static std::string R1() { return "R1____________K"; }
  // Assigns the array's members to a pool through their order bytes.
  void Assign(Adapter& a, uint8_t pool) {
    const uint8_t order[3] = {pool, pool, pool};
    int16_t failing = 0;
    ASSERT_EQ(Resource::WriteComponentOrder(&a, R1().c_str(), order, 3, failing), 0);
  }
};

TEST_F(HotspareCfgTest, PoolsComeFromSparesAndOrderBytes) {
  Adapter a(11, nullptr);
  HotspareCfg cfg(&a);
  ASSERT_TRUE(cfg.Usable());
  ASSERT_EQ(cfg.PoolCount(0), 3u);
  ASSERT_EQ(cfg.PoolCount(1), 1u);
  EXPECT_EQ(cfg.GetPool(0, 2)->PoolId, 3);
  EXPECT_EQ(cfg.NextFreePoolId(0), 2);
  EXPECT_EQ(cfg.NextFreePoolId(1), 1);
  EXPECT_EQ(cfg.NextFreePoolId(2), 255);
  // Looked up by list and id: the pool and its place in the list.
  uint32_t index = 99;
  ASSERT_EQ(cfg.LookupPool(0, 3, index), cfg.GetPool(0, 2));
  EXPECT_EQ(index, 2u);
  index = 99;
  EXPECT_EQ(cfg.LookupPool(0, 2, index), nullptr);
  EXPECT_EQ(cfg.LookupPool(2, 0, index), nullptr);
  EXPECT_EQ(index, 99u);
  ASSERT_EQ(cfg.LookupPool(1, 0, index), cfg.GetPool(1, 0));
  EXPECT_EQ(index, 0u);
  const HotsparePool* zero = cfg.FindPool(0, 0);
  ASSERT_NE(zero, nullptr);
  ASSERT_EQ(zero->Hotspares.size(), 1u);
  EXPECT_STREQ(zero->Hotspares[0].text, ssatest::DiskSerial(4).c_str());
  EXPECT_EQ(zero->ConfiguredSize, 2u);
  EXPECT_EQ(zero->PoolSetting, 1u);
  // Fewer spares than configured, and nothing to protect yet.
  EXPECT_EQ(zero->Flags & 0x12, 0x12);
  EXPECT_EQ(cfg.Status() & 0x12, 0x12);
  uint8_t list = 0;
  EXPECT_EQ(cfg.FindPoolOfComponent(ssatest::DiskSerial(1).c_str(), list), 255);
  EXPECT_EQ(list, 2);

  // The array's members assigned to pool 1 of network A.
  Assign(a, 1);
  HotspareCfg assigned(&a);
  EXPECT_EQ(assigned.FindPoolOfComponent(ssatest::DiskSerial(2).c_str(), list), 1);
  EXPECT_EQ(list, 0);
  const HotsparePool* one = assigned.FindPool(0, 1);
  ASSERT_EQ(one->Arrays.size(), 1u);
  EXPECT_STREQ(one->Arrays[0].Serial.text, R1().c_str());
  EXPECT_EQ(one->GetComponentCount(), 3u);
  EXPECT_EQ(one->Flags & 0x10, 0);
  HotsparePool resolved = *one;
  resolved.ResolveComponents(a);
  for (auto& c : resolved.Arrays[0].Components) EXPECT_EQ(c.Protected, 1) << c.Serial.text;
}

TEST_F(HotspareCfgTest, DeletingAPoolReleasesItsSparesAndArrays) {
  Adapter a(11, nullptr);
  Assign(a, 3);
  HotspareCfg cfg(&a);
  ASSERT_NE(cfg.FindPool(0, 3), nullptr);
  int16_t failing = 0;
  EXPECT_EQ(cfg.DeletePool(a, 0, 7, failing), 114);
  ASSERT_EQ(cfg.DeletePool(a, 0, 3, failing), 0);
  EXPECT_EQ(cfg.FindPool(0, 3), nullptr);
  // Its spare went to pool 0; the members' order bytes went to 0.
  HotspareCfg after(&a);
  EXPECT_EQ(after.FindPool(0, 3), nullptr);
  EXPECT_EQ(after.FindPool(0, 0)->Hotspares.size(), 2u);
  uint8_t list = 0;
  EXPECT_EQ(after.FindPoolOfComponent(ssatest::DiskSerial(1).c_str(), list), 0);
  EXPECT_EQ(cfg.FindPool(0, 0)->Hotspares.size(), 2u);  // the model read pool 0 again
}

TEST_F(HotspareCfgTest, AnAdapterWithoutPoolsIsNotUsable) {
  Control("fault iacl-result node=11 op=32 result=-495");
  Adapter a(11, nullptr);
  HotspareCfg cfg(&a);
  EXPECT_FALSE(cfg.Usable());
  EXPECT_EQ(cfg.PoolCount(), 0u);
  EXPECT_EQ(cfg.NextFreePoolId(0), 255);
}

}  // namespace
