// The three downloaders run as a user runs them, against the simulator
// daemon: their files checked before any device request, the devices found,
// those at the level skipped, the rest downloaded, and the new levels shown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "download/encdl.h"
#include "download/frame.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

namespace {

using testsupport::RunProgram;

// A small system: one adapter whose loop holds the disks that each test
// adds.
const char kLoop[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC7100000000 sic0=L1\n";

class DownloaderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (injected_) InjectTerm();
  }

  bool Start(const std::string& hardware = "") {
    const bool ok = hardware.empty() ? sim.StartDefault() : sim.Start(hardware);
    sim.Control("trace clear");
    return ok;
  }

  struct Result {
    int status = -1;
    std::string output;  // standard output and error
    bool Has(const std::string& text) const { return output.find(text) != std::string::npos; }
  };

  Result Run(const char* program, std::vector<std::string> args) {
    args.insert(args.begin(), program);
    Result r;
    r.status = RunProgram(args, &r.output, true);
    return r;
  }

  // A test image in the state directory, from the generator.
  std::string Make(const std::string& kind, const std::string& name, std::vector<std::string> args = {}) {
    const std::string path = state.path() + "/" + name;
    args.insert(args.begin(), {SSA_MAKE_IMAGES, kind, path});
    EXPECT_EQ(RunProgram(args), 0) << name;
    return path;
  }

