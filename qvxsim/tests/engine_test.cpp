/*
 * Tests the engine through the miniport ioctl path and its text control commands. Each fixture
 * test loads a small description of ports and adapters into a fresh engine, then sends raw or
 * built request buffers to check node routing, answer truncation, rejection of malformed buffers,
 * the trace and the armed faults. Separate tests cover Restore from a pristine engine under a
 * manual clock, and the control stream server fed over a socket pair.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/clock.h"
#include "platform/unixsock.h"
#include "qvxsim/engine.h"
#include "qvxsim/serving.h"
#include "request.h"

using namespace qvxsim;
using namespace qvxsim::testing;

namespace {

// Port 0 is declared with another driver and port 4 with node 0, while the two adapters sit on
// ports 1 and 10 as nodes 11 and 12; the node-number test relies on each of these, and on port 7
// being undeclared.
const char kHardware[] =
    "port 0 driver=atapi\n"
    "port 4 node=0\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n"
    "adapter A2 port=10 node=12 level=10 serial=S0000012 uid=0004AC0000001200\n";

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string err;
    ASSERT_TRUE(engine.Load(kHardware, err)) << err;
  }
  // Passes the buffer straight to Ioctl and reports only its boolean result; the returned byte
  // count is discarded, and the control code can be overridden to test a wrong one.
  bool Raw(int port, std::vector<uint8_t>& b, uint32_t ioctl = plat::IOCTL_SCSI_MINIPORT) {
    uint32_t returned = 0;
    return engine.Ioctl(port, ioctl, b.data(), static_cast<uint32_t>(b.size()), &returned);
  }
  Engine engine;
};

}  // namespace

// Both the 141-byte and 144-byte forms must work; the node is read back from byte 140, so 141
// bytes is the smallest buffer that holds it. It is read as signed, so node 0 from port 4 stays
// distinct from a failure.
TEST_F(EngineTest, EachPortReportsItsNodeNumberInBothBufferForms) {
  struct Case {
    int port;
    uint32_t size;
    bool ok;
    int8_t node;
  } cases[] = {
      {1, 141, true, 11}, {1, 144, true, 11}, {10, 141, true, 12}, {4, 141, true, 0},
      {0, 141, false, 0},  // not a port of the SSA driver
      {7, 141, false, 0},  // no such port
  };
  for (auto& c : cases) {
    auto b = Header(mp::kControlAdapterNumber, c.size);
    EXPECT_EQ(Raw(c.port, b), c.ok) << c.port;
    if (c.ok) {
      EXPECT_EQ(static_cast<int8_t>(b[140]), c.node) << c.port;
    }
  }
}

// The reply's eight status bytes carry A2's uid 0004AC0000001200, with 0x12 at byte 6, which shows
// that adapter A2 answered even though the buffer came in on port 1, the port of node 11.
TEST_F(EngineTest, RequestsGoToTheNodeInTheBlockNotThePort) {
  Request r;
  r.statSize = 8;
  r.node = 12;  // arrives on port 1, whose adapter is node 11
  Answer a = Send(engine, r, 1);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.completion, 0);
  EXPECT_EQ(a.stat, (std::vector<uint8_t>{0x00, 0x04, 0xAC, 0, 0, 0, 0x12, 0}));

  // The ioctl itself still succeeds for these nodes; the refusal shows only as completion -8.
  for (uint32_t node : {21u, 22u, 30u, 0u}) {  // alternates are never answered; 1 is the queue
    r.node = node;
    a = Send(engine, r, 1);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.completion, -8) << node;
  }
}

// An unknown command is not a transport failure: completion stays 0 and the refusal is application
// result -300.
TEST_F(EngineTest, UnknownCommandsAndShortAreas) {
  Request r;
  r.command = 9999;
  Answer a = Send(engine, r);
  EXPECT_EQ(a.completion, 0);
  EXPECT_EQ(a.application, -300);

  // Command 94 answers with the adapter's uid bytes; with a 4-byte status area only 00 04 AC 00
  // come back.
  r.command = 94;
  r.statSize = 4;  // the answer is cut to the caller's area
  a = Send(engine, r);
  EXPECT_EQ(a.stat, (std::vector<uint8_t>{0x00, 0x04, 0xAC, 0}));
}

// Each case spoils one field of a valid buffer and expects the ioctl to fail; the final send of
// the unspoiled request shows the engine still serves after all of those rejections.
TEST_F(EngineTest, MalformedBuffersFailWithoutHarm) {
  Request good;
  good.parm = {1, 2, 3, 4};
  good.statSize = 8;
  auto base = Build(good);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
    uint32_t ioctl = plat::IOCTL_SCSI_MINIPORT;
  } cases[] = {
      {"shorter than the block", [](auto& b) { b.resize(139); }},
      {"header length", [](auto& b) { b[0] = 27; }},
      {"signature", [](auto& b) { b[4] = 'x'; }},
      {"declared length past the end", [](auto& b) { plat::StoreLE32(&b[24], 5000); }},
      {"declared length below the areas", [](auto& b) { plat::StoreLE32(&b[24], 112); }},
      {"parameter past the end", [](auto& b) { plat::StoreLE32(&b[mp::kOffParmDdr + 12], 9999); }},
      {"status offset past the end", [](auto& b) { plat::StoreLE32(&b[mp::kOffStatDdr + 4], 0xFFFFFFF0); }},
      {"descriptor type", [](auto& b) { b[mp::kOffRecvDdr + 3] = 7; }},
      {"control code", [](auto& b) { plat::StoreLE32(&b[16], 0x80000009); }},
      {"device control", [](auto&) {}, 0x12345},
  };
  for (auto& c : cases) {
    // A fresh copy per case keeps one spoil from masking the next.
    auto b = base;
    c.spoil(b);
    EXPECT_FALSE(Raw(1, b, c.ioctl)) << c.what;
  }
  Answer a = Send(engine, good);
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.completion, 0);
}

// The default Request is class 2, command 94, service 7. The send to node 40, which has no
// adapter, is still traced, with its completion -8; the text form prints parm as the hex string
// abcd.
TEST_F(EngineTest, TheTraceRecordsWhatWasExecuted) {
  Request r;
  r.parm = {0xAB, 0xCD};
  r.node = 12;
  Send(engine, r);
  r.node = 40;
  Send(engine, r);
  auto t = engine.Trace();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].node, 12u);
  EXPECT_EQ(t[0].cls, 2);
  EXPECT_EQ(t[0].command, 94);
  EXPECT_EQ(t[0].service, 7u);
  EXPECT_EQ(t[0].parm, (std::vector<uint8_t>{0xAB, 0xCD}));
  EXPECT_EQ(t[1].completion, -8);
  EXPECT_NE(engine.Control("trace 1").find("node=40 2/94/7 parm=abcd cc=-8"), std::string::npos);
  engine.Control("trace clear");
  EXPECT_TRUE(engine.Trace().empty());
}

// With count=2, exactly two requests fail and the third succeeds. Armed without a count, the fault
// still fails the next request and stays armed until cleared here.
TEST_F(EngineTest, DriverGoneFailsAsManyRequestsAsArmed) {
  ASSERT_EQ(engine.Control("fault driver-gone count=2"), "ok\n");
  Request r;
  EXPECT_FALSE(Send(engine, r).ok);
  EXPECT_FALSE(Send(engine, r).ok);
  EXPECT_TRUE(Send(engine, r).ok);
  ASSERT_EQ(engine.Control("fault driver-gone"), "ok\n");
  EXPECT_FALSE(Send(engine, r).ok);
  EXPECT_EQ(engine.Control("clear driver-gone"), "ok\n");
  EXPECT_TRUE(Send(engine, r).ok);
}

// ms is preset to 99 so the test can tell that the engine wrote 0 for node 12 rather than leaving
// the value untouched.
TEST_F(EngineTest, SlowAnswersDelayOnlyTheirNode) {
  ASSERT_EQ(engine.Control("fault slow node=11 ms=250"), "ok\n");
  Request r;
  for (auto [node, delay] : {std::pair{11u, 250u}, std::pair{12u, 0u}}) {
    r.node = node;
    auto b = Build(r);
    uint32_t returned = 0, ms = 99;
    ASSERT_TRUE(engine.Ioctl(1, plat::IOCTL_SCSI_MINIPORT, b.data(), static_cast<uint32_t>(b.size()), &returned, &ms));
    EXPECT_EQ(ms, delay) << node;
  }
  EXPECT_NE(engine.Control("faults").find("slow ms=250 node=11"), std::string::npos);
  EXPECT_EQ(engine.Control("clear all"), "ok\n");
  EXPECT_EQ(engine.Control("faults"), "ok\n");
}

// Numbers just past 32 bits must be rejected rather than wrapped: 4294967307 is 2^32 + 11, which
// would otherwise land on adapter node 11, and 4294967297 is 2^32 + 1.
TEST_F(EngineTest, FaultsNameWhatExistsAndStayInRange) {
  struct Case {
    const char* line;
    const char* reply;  // the start of the reply
  } cases[] = {
      {"fault sick node=47 srn=50012", "error: fault sick: no adapter at node 47"},
      {"fault sick node=1 srn=50012", "error: fault sick: no adapter at node 1"},
      {"fault sick adapter=Z9 srn=50012", "error: fault sick: no adapter named 'Z9'"},
      {"fault gateway node=11 adapter=Z9", "error: fault gateway: no adapter named 'Z9'"},
      {"fault slow node=40 ms=5", "error: fault slow: no adapter at node 40"},
      {"fault slow node=1 ms=5", "ok"},  // the event queue's node
      {"fault slow node=11 ms=4294967297", "error: fault slow: bad value for ms: a number from 0 to 60000"},
      {"fault slow ms=60001", "error: fault slow: bad value for ms"},
      {"fault slow ms=60000", "ok"},
      {"fault slow ms=40000 jitter=30000", "error: fault slow: ms and jitter together must stay within 60000"},
      {"fault not-responding node=11 ms=99999999999999999999", "error: fault not-responding: bad value for ms"},
      {"fault resetting node=11 ms=600001", "error: fault resetting: bad value for ms: a number from 0 to 600000"},
      {"fault resetting node=11 ms=600000", "ok"},
      {"fault sick node=4294967307 srn=50012", "error: fault sick: bad value for node"},
      {"fault event-storm n=100001", "error: fault event-storm: bad value for n: a number from 0 to 100000"},
      {"fault foreign-records n=-1", "error: fault foreign-records: bad value for n"},
      {"fault driver-gone count=4294967297", "error: count must be above 0 and at most 1000000"},
      {"fault driver-gone count=-1", "error: count must be above 0"},
      {"fault get-event-fails cc=-8", "ok"},
      {"fault get-event-fails cc=5", "error: fault get-event-fails: bad value for cc: a number from -128 to -1"},
  };
  // rfind with position 0 checks that the reply starts with the expected text, so longer error
  // wording still matches.
  for (auto& c : cases) EXPECT_EQ(engine.Control(c.line).rfind(c.reply, 0), 0u) << c.line << ": " << engine.Control(c.line);
}

// Clearing everything when nothing is armed still answers ok, unlike a named clear such as "clear
// slow", which fails when that fault is not armed.
TEST_F(EngineTest, ClearWithoutANameClearsEveryFault) {
  ASSERT_EQ(engine.Control("fault slow node=11 ms=5"), "ok\n");
  ASSERT_EQ(engine.Control("fault driver-gone"), "ok\n");
  EXPECT_EQ(engine.Control("clear"), "ok\n");
  EXPECT_EQ(engine.Control("faults"), "ok\n");
  EXPECT_EQ(engine.Control("clear"), "ok\n");  // nothing armed is no error
}

TEST_F(EngineTest, ControlCommandsRefuseWhatTheyDoNotKnow) {
  struct Case {
    const char* line;
    const char* reply;
  } cases[] = {
      {"fault", "error: fault needs a name"},
      {"fault melt", "error: unknown fault 'melt'"},
      {"fault slow colour=red", "error: fault slow takes no key 'colour'"},
      {"fault slow ms", "error: expected key=value"},
      {"fault slow count=0", "error: count must be above 0"},
      {"clear slow", "error: no fault 'slow' is armed"},
      {"frobnicate", "error: unknown command 'frobnicate'"},
  };
  for (auto& c : cases) EXPECT_EQ(engine.Control(c.line).rfind(c.reply, 0), 0u) << c.line;
  EXPECT_EQ(engine.Control("help").rfind("ok\n", 0), 0u);
}

// The adapter line shows the values A2 gets when the description gives none: no sic loops, bus 0,
// slot equal to its port, priority 0 and the full filter set.
TEST_F(EngineTest, StatusListsPortsAndAdapters) {
  std::string s = engine.Control("status");
  EXPECT_NE(s.find("port 0 driver=atapi node=0\n"), std::string::npos) << s;
  EXPECT_NE(s.find("port 1 driver=qvxssa node=11 adapter=A1\n"), std::string::npos) << s;
  EXPECT_NE(s.find("adapter A2 node=12 port=10 level=10 serial=S0000012 uid=0004AC0000001200 sic0=none sic1=none "
                   "bus=0 slot=10 priority=0 filters=ABCDFGKOPTUWXYZ\n"),
            std::string::npos)
      << s;
}

// The ScopedClock installs the manual clock so both engines read the same controllable time;
// advancing it 5000 ms before the second engine exists checks that Restore does not carry that
// time or the stopped clock over.
TEST(EngineRestore, PutsBackTheWorldFaultsAndClockOfThePristineEngine) {
  plat::ManualClock clock;
  plat::ScopedClock scoped(&clock);
  std::string err;
  Engine pristine;
  ASSERT_TRUE(pristine.Load(kHardware, err)) << err;
  const std::string status = pristine.Control("status"), config = pristine.Control("config");
  clock.Advance(5000);

  // Another world, with a fault armed, the clock stopped and a trace.
  Engine engine;
  ASSERT_TRUE(engine.Load("adapter B1 port=2 node=21 level=10 serial=S0000021 uid=0004AC0000002100\n", err)) << err;
  ASSERT_EQ(engine.Control("fault slow node=21 ms=250"), "ok\n");
  ASSERT_EQ(engine.Control("clock speed=0 step=9000").rfind("ok\n", 0), 0u);
  // A request to node 21 through port 2 leaves a trace entry, so the empty trace after Restore
  // shows that Restore cleared it.
  Send(engine, Cmd(21, 2, 94, 7), 2);
  ASSERT_FALSE(engine.Trace().empty());

  engine.Restore(pristine);
  EXPECT_EQ(engine.Control("status"), status);
  EXPECT_EQ(engine.Control("config"), config);
  EXPECT_EQ(engine.Control("faults"), "ok\n");
  EXPECT_TRUE(engine.Trace().empty());
  // The simulated clock starts again where the pristine engine's stood, at
  // its speed.
  EXPECT_EQ(engine.SimMs(), 0u);
  clock.Advance(100);
  EXPECT_EQ(engine.SimMs(), 100u);
}

// Replies on the stream are each followed by an empty line, hence "ok\n\n" for ping and the extra
// "\n" after the directly computed adapters text. Three lines written in one write must come back
// in order, and a single later line must be answered without more input.
TEST_F(EngineTest, ControlLinesSentTogetherAreAnsweredInTheirOrderAndALoneOneAtOnce) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::thread server([&] { ServeControlStream(engine, fds[0], nullptr); });
  // Reads until `want` bytes have come, or gives what came within 10 s.
  auto read = [&](size_t want) {
    std::string got;
    char block[4096];
    while (got.size() < want) {
      pollfd p{fds[1], POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) break;
      const ssize_t n = ::recv(fds[1], block, sizeof block, 0);
      if (n <= 0) break;
      got.append(block, static_cast<size_t>(n));
    }
    return got;
  };
  const std::string adapters = engine.Control("adapters") + "\n";
  const std::string together = "ping\nadapters\nping\n";
  ASSERT_TRUE(plat::WriteAll(fds[1], together.data(), together.size()));
  const std::string want = "ok\n\n" + adapters + "ok\n\n";
  EXPECT_EQ(read(want.size()), want);
  ASSERT_TRUE(plat::WriteAll(fds[1], "ping\n", 5));
  EXPECT_EQ(read(4), "ok\n\n");
  ::shutdown(fds[1], SHUT_WR);
  // The join returns only because the shutdown of the writing side ends the server's loop.
  server.join();
  ::close(fds[0]);
  ::close(fds[1]);
}
