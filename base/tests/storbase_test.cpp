// storbase as a process beside the simulator daemon, asked by a client over
// the IPC library as the pages ask it.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <thread>

#include "appfw/ipcapplication.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "base/tests/storbase_fixture.h"

namespace {

// Reads the adapter records of one node record at `p`.
struct NodeView {
  explicit NodeView(const char* p) : p(p) {}
  uint32_t Number() const { return plat::LoadLE32(p); }
  uint32_t BusSlot(int i) const { return plat::LoadLE32(p + 4 + 4 * i); }
  uint32_t Count() const { return plat::LoadLE32(p + 20); }
  const char* Adapter(int i) const { return p + 24 + 88 * i; }
  const char* p;
};

std::string Serial(const char* a) { return std::string(a + 14, strnlen(a + 14, 9)); }
std::string Hex(const char* a) {
  char b[17];
  for (int i = 0; i < 8; ++i) std::snprintf(b + 2 * i, 3, "%02X", static_cast<unsigned char>(a[i]));
  return b;
}

}  // namespace

TEST_F(StorBaseTest, TheAdapterListNamesNodesAdaptersAndTheDriver) {
  Start(kPairAndRemote);
  Reply r = Ask(REQ_ADAPTER_LIST);
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 3u);  // no sick adapters: list, count 0, driver version
  const std::string& list = r.fields[0];
  ASSERT_EQ(list.size(), 116u + 2 * (24 + 88 * 2));
  EXPECT_EQ(r.U32(0), 2u);

  NodeView n11(list.data() + 4);
  EXPECT_EQ(n11.Number(), 11u);
  EXPECT_EQ(n11.Count(), 2u);
  EXPECT_EQ(n11.BusSlot(0), 1u);  // bus
  EXPECT_EQ(n11.BusSlot(2), 3u);  // slot
  const char* a1 = n11.Adapter(0);
  const char* b1 = n11.Adapter(1);
  EXPECT_EQ(Serial(a1), "S0712011");
  EXPECT_EQ(plat::LoadLE32(a1 + 8), 1u);         // IsLocal
  EXPECT_EQ(plat::LoadLE32(a1 + 32), 0x3130u);   // "10"
  EXPECT_EQ(a1[31], 1);                          // the master
  EXPECT_EQ(Serial(b1), "S0712021");
  EXPECT_EQ(plat::LoadLE32(b1 + 8), 0u);
  EXPECT_EQ(plat::LoadLE32(a1 + 23), 1u);  // the IsLocal the adapter list reads
  EXPECT_EQ(plat::LoadLE32(b1 + 23), 0u);
  EXPECT_EQ(Hex(b1), "0004AC7200000000");
  EXPECT_EQ(b1[31], 2);                          // another adapter is the master

  NodeView n12(list.data() + 4 + 24 + 88 * 2);
  EXPECT_EQ(n12.Number(), 12u);
  EXPECT_EQ(Serial(n12.Adapter(1)), "S0712031");
  EXPECT_EQ(plat::LoadLE32(n12.Adapter(0) + 32), 0x3035u);  // "05"
  EXPECT_EQ(n12.Adapter(0)[31], 0);                         // no master on a "05" node

  EXPECT_EQ(r.U32(1), 0u);
  EXPECT_EQ(r.fields[2], std::string("1.20.0.7", 9));
}

TEST_F(StorBaseTest, SickAdaptersComeWithTheirRecords) {
  Start("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n"
        "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sick=D2B35\n");
  Reply r = Ask(REQ_ADAPTER_LIST);
  ASSERT_EQ(r.status, 0u);
  ASSERT_GE(r.fields.size(), 3u);
  EXPECT_EQ(r.U32(0), 1u);  // one usable node
  EXPECT_EQ(r.U32(1), 1u);
  ASSERT_EQ(r.fields[2].size(), 19u);
  EXPECT_EQ(plat::LoadLE32(r.fields[2].data() + 11), 12u);  // the node number of the report
  EXPECT_EQ(r.fields[2].substr(15), std::string("\x0d\x2b\x35\x00", 4));  // the SRN D2B35

  Reply v = Ask(REQ_ADAPTER_VIEW, {U32(12)});
  EXPECT_EQ(v.status, 210u);
  ASSERT_EQ(v.fields.size(), 1u);
  ASSERT_EQ(v.fields[0].size(), 12u);
  EXPECT_EQ(v.U32(0), 210u);
  EXPECT_EQ(v.fields[0].substr(8), std::string("\x0d\x2b\x35\x00", 4));
}