  // The commands the daemon executed since the last call, one a line.
  std::vector<std::string> Sent() {
    std::istringstream in(sim.Control("trace 4096"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) lines.push_back(line);
    sim.Control("trace clear");
    return lines;
  }
  static size_t Count(const std::vector<std::string>& sent, const std::string& part) {
    size_t n = 0;
    for (const std::string& l : sent) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  // Requests of this test process itself, as another program would send them.
  int32_t Send(DeviceRequest r) {
    if (!injected_) InjectInit();
    injected_ = true;
    return SendDeviceRequest(r);
  }

  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;

 private:
  bool injected_ = false;
};

TEST_F(DownloaderTest, RefusedCommandLinesAndFilesSendNothing) {
  ASSERT_TRUE(Start());
  const std::string hex = Make("enclosure", "mcode043.hex", {"--level", "043"});
  const std::string dl = Make("disk", "TKWM1A2B.DL", {"--level", "1A2B"});
  const std::string fw = Make("adapter", "fw.L10", {"--codeid", "10QA0001"});
  const std::string badLength = Make("adapter", "long.L10", {"--codeid", "10QA0001", "--length-delta", "1"});
  const std::string badLrc = Make("adapter", "lrc.L10", {"--codeid", "10QA0001", "--lrc-delta", "1"});
  const std::string shortRaw = Make("raw", "short.L10", {"--size", "100"});
  const std::string corrupt = state.path() + "/mcode044.hex";
  testsupport::WriteFile(corrupt, ":02800000FFFF00\n");
  const std::string past = state.path() + "/mcode045.hex";
  testsupport::WriteFile(past, ":04FFFE00010203047B\n");
  const std::string dir = state.path();
  // Directories named as the image: they open, but do not read.
  for (const char* name : {"/folder.L10", "/TKWM1A2D.DL", "/mcode047.hex"})
    ASSERT_EQ(mkdir((dir + name).c_str(), 0700), 0);
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {STORENCDL_PATH, {}, "usage: storencdl [-a node] [-d disp] [-e eli] [-f] [-t] [-q] [-p] mcodeNNN.hex\n"},
      {STORENCDL_PATH, {hex, hex}, "       mcodeNNN.hex  input Intel Hex microcode file (NNN is code level)\n"},
      {STORENCDL_PATH, {hex, hex}, "storencdl: unexpected argument '" + hex + "'\nusage: storencdl"},
      {STORENCDL_PATH, {"-x", hex}, "storencdl: unknown option '-x'\nusage: storencdl"},
      {STORENCDL_PATH, {hex, "-a"}, "storencdl: unexpected argument '-a'\nusage: storencdl"},
      {STORENCDL_PATH, {"-a"}, "storencdl: option -a needs a value\nusage: storencdl"},
      {STORDISKDL_PATH, {"-t", dl}, "stordiskdl: unknown option '-t'\nusage: stordiskdl"},
      {STORADPDL_PATH, {"--force", fw}, "storadpdl: unknown option '--force'\nusage: storadpdl"},
      {STORENCDL_PATH, {"-a", "x", hex}, "storencdl: bad node argument\n"},
      {STORENCDL_PATH, {"-a", "-1", hex}, "storencdl: node should not be negative\n"},
      {STORENCDL_PATH, {"-a", "0x", hex}, "storencdl: bad node argument\n"},
      {STORENCDL_PATH, {"-a", "99999999999", hex}, "storencdl: bad node argument\n"},
      {STORENCDL_PATH, {dir + "/mcode043.HEX"}, "storencdl: badly named microcode filename\n"},
      {STORENCDL_PATH, {dir + "/mcodeX43.hex"}, "storencdl: bad code level in microcode file name\n"},
      {STORENCDL_PATH, {"X:" + dir + "\\sub\\mcode046.hex"},
       "storencdl: can't open microcode file: X:" + dir + "\\sub\\mcode046.hex: No such file or directory\n"},
      {STORENCDL_PATH, {corrupt}, "storencdl: corrupt Intel Hex file, bad checksum\n"},
      {STORENCDL_PATH, {past}, "storencdl: corrupt Intel Hex file, record runs past address 0xFFFF\n"},
      {STORDISKDL_PATH, {"-u", "ABCDEFG", dl}, "stordiskdl: bad serial number\n"},
      {STORDISKDL_PATH, {"-v", "", dl}, "stordiskdl: vendor ID must be at least one character\n"},
      {STORDISKDL_PATH, {dir + "/TKWM1A2"}, "stordiskdl: microcode file name must be at least 8 characters long\n"},
      {STORDISKDL_PATH, {dir + "/TKWMxA2B.DL"}, "stordiskdl: bad code level in microcode file name\n"},
      {STORDISKDL_PATH, {dir + "/TKWM1A2C.DL"},
       "stordiskdl: can't open microcode file: " + dir + "/TKWM1A2C.DL: No such file or directory\n"},
      {STORDISKDL_PATH, {}, "                    llll is the code level\n"},
      {STORADPDL_PATH, {dir + "/firmware.bin"}, "storadpdl: firmware must be named name.Lxx where xx is the LL field\n"},
      {STORADPDL_PATH, {dir + "/none.L10"},
       "storadpdl: can't open firmware file: " + dir + "/none.L10: No such file or directory\n"},
      {STORADPDL_PATH, {badLength}, "storadpdl: length in header does not match length of data\n"},
      {STORADPDL_PATH, {badLrc}, "storadpdl: LRC in file header is 0x"},
      {STORADPDL_PATH, {"-m", shortRaw}, "storadpdl: file is too short to be an AIF file: " + shortRaw + "\n"},
      {STORADPDL_PATH, {"-m", fw}, "storadpdl: file does not look like an AIF to me: " + fw + "\n"},
      {STORADPDL_PATH, {"-a"}, "usage: storadpdl [-a node] [-q] [-p] firmware.Lxx\n"},
      {STORADPDL_PATH, {dir + "/folder.L10"},
       "storadpdl: can't read firmware file: " + dir + "/folder.L10: Is a directory\n"},
      {STORDISKDL_PATH, {dir + "/TKWM1A2D.DL"},
       "stordiskdl: can't read microcode file: " + dir + "/TKWM1A2D.DL: Is a directory\n"},
      {STORENCDL_PATH, {dir + "/mcode047.hex"},
       "storencdl: can't open microcode file: " + dir + "/mcode047.hex: Is a directory\n"},
  };
  for (const Case& c : cases) {
    const Result r = Run(c.program, c.args);
    std::string args;
    for (auto& a : c.args) args += " " + a;
    EXPECT_EQ(r.status, 1) << c.program << args << "\n" << r.output;
    EXPECT_TRUE(r.Has(c.message)) << c.program << args << "\n" << r.output;
    EXPECT_EQ(Sent().size(), 0u) << c.program << args;
  }

  // A trusted list that does not hold the image refuses it the same way;
  // once it holds its digest, the image passes.
  testsupport::WriteFile(plat::StatePath("trusted-images.sha256"), "# none yet\n" + std::string(64, '0') + "\n");
  for (const auto& [program, file] : {std::pair{STORENCDL_PATH, hex}, {STORDISKDL_PATH, dl}, {STORADPDL_PATH, fw}}) {
    const Result r = Run(program, {"-q", file});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_TRUE(r.Has(": image is not on the trusted list trusted-images.sha256\n")) << r.output;
    EXPECT_EQ(Sent().size(), 0u);
  }
  std::string digest;
  ASSERT_EQ(RunProgram({"/usr/bin/sha256sum", dl}, &digest), 0);
  testsupport::WriteFile(plat::StatePath("trusted-images.sha256"), digest);
  const Result r = Run(STORDISKDL_PATH, {"-q", dl});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_GT(Sent().size(), 0u);
}

TEST_F(DownloaderTest, NodeOptionsAndSummary) {
  ASSERT_TRUE(Start());
  const std::string dl = Make("disk", "XXXX0001.DL", {"--level", "0001"});
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-A", "12", dl}, {"-n", "0x0c", dl}}) {
    const Result r = Run(STORDISKDL_PATH, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.Has("\nQVX SSA Disk Microcode Downloader for Linux, version 1.7\n\n")) << r.output;
    EXPECT_TRUE(r.Has("Scanning node 12\n")) << r.output;
    EXPECT_FALSE(r.Has("Scanning node 11")) << r.output;
    EXPECT_TRUE(r.Has("0 successful downloads performed\n")) << r.output;
    const auto sent = Sent();
    EXPECT_EQ(Count(sent, " node=11 "), 0u);
  }
  // A node without an adapter is passed over without a word.
  Result r = Run(STORDISKDL_PATH, {"-a", "30", dl});
  EXPECT_FALSE(r.Has("Scanning")) << r.output;
  EXPECT_TRUE(r.Has("0 successful downloads performed\n"));
  r = Run(STORDISKDL_PATH, {"-q", "-a", "30", dl});
  EXPECT_EQ(r.output, "Warning: didn't do any downloads\n");
  // -p waits for a line before the file is loaded.
  r = Run("/bin/sh", {"-c", "echo | " STORADPDL_PATH " -p -q -a 30 " + state.path() + "/none.L10"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.Has("Ready to load firmware, press Enter when ready ... storadpdl: can't open firmware file: "))
      << r.output;
  r = Run("/bin/sh", {"-c", std::string("echo | ") + STORDISKDL_PATH + " -p -q -a 30 " + dl});
  EXPECT_EQ(r.output, "Ready to load microcode, press Enter when ready ... Warning: didn't do any downloads\n");
  // Every node from 11 to 48 is asked for its devices.
  Sent();
  Run(STORDISKDL_PATH, {"-q", dl});
  EXPECT_EQ(Count(Sent(), " 2/26/1 "), 38u);
}

// Without an adapter driver nothing can be downloaded: each program says so
// once its file has passed, instead of a summary of no work, and fails; the
// same without a state directory, which it names.
TEST_F(DownloaderTest, NoDriverAnsweringIsAFailure) {
  ASSERT_TRUE(Start());
  const std::string hex = Make("enclosure", "mcode043.hex", {"--level", "043"});
  const std::string dl = Make("disk", "TKWM1A2B.DL", {"--level", "1A2B"});
  const std::string fw = Make("adapter", "fw.L10", {"--codeid", "10QA0001"});
  sim.Stop();
  const std::string noDriver = ": no SSA adapter driver answers: no port of qvxssa could be opened (is qvxsimd running "
                               "on " + state.path() + "?)\n";
  const struct {
    const char* program;
    std::vector<std::string> args;
  } runs[] = {
      {STORENCDL_PATH, {hex}}, {STORENCDL_PATH, {"-q", "-a", "11", hex}}, {STORDISKDL_PATH, {dl}},
      {STORDISKDL_PATH, {"-q", dl}}, {STORADPDL_PATH, {fw}}, {STORADPDL_PATH, {"-f", "-a", "11", fw}},
  };
  for (const auto& run : runs) {
    Result r = Run(run.program, run.args);
    EXPECT_EQ(r.status, 1) << run.program << "\n" << r.output;
    EXPECT_TRUE(r.Has(noDriver)) << run.program << "\n" << r.output;
    EXPECT_FALSE(r.Has("successful download") || r.Has("didn't do any downloads")) << r.output;
    EXPECT_FALSE(r.Has("No adapter at node")) << r.output;

    unsetenv("SSA_STATE_DIR");
    r = Run(run.program, run.args);
    setenv("SSA_STATE_DIR", state.path().c_str(), 1);
    EXPECT_EQ(r.status, 1) << run.program << "\n" << r.output;
    EXPECT_TRUE(r.Has(": SSA_STATE_DIR is not set: it names the state directory of the system")) << r.output;
  }
}

}  // namespace

