#include <gtest/gtest.h>

#include "qvxsim/engine.h"
#include "qvxsim/hardware.h"
#include "qvxsim/world.h"

using namespace qvxsim;

TEST(HardwareTest, RecordsKeepKindNameAndKeys) {
  std::vector<HwRecord> recs;
  std::string err;
  ASSERT_TRUE(ParseHardware("# c\n\nadapter A1 port=1 node=11  serial=\"S 1\" # tail\n", recs, err)) << err;
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].line, 3);
  EXPECT_EQ(recs[0].kind, "adapter");
  EXPECT_EQ(recs[0].name, "A1");
  EXPECT_EQ(recs[0].attrs.at("serial"), "S 1");
  EXPECT_EQ(recs[0].order, (std::vector<std::string>{"port", "node", "serial"}));
}

TEST(HardwareTest, BadDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"adapter A1 port=1 node=11 serial=\"S1", "line 1: unterminated quote"},
      {"adapter\n", "line 1: expected"},
      {"adapter A1 port=1 port=2", "given twice"},
      {"adapter A1 node", "expected key=value"},
      {"\nwidget W1", "line 2: widget W1: unknown kind"},
      {"adapter A1 port=1 node=11 serial=S0000001 colour=red", "unknown key 'colour'"},
      {"adapter A1 port=16 node=11 serial=S0000001", "port must be a number from 0 to 15"},
      {"adapter A1 port=1 node=11 serial=SHORT", "serial must be 8 characters"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=07", "level must be"},
      {"adapter A1 port=1 node=11 serial=S0000001 uid=12", "uid must be 16 hexadecimal digits"},
      {"adapter A1 port=1 node=11 serial=S0000001 uid=000000000000000G", "uid must be 16"},
      {"adapter A1 port=1 serial=S0000001", "needs both port and node"},
      {"adapter A1 port=1 node=11 serial=S0000001\nadapter A2 port=2 node=11 serial=S0000002", "node 11 used twice"},
      {"port 1 driver=atapi\nadapter A1 port=1 node=11 serial=S0000001", "port 1 is taken"},
      {"port 3\nport 3", "declared twice"},
      {"port 99", "port number must be 0 to 15"},
  };
  for (auto& c : cases) {
    Engine e;
    std::string err;
    EXPECT_FALSE(e.Load(c.text, err)) << c.text;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.text << " gave: " << err;
  }
}

TEST(HardwareTest, TheDefaultDescriptionLoads) {
  Engine e;
  std::string err;
  ASSERT_TRUE(e.LoadFile(QVXSIM_DEFAULT_HARDWARE, err)) << err;
  EXPECT_GE(e.world().adapters.size(), 2u);
}
