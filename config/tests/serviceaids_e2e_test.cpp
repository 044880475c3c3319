// The disk service aids, the adapter diagnostics and the configuration dump
// in a real terminal beside the simulator daemon, each checked in the
// simulator's own state.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "storcfgpane.h"
#include "tmuxpane.h"

namespace cfgtest {
namespace {

const std::string kF2 = "F2", kF3 = "F3", kF4 = "F4", kF5 = "F5", kF6 = "F6", kF7 = "F7", kF11 = "F11";

// One adapter on node 11 with the disks named, on one loop cabled in the
// order given, and the records given.
std::string OneLoop(const std::vector<std::string>& order, const std::string& records = "") {
  std::string hw = "loop L1\nadapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n";
  std::string cabling = "cabling L1 order=A1";
  for (const std::string& d : order) {
    hw += "disk " + d + " loop=L1\n";
    cabling += "," + d;
  }
  return hw + cabling + "\n" + records;
}

class ServiceAidsTerminal : public ::testing::Test {
 protected:
  std::string Config() { return sim.Control("config"); }

  // The simulator's line of one disk.
  std::string DiskLine(const std::string& disk) {
    const std::string config = Config();
    const size_t at = config.find("  disk " + disk + " ");
    return at == std::string::npos ? "" : config.substr(at, config.find('\n', at) - at);
  }

  // The eight characters of a disk's serial that storcfg shows.
  std::string Short(const std::string& disk) {
    const std::string line = DiskLine(disk);
    const size_t at = line.find("serial=");
    return at == std::string::npos ? "" : line.substr(at + 11, 8);
  }
  // A control command that answers nothing but "ok"; a fault is checked
  // among the armed ones.
  void Tell(const std::string& command) {
    sim.Control(command);
    if (command.rfind("fault ", 0) == 0) {
      const std::string name = command.substr(6, command.find(' ', 6) - 6);
      ASSERT_NE(sim.Control("faults").find(name), std::string::npos) << command;
    }
  }

  // Waits until `what` holds of the simulator's answer to `command`.
  bool SimSays(const std::string& command, const std::string& text, bool wanted = true) {
    return testsupport::WaitFor([&] { return (sim.Control(command).find(text) != std::string::npos) == wanted; });
  }

  // The state of L1 as `qvxsimctl loops` gives it: "closed" or "string".
  std::string LoopState() {
    const std::string loops = sim.Control("loops");
    const size_t at = loops.find("loop L1 ");
    if (at == std::string::npos) return "";
    return loops.substr(at + 8, loops.find(':', at) - at - 8);
  }

  // storcfg started (with `options`) and node 11's adapter menu open.
  void OpenAdapterMenu(const std::string& adapterSerial, const std::string& options = "") {
    OpenAdapterMenuIn(pane, 80, 25, adapterSerial, options);
  }
  // The same in a pane of another size.
  void OpenAdapterMenuIn(TmuxPane& p, int columns, int rows, const std::string& adapterSerial,
                         const std::string& options = "") {
    ASSERT_TRUE(p.Start(columns, rows, dir.path(), std::string(STORCFG_PATH) + options));
    ASSERT_TRUE(p.WaitFor("<ESCAPE> Exit"));
    p.Send("Enter");
    ASSERT_TRUE(p.WaitFor(adapterSerial)) << p.Capture();
    p.Send("Enter");
    ASSERT_TRUE(p.WaitFor("Foreign Disks")) << p.Capture();
  }

  // The aids of node 11's adapter, the last item of its menu.
  void OpenAids(const std::string& options = "") {
    OpenAdapterMenu("S0000011", options);
    pane.Send("End");
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("---- SIC A, port 1 ----")) << pane.Capture();
  }

  // The screen keeps its cursor from one showing to the next: Home, then
  // down to the n-th row (the port line is row 0).
  void Row(int n) {
    pane.Send("Home");
    for (int i = 0; i < n; ++i) pane.Send("Down");
  }

  // Leaves the aids, the adapter menu, the list and the program.
  void LeaveAll() {
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone("---- SIC A, port 1 ----")) << pane.Capture();
    LeaveMenus();
  }
  void LeaveMenus() {
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone("Disk Service Aids")) << pane.Capture();
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone("S0000011")) << pane.Capture();
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?")) << pane.Capture();
    pane.Send("Enter");
    EXPECT_EQ(pane.WaitExit(), 0);
  }

  qvxsim::testing::SimDaemon sim;
  testsupport::TempStateDir dir;
  TmuxPane pane;
};