namespace {

// SEND DIAGNOSTIC (0x1D) and RECEIVE DIAGNOSTIC RESULTS of page 7 as the
// trace shows their parameter bytes.
constexpr const char* kSendDiagnostic = " 2/59/16 parm=";

size_t SendsOfMicrocode(const std::vector<std::string>& sent) {
  size_t n = 0;
  for (const std::string& l : sent) {
    const size_t at = l.find(kSendDiagnostic);
    // The CDB starts at parameter byte 8: two hexadecimal digits a byte.
    if (at != std::string::npos && l.compare(at + std::strlen(kSendDiagnostic) + 16, 2, "1d") == 0) ++n;
  }
  return n;
}

size_t ReadsOfPage7(const std::vector<std::string>& sent) {
  size_t n = 0;
  for (const std::string& l : sent) {
    const size_t at = l.find(kSendDiagnostic);
    if (at != std::string::npos && l.compare(at + std::strlen(kSendDiagnostic) + 16, 6, "1c0107") == 0) ++n;
  }
  return n;
}

}  // namespace

TEST_F(DownloaderTest, EnclosureMicrocodeOncePerEnclosureThroughItsFirstDisk) {
  ASSERT_TRUE(Start());
  const std::string m43 = Make("enclosure", "mcode043.hex", {"--level", "043"});
  const std::string m42 = Make("enclosure", "mcode042.hex", {"--level", "042"});
  const std::string m44 = Make("enclosure", "mcode044.hex", {"--level", "044"});

  Result r = Run(STORENCDL_PATH, {m43});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("Please do not interrupt the download process\nLoading microcode file: " + m43 +
                    " ... read ok\nScanning node 11\n"
                    "  Downloading to 0004ACE000000001 via 00000100 ... done\n"
                    "  Downloading to 0004ACE000000002 via 00001100 ... done\n"
                    "Scanning node 12\n"))
      << r.output;
  EXPECT_TRUE(r.Has("2 successful downloads performed\n")) << r.output;
  auto sent = Sent();
  EXPECT_EQ(SendsOfMicrocode(sent), 2u);
  EXPECT_TRUE(sim.Control("levels").find("enclosure E1 code=0043 downloads=1\nenclosure E2 code=0043 downloads=1\n") !=
              std::string::npos)
      << sim.Control("levels");

  // Equal and lower levels are skipped; -f downloads whatever the level,
  // without reading page 7. A disk without power gives no VPD (a failed
  // one, like D40, still does).
  sim.Control("disk D40 power");
  r = Run(STORENCDL_PATH, {"-q", m43});
  EXPECT_EQ(r.output,
            "  Enclosure 0004ACE000000001 is already at level 043, skipping\n"
            "  Enclosure 0004ACE000000002 is already at level 043, skipping\n"
            "  Can't get VPD from device 00002800: hardware error\n"
            "Warning: didn't do any downloads\n");
  r = Run(STORENCDL_PATH, {"-q", "-a", "11", m42});
  EXPECT_TRUE(r.Has("  Enclosure 0004ACE000000001 is at level 043 and would be downgraded, skipping\n")) << r.output;
  EXPECT_EQ(SendsOfMicrocode(Sent()), 0u);
  r = Run(STORENCDL_PATH, {"-f", "-a", "11", m42});
  EXPECT_TRUE(r.Has("2 successful downloads performed\n")) << r.output;
  sent = Sent();
  EXPECT_EQ(SendsOfMicrocode(sent), 2u);
  EXPECT_EQ(ReadsOfPage7(sent), 0u);
  EXPECT_NE(sim.Control("levels").find("enclosure E1 code=0042"), std::string::npos);

  // The selectors: -e names one enclosure in either case, -d its display.
  r = Run(STORENCDL_PATH, {"-a", "11", "-e", "0004ace000000002", m43});
  EXPECT_TRUE(r.Has("  Downloading to 0004ACE000000002 via 00001100 ... done\n1 successful download performed\n"))
      << r.output;
  r = Run(STORENCDL_PATH, {"-a", "11", "-d", "DRW1", m43});
  EXPECT_TRUE(r.Has("  Downloading to 0004ACE000000001 via 00000100 ... done\n1 successful download performed\n"))
      << r.output;
  r = Run(STORENCDL_PATH, {"-a", "11", "-d", "NONE", m44});
  EXPECT_TRUE(r.Has("0 successful downloads performed\n")) << r.output;
  Sent();

  // A temporary download shows until the adapter is reset.
  r = Run(STORENCDL_PATH, {"-q", "-t", "-a", "11", "-e", "0004ACE000000001", m44});
  EXPECT_EQ(r.output, "");
  sent = Sent();
  EXPECT_EQ(SendsOfMicrocode(sent), 1u);
  EXPECT_NE(sim.Control("levels").find("enclosure E1 code=0043 temporary=0044"), std::string::npos)
      << sim.Control("levels");
  r = Run(STORENCDL_PATH, {"-q", "-a", "11", "-e", "0004ACE000000001", m44});
  EXPECT_TRUE(r.Has("already at level 044")) << r.output;
  DeviceRequest reset;
  reset.node = 11;
  reset.cls = 3;
  reset.command = 5;
  reset.service = 6;
  EXPECT_EQ(Send(reset), 0);
  EXPECT_NE(sim.Control("levels").find("enclosure E1 code=0043 downloads=4\n"), std::string::npos)
      << sim.Control("levels");
}

