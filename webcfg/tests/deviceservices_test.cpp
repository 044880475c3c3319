// Resource, filter and pool texts and picture names the device pages share.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <unistd.h>

#include "pagefixtures.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/deviceservices.h"

namespace {

TEST(DeviceServices, StatusTexts) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  // The last argument selects plain text; with 0, an offline state comes wrapped in a red font
  // tag.
  EXPECT_STREQ(ResourceStatusText(page, 21, 0, 0), "<font color=#ff0000>Offline</font>");
  EXPECT_STREQ(ResourceStatusText(page, 21, 0, 1), "Offline");
  EXPECT_STREQ(ResourceStatusText(page, 20, 0, 0), "Online");
  // The expected 165% is the low byte of 0x1A5 (0xA5).
  EXPECT_STREQ(ResourceStatusText(page, 44, 0x1A5, 1), "Online (rebuilding) 165%");
  // The percentage is padded to three characters, hence the two blanks before 37.
  EXPECT_STREQ(ResourceStatusText(page, '2', 37, 1), "Formatting  37%");
  // An unknown state code gives the placeholder exactly as written.
  EXPECT_STREQ(ResourceStatusText(page, 'z', 0, 1), "&nbsp");
}

TEST(DeviceServices, SerialsNamesFiltersAndPools) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  // A serial ending in 'Z' keeps its first 14 characters. The other form yields the eight
  // characters from the fifth on.
  EXPECT_STREQ(ResourceSerialText(page, "12345678901234Z"), "12345678901234");
  EXPECT_STREQ(ResourceSerialText(page, "AC50A13A7B00D0D"), "A13A7B00");
  // Trailing blanks and underscores are trimmed, and the final character is not part of the name.
  EXPECT_STREQ(ResourceNameText(page, "              K"), "");
  EXPECT_STREQ(ResourceNameText(page, "ABCDEFGHIJ____K"), "ABCDEFGHIJ");
  EXPECT_EQ(FilterTypeText('Y', 4), 3671u);
  EXPECT_EQ(FilterTypeText('Y', 0), 3216u);
  EXPECT_EQ(FilterTypeText('T', 0), 3222u);
  EXPECT_EQ(FilterTypeText('N', 0), 0u);
  for (char c : std::string("ABCUWY")) EXPECT_TRUE(IsDiskFilterType(c)) << c;
  for (char c : std::string("DEFKXZ")) EXPECT_FALSE(IsDiskFilterType(c)) << c;
  EXPECT_FALSE(IsDiskFilterType('\0'));
  const std::pair<uint8_t, uint32_t> pools[] = {{0x21, 6404}, {0x08, 6406}, {0x04, 6408}, {0x02, 6410},
                                                {0x11, 6414}, {0x10, 6416}, {0x00, 6417}};
  // Each flag value maps to its own text id when the second argument is 2; 0x00 gives the last
  // one.
  for (auto [flags, id] : pools) EXPECT_EQ(PoolStatusText(flags, 2), id) << int(flags);
  // With a second argument of 0, flag 0x01 gives a different id.
  EXPECT_EQ(PoolStatusText(0x01, 0), 6412u);
}

TEST(DeviceServices, IconNames) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  struct Case {
    const char* serial;
    char filter;
    uint32_t usage;
    char state;
    uint32_t fastWrite;
    const char* icon;
    uint32_t kind;
  } cases[] = {
      {"AC50A13A7B00D0D", 'A', 'A', '*', 0, "freedisk.gif", 'D'},
      {"ARRAY5_______0K", 'K', 'K', '-', 0, "compa5ng.gif", 7},
      {"ARRAY5_______0K", 'K', 0, '*', 0, "arr5.gif", 7},
      {"R10__________0O", 'O', 0, 40, 2, "fwofarra.gif", 'O'},
      {"12345678901234Z", 'A', 'A', '*', 0, "ssablank.gif", 0},
      {"AC50A13A7B00D0D", 'A', 'A', '<', 0, "gostrsrc.gif", 0},
  };
  for (const Case& c : cases) {
    uint32_t kind = 0;
    // kind is an out-parameter, reset before each case.
    EXPECT_STREQ(ResourceIconName(page, c.serial, c.filter, c.usage, &kind, c.state, c.fastWrite), c.icon) << c.serial;
    EXPECT_EQ(kind, c.kind) << c.serial;
  }
  // A 16-byte record passed where a serial is expected.
  uint8_t pool[16] = {0, 1, 3, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  uint32_t kind = 0;
  EXPECT_STREQ(ResourceIconName(page, reinterpret_cast<const char*>(pool), 'Y', 0, &kind, 0, 0), "hpool.gif");
  EXPECT_EQ(kind, static_cast<uint32_t>('U'));
  // Changing byte 3 to 0x04 switches to the other pool icon.
  pool[3] = 0x04;
  EXPECT_STREQ(ResourceIconName(page, reinterpret_cast<const char*>(pool), 'Y', 0, &kind, 0, 0), "hpoolng.gif");
}

TEST(DeviceServices, LevelCheckAddressFromTheLinkFileOrBuiltIn) {
  // The link file is looked up in the working directory, so the test runs inside a fresh temporary
  // directory.
  testsupport::TempStateDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ResString url;
  GetLevelCheckUrl(url);
  EXPECT_TRUE(std::string(url.Text()).ends_with(".invalid/cgi-bin/ssa-cgi/checklevels.cgi")) << url.Text();
  std::ofstream("ssalink.txt") << "x\n";
  GetLevelCheckUrl(url);
  // A file holding a single character still falls back to the built-in address.
  EXPECT_TRUE(std::string(url.Text()).ends_with(".invalid/cgi-bin/ssa-cgi/checklevels.cgi")) << "one character is too short";
  std::ofstream("ssalink.txt") << "levels.example/check\r\nsecond line\n";
  GetLevelCheckUrl(url);
  // Only the first line is used, and its carriage return is kept.
  EXPECT_STREQ(url.Text(), "levels.example/check\r");
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