TEST_F(ServiceAidsTerminal, TheLoopIsShownInCablingOrderAndWhereItBreaks) {
  ASSERT_TRUE(sim.Start(
      "loop L1\nhost CLUSTER2\n"
      "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 priority=2\n"
      "adapter B1 host=CLUSTER2 level=10 serial=S0000021 uid=0004AC0000002100 sic0=L1 priority=1\n"
      "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1\n"
      "cabling L1 order=A1,D3,D1,B1,D4,D2\n"))
      << sim.log();
  // The order the simulator walks from port 1.
  std::vector<std::string> walk;
  {
    const std::string loops = sim.Control("loops");
    std::istringstream in(loops.substr(loops.find(':') + 1, loops.find('\n') - loops.find(':') - 1));
    std::set<std::string> seen;
    for (std::string w; in >> w;)
      if ((w[0] == 'D' || w[0] == 'B') && seen.insert(w = w.substr(0, w.find('.'))).second) walk.push_back(w);
  }
  ASSERT_EQ(walk, (std::vector<std::string>{"D3", "D1", "B1", "D4", "D2"})) << sim.Control("loops");
  OpenAids();
  ASSERT_TRUE(pane.WaitFor("---- SIC A, port 2 ----")) << pane.Capture();
  std::string screen = pane.Capture();
  size_t last = screen.find("---- SIC A, port 1 ----");
  for (const std::string& device : walk) {
    const std::string shown = device == "B1" ? "S0000021" : Short(device);
    const size_t at = screen.find(shown);
    ASSERT_NE(at, std::string::npos) << device << "\n" << screen;
    EXPECT_GT(at, last) << device << " out of order\n" << screen;
    last = at;
  }
  EXPECT_GT(screen.find("---- SIC A, port 2 ----"), last) << screen;
  EXPECT_EQ(screen.find("the loop is broken here"), std::string::npos) << screen;

  // The link into B1, at position 2 of port 1's walk, goes down: a fresh
  // topology shows the loop broken between what each port still reaches.
  Tell("fault link-down adapter=A1 sic=0 position=2");
  ASSERT_EQ(LoopState(), "string");
  pane.Send(kF11);
  ASSERT_TRUE(pane.WaitFor("the loop is broken here")) << pane.Capture();
  screen = pane.Capture();
  const size_t broken = screen.find("the loop is broken here");
  EXPECT_LT(screen.find(Short("D3")), broken) << screen;
  EXPECT_LT(screen.find(Short("D1")), broken) << screen;
  EXPECT_GT(screen.find(Short("D2")), broken) << screen;
  EXPECT_GT(screen.find(Short("D4")), broken) << screen;
  LeaveAll();
}

// The marks before a disk's name on its row of the topology screen (the
// flash and service-mode marks among blanks and the frame); "?" when the
// screen does not show the disk.
std::string MarksOf(const std::string& screen, const std::string& shown) {
  const size_t at = screen.find(shown);
  if (at == std::string::npos) return "?";
  // From the frame of the topology window on.
  const size_t line = screen.rfind('\n', at) + 1;
  const size_t frame = screen.rfind("\u2551", at);
  const size_t from = frame != std::string::npos && frame >= line ? frame + 3 : line;
  std::string marks;
  for (size_t i = from; i < at; ++i)
    if (std::isalpha(static_cast<unsigned char>(screen[i]))) marks += screen[i];
  return marks;
}

