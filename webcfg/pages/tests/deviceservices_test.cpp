// Resource, filter and pool texts and picture names the device pages share.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <vector>
#include <unistd.h>

#include "pagefixtures.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/pages/deviceservices.h"

namespace {

TEST(DeviceServices, StatusTexts) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  // The third argument picks the form: 0 wraps Offline in red, 1 leaves it plain.
  EXPECT_STREQ(ResourceStatusText(page, 21, 0, 0), "<font color=#ff0000>Offline</font>");
  EXPECT_STREQ(ResourceStatusText(page, 21, 0, 1), "Offline");
  EXPECT_STREQ(ResourceStatusText(page, 20, 0, 0), "Online");
  // Only the low byte of the percentage shows here: 0x1A5 has the low byte 0xA5, which is 165.
  EXPECT_STREQ(ResourceStatusText(page, 44, 0x1A5, 1), "Online (rebuilding) 165%");
  EXPECT_STREQ(ResourceStatusText(page, '2', 37, 1), "Formatting  37%");
  // A status with no text gives a non-breaking space, so the table cell is not left empty.
  EXPECT_STREQ(ResourceStatusText(page, 'z', 0, 1), "&nbsp");
}

TEST(DeviceServices, SerialsNamesFiltersAndPools) {
  PageRun run(GetRequest("/ssa"));
  StorPages& page = run.page;
  // A serial ending in Z shows its first 14 characters. Any other serial shows characters 5 to 12,
  // so AC50A13A7B00D0D gives A13A7B00.
  EXPECT_STREQ(ResourceSerialText(page, "12345678901234Z"), "12345678901234");
  EXPECT_STREQ(ResourceSerialText(page, "AC50A13A7B00D0D"), "A13A7B00");
  // The trailing underscores and the final type letter are dropped, and a name of blanks gives an
  // empty text.
  EXPECT_STREQ(ResourceNameText(page, "              K"), "");
  EXPECT_STREQ(ResourceNameText(page, "ABCDEFGHIJ____K"), "ABCDEFGHIJ");
  EXPECT_EQ(FilterTypeText('Y', 4), 3671u);
  EXPECT_EQ(FilterTypeText('Y', 0), 3216u);
  EXPECT_EQ(FilterTypeText('T', 0), 3222u);
  // A filter letter with no text gives the id 0.
  EXPECT_EQ(FilterTypeText('N', 0), 0u);
  for (char c : std::string("ABCUWY")) EXPECT_TRUE(IsDiskFilterType(c)) << c;
  for (char c : std::string("DEFKXZ")) EXPECT_FALSE(IsDiskFilterType(c)) << c;
  EXPECT_FALSE(IsDiskFilterType('\0'));
  // Each pool flag byte maps to its own string id when the second argument is 2.
  const std::pair<uint8_t, uint32_t> pools[] = {{0x21, 6404}, {0x08, 6406}, {0x04, 6408}, {0x02, 6410},
                                                {0x11, 6414}, {0x10, 6416}, {0x00, 6417}};
  for (auto [flags, id] : pools) EXPECT_EQ(PoolStatusText(flags, 2), id) << int(flags);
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
    EXPECT_STREQ(ResourceIconName(page, c.serial, c.filter, c.usage, &kind, c.state, c.fastWrite), c.icon) << c.serial;
    EXPECT_EQ(kind, c.kind) << c.serial;
  }
  // A 16-byte pool record is passed where a serial goes, with the filter Y. Its fourth byte alone
  // picks the picture: 0 gives hpool.gif and 0x04 gives hpoolng.gif.
  uint8_t pool[16] = {0, 1, 3, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
  uint32_t kind = 0;
  EXPECT_STREQ(ResourceIconName(page, reinterpret_cast<const char*>(pool), 'Y', 0, &kind, 0, 0), "hpool.gif");
  EXPECT_EQ(kind, static_cast<uint32_t>('U'));
  pool[3] = 0x04;
  EXPECT_STREQ(ResourceIconName(page, reinterpret_cast<const char*>(pool), 'Y', 0, &kind, 0, 0), "hpoolng.gif");
}

TEST(DeviceServices, FilterLettersARequestMayName) {
  // Every capital letter except D is valid. Digits, the characters next to the capitals, lower
  // case, bytes above 0x7F and NUL are all refused.
  for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(IsValidFilterLetter(c), c != 'D') << c;
  for (char c : std::string("1[@d\x80")) EXPECT_FALSE(IsValidFilterLetter(c)) << int(c);
  EXPECT_FALSE(IsValidFilterLetter('\0'));
}