// A download interrupted while it has the enclosure's disk open: on SIGINT
// the program closes the disk before it ends; killed outright, it cannot,
// and the simulator lets go of what it held once its connection is gone.
// Either way the next run reaches the enclosure through that disk.
TEST_F(DownloaderTest, AnInterruptedDownloadLeavesNoDiskOpen) {
  ASSERT_TRUE(Start());
  const std::string m43 = Make("enclosure", "mcode043.hex", {"--level", "043"});
  for (const int sig : {SIGINT, SIGKILL}) {
    SCOPED_TRACE(sig);
    Sent();
    // Every request that names D01, the disk that reaches E1, answers slowly.
    sim.Control("fault disk-slow disk=D01 ms=1500");
    ASSERT_NE(sim.Control("faults").find("disk-slow disk=D01"), std::string::npos);
    testsupport::ChildProcess run;
    const std::string log = state.path() + "/encdl.log";
    ASSERT_TRUE(run.Start({STORENCDL_PATH, "-f", "-a", "11", "-e", "0004ACE000000001", m43}, log));
    // The disk is open once the simulator has executed the open.
    ASSERT_TRUE(testsupport::WaitFor([&] {
      return sim.Control("trace 4096").find(" 2/50/16 ") != std::string::npos;
    }, 30000)) << testsupport::ReadFile(log);
    kill(run.pid(), sig);
    int status = 0;
    ASSERT_TRUE(run.Ended(30000, &status));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    const std::vector<std::string> sent = Sent();
    EXPECT_EQ(SendsOfMicrocode(sent), 0u);
    if (sig == SIGINT) {
      EXPECT_EQ(Count(sent, " 2/51/16 "), 1u);  // closed by the program itself
      EXPECT_NE(testsupport::ReadFile(log).find("storencdl: interrupted; the disk it had open is closed\n"),
                std::string::npos)
          << testsupport::ReadFile(log);
    }
    sim.Control("clear disk-slow");
    EXPECT_NE(sim.Control("enclosures").find("0004ACE000000001"), std::string::npos);
    // The simulator notices a killed client once it answers its request.
    Result again;
    EXPECT_TRUE(testsupport::WaitFor([&] {
      again = Run(STORENCDL_PATH, {"-f", "-a", "11", "-e", "0004ACE000000001", m43});
      return !again.Has("in use");
    }, 30000)) << again.output;
    EXPECT_TRUE(again.Has("  Downloading to 0004ACE000000001 via 00000100 ... done\n")) << again.output;
  }
}