TEST_F(ServiceAidsTerminal, ALoopBrokenOnBothSidesOfADiskShowsWhatCanBeReached) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2", "D3", "D4"}))) << sim.log();
  OpenAids();
  const std::string d1 = Short("D1"), d2 = Short("D2"), d3 = Short("D3"), d4 = Short("D4");
  ASSERT_TRUE(pane.WaitFor(d2)) << pane.Capture();

  // Both links of D2 go down: no port reaches it any more. The aids stay,
  // with the disks either port reaches and the break between them.
  Tell("fault loop-break adapter=A1 sic=0 position=1");
  pane.Send(kF11);
  ASSERT_TRUE(pane.WaitFor("the loop is broken here")) << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_EQ(screen.find("do not fit one loop"), std::string::npos) << screen;
  EXPECT_EQ(screen.find(d2), std::string::npos) << screen;
  const size_t broken = screen.find("the loop is broken here");
  EXPECT_LT(screen.find(d1), broken) << screen;
  EXPECT_GT(screen.find(d3), broken) << screen;
  EXPECT_GT(screen.find(d4), broken) << screen;
  // The disks it shows can still be acted on: a light goes on.
  Row(1);
  pane.Send("F9");
  ASSERT_TRUE(SimSays("config", "light=on")) << Config();
  EXPECT_NE(DiskLine("D1").find("light=on"), std::string::npos) << DiskLine("D1");
  LeaveAll();
}

TEST_F(ServiceAidsTerminal, ARefreshInServiceModeShowsWhatTheAdapterReports) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2", "D3"}))) << sim.log();
  OpenAids();
  const std::string d1 = Short("D1");
  Row(1);
  pane.Send(kF4);
  ASSERT_TRUE(pane.WaitFor("Put this disk into service mode?")) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(SimSays("config", "wrapped")) << Config();
  ASSERT_TRUE(testsupport::WaitFor([&] { return MarksOf(pane.Capture(), d1) == "S"; })) << pane.Capture();

  // A refresh keeps the disk in service mode: the adapter still reports it
  // wrapped, and the screen shows it so, with the loop open behind it.
  pane.Send(kF11);
  ASSERT_TRUE(pane.WaitFor("the loop is broken here")) << pane.Capture();
  EXPECT_NE(DiskLine("D1").find("wrapped"), std::string::npos) << Config();
  EXPECT_EQ(LoopState(), "string") << sim.Control("loops");
  EXPECT_EQ(MarksOf(pane.Capture(), d1), "S") << pane.Capture();

  // F4 on it again takes it out: the loop is closed, the mark gone.
  Row(1);
  pane.Send(kF4);
  ASSERT_TRUE(SimSays("config", "wrapped", false)) << Config();
  EXPECT_EQ(LoopState(), "closed") << sim.Control("loops");
  ASSERT_TRUE(testsupport::WaitFor([&] { return MarksOf(pane.Capture(), d1).empty(); })) << pane.Capture();
  LeaveAll();
}

TEST_F(ServiceAidsTerminal, AFreeDiskIsFormattedAndItsProgressFollowsTheClock) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2", "D3", "D4"}, "array R5 adapter=A1 kind=K members=D1,D2,D3\n"))) << sim.log();
  Tell("clock speed=0");
  OpenAids();
  const std::string d1 = Short("D1"), d4 = Short("D4");

  // An array member is refused, and nothing is sent.
  Row(1);
  pane.Send(kF2);
  ASSERT_TRUE(pane.WaitFor("cannot be formatted.")) << pane.Capture();
  EXPECT_NE(pane.Capture().find(d1), std::string::npos) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("cannot be formatted")) << pane.Capture();
  EXPECT_EQ(DiskLine("D1").find("formatting"), std::string::npos) << DiskLine("D1");

  // The free disk, after the warning (No stands first).
  Row(4);
  pane.Send(kF2);
  ASSERT_TRUE(pane.WaitFor("Format this disk?")) << pane.Capture();
  EXPECT_NE(pane.Capture().find(d4), std::string::npos) << pane.Capture();
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitForGone("Format this disk?")) << pane.Capture();
  ASSERT_NE(DiskLine("D4").find("formatting"), std::string::npos) << DiskLine("D4");

  // Its view gives the progress as the simulator's clock moves on.
  for (const char* percent : {"25", "75"}) {
    Tell(std::string("clock step=") + (percent[0] == '2' ? "5000" : "10000"));
    Row(4);
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor(std::string("The disk is being formatted: ") + percent + " percent done."))
        << pane.Capture();
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone("percent done")) << pane.Capture();
  }
  Tell("clock step=5000");
  ASSERT_TRUE(SimSays("config", "formatting", false)) << Config();
  // Done: Enter gives the disk's view again.
  Row(4);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitForGone("---- SIC A, port 1 ----")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("percent done"), std::string::npos) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("---- SIC A, port 1 ----")) << pane.Capture();
  LeaveAll();
}