TEST(DeviceServices, LinkStateMessages) {
  struct Case {
    uint32_t code, network, fallback, id;
  } cases[] = {
      {0, 0, 6830, 0},       {709, 0, 0, 7004},   {710, 1, 0, 6834},   {711, 0, 0, 6835}, {712, 0, 0, 6836},
      {713, 0, 0, 6839},     {716, 1, 0, 6838},   {717, 0, 0, 6832},   {718, 1, 0, 6833}, {714, 0, 6830, 6830},
      {714, 0, 0, 7005},     {714, 1, 0, 7006},   {714, 2, 0, 714},    {700, 2, 6830, 6830},
  };
  // A code of 0 gives the fallback. A nonzero fallback also wins for 714 and for 700, which is no
  // link state. Otherwise 714 depends on the network (0 gives 7005, 1 gives 7006, 2 gives 714
  // itself), and the other codes give fixed ids.
  for (const Case& c : cases) EXPECT_EQ(LinkStateMessageId(c.code, c.network, c.fallback), c.id) << c.code;

  struct Pair {
    uint32_t a, b;
    std::vector<int32_t> messages;
  } pairs[] = {
      {710, 710, {6834}},  // the networks are joined: said once
      {0, 718, {6833}},
      {717, 999, {6832, 7006}},
      {0, 0, {}},
  };
  for (const Pair& p : pairs) {
    // A fresh page is made for each pair so that the messages of one pair do not add to the next.
    // Equal states are reported once, a state of 0 adds nothing, and every message is an error.
    PageRun run(GetRequest("/ssa"));
    const uint32_t states[2] = {p.a, p.b};
    AddLinkStateMessages(run.page, states);
    std::vector<int32_t> got;
    for (uint32_t i = 0; i < run.page.Messages().Count(); ++i) {
      EXPECT_EQ(run.page.Messages().At(i).kind, kMessageError);
      got.push_back(run.page.Messages().At(i).key.code);
    }
    EXPECT_EQ(got, p.messages) << p.a << " " << p.b;
  }
}

// Every picture name the icon rules can give is drawn by the site build.
TEST(DeviceServices, EveryIconNameShips) {
  PageRun run(GetRequest("/ssa"));
  // Every combination of serial ending, first character, filter, usage, state and fast-write value
  // is tried. The distinct picture names are collected and each must be a readable file in the
  // site directory.
  const std::string lastCharacters = "ABCDEFGHIJKOPTXZ0V";
  const std::string letters = "ABCDEFGHIJKLMOPRTUVWXYZ";
  std::vector<uint32_t> usages = {0, 1, 2};
  for (char c : letters) usages.push_back(static_cast<uint8_t>(c));
  std::set<std::string> names;
  for (char last : lastCharacters)
    for (char first : std::string("0A"))
      for (char filter : letters)
        for (uint32_t usage : usages)
          for (char state : std::string(")(<+-G\x15"))
            for (uint32_t fastWrite : {0u, 2u}) {
              // This builds a 15-character serial: one first character, eleven letters, two zeros
              // and the last character.
              std::string serial = std::string(1, first) + "BCDEFGHIJKL" + "0" + "0" + last;
              // Null is passed for the kind because only the name is wanted here.
              names.insert(ResourceIconName(run.page, serial.c_str(), filter, usage, nullptr, state, fastWrite));
            }
  for (const std::string& name : names) {
    EXPECT_NE(name, ".gif");
    EXPECT_EQ(access((std::string(STORPAGES_SITE) + "/" + name).c_str(), R_OK), 0) << name;
  }
  EXPECT_GT(names.size(), 100u);
}

TEST(DeviceServices, LevelCheckAddressFromTheLinkFileOrBuiltIn) {
  // The address is read from ssalink.txt in the working directory, so the test moves into an empty
  // directory first.
  testsupport::TempStateDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ResString url;
  GetLevelCheckUrl(url);
  EXPECT_TRUE(std::string(url.Text()).ends_with(".invalid/cgi-bin/ssa-cgi/checklevels.cgi")) << url.Text();
  std::ofstream("ssalink.txt") << "x\n";
  GetLevelCheckUrl(url);
  // A one-character line is refused and the built-in address stays.
  EXPECT_TRUE(std::string(url.Text()).ends_with(".invalid/cgi-bin/ssa-cgi/checklevels.cgi")) << "one character is too short";
  std::ofstream("ssalink.txt") << "levels.example/check\r\nsecond line\n";
  GetLevelCheckUrl(url);
  // Only the first line is taken, cut at the line feed alone, so its carriage return is kept.
  EXPECT_STREQ(url.Text(), "levels.example/check\r");
  ASSERT_EQ(chdir(old), 0);
}

}  // namespace