TEST_F(DownloaderTest, EnclosureFailuresOfTheScan) {
  ASSERT_TRUE(Start(std::string(kLoop) + "loop L2\n"
                    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC7200000000 sic0=L2\n"
                    "enclosure E1 id=DRW1 eli=0004ACE000000001 code=0042 pages=0,1,2,5,7,8\n"
                    "enclosure E2 id=DRW2 eli=0004ACE000000002 code=0042\n"
                    "enclosure E3 id=DRW3 eli=0004ACE000000003 code=0042\n"
                    "disk D01 loop=L1 uid=000000000000AA01 enclosure=E1 slot=1 ses=1\n"
                    "disk D02 loop=L1 uid=000000000000AA02 enclosure=E2 slot=1 ses=1\n"
                    "disk D03 loop=L1 uid=000000000000AA03 enclosure=E2 slot=2 ses=1\n"
                    "disk D04 loop=L2 uid=000000000000AA04 enclosure=E3 slot=1 ses=1\n"));
  const std::string m43 = Make("enclosure", "mcode043.hex", {"--level", "043"});

  // An enclosure without the pages; one reached through two disks is
  // written through the first only.
  Result r = Run(STORENCDL_PATH, {"-q", m43});
  EXPECT_EQ(r.output, "  Disk 0000AA01 is missing diagnostic page(s)\n");
  auto sent = Sent();
  EXPECT_EQ(SendsOfMicrocode(sent), 2u);
  EXPECT_EQ(Count(sent, " 2/50/16 "), 4u);
  EXPECT_EQ(Count(sent, " 2/51/16 "), 4u) << "every open device is closed";

  // Unstable configuration codes end the node's scan: the rest of node 11
  // is left alone, node 12 is scanned.
  const std::string m44 = Make("enclosure", "mcode044.hex", {"--level", "044"});
  sim.Control("fault disk-transient disk=D02 result=-10");
  r = Run(STORENCDL_PATH, {"-q", m44});
  EXPECT_EQ(r.output,
            "  Disk 0000AA01 is missing diagnostic page(s)\n"
            "  Aborting downloads, configuration unstable, retry later.\n");
  EXPECT_NE(sim.Control("levels").find("enclosure E2 code=0043"), std::string::npos);
  EXPECT_NE(sim.Control("levels").find("enclosure E3 code=0044"), std::string::npos);

  // A disk in use, and the other results of opening and reading.
  uint32_t handle = 0;
  const uint8_t options[3] = {1, 0, 1};
  ASSERT_EQ(Send([&] {
              DeviceRequest o;
              static uint8_t parm[8];
              const uint32_t rid = 0x101;  // D02
              std::memcpy(parm, &rid, 4);
              std::memcpy(parm + 4, options, 3);
              o.node = 11;
              o.service = 16;
              o.command = 50;
              o.parm = RequestArea::Of(parm, sizeof parm);
              o.stat = RequestArea::Of(&handle, sizeof handle);
              return o;
            }()),
            0);
  sim.Control("fault answer triple=2/59/16 node=12 app=-4");
  sim.Control("fault disk-transient disk=D03 result=-7");
  r = Run(STORENCDL_PATH, {"-q", m44});
  EXPECT_EQ(r.output,
            "  Disk 0000AA01 is missing diagnostic page(s)\n"
            "  Disk 0000AA02 is currently in use\n"
            "  Can't get serial number of device: rc=-7, rid=0x00000102\n"
            "  Can't get disk 0000AA04 diagnostic page 0: hardware error\n"
            "Warning: didn't do any downloads\n");
}

// Disks of one type at three levels around the file's, and the variants.
const std::string kDisks = std::string(kLoop) +
    "disk K1 loop=L1 uid=000000000000AA01 product=\"TKWM091 SSA    N\" code=1A2A\n"
    "disk K2 loop=L1 uid=000000000000AA02 product=\"TKWM091 SSA    N\" code=1A2B\n"
    "disk K3 loop=L1 uid=000000000000AA03 product=\"TKWM091 SSA    N\" code=1A2C\n"
    "disk S1 loop=L1 uid=000000000000BB01 product=\"TKWM091 SSA    S\" code=1A00 altram=2A\n"
    "disk T1 loop=L1 uid=000000000000CC01 product=\"TKWM091 SSA    T\" code=1A2A c7type=TPWM\n"
    "disk T2 loop=L1 uid=000000000000CC02 product=\"TKWM091 SSA    T\" code=1A2A\n"
    "disk X1 loop=L1 uid=000000000000DD01 product=\"XZWM091 SSA    N\" code=1A2A c7type=TKWM\n"
    "disk V1 loop=L1 uid=000000000000EE01 vendor=\"OTHER   \" product=\"TKWM091 SSA    N\" code=1A2A\n";

