#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/device.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/unixsock.h"
#include "qvxsim/control.h"
#include "qvxsim/testing/simdaemon.h"
#include "request.h"

using namespace qvxsim::testing;

namespace {

const char kHardware[] =
    "port 0 driver=atapi\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100\n"
    "adapter A2 port=12 node=21 level=10 serial=S0000021 uid=0004AC0000002100\n";

std::string Driver(int port) {
  plat::RegKey k;
  if (plat::RegKey::Open("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port " + std::to_string(port), k) != 0) return "-";
  std::string v;
  k.QueryString("Driver", v);
  return v;
}

// A raw client of one port socket.
struct PortClient {
  explicit PortClient(int port) : fd(plat::ConnectUnix(plat::PortSocketPath(port))) {}
  ~PortClient() {
    if (fd >= 0) close(fd);
  }
  // Sends one exchange; gives the daemon's ok flag, or -1 when it hung up.
  int Exchange(uint32_t magic, std::vector<uint8_t>& buf, uint32_t declared) {
    uint32_t head[3] = {magic, plat::IOCTL_SCSI_MINIPORT, declared};
    uint32_t reply[3];
    if (!plat::WriteAll(fd, head, sizeof head) || !plat::WriteAll(fd, buf.data(), buf.size())) return -1;
    if (!plat::ReadAll(fd, reply, sizeof reply)) return -1;
    if (reply[2] > buf.size() || !plat::ReadAll(fd, buf.data(), reply[2])) return -1;
    return static_cast<int>(reply[0]);
  }
  int fd;
};

class DaemonTest : public ::testing::Test {
 protected:
  testsupport::TempStateDir state;
  SimDaemon sim;
};

}  // namespace

TEST_F(DaemonTest, PublishesTheDeviceMapWhileItRuns) {
  ASSERT_TRUE(sim.Start(kHardware)) << sim.log();
  EXPECT_EQ(Driver(0), "atapi");
  EXPECT_EQ(Driver(1), "qvxssa");
  EXPECT_EQ(Driver(12), "qvxssa");

  std::string out;
  ASSERT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out), 0);
  EXPECT_NE(out.find("port 12 driver=qvxssa node=21 adapter=A2"), std::string::npos) << out;

  int status = sim.Stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Driver(1), "-");
  EXPECT_NE(access(plat::PortSocketPath(1).c_str(), F_OK), 0);
}

TEST_F(DaemonTest, ASecondDaemonForTheSameStateIsRefused) {
  ASSERT_TRUE(sim.Start(kHardware));
  EXPECT_EQ(testsupport::RunProgram({QvxsimdPath(), "--hardware", plat::StatePath("hardware.hw")}), 1);
  EXPECT_NE(sim.Control("status"), "");
}

