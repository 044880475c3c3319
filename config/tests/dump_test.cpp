// The configuration dump: its hex rows and status texts, and the whole text
// against the simulator in this process, checked against the simulator's own
// configuration listing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "config/dump.h"
#include "config/sds.h"
#include "simscreenfixture.h"

namespace cfgtest {
namespace {

TEST(HexDump, FullAndShortRows) {
  std::vector<uint8_t> vpd(20);
  for (size_t i = 0; i < vpd.size(); ++i) vpd[i] = static_cast<uint8_t>(i < 3 ? "VPD"[i] : i);
  const std::string expected =
      "\n   0 : 56 50 44 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f   VPD*************"
      "\n  10 : 10 11 12 13                                       ****            \n";
  EXPECT_EQ(HexDump(vpd.data(), vpd.size()), expected);
  EXPECT_EQ(HexDump(vpd.data(), 0), "\n");
}

TEST(HardwareStatus, Texts) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "Good"}, {1, "Failed"}, {2, "Power Problem"}, {3, "Formatting"}, {9, "(9) Unknown!"}};
  for (const auto& [status, text] : cases) EXPECT_EQ(HardwareStatusText(status), text);
}

class DumpTest : public SimScreenTest {
 protected:
  void TearDown() override {
    ClearSdsCache();
    SimScreenTest::TearDown();
  }
  std::string Dump() {
    const std::string path = dir.path() + "/dump.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    WriteDump(f, &data);
    std::fclose(f);
    return testsupport::ReadFile(path);
  }
};

TEST_F(DumpTest, EveryAdapterFilterResourceAndDiskOfTheSimulator) {
  ASSERT_TRUE(Load("loop L1\nadapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
                   "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1\n"
                   "array R5 adapter=A1 kind=K members=D1,D2,D3\n"));
  const std::string text = Dump();
  EXPECT_EQ(text.rfind("Dump of Configuration Data at ", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("Configurator Version: 20000502\n"), std::string::npos);
  EXPECT_NE(text.find(">>> Adapter - S0000011"), std::string::npos);
  EXPECT_NE(text.find(">>> Resources of the filter"), std::string::npos);
  // Every disk and the array by their simulator serials; the array lists
  // its members, a disk its hardware status and hop counts.
  std::istringstream config(engine.Control("config"));
  int disks = 0;
  for (std::string line; std::getline(config, line);) {
    line.erase(0, line.find_first_not_of(' '));
    const size_t s = line.find("serial=");
    if (line.rfind("disk ", 0) != 0 && line.rfind("array ", 0) != 0) continue;
    ASSERT_NE(s, std::string::npos) << line;
    const std::string serial = line.substr(s + 7, 15);
    EXPECT_NE(text.find("Serial number : " + serial), std::string::npos) << serial << "\n" << text;
    if (line.rfind("disk D", 0) == 0 && line.find("D4") == std::string::npos) {
      EXPECT_NE(text.find(std::string(50 - 15, ' ') + serial), std::string::npos) << "component " << serial;
    }
    disks += line.rfind("disk ", 0) == 0;
  }
  EXPECT_EQ(disks, 4);
  EXPECT_NE(text.find("Hardware status : Good"), std::string::npos);
  EXPECT_NE(text.find("SicA Port1"), std::string::npos);
  EXPECT_NE(text.find("Disk VPD :\n"), std::string::npos);
  EXPECT_NE(text.find("blocks ("), std::string::npos);
  // The array's attributes under the names of their ids: its size in
  // blocks and its data scrub rate (4 unless set); it has no rebuild
  // priority to show.
  const size_t size = text.find("                          Size : ");
  ASSERT_NE(size, std::string::npos) << text;
  EXPECT_GT(std::stoul(text.substr(size + 33)), 1000000u) << text.substr(size, 60);
  EXPECT_NE(text.find("               Data scrub rate : 4 "), std::string::npos) << text;
  EXPECT_EQ(text.find("Rebuild priority"), std::string::npos) << text;
}

}  // namespace
}  // namespace cfgtest