TEST_F(DownloaderTest, DiskMicrocodeByTypeAndLevel) {
  ASSERT_TRUE(Start(kDisks));
  const std::string tkwm = Make("disk", "TKWM1A2B.DL", {"--level", "1A2B"});
  Result r = Run(STORDISKDL_PATH, {tkwm});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("Loading microcode file: " + tkwm + " ... 4096 bytes read ok\nScanning node 11\n"
                    "  Downloading to disk 0000AA01 ... done\n"
                    "  Disk 0000AA02 already has the right code level, not done\n"
                    "  Disk 0000AA03 would be downgraded by this microcode, not done\n"
                    "  Disk 0000CC02 didn't return a valid EVPD-0xc7, not done\n"
                    "  Downloading to disk 0000DD01 ... done\n"
                    "  Disk 0000EE01 isn't from vendor QVX, not done\n"
                    "2 successful downloads performed\n"))
      << r.output;
  EXPECT_EQ(Count(Sent(), " 2/60/16 "), 2u);
  const std::string levels = sim.Control("levels");
  for (const char* line : {"disk K1 type=TKWM code=1A2B downloads=1", "disk K2 type=TKWM code=1A2B downloads=0",
                           "disk K3 type=TKWM code=1A2C downloads=0", "disk X1 type=XZWM code=1A2B downloads=1"})
    EXPECT_NE(levels.find(line), std::string::npos) << line << "\n" << levels;

  // With -f every disk of the type is downloaded, whatever its level.
  r = Run(STORDISKDL_PATH, {"-f", "-q", tkwm});
  EXPECT_EQ(r.output, "  Disk 0000CC02 didn't return a valid EVPD-0xc7, not done\n") << r.output;
  EXPECT_EQ(Count(Sent(), " 2/60/16 "), 4u);

  // The 'S' variant is a TPWM whose level ends in inquiry bytes 50 and 51;
  // the 'T' variant takes its type from page 0xC7.
  const std::string tpwm = Make("disk", "tpwm1a2b.dl", {"--level", "1a2b"});
  r = Run(STORDISKDL_PATH, {"-q", tpwm});
  EXPECT_EQ(r.output, "  Disk 0000CC02 didn't return a valid EVPD-0xc7, not done\n") << r.output;
  EXPECT_NE(sim.Control("levels").find("disk S1 type=TKWM code=1A2B downloads=1"), std::string::npos);
  EXPECT_NE(sim.Control("levels").find("disk T1 type=TKWM code=1A2B downloads=1"), std::string::npos);
}

TEST_F(DownloaderTest, DiskSelectedBySerialInUseAndFailing) {
  ASSERT_TRUE(Start(kDisks));
  const std::string tkwm = Make("disk", "TKWM1A2D.DL", {"--level", "1A2D"});
  // -u with the 8 characters of the name or the whole 15-character serial.
  Result r = Run(STORDISKDL_PATH, {"-u", "0000aa03", tkwm});
  EXPECT_TRUE(r.Has("Scanning node 11\n  Downloading to disk 0000AA03 ... done\n1 successful download performed\n"))
      << r.output;
  r = Run(STORDISKDL_PATH, {"-u", "00000000aa0200D", tkwm});
  EXPECT_TRUE(r.Has("Scanning node 11\n  Downloading to disk 0000AA02 ... done\n1 successful download performed\n"))
      << r.output;
  // Only with -u does a disk of another type say so.
  const std::string other = Make("disk", "QQQQ0001.DL", {"--level", "0001"});
  r = Run(STORDISKDL_PATH, {"-u", "0000AA01", other});
  EXPECT_TRUE(r.Has("  Disk 0000AA01 is of type TKWM, not done\n")) << r.output;
  Sent();

  // A disk another program holds open is in use.
  uint8_t parm[8] = {};
  const uint32_t rid = 0x100;  // K1
  std::memcpy(parm, &rid, 4);
  uint32_t handle = 0;
  DeviceRequest open;
  open.node = 11;
  open.service = 16;
  open.command = 50;
  open.parm = RequestArea::Of(parm, sizeof parm);
  open.stat = RequestArea::Of(&handle, sizeof handle);
  ASSERT_EQ(Send(open), 0);
  r = Run(STORDISKDL_PATH, {"-q", "-u", "0000AA01", tkwm});
  EXPECT_EQ(r.output, "  Disk is currently in use: sn=0000AA01\nWarning: didn't do any downloads\n");
  EXPECT_EQ(Count(Sent(), " 2/60/16 "), 0u);
  DeviceRequest close;
  close.node = 11;
  close.service = 16;
  close.command = 51;
  close.parm = RequestArea::Of(&handle, sizeof handle);
  ASSERT_EQ(Send(close), 0);

  // A failing download in quiet mode is one line; an unstable
  // configuration ends the node.
  sim.Control("fault answer triple=2/60/16 app=-5");
  r = Run(STORDISKDL_PATH, {"-q", "-u", "0000AA01", tkwm});
  EXPECT_EQ(r.output, "  Download to disk 0000AA01 failed: rc=-5\nWarning: didn't do any downloads\n");
  sim.Control("fault answer triple=2/60/16 app=-4");
  r = Run(STORDISKDL_PATH, {"-u", "0000AA01", "-f", tkwm});
  EXPECT_TRUE(r.Has("  Downloading to disk 0000AA01 ... failed due to a hardware error\n")) << r.output;
  sim.Control("fault disk-transient disk=K1 result=-10");
  Sent();
  r = Run(STORDISKDL_PATH, {"-f", "-q", tkwm});
  EXPECT_EQ(r.output, "  Aborting downloads, configuration unstable, retry later.\nWarning: didn't do any downloads\n");
  EXPECT_EQ(Count(Sent(), " 2/40/16 "), 1u);
}

