#include <gtest/gtest.h>

#include <csignal>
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
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out, true), 2);  // nothing runs
  EXPECT_NE(out.find("qvxsimctl: no simulator answers at " + plat::StatePath("qvxsim/control")), std::string::npos)
      << out;
  unsetenv("SSA_STATE_DIR");
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "status"}, &out, true), 2);
  setenv("SSA_STATE_DIR", state.path().c_str(), 1);
  EXPECT_NE(out.find("qvxsimctl: SSA_STATE_DIR is not set"), std::string::npos) << out;
  ASSERT_TRUE(sim.Start(kHardware));
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "fault", "melt"}), 1);
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "fault", "slow", "ms=1"}, &out), 0);
  EXPECT_EQ(testsupport::RunProgram({QvxsimctlPath(), "faults"}, &out), 0);
  EXPECT_EQ(out, "slow ms=1\n");

  // Words a command does not take are refused, not passed over.
  const struct {
    std::vector<std::string> words;
    const char* error;
  } refused[] = {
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
    EXPECT_EQ(testsupport::RunProgram(argv, &out, true), 1) << c.words[1];
    EXPECT_EQ(out, std::string("qvxsimctl: error: ") + c.error + "\n") << c.words[1];
  }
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