TEST_F(DaemonTest, ControlCommandFailuresAreReported) {
  std::string out;
  // The list of commands needs no simulator, nor a state directory.
  unsetenv("SSA_STATE_DIR");
  for (const char* help : {"help", "--help"}) {
    EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), help}, &out, true), 0) << help;
    EXPECT_EQ(out.rfind("status                      ports, node numbers and adapters\n", 0), 0u) << out;
    EXPECT_NE(out.find("\nqueue [N] "), std::string::npos) << out;
  }
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath()}, &out, true), 0);
  EXPECT_NE(out.find("\nclear [<name>|all] "), std::string::npos) << out;
  // Without one, or without a simulator, nothing is wrong with the command:
  // it fails as a downloader fails without its driver.
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out, true), 1);
  setenv("SSA_STATE_DIR", state.path().c_str(), 1);
  EXPECT_NE(out.find("qvxsimctl: SSA_STATE_DIR is not set"), std::string::npos) << out;
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out, true), 1);  // nothing runs
  EXPECT_NE(out.find("qvxsimctl: no simulator answers at " + plat::StatePath("qvxsim/control")), std::string::npos)
      << out;
  ASSERT_TRUE(sim.Start(kHardware));
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "fault", "melt"}), 2);
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "fault", "slow", "ms=1"}, &out), 0);
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "faults"}, &out), 0);
  EXPECT_EQ(out, "slow ms=1\n");

  // Words a command does not take are refused, not passed over, with the
  // status of a command line not understood.
  const struct {
    std::vector<std::string> words;
    const char* error;
  } refused[] = {
      {{"queue", "extra"}, "queue takes a number of items (0 or more)"},
      {{"queue", "-1"}, "queue takes a number of items (0 or more)"},
      {{"queue", "5x"}, "queue takes a number of items (0 or more)"},
      {{"queue", "+5"}, "queue takes a number of items (0 or more)"},
      {{"queue", "5", "6"}, "queue takes a number of items (0 or more)"},
      {{"queue", "99999999999999999999999"}, "queue takes a number of items (0 or more)"},
      {{"notified", "extra"}, "notified takes no arguments"},
      {{"clear", "all", "extra"}, "clear takes the name of one fault, or all"},
      {{"clear", "slow", "now"}, "clear takes the name of one fault, or all"},
      {{"help", "extra"}, "help takes no arguments"},
      {{"frobnicate"}, "unknown command 'frobnicate'; try help"},
      {{"trace", "-1"}, "trace takes a number of commands (1 or more) or clear"},
      {{"trace", "0"}, "trace takes a number of commands (1 or more) or clear"},
      {{"trace", "ten"}, "trace takes a number of commands (1 or more) or clear"},
      {{"trace", "5x"}, "trace takes a number of commands (1 or more) or clear"},
      {{"trace", "5", "more"}, "trace takes a number of commands (1 or more) or clear"},
      {{"trace", "clear", "now"}, "trace takes a number of commands (1 or more) or clear"},
      {{"config", "extra"}, "config takes no arguments"},
      {{"status", "A1"}, "status takes no arguments"},
      {{"levels", "all"}, "levels takes no arguments"},
      {{"loops", "L1"}, "loops takes no arguments"},
      {{"pools", "x"}, "pools takes no arguments"},
      {{"faults", "x"}, "faults takes no arguments"},
      {{"enclosures", "E1"}, "enclosures takes no arguments"},
  };
  for (const auto& c : refused) {
    std::vector<std::string> argv{QvxsimctlPath()};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(testsupport::RunProgram(argv, &out, true), 2) << c.words[0];
    EXPECT_EQ(out, std::string("qvxsimctl: error: ") + c.error + "\n") << c.words[0];
  }
  // The refused clears cleared nothing.
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "faults"}, &out), 0);
  EXPECT_EQ(out, "slow ms=1\n");
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "queue", "0"}, &out), 0);
  EXPECT_EQ(out.rfind("newest=", 0), 0u) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;  // no item listed
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "trace", "3"}, &out), 0);
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "trace", "clear"}, &out), 0);
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "config"}, &out), 0);
}

TEST_F(DaemonTest, MalformedExchangesNeverStopTheDaemon) {
  ASSERT_TRUE(sim.Start(kHardware));
  Request good;
  good.statSize = 8;
  {
    PortClient c(1);
    auto b = Build(good);
    b[0] = 1;  // a bad header: the request fails, the connection stays
    EXPECT_EQ(c.Exchange(plat::kDeviceWireMagic, b, static_cast<uint32_t>(b.size())), 0);
    auto small = std::vector<uint8_t>(5, 0);
    EXPECT_EQ(c.Exchange(plat::kDeviceWireMagic, small, 5), 0);
    b = Build(good);
    EXPECT_EQ(c.Exchange(plat::kDeviceWireMagic, b, static_cast<uint32_t>(b.size())), 1);
  }
  {
    PortClient c(1);  // a wrong magic word ends the connection
    auto b = Build(good);
    EXPECT_EQ(c.Exchange(0xdeadbeef, b, static_cast<uint32_t>(b.size())), -1);
  }
  {
    PortClient c(1);  // so does a length beyond any request
    std::vector<uint8_t> b(16);
    EXPECT_EQ(c.Exchange(plat::kDeviceWireMagic, b, 0xFFFFFFF0), -1);
  }
  {
    PortClient c(1);  // and a client that goes away in the middle
    uint32_t head[3] = {plat::kDeviceWireMagic, plat::IOCTL_SCSI_MINIPORT, 1000};
    plat::WriteAll(c.fd, head, sizeof head);
  }
  PortClient c(12);
  auto b = Build(good);
  ASSERT_EQ(c.Exchange(plat::kDeviceWireMagic, b, static_cast<uint32_t>(b.size())), 1);
  Answer a = Decode(good, b, true);
  EXPECT_EQ(a.completion, 0);  // node 11 sits on port 1, but any port carries its requests
  EXPECT_EQ(a.stat[6], 0x11);
  EXPECT_NE(sim.Control("trace"), "");
}