TEST_F(DownloaderTest, ADeviceThatIsNotADiskIsPassedOver) {
  ASSERT_TRUE(Start(kDisks + "enclosure E1 id=DRW1 eli=0004ACE000000001 code=0042\n"
                             "disk N1 loop=L1 uid=000000000000FF01 enclosure=E1 slot=1 ses=1\n"
                             "disk N2 loop=L1 uid=000000000000FF02 enclosure=E1 slot=2 ses=1\n"));
  // K1 answers its inquiry as a sequential-access device (a tape), N1 as an
  // enclosure-services device.
  sim.Control("fault device-type disk=K1 type=1");
  sim.Control("fault device-type disk=N1 type=13");
  ASSERT_NE(sim.Control("faults").find("disk=N1"), std::string::npos) << sim.Control("faults");
  const std::string tkwm = Make("disk", "TKWM1A2B.DL", {"--level", "1A2B"});
  Result r = Run(STORDISKDL_PATH, {tkwm});
  EXPECT_TRUE(r.Has("Scanning node 11\n  Device 0000AA01 isn't a disk, not done\n")) << r.output;
  EXPECT_TRUE(r.Has("  Device 0000FF01 isn't a disk, not done\n")) << r.output;
  EXPECT_NE(sim.Control("levels").find("disk K1 type=TKWM code=1A2A downloads=0"), std::string::npos)
      << sim.Control("levels");
  // Quiet, it is passed over without a word.
  Sent();
  r = Run(STORDISKDL_PATH, {"-q", "-u", "0000AA01", tkwm});
  EXPECT_EQ(r.output, "Warning: didn't do any downloads\n");
  EXPECT_EQ(Count(Sent(), " 2/50/16 "), 0u) << "nothing is opened";

  // The enclosure downloader passes over it silently and reaches the
  // enclosure through its next disk.
  const std::string m43 = Make("enclosure", "mcode043.hex", {"--level", "043"});
  r = Run(STORENCDL_PATH, {m43});
  EXPECT_TRUE(r.Has("Scanning node 11\n  Downloading to 0004ACE000000001 via 0000FF02 ... done\n"
                    "1 successful download performed\n"))
      << r.output;
}

