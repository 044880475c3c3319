/*
 * Tests how hardware descriptions are parsed and loaded. ParseHardware is checked first: it must
 * turn text into records that keep their kind, name, key order and source line. Engine::Load and
 * Engine::LoadFile are then given broken descriptions and broken paths; each must fail with an
 * error that contains the expected text. The last test loads the default description file and
 * checks that its loops obey the adapter level limits, and that its status report names a paired
 * host, a shared loop, a host disk and the driver.
 */
#include <gtest/gtest.h>

#include "platform/testsupport/testsupport.h"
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
  // The keys are checked twice: looked up in attrs, and read from order, which keeps them as they
  // were written.
  EXPECT_EQ(recs[0].order, (std::vector<std::string>{"port", "node", "serial"}));
}

// '@' stands for a NUL byte.
std::string WithNul(std::string text) {
  // A NUL inside a literal would end the const char* that builds the std::string, so the text is
  // written with '@' and patched here.
  for (char& c : text)
    if (c == '@') c = '\0';
  return text;
}

// Each why is only a fragment of the expected message, so one case can check the line prefix, the
// record name, or just the reason.
TEST(HardwareTest, BadDescriptionsAreRefusedWithTheirLine) {
  struct Case {
    std::string text;
    const char* why;
  } cases[] = {
      {"adapter A1 port=1 node=11 serial=\"S1", "line 1: unterminated quote"},
      {"adapter\n", "line 1: expected"},
      {"adapter A1 port=1 port=2", "given twice"},
      {"adapter A1 node", "expected key=value"},
      {"\nwidget W1", "line 2: widget W1: unknown kind"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11 colour=red", "unknown key 'colour'"},
      {"adapter A1 port=16 node=11 serial=S0000001", "port must be a number from 0 to 15"},
      {"adapter A1 port=1 node=11 serial=SHORT", "serial must be 8 characters"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=07", "level must be"},
      {"adapter A1 port=1 node=11 serial=S0000001 uid=12", "uid must be 16 hexadecimal digits"},
      {"adapter A1 port=1 node=11 serial=S0000001 uid=000000000000000G", "uid must be 16"},
      {"adapter A1 port=1 serial=S0000001 level=11", "needs both port and node"},
      {"adapter A1 port=1 node=1 serial=S0000001 level=11", "node 1 is the driver's event queue"},
      {"host H\nadapter A1 host=H node=11 serial=S0000001 level=11",
       "line 2: adapter A1: an adapter of another host (host=H) has no port or node of this host"},
      {"host H\nadapter A1 host=H port=2 serial=S0000001 level=11", "(host=H) has no port or node"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11\nadapter A2 port=2 node=12 serial=S0000001 level=11",
       "line 2: adapter A2: serial S0000001 used twice"},
      {"adapter A1 port=1 node=11 serial=S0000001", "line 1: adapter A1: a level 05 adapter needs its SSA uid="},
      {"adapter A1 port=1 node=11 serial=S0000001 level=10", "a level 10 adapter needs its SSA uid="},
      {"adapter A1 port=1 node=11 serial=S0000001 level=04", "a level 04 adapter needs its SSA uid="},
      {"loop L\nadapter A1 port=1 node=11 level=04 serial=S0000001 uid=0000000000000002 sic0=L\n"
       "adapter A2 port=2 node=12 level=05 serial=S0000002 uid=0000000000000004 sic0=L\n"
       "adapter A3 port=3 node=13 level=05 serial=S0000003 uid=0000000000000006 sic1=L\n",
       "line 2: adapter A1: loop L carries 2 other adapters; a level 04 adapter works with at most 1"},
      {WithNul("adapter A1 port=1 node=11 serial=\"S@000001\" level=11"), "line 1: control character 0x00 in a value"},
      {"adapter A1\x01 port=1 node=11 serial=S0000001 level=11", "control character 0x01"},
      {"adapter A1 port=1 node=11 serial=\"S000\t0001\" level=11", "control character 0x09"},
      {"", "the description is empty"},
      {"# nothing but a comment\n\n", "the description names no hardware"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11\nadapter A2 port=2 node=11 serial=S0000002 level=11", "node 11 used twice"},
      {"port 1 driver=atapi\nadapter A1 port=1 node=11 serial=S0000001 level=11", "port 1 is taken"},
      {"port 3\nport 3", "declared twice"},
      {"port 99", "port number must be 0 to 15"},
      {"adapter A1 serial=S0000001", "needs host="},
      {"adapter A1 host=H serial=S0000001", "host names no declared host: 'H'"},
      {"host H\nadapter A1 port=1 node=11 host=H serial=S0000001", "an adapter of another host (host=H) has no port or node of this host"},
      {"host H\nhost H", "host H declared twice"},
      {"loop L\nloop L", "loop L declared twice"},
      {"adapter A1 port=1 node=11 serial=S0000001 sic0=L9", "sic0 names no declared loop: 'L9'"},
      {"adapter A1 port=1 node=11 serial=S0000001 uid=0000000000000001", "uid must end in an even byte"},
      {"adapter A1 port=1 node=11 serial=S0000001 uid=0000000000000002\n"
       "adapter A2 port=2 node=12 serial=S0000002 uid=0000000000000002",
       "uid used twice"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11 cache=1", "takes no cache card"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11 filters=AAB", "distinct letters"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11 filters=Ab", "distinct letters"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11 ros=0123456789ABC", "at most 12"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11 sick=XYZ", "sick must be an SRN"},
      {"adapter A1 port=1 node=11 serial=S0000001 priority=256", "priority must be a number from 0 to 255"},
      {"hostdisk H1 port=0", "port names no declared port"},
      {"adapter A1 port=1 node=11 serial=S0000001 level=11\nhostdisk H1 port=1", "the disks of an SSA port"},
      {"port 0 driver=atapi\nhostdisk H1 port=0 letters=C\nhostdisk H2 port=0 target=1 letters=C", "distinct drive"},
      {"port 0 driver=atapi\nhostdisk H1 port=0\nhostdisk H2 port=0", "at a taken position"},
      {"port 0 driver=atapi\nhostdisk H1 port=0 type=tape", "type must be disk or cdrom"},
      {"driver other version=1", "the only driver is qvxssa"},
      {"driver qvxssa", "version must be"},
  };
  // A fresh Engine for each case means a host, serial or node from an earlier description can't
  // change how the next one is judged.
  for (auto& c : cases) {
    Engine e;
    std::string err;
    EXPECT_FALSE(e.Load(c.text, err)) << c.text;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.text << " gave: " << err;
  }
}

// Checks what LoadFile does with a path that gives no usable text: a directory, a file that is
// empty, or a file that doesn't exist.
TEST(HardwareTest, AFileThatHoldsNoDescriptionIsRefused) {
  testsupport::TempStateDir dir;
  const std::string empty = dir.path() + "/empty.hw";
  // The empty file really exists, so its refusal has to come from the parser's empty-description
  // check and not from a read error.
  ASSERT_TRUE(testsupport::WriteFile(empty, ""));
  struct Case {
    std::string path;
    const char* why;
  } cases[] = {
      {dir.path(), "is a directory"},
      {empty, "the description is empty"},
      {dir.path() + "/missing.hw", "cannot read it: No such file or directory"},
  };
  for (auto& c : cases) {
    Engine e;
    std::string err;
    EXPECT_FALSE(e.LoadFile(c.path, err)) << c.path;
    EXPECT_NE(err.find(c.why), std::string::npos) << c.path << " gave: " << err;
  }
}

// The default system must be one that could be cabled: no loop carries more
// other adapters than the level of each adapter on it allows; and it shows a
// pair of level "10" adapters with a master, and a loop shared with another
// host's adapter.
TEST(HardwareTest, TheDefaultDescriptionIsABelievableSystem) {
  Engine e;
  std::string err;
  ASSERT_TRUE(e.LoadFile(QVXSIM_DEFAULT_HARDWARE, err)) << err;
  World& w = e.world();
  // A level "05" adapter may share a loop with up to 7 other adapters. Any other level may share
  // it with at most 1.
  auto allowance = [](const std::string& level) { return level == "05" ? 7u : 1u; };
  // Each loop is matched by its index against the loop field of every fitted SIC. An adapter with
  // both SICs on the same loop is counted twice.
  for (size_t loop = 0; loop < w.loops.size(); ++loop) {
    std::vector<SimAdapter*> on;
    for (auto& a : w.adapters)
      for (auto& s : a.sic)
        if (s.fitted && s.loop == static_cast<int>(loop)) on.push_back(&a);
    // on.size() - 1 is the number of other adapters on the loop. For example, a loop holding A1
    // and B1 gives 1, which any level allows. An empty loop never reaches the subtraction, because
    // the inner loop doesn't run.
    for (SimAdapter* a : on) EXPECT_LE(on.size() - 1, allowance(a->level)) << w.loops[loop].name << " " << a->name;
  }
  // pair needs a local level "10" adapter whose peer is a remote level "10" adapter with a
  // different priority. shared05 needs a local level "05" adapter that has any remote peer.
  bool pair = false, shared05 = false;
  for (auto& a : w.adapters) {
    if (!a.IsLocal()) continue;
    for (SimAdapter* p : w.Peers(a)) {
      if (a.level == "10" && p->level == "10" && !p->IsLocal() && p->priority != a.priority) pair = true;
      if (a.level == "05" && !p->IsLocal()) shared05 = true;
    }
  }
  EXPECT_TRUE(pair);
  EXPECT_TRUE(shared05);
  EXPECT_FALSE(w.hostDisks.empty());

  // Fragments that end in "\n" must match a whole line of the status report. The others only have
  // to start or appear inside one.
  std::string s = e.Control("status");
  for (const char* line : {"host CLUSTER2 adapters=B1\n", "loop L1 sics=A1.0,B1.0\n",
                           "adapter B1 host=CLUSTER2 level=10", "hostdisk SYSTEM port=0 bus=0 target=0",
                           "driver qvxssa version="})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
}