// A command line the daemon does not take names the word before the usage.
TEST(DaemonCommandLineTest, NamesTheWordItDoesNotTake) {
  testsupport::ExpectRefusals(QvxsimdPath(), 2, {
      {{"--bogus"}, "qvxsimd: unknown option '--bogus'\nusage: qvxsimd"},
      {{"--background", "now"}, "qvxsimd: unknown option 'now'\nusage: qvxsimd"},
      {{"--hardware"}, "qvxsimd: --hardware needs a file\nusage: qvxsimd"},
  });
}

// A start in the background that cannot come up says why in the foreground
// and fails, instead of leaving the reason in the daemon's log.
TEST_F(DaemonTest, ABackgroundStartThatCannotServeSaysWhy) {
  const std::string hw = plat::StatePath("hardware.hw");
  ASSERT_TRUE(testsupport::WriteFile(hw, kHardware));
  // A state directory whose socket names are too long.
  std::string deep = state.path() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  ASSERT_TRUE(plat::MakeDirs(deep));
  std::string out;
  setenv("SSA_STATE_DIR", deep.c_str(), 1);
  int rc = testsupport::RunProgram({QvxsimdPath(), "--hardware", hw, "--background"}, &out, true);
  setenv("SSA_STATE_DIR", state.path().c_str(), 1);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("qvxsimd: cannot listen at " + deep + "/dev/"), std::string::npos) << out;
  EXPECT_NE(out.find(": File name too long"), std::string::npos) << out;
  EXPECT_NE(out.find("choose a shorter SSA_STATE_DIR"), std::string::npos) << out;

  // A registry that reads but cannot be written: its lock cannot be taken.
  ASSERT_TRUE(plat::MakeDirs(plat::RegistryFile() + ".lock/x"));
  rc = testsupport::RunProgram({QvxsimdPath(), "--hardware", hw, "--background"}, &out, true);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("qvxsimd: cannot write the SCSI device map"), std::string::npos) << out;
  EXPECT_NE(access(plat::PortSocketPath(1).c_str(), F_OK), 0);  // nothing left listening
  testsupport::RemoveTree(plat::StatePath("registry"));

  // No room for the driver image: its directory is a file.
  ASSERT_TRUE(testsupport::WriteFile(plat::StatePath("drivers"), "not a directory"));
  rc = testsupport::RunProgram({QvxsimdPath(), "--hardware", hw, "--background"}, &out, true);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(out.find("qvxsimd: cannot install the driver image: " + plat::StatePath("drivers")), std::string::npos)
      << out;
  EXPECT_EQ(Driver(1), "-");  // the device map went with it
}

TEST_F(DaemonTest, ABackgroundStartServesUntilStopped) {
  const std::string hw = plat::StatePath("hardware.hw");
  ASSERT_TRUE(testsupport::WriteFile(hw, kHardware));
  ASSERT_EQ(testsupport::RunProgram({QvxsimdPath(), "--hardware", hw, "--background"}), 0);
  const pid_t pid = std::atoi(testsupport::ReadFile(plat::StatePath("qvxsim/qvxsimd.pid")).c_str());
  ASSERT_GT(pid, 1);
  std::string out;
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out), 0);
  EXPECT_NE(out.find("adapter=A1"), std::string::npos) << out;
  EXPECT_EQ(Driver(1), "qvxssa");
  kill(pid, SIGTERM);
  EXPECT_TRUE(testsupport::WaitFor([] {
    std::string reply;
    return !qvxsim::SendControl("ping", reply);
  }));
}