// Leaving the aids gives the adapter menu back as it was, without the
// topology window's edges, at every size; a refusal is shown as what it
// is, not as a wait.
TEST_F(ServiceAidsTerminal, LeavingTheAidsGivesTheMenuBackAsItWas) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2", "D3", "D4"}, "array R5 adapter=A1 kind=K members=D1,D2,D3\n"))) << sim.log();
  for (const auto& [columns, rows] : {std::pair{80, 25}, std::pair{100, 40}, std::pair{132, 60}}) {
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    TmuxPane p;
    OpenAdapterMenuIn(p, columns, rows, "S0000011");
    p.Send("End");
    ASSERT_TRUE(p.WaitFor("Disk Service Aids")) << p.Capture();
    const std::string menu = p.Capture();
    p.Send("Enter");
    ASSERT_TRUE(p.WaitFor("---- SIC A, port 1 ----")) << p.Capture();
    p.Send("Down");
    p.Send(kF2);
    ASSERT_TRUE(p.WaitFor("cannot be formatted.")) << p.Capture();
    const std::string refusal = p.Capture();
    EXPECT_EQ(refusal.find("Please Wait"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("is working"), std::string::npos) << refusal;
    p.Send("Escape");
    ASSERT_TRUE(p.WaitForGone("cannot be formatted")) << p.Capture();
    p.Send("Escape");
    ASSERT_TRUE(p.WaitForGone("---- SIC A, port 1 ----")) << p.Capture();
    EXPECT_TRUE(testsupport::WaitFor([&] { return p.Capture() == menu; })) << "before:\n"
                                                                           << menu << "after:\n"
                                                                           << p.Capture();
  }
}

TEST_F(ServiceAidsTerminal, OneDiskInServiceModeAndLeavingClosesTheLoopAgain) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2", "D3"}))) << sim.log();
  OpenAids();
  const std::string d1 = Short("D1"), d2 = Short("D2");
  Row(1);
  pane.Send(kF4);
  ASSERT_TRUE(pane.WaitFor("Put this disk into service mode?")) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(SimSays("config", "wrapped")) << Config();
  EXPECT_NE(DiskLine("D1").find("wrapped"), std::string::npos) << Config();
  EXPECT_EQ(LoopState(), "string");

  // A second disk is refused, naming the first; nothing changes.
  Row(2);
  pane.Send(kF4);
  ASSERT_TRUE(pane.WaitFor("is in service mode.")) << pane.Capture();
  const std::string error = pane.Capture();
  EXPECT_NE(error.find("cannot be put into service mode:"), std::string::npos) << error;
  EXPECT_LT(error.find(d2), error.find(d1, error.find("cannot be put"))) << error;
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("is in service mode.")) << pane.Capture();
  EXPECT_EQ(DiskLine("D2").find("wrapped"), std::string::npos) << Config();

  // Leaving the aids unwraps D1: the loop is closed again.
  LeaveAll();
  EXPECT_EQ(Config().find("wrapped"), std::string::npos) << Config();
  EXPECT_EQ(LoopState(), "closed") << sim.Control("loops");
}

TEST_F(ServiceAidsTerminal, TheSurfaceInitialisationIsIncompleteUntilItEnds) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2"}))) << sim.log();
  Tell("clock speed=0");
  OpenAids(" -h");
  const std::string d1 = Short("D1");
  Row(1);
  pane.Send(kF6);
  ASSERT_TRUE(pane.WaitFor("Initialise the surface of this disk?")) << pane.Capture();
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitForGone("Initialise the surface")) << pane.Capture();
  ASSERT_TRUE(SimSays("config", "initialising")) << Config();

  Row(1);
  pane.Send(kF7);
  ASSERT_TRUE(pane.WaitFor("is not complete.")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("is not complete")) << pane.Capture();

  Tell("clock step=25000");
  ASSERT_TRUE(SimSays("config", "initialising", false)) << Config();
  Row(1);
  pane.Send(kF7);
  ASSERT_TRUE(pane.WaitFor("is complete.")) << pane.Capture();
  EXPECT_NE(pane.Capture().find(d1), std::string::npos) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("is complete")) << pane.Capture();
  LeaveAll();
}