TEST_F(DownloaderTest, AdapterFirmware) {
  ASSERT_TRUE(Start(std::string(kLoop) + "loop L2\n"
                    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC7200000000 sic0=L2 partner=1\n"
                    "loop L3\n"
                    "adapter A3 port=3 node=13 level=10 serial=S0000013 uid=0004AC7300000000 sic0=L3 kind=1\n"));
  const std::string fw05 = Make("adapter", "fw.L05", {"--codeid", "05QA0001"});
  Result r = Run(STORADPDL_PATH, {fw05});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.Has("Loading firmware file: " + fw05 + "\nLoaded firmware file, CodeID=05QA0001, length=4096 (0x01000), LRC=0x"))
      << r.output;
  EXPECT_TRUE(r.Has("Copyright message :-\n---\n(C) QVX test firmware\n---\n"
                    "Downloading 05QA0001 to adapter, node=11 ... done\n"
                    "Skipping partner adapter, node=12\n"
                    "Skipping adapter with LL=10, node=13\n"
                    "1 successful download performed\n"))
      << r.output;
  auto sent = Sent();
  // The VPD of the adapter of kind 1 comes from its own address; the
  // notices go to all 37 other node numbers.
  EXPECT_EQ(Count(sent, " node=13 3/4/1 parm=00ff3f7800010000 "), 1u);
  EXPECT_EQ(Count(sent, " 2/31/549 "), 37u);
  EXPECT_EQ(Count(sent, " 2/31/548 "), 37u);
  EXPECT_EQ(Count(sent, " node=11 2/31/5"), 0u);
  EXPECT_NE(sim.Control("levels").find("adapter A2 node=12 ll=05 kind=0 rl=0050 downloads=0 notices=1/1\n"),
            std::string::npos);

  // The CodeID shows in the VPD that the configurator reads (IACL 19).
  uint8_t parm[4] = {19, 0, '[', 0};
  uint8_t answer[268] = {};
  DeviceRequest vpd;
  vpd.node = 11;
  vpd.service = 6;
  vpd.command = 101;
  vpd.parm = RequestArea::Of(parm, sizeof parm);
  vpd.stat = RequestArea::Of(answer, sizeof answer);
  ASSERT_EQ(Send(vpd), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(answer + 8 + 71), 8), "05QA0001");

  // A partner is passed over even with -f; -f sends to an adapter of
  // another level, which refuses firmware of another family.
  r = Run(STORADPDL_PATH, {"-f", "-a", "12", fw05});
  EXPECT_TRUE(r.Has("Skipping partner adapter, node=12\n0 successful downloads performed\n")) << r.output;
  r = Run(STORADPDL_PATH, {"-f", "-q", "-a", "13", fw05});
  EXPECT_EQ(r.output, "Download 05QA0001 to adapter, node=13 failed, use other downloader\n"
                      "Warning: didn't do any downloads\n");
  sim.Control("fault answer triple=3/7/1 app=-3");
  r = Run(STORADPDL_PATH, {"-q", "-a", "11", fw05});
  EXPECT_EQ(r.output, "Download 05QA0001 to adapter, node=11 failed\nWarning: didn't do any downloads\n");
  r = Run(STORADPDL_PATH, {"-q", "-a", "20", fw05});
  EXPECT_EQ(r.output, "No adapter at node 20\nWarning: didn't do any downloads\n");
  // A raw image fits every family; the adapter's memory read the second way.
  const std::string raw = Make("raw", "image.bin");
  sim.Control("fault answer triple=3/4/1 node=13 app=-2");
  r = Run(STORADPDL_PATH, {"-q", "-m", "-f", "-a", "13", raw});
  EXPECT_EQ(r.output, "");
  EXPECT_NE(sim.Control("levels").find("adapter A3 node=13 ll=10 kind=1 rl=???????? downloads=1"), std::string::npos);

  // Levels survive a restart of the simulator.
  ASSERT_TRUE(sim.Restart());
  EXPECT_NE(sim.Control("levels").find("adapter A1 node=11 ll=05 kind=0 rl=05QA0001"), std::string::npos)
      << sim.Control("levels");
}

// The controller's text of page 7 as sg3-utils decodes it, before and after
// a download. sg_ses reads page 7 by page 1's element types; the test lays
// them out to fit the descriptor chain: slots, slots, bypass cards, fans,
// power supplies, the controller, the panel.
TEST_F(DownloaderTest, ControllerLevelAsSgSesReadsIt) {
  ASSERT_TRUE(Start());
  auto decode = [&] {
    const uint8_t options[3] = {1, 0, 0};
    uint32_t handle = 0;
    EXPECT_EQ(Send([&] {
                DeviceRequest none;  // opens this process's adapters
                none.node = 30;
                return none;
              }()),
              kRequestFailed);
    EXPECT_EQ(OpenDevice(11, 16, 0x100, options, &handle), 0);
    std::vector<uint8_t> p1(256), p7(1024);
    EXPECT_EQ(DiagPassThrough(11, 16, handle, false, 1, p1.data(), 256), 0);
    EXPECT_EQ(DiagPassThrough(11, 16, handle, false, 7, p7.data(), 1024), 0);
    EXPECT_EQ(CloseDevice(11, 16, handle), 0);
    const uint8_t types[7][2] = {{0x01, 8}, {0x01, 8}, {0x80, 8}, {0x03, 3}, {0x02, 2}, {0x07, 1}, {0x0C, 0}};
    p1[10] = 7;
    for (int t = 0; t < 7; ++t) p1[56 + 4 * t] = types[t][0], p1[57 + 4 * t] = types[t][1], p1[59 + 4 * t] = 0;
    p1.resize(56 + 4 * 7);
    p1[2] = 0, p1[3] = static_cast<uint8_t>(p1.size() - 4);
    p7.resize(4 + (p7[2] << 8 | p7[3]));
    std::string text;
    for (const auto* p : {&p1, &p7})
      for (size_t i = 0; i < p->size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x", (*p)[i]);
        text += b;
        text += (i % 16 == 15 || i + 1 == p->size()) ? "\n" : " ";
      }
    const std::string file = state.path() + "/pages.hex";
    testsupport::WriteFile(file, text);
    std::string out;
    EXPECT_EQ(RunProgram({"/usr/bin/sg_ses", "--inhex=" + file, "--status", "--page=ed"}, &out, true), 0) << out;
    const size_t at = out.find("Enclosure services controller electronics");
    return at == std::string::npos ? out : out.substr(at);
  };
  EXPECT_NE(decode().find("Element 0 descriptor: FN QX031750 SN DRW1CTL00001 CL 0000042"), std::string::npos)
      << decode();
  const std::string m61 = Make("enclosure", "mcode061.hex", {"--level", "061"});
  ASSERT_EQ(Run(STORENCDL_PATH, {"-q", "-a", "11", m61}).status, 0);
  EXPECT_NE(decode().find("Element 0 descriptor: FN QX031750 SN DRW1CTL00001 CL 0000061"), std::string::npos)
      << decode();
}