TEST_F(DaemonTest, TheAdaptersKeepTheirConfigurationAcrossARestart) {
  const std::string hw =
      "loop L1\n"
      "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
      "disk D1 loop=L1\nattach D1 adapter=A1 number=3\n";
  ASSERT_TRUE(sim.Start(hw)) << sim.log();
  std::vector<uint8_t> serial(16, 0);
  const std::string d1 = "ACD00000010000D";
  std::copy(d1.begin(), d1.end(), serial.begin());
  auto exchange = [&](Request r) {
    PortClient c(1);
    auto b = Build(r);
    EXPECT_EQ(c.Exchange(plat::kDeviceWireMagic, b, static_cast<uint32_t>(b.size())), 1);
    return Decode(r, b, true);
  };
  std::vector<uint8_t> write = serial;
  for (uint8_t v : {0, 0, 0, 0, 0x80, 0x40, 0, 0}) write.push_back(v);
  for (int i = 0; i < 32; ++i) write.push_back(static_cast<uint8_t>(0xA0 + i));
  ASSERT_EQ(exchange(Iacl(11, 28, 'C', 0, write)).application, 0);

  ASSERT_TRUE(sim.Restart()) << sim.log();
  std::vector<uint8_t> read = serial;
  for (uint8_t v : {0, 0, 0, 0, 0x80, 0x42, 0, 0x10}) read.push_back(v);
  Answer a = exchange(Iacl(11, 27, 'C', 40, read));
  ASSERT_EQ(a.application, 0);
  EXPECT_EQ(a.stat[8], 0xA0);
  EXPECT_EQ(a.stat[39], 0xA0 + 31);

  // A damaged file stops the daemon from starting rather than being half-read.
  sim.Stop();
  const std::string file = plat::StatePath("qvxsim/configuration");
  std::string text = testsupport::ReadFile(file);
  ASSERT_FALSE(text.empty());
  std::string error;
  ASSERT_TRUE(plat::WriteFileAtomic(file, text.substr(0, text.size() - 10), error));
  EXPECT_EQ(testsupport::RunProgram({QvxsimdPath(), "--hardware", plat::StatePath("hardware.hw")}), 1);
  std::remove(file.c_str());
  ASSERT_TRUE(sim.Restart()) << sim.log();
}

namespace {

// A drawer with three disks on node 11's loop, which node 12's adapter
// shares.
const char kDrawer[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sic0=L1\n"
    "enclosure E1 id=DRW1 eli=0004ACE000000001 thresholds=55,45,10,5\n"
    "disk D1 loop=L1 uid=0004ACD000000100 enclosure=E1 slot=1 ses=1\n"
    "disk D2 loop=L1 uid=0004ACD000000200 enclosure=E1 slot=2 ses=1\n"
    "disk D3 loop=L1 uid=0004ACD000000300 enclosure=E1 slot=3 ses=1\n"
    "cabling L1 order=A1,D1,D2,D3,A2\n";

// qvxsimctl with these arguments: whether it succeeded, and what it said.
bool Ctl(const std::vector<std::string>& args, std::string* said = nullptr) {
  std::vector<std::string> argv = {QvxsimctlPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  const bool ok = testsupport::RunProgram(argv, &out) == 0;
  if (said) *said = out;
  return ok;
}
std::string Said(const std::vector<std::string>& args) {
  std::string out;
  EXPECT_TRUE(Ctl(args, &out)) << args[0] << ": " << out;
  return out;
}

// The adapters' events of a type in the queue, by the serial of the
// adapter that reported them.
std::vector<std::string> AdapterEvents(uint8_t type) {
  std::vector<std::string> serials;
  std::istringstream in(Said({"queue", "1000"}));
  char head[8];
  std::snprintf(head, sizeof head, "01%02x", type);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" kind=1 ");
    if (at == std::string::npos || line.compare(at + 8, 4, head) != 0) continue;
    std::string serial;
    for (size_t i = 0; i < 8; ++i) serial += static_cast<char>(std::stoi(line.substr(at + 8 + 8 + 2 * i, 2), nullptr, 16));
    serials.push_back(serial);
  }
  return serials;
}

// One request to node 11's adapter through its port; a device opened
// through a connection stays open only while that connection lasts.
Answer Exchange(PortClient& c, Request r) {
  auto b = Build(r);
  EXPECT_EQ(c.Exchange(plat::kDeviceWireMagic, b, static_cast<uint32_t>(b.size())), 1);
  return Decode(r, b, true);
}
Answer Exchange(Request r) {
  PortClient c(1);
  return Exchange(c, r);
}

std::vector<uint8_t> Serial16(const std::string& serial) {
  std::vector<uint8_t> s(16, 0);
  std::copy(serial.begin(), serial.end(), s.begin());
  return s;
}

// A SES page sent through disk D1 (SEND DIAGNOSTIC); the application result.
int16_t SendPage(std::vector<uint8_t> page) {
  PortClient c(1);
  std::vector<uint8_t> locate = Serial16("ACD00000010000D");
  locate[15] = 3;
  const Answer where = Exchange(c, Cmd(11, 2, 32, 1, locate, 12));
  EXPECT_EQ(where.application, 0);
  std::vector<uint8_t> open(8, 0);
  std::copy(where.stat.begin(), where.stat.begin() + 4, open.begin());
  open[4] = open[6] = 1;
  const Answer opened = Exchange(c, Cmd(11, 2, 50, 16, open, 4));
  EXPECT_EQ(opened.application, 0);
  std::vector<uint8_t> parm(14, 0);
  std::copy(opened.stat.begin(), opened.stat.begin() + 4, parm.begin());
  auto command = [&](bool send, uint8_t code, uint32_t length) {
    const uint8_t cdb[6] = {static_cast<uint8_t>(send ? 0x1D : 0x1C), static_cast<uint8_t>(send ? 0x10 : 0x01),
                            static_cast<uint8_t>(send ? 0 : code), static_cast<uint8_t>(length >> 8),
                            static_cast<uint8_t>(length), 0};
    std::copy(std::begin(cdb), std::end(cdb), parm.begin() + 8);
    Request r = Cmd(11, 2, 59, 16, parm, 4, send ? 0 : length);
    if (send) r.xmit = page;
    return Exchange(c, r);
  };
  // The status page's generation code goes into pages 2 and 5.
  const Answer status = command(false, 2, 172);
  if (page[0] != 4) std::copy(status.recv.begin() + 4, status.recv.begin() + 8, page.begin() + 4);
  const int16_t result = command(true, 0, static_cast<uint32_t>(page.size())).application;
  Exchange(c, Cmd(11, 2, 51, 16, std::vector<uint8_t>(opened.stat.begin(), opened.stat.begin() + 4)));
  return result;
}

}  // namespace