TEST_F(StorBaseTest, TheAdapterViewShowsLinksAndTheCache) {
  Start(kPairAndRemote);
  Reply r = Ask(REQ_ADAPTER_VIEW, {U32(11)});
  ASSERT_EQ(r.status, 0u);
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.U32(0), 2u);
  ASSERT_EQ(r.fields[1].size(), 112u + 88);
  NodeView n(r.fields[1].data());
  EXPECT_EQ(n.Count(), 2u);
  EXPECT_EQ(n.Adapter(0)[27], 1);  // fast-write filter
  uint32_t states = 0;
  for (int port = 0; port < 4; ++port) states += plat::LoadLE32(n.Adapter(0) + 36 + 13 * port) != 0;
  EXPECT_GT(states, 0u) << "no SIC port state was read";

  Reply none = Ask(REQ_ADAPTER_VIEW, {U32(30)});
  EXPECT_EQ(none.status, 202u);
  ASSERT_EQ(none.fields.size(), 1u);
}

TEST_F(StorBaseTest, TheVpdOfLocalAndRemoteAdapters) {
  Start(kPairAndRemote);
  Reply local = Ask(REQ_ADAPTER_VPD, {U32(11), U32(1), std::string(8, '\0')});
  ASSERT_EQ(local.status, 0u);
  ASSERT_EQ(local.fields.size(), 2u);
  uint32_t length = local.U32(0);
  ASSERT_GT(length, 0u);
  ASSERT_EQ(local.fields[1].size(), length + 1);
  EXPECT_EQ(local.fields[1].back(), '\0');
  EXPECT_NE(local.fields[1].find("S0712011"), std::string::npos);

  Reply remote = Ask(REQ_ADAPTER_VPD, {U32(11), U32(0), Uid("0004AC7200000000")});
  ASSERT_EQ(remote.status, 0u);
  EXPECT_NE(remote.fields[1].find("S0712021"), std::string::npos);
}

TEST_F(StorBaseTest, UnknownAndMalformedRequestsDoNotHurt) {
  Start(kPairAndRemote);
  for (uint32_t code : {535u, 780u, 99u}) {
    Reply r = Ask(code, {U32(11)});
    EXPECT_EQ(r.status, 8u) << code;
    EXPECT_TRUE(r.fields.empty()) << code;
  }
  // Short, missing and oversized fields are read in their forms: node 11,
  // Local 0 (missing), an unknown UID (its first 8 bytes).
  Reply r = Ask(REQ_ADAPTER_VPD, {std::string(1, '\x0b'), std::string(), std::string(5000, 'x')});
  EXPECT_EQ(r.status, 202u);
  EXPECT_EQ(Ask(REQ_ADAPTER_VIEW).status, 202u);  // node 0
  EXPECT_EQ(Ask(REQ_ADAPTER_LIST).status, 0u);

  client.reset();
  int st = storbase.Stop();  // a termination signal ends the loop in order
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
}