TEST_F(ServiceAidsTerminal, ADiskTestPassesThenFailsWithItsSrn) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2"}))) << sim.log();
  OpenAids();
  const std::string d2 = Short("D2");
  const struct {
    const char* fault;
    std::string shown;
  } cases[] = {
      {nullptr, "passed its test."},
      {"fault iacl-result adapter=A1 op=24 result=-21", "Service request number: DFFFF"},
  };
  for (const auto& c : cases) {
    if (c.fault) {
      Tell(c.fault);
    }
    Row(2);
    pane.Send(kF5);
    ASSERT_TRUE(pane.WaitFor("Test this disk?")) << pane.Capture();
    pane.Send("Down");
    pane.Send("Enter");
    if (c.fault) {
      // The request's own error comes first.
      ASSERT_TRUE(pane.WaitFor("The request Resource Test failed.")) << pane.Capture();
      pane.Send("Escape");
    }
    ASSERT_TRUE(pane.WaitFor(c.shown)) << pane.Capture();
    EXPECT_NE(pane.Capture().find(d2), std::string::npos) << pane.Capture();
    if (c.fault) {
      EXPECT_NE(pane.Capture().find("failed its test."), std::string::npos) << pane.Capture();
    }
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone(c.shown)) << pane.Capture();
  }
  LeaveAll();
}

TEST_F(ServiceAidsTerminal, ConcurrentDiagnosticsReportTheHealthSrnAndPowerFaults) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2", "D3"}))) << sim.log();
  OpenAdapterMenu("S0000011");
  const struct {
    std::vector<std::string> commands;
    std::string shown;
  } cases[] = {
      {{"fault health-srn adapter=A1 srn=5A012"}, "Service request number: 5a012"},
      {{"clear all", "disk D2 power"}, "Service request number: 0300C0"},
      {{"disk D3 power"}, "Service request number: 0301C0"},
  };
  for (const auto& c : cases) {
    for (const std::string& command : c.commands) Tell(command);
    // The fourth item from the end.
    pane.Send("End");
    for (int i = 0; i < 3; ++i) pane.Send("Up");
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor(c.shown, 20000)) << pane.Capture();
    EXPECT_NE(pane.Capture().find("S0000011"), std::string::npos) << pane.Capture();
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone(c.shown)) << pane.Capture();
    ASSERT_TRUE(pane.WaitFor("Disk Service Aids")) << pane.Capture();
  }
  LeaveMenus();
}

// Every filter header and resource of the dump, section by section.
TEST_F(ServiceAidsTerminal, TheDumpNamesEveryAdapterFilterAndResource) {
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), STORCFG_PATH));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  DumpTo(pane, "cfg.dmp", 300000);
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?")) << pane.Capture();
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 0);

  const std::string dump = testsupport::ReadFile(dir.path() + "/cfg.dmp");
  ASSERT_FALSE(dump.empty());
  // Each adapter's section: its filters B, A and C, and those of the
  // dumped set that the adapter has.
  const std::string status = sim.Control("status");
  int adapters = 0;
  for (const char* name : {"A1", "B1", "A2", "C1"}) {
    const size_t line = status.find("adapter " + std::string(name) + " ");
    ASSERT_NE(line, std::string::npos) << name << "\n" << status;
    const size_t s = status.find("serial=", line) + 7;
    const std::string serial = status.substr(s, 8);
    const size_t from = dump.find(">>> Adapter - " + serial);
    ASSERT_NE(from, std::string::npos) << serial;
    ++adapters;
    const size_t to = dump.find(">>> Adapter - ", from + 1);
    const std::string section = dump.substr(from, to == std::string::npos ? std::string::npos : to - from);
    const std::string filters = FiltersOf(sim, name);
    int expected = 3;
    for (char f : std::string("FGKOEWXYD")) expected += filters.find(f) != std::string::npos;
    int headers = 0;
    for (size_t at = section.find(">>> Resources of the filter"); at != std::string::npos;
         at = section.find(">>> Resources of the filter", at + 1))
      ++headers;
    EXPECT_EQ(headers, expected) << name << " " << filters;
  }
  int sections = 0;
  for (size_t at = dump.find(">>> Adapter - "); at != std::string::npos; at = dump.find(">>> Adapter - ", at + 1))
    ++sections;
  EXPECT_EQ(sections, adapters);
  // Every disk and array of the simulator, by serial.
  std::istringstream config(Config());
  int resources = 0;
  for (std::string line; std::getline(config, line);) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind != "disk" && kind != "array") continue;
    const size_t at = line.find("serial=");
    ASSERT_NE(at, std::string::npos) << line;
    std::string serial = line.substr(at + 7, 15);
    for (char& c : serial) c = c == '_' ? ' ' : c;
    EXPECT_NE(dump.find(serial.substr(0, 14)), std::string::npos) << line;
    ++resources;
  }
  EXPECT_GT(resources, 40);
}