TEST_F(DaemonTest, ALoopThatOpensIsReportedByEveryAdapterOnIt) {
  ASSERT_TRUE(sim.Start(kDrawer)) << sim.log();
  const std::vector<std::string> both = {"S0000011", "S0000012"};
  ASSERT_TRUE(Ctl({"fault", "link-down", "adapter=A1", "position=1"}));
  EXPECT_EQ(AdapterEvents(13), both);
  ASSERT_TRUE(Ctl({"clear"}));
  ASSERT_TRUE(Ctl({"fault", "loop-break", "adapter=A1", "position=2"}));
  EXPECT_EQ(AdapterEvents(13).size(), 4u);
  ASSERT_TRUE(Ctl({"clear"}));
  ASSERT_TRUE(Ctl({"disk", "D2", "remove"}));
  EXPECT_EQ(AdapterEvents(13).size(), 6u);
  ASSERT_TRUE(Ctl({"disk", "D2", "remove"}));  // already out: nothing opens
  EXPECT_EQ(AdapterEvents(13).size(), 6u);
}

TEST_F(DaemonTest, AResetTakesItsTimeOnTheSimulatedClock) {
  ASSERT_TRUE(sim.Start(kDrawer)) << sim.log();
  ASSERT_TRUE(Ctl({"clock", "speed=0"}));
  ASSERT_EQ(Exchange(Cmd(11, 3, 5, 6)).application, 0);
  EXPECT_NE(Said({"status"}).find("resetting=5000ms"), std::string::npos) << Said({"status"});
  EXPECT_EQ(Exchange(Iacl(11, 19, '[', 520)).application, -17);
  ASSERT_TRUE(Ctl({"clock", "step=4999"}));
  EXPECT_NE(Said({"status"}).find("resetting=1ms"), std::string::npos) << Said({"status"});
  EXPECT_EQ(Exchange(Iacl(11, 19, '[', 520)).application, -17);
  EXPECT_TRUE(AdapterEvents(20).empty());
  // Ready once the simulated clock has moved on 5 s: configuration complete.
  ASSERT_TRUE(Ctl({"clock", "step=1"}));
  EXPECT_EQ(Said({"status"}).find("resetting="), std::string::npos) << Said({"status"});
  EXPECT_EQ(Exchange(Iacl(11, 19, '[', 520)).application, 0);
  EXPECT_EQ(AdapterEvents(20), std::vector<std::string>{"S0000011"});
}

