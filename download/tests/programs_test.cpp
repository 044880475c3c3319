// The three downloaders run as a user runs them, against the simulator
// daemon: their files checked before any device request, the devices found,
// those at the level skipped, the rest downloaded, and the new levels shown.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {STORENCDL_PATH, {}, "usage: storencdl [-a node] [-d disp] [-e eli] [-f] [-t] [-q] [-p] mcodeNNN.hex\n"},
      {STORENCDL_PATH, {hex, hex}, "       mcodeNNN.hex  input Intel Hex microcode file (NNN is code level)\n"},
      {STORENCDL_PATH, {"-x", hex}, "usage: storencdl"},
      {STORENCDL_PATH, {hex, "-a"}, "usage: storencdl"},
      {STORENCDL_PATH, {"-a"}, "usage: storencdl"},
      {STORENCDL_PATH, {"-a", "x", hex}, "storencdl: bad node argument\n"},
      {STORENCDL_PATH, {"-a", "-1", hex}, "storencdl: node should not be negative\n"},
      {STORENCDL_PATH, {"-a", "0x", hex}, "storencdl: bad node argument\n"},
      {STORENCDL_PATH, {"-a", "99999999999", hex}, "storencdl: bad node argument\n"},
      {STORENCDL_PATH, {dir + "/mcode043.HEX"}, "storencdl: badly named microcode filename\n"},
      {STORENCDL_PATH, {dir + "/mcodeX43.hex"}, "storencdl: bad code level in microcode file name\n"},
      {STORENCDL_PATH, {"X:" + dir + "\\sub\\mcode046.hex"}, "storencdl: can't open microcode file\n"},
      {STORENCDL_PATH, {corrupt}, "storencdl: corrupt Intel Hex file, bad checksum\n"},
      {STORENCDL_PATH, {past}, "storencdl: corrupt Intel Hex file, record runs past address 0xFFFF\n"},
      {STORDISKDL_PATH, {"-u", "ABCDEFG", dl}, "stordiskdl: bad serial number\n"},
      {STORDISKDL_PATH, {"-v", "", dl}, "stordiskdl: vendor ID must be at least one character\n"},
      {STORDISKDL_PATH, {dir + "/TKWM1A2"}, "stordiskdl: microcode file name must be at least 8 characters long\n"},
      {STORDISKDL_PATH, {dir + "/TKWMxA2B.DL"}, "stordiskdl: bad code level in microcode file name\n"},
      {STORDISKDL_PATH, {dir + "/TKWM1A2C.DL"}, "stordiskdl: can't open microcode file\n"},
      {STORDISKDL_PATH, {}, "                    llll is the code level\n"},
      {STORADPDL_PATH, {dir + "/firmware.bin"}, "storadpdl: firmware must be named name.Lxx where xx is the LL field\n"},
      {STORADPDL_PATH, {dir + "/none.L10"}, "storadpdl: can't open firmware file: " + dir + "/none.L10\n"},
      {STORADPDL_PATH, {badLength}, "storadpdl: length in header does not match length of data\n"},
      {STORADPDL_PATH, {badLrc}, "storadpdl: LRC in file header is 0x"},
      {STORADPDL_PATH, {"-m", shortRaw}, "storadpdl: file is too short to be an AIF file: " + shortRaw + "\n"},
      {STORADPDL_PATH, {"-m", fw}, "storadpdl: file does not look like an AIF to me: " + fw + "\n"},
      {STORADPDL_PATH, {"-a"}, "usage: storadpdl [-a node] [-q] [-p] firmware.Lxx\n"},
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
  // Every node from 11 to 48 is asked for its devices.
  Sent();
  Run(STORDISKDL_PATH, {"-q", dl});
  EXPECT_EQ(Count(Sent(), " 2/26/1 "), 38u);
}

}  // namespace