// A dump that cannot be written whole is reported with the file's name and
// the reason, never as written, and an earlier dump of that name stays as it
// was: on /dev/full, and on a full file system when one can be mounted here.
TEST_F(ServiceAidsTerminal, ADumpThatCannotBeWrittenIsReportedAndTheEarlierOneStays) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2"}))) << sim.log();
  testsupport::SmallFileSystem fs(64);
  std::vector<std::string> paths = {"/dev/full"};
  const std::string earlier = "an earlier dump\n";
  if (fs.Mounted()) {
    paths.push_back(fs.path() + "/cfg.dmp");
    ASSERT_TRUE(testsupport::WriteFile(paths.back(), earlier));
    ASSERT_TRUE(fs.Fill());
  }
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), STORCFG_PATH));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  for (const std::string& path : paths) {
    pane.Send("Home");
    pane.Send("Down");
    pane.Send("Down");
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("Dump file:")) << pane.Capture();
    pane.SendTogether(std::vector<std::string>(47, "DC"));
    std::vector<std::string> keys;
    for (char c : path) keys.push_back(std::string(1, c));
    pane.SendTogether(keys);
    ASSERT_TRUE(pane.WaitFor(path)) << pane.Capture();
    pane.Send("Enter");
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor("could not be written", 60000)) << path << "\n" << pane.Capture();
    // The window's text without its frame and line breaks.
    std::string text;
    for (char c : pane.Capture())
      if (std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '/' || c == '.') text += c;
    EXPECT_NE(text.find("Thefile" + path + "couldnotbewritten:Nospaceleftondevice"), std::string::npos) << text;
    EXPECT_EQ(text.find("Theconfigurationwaswritten"), std::string::npos) << text;
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitForGone("could not be written")) << pane.Capture();
    ASSERT_TRUE(pane.WaitFor("Configuration Dump")) << pane.Capture();
  }
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?")) << pane.Capture();
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 0);
  if (!fs.Mounted()) GTEST_SKIP() << "no file system could be mounted here: only /dev/full was tried";
  EXPECT_EQ(testsupport::ReadFile(paths.back()), earlier);
  // Nothing of the failed dump is left beside it.
  std::vector<std::string> names;
  if (DIR* d = opendir(fs.path().c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".filler", "cfg.dmp"}));
}

// A fresh topology that cannot be read (the driver gone): what failed is
// said, and the adapter menu is back as it was, without the topology's
// window left under it.
TEST_F(ServiceAidsTerminal, AFailedRefreshLeavesTheAdapterMenuAsItWas) {
  ASSERT_TRUE(sim.Start(OneLoop({"D1", "D2"}))) << sim.log();
  OpenAdapterMenu("S0000011");
  pane.Send("End");
  const std::string menu = pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("---- SIC A, port 1 ----")) << pane.Capture();
  Tell("fault driver-gone");
  pane.Send(kF11);
  ASSERT_TRUE(pane.WaitFor("The request Resource Count failed.")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("The loop topology of this adapter is not available.")) << pane.Capture();
  pane.Send("Escape");
  // Switching the lights off on the way out fails the same way.
  ASSERT_TRUE(pane.WaitFor("The request Resource Count failed.")) << pane.Capture();
  pane.Send("Escape");
  EXPECT_TRUE(testsupport::WaitFor([&] { return pane.Capture() == menu; })) << "was\n"
                                                                           << menu << "and is\n"
                                                                           << pane.Capture();
  Tell("clear driver-gone");
  LeaveMenus();
}

}  // namespace
}  // namespace cfgtest