TEST_F(StorBaseTest, RequestsAreServedOneAtATime) {
  Start(kPairAndRemote);
  // Two requests first, so that each of the two below asks what the other
  // does (the first requests also ask what storbase then keeps).
  for (int i = 0; i < 2; ++i) ASSERT_EQ(Ask(REQ_ADAPTER_LIST).status, 0u);
  sim.Control("fault slow ms=2");
  sim.Control("trace clear");
  ASSERT_EQ(sim.Control("faults"), "slow ms=2\n");
  Reply first, second;
  std::thread t([&] { first = Ask(REQ_ADAPTER_LIST); });
  second = Ask(REQ_ADAPTER_LIST);
  t.join();
  EXPECT_EQ(first.status, 0u);
  EXPECT_EQ(second.status, 0u);
  EXPECT_EQ(first.fields[0], second.fields[0]);

  // The two discoveries' commands do not interleave: the trace is one
  // discovery's commands twice over.
  std::string trace = sim.Control("trace 4096");
  std::vector<std::string> commands;
  size_t pos = 0;
  while ((pos = trace.find(" node=", pos)) != std::string::npos) {
    size_t end = trace.find(" parm=", pos);
    commands.push_back(trace.substr(pos, end - pos));
    pos = end;
  }
  ASSERT_EQ(commands.size() % 2, 0u);
  size_t half = commands.size() / 2;
  EXPECT_TRUE(std::equal(commands.begin(), commands.begin() + half, commands.begin() + half));
}

// A storbase that cannot serve says why it ends; --help says what it is, and
// an argument it does not know ends it before it serves anything.
TEST_F(StorBaseTest, ItSaysWhyItDoesNotServe) {
  Start(kPairAndRemote);
  std::string out;
  EXPECT_EQ(testsupport::RunProgram({STORBASE_PATH}, &out, true), 1);
  EXPECT_NE(out.find("the node \"StorBase\" is held by another process"), std::string::npos) << out;
  EXPECT_NE(out.find("storbase: cannot register the IPC application \"StorBase\" in " + plat::StateDir()),
            std::string::npos)
      << out;
  EXPECT_EQ(Ask(REQ_ADAPTER_LIST).status, kReqOk);  // the first one serves on

  EXPECT_EQ(testsupport::RunProgram({STORBASE_PATH, "--help"}, &out, true), 0);
  EXPECT_NE(out.find("the back-end of the storage management pages"), std::string::npos) << out;
  for (const char* bogus : {"--bogus", "-x", "serve"}) {
    EXPECT_EQ(testsupport::RunProgram({STORBASE_PATH, bogus}, &out, true), 2) << bogus;
    EXPECT_NE(out.find(std::string("storbase: unknown argument '") + bogus + "'; it takes none"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("cannot register"), std::string::npos) << out;
  }

  const std::string dir = plat::StateDir();
  unsetenv("SSA_STATE_DIR");
  int rc = testsupport::RunProgram({STORBASE_PATH}, &out, true);
  setenv("SSA_STATE_DIR", dir.c_str(), 1);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("storbase: SSA_STATE_DIR is not set"), std::string::npos) << out;
}

// storbase opens the driver's ports once, at start: its log says how many,
// and one started while the driver was away says that it will see no
// adapter until it is started again, and keeps to it.
TEST_F(StorBaseTest, ItsLogSaysHowManyAdapterPortsItOpened) {
  Start(kPairAndRemote);
  const std::string opened = testsupport::ReadFile(plat::StatePath("storbase.log"));
  EXPECT_NE(opened.find("storbase: opened 2 ports of the SSA adapter driver\n"), std::string::npos) << opened;
  ASSERT_EQ(Ask(REQ_ADAPTER_LIST).U32(0), 2u);

  sim.Stop();
  RestartStorBase();
  const std::string log = testsupport::ReadFile(plat::StatePath("storbase2.log"));
  EXPECT_NE(log.find("storbase: opened no port of the SSA adapter driver (is the driver running?); this storbase "
                     "sees no adapter until it is started again, after the driver\n"),
            std::string::npos)
      << log;
  ASSERT_TRUE(sim.Start(kPairAndRemote)) << sim.log();
  EXPECT_EQ(Ask(REQ_ADAPTER_LIST).U32(0), 0u);
  RestartStorBase();
  EXPECT_EQ(Ask(REQ_ADAPTER_LIST).U32(0), 2u);
}