TEST_F(DaemonTest, DisksAndEnclosuresKeepWhatBecameOfThemAcrossARestart) {
  ASSERT_TRUE(sim.Start(kDrawer)) << sim.log();
  ASSERT_TRUE(Ctl({"disk", "D2", "fail"}));
  ASSERT_TRUE(Ctl({"disk", "D3", "remove"}));
  std::vector<uint8_t> flash = Serial16("ACD00000010000D");
  for (uint8_t v : {1, 0, 0, 0}) flash.push_back(v);
  ASSERT_EQ(Exchange(Iacl(11, 14, 'D', 8, flash)).application, 0);
  // The settings a host writes: an enclosure ID, a warning threshold, and
  // the cards 1/16 forced to inline.
  std::vector<uint8_t> id(12, 0);
  id[0] = 4;
  id[3] = 8;
  id[4] = 30;
  for (int i = 0; i < 4; ++i) id[8 + i] = static_cast<uint8_t>("NEW1"[i]);
  ASSERT_EQ(SendPage(id), 0);
  std::vector<uint8_t> thresholds(172, 0);
  thresholds[0] = 5;
  thresholds[3] = 168;
  thresholds[145] = 40 + 20;
  ASSERT_EQ(SendPage(thresholds), 0);
  std::vector<uint8_t> control(172, 0);
  control[0] = 2;
  control[3] = 168;
  for (int card : {0, 1}) {
    control[84 + 4 * card] = 0x80;
    control[84 + 4 * card + 3] = 4;
  }
  ASSERT_EQ(SendPage(control), 0);
  const std::string enclosures = Said({"enclosures"}), config = Said({"config"});
  for (const char* kept : {" id=NEW1 ", "thresholds=55,40,10,5", "bypass 1:ok,forced=4 16:ok,forced=4 "})
    ASSERT_NE(enclosures.find(kept), std::string::npos) << kept << "\n" << enclosures;

  // The enclosure as it was (D3 out of its slot), but for the generation
  // code, which a power cycle starts afresh; the disks as they were.
  auto settings = [](std::string text) { return text.erase(text.find(" generation="), 14); };
  ASSERT_TRUE(sim.Restart()) << sim.log();
  EXPECT_EQ(settings(Said({"enclosures"})), settings(enclosures));
  EXPECT_NE(enclosures.find(" 2:D2(ses)(failed) 3:- "), std::string::npos) << enclosures;
  EXPECT_EQ(Said({"config"}), config);
  for (const char* kept : {"light=on", "state=failed"})
    EXPECT_NE(config.find(kept), std::string::npos) << kept << "\n" << config;
  // Back as described: nothing is left to keep.
  ASSERT_TRUE(Ctl({"disk", "D2", "return"}));
  ASSERT_TRUE(Ctl({"disk", "D3", "return"}));
  ASSERT_TRUE(sim.Restart()) << sim.log();
  EXPECT_EQ(Said({"config"}).find("failed"), std::string::npos) << Said({"config"});
  EXPECT_EQ(Said({"config"}).find("removed"), std::string::npos) << Said({"config"});
}

// On a full disk a change still takes effect in the running simulator, but
// the control command says that the configuration could not be kept, and the
// file kept before stays whole; with room again the next command keeps it.
TEST(DaemonFullDiskTest, AChangeThatCannotBeKeptIsReported) {
  testsupport::SmallFileSystem fs(1024);
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  testsupport::TempStateDir state;  // gives the variable back afterwards
  setenv("SSA_STATE_DIR", fs.path().c_str(), 1);
  SimDaemon sim;
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  const std::string file = plat::StatePath("qvxsim/configuration");
  const std::string kept = testsupport::ReadFile(file);
  ASSERT_FALSE(kept.empty());
  ASSERT_TRUE(fs.Fill());
  std::string out;
  // D02 fails, which the kept configuration would record.
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "disk", "D02", "fail"}, &out, true), 1) << out;
  EXPECT_NE(out.find("could not be kept"), std::string::npos) << out;
  // A minute later its spare takes its place in the RAID-5 array: still
  // not kept.
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "clock", "step=60000"}, &out, true), 1) << out;
  EXPECT_NE(out.find("could not be kept"), std::string::npos) << out;
  EXPECT_EQ(testsupport::ReadFile(file), kept);
  fs.Unfill();
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out, true), 0) << out;
  EXPECT_NE(testsupport::ReadFile(file), kept);
  sim.Stop();
}
