// storcfg in a real terminal: a tmux pane of its own, keys sent one at a
// time, the screen read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "errlog/testing/loggerservice.h"
#include "platform/service.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "storcfgpane.h"
#include "tmuxpane.h"

namespace cfgtest {
namespace {

const std::string kStorcfg = STORCFG_PATH;
const std::string kFatalProg = FATALPROG_PATH;

std::string Line(const std::string& screen, int row) {
  size_t start = 0;
  for (int r = 0; r < row; ++r) {
    start = screen.find('\n', start);
    if (start == std::string::npos) return "";
    ++start;
  }
  return screen.substr(start, screen.find('\n', start) - start);
}

// The terminal was given back: normal screen, visible cursor.
void ExpectRestored(TmuxPane& pane) {
  EXPECT_EQ(pane.Display("#{alternate_on} #{cursor_flag}"), "0 1");
}

// Escape on the main menu, Yes to the question: exit 0, terminal restored.
void ExitWithYes(TmuxPane& pane) {
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?")) << pane.Capture();
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 0);
  ExpectRestored(pane);
}

// storcfg started in `cwd` from a folder that holds its menu file but not
// its help file: it logs that and says so.
void StartWithoutHelpFile(TmuxPane& pane, const std::string& cwd) {
  const std::string bin = cwd + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(kStorcfg.c_str(), (bin + "/storcfg").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(bin + "/cfgmenu.nls",
                                     testsupport::ReadFile(std::string(SSA_DATA_DIR) + "/cfgmenu.nls")));
  ASSERT_TRUE(pane.Start(80, 25, cwd, bin + "/storcfg"));
  ASSERT_TRUE(pane.WaitFor("The help file cfghelp.nls could not be loaded.")) << pane.Capture();
}

class StorcfgTerminal : public ::testing::Test {
 protected:
  testsupport::TempStateDir dir;
  TmuxPane pane;
};

TEST_F(StorcfgTerminal, BannerAndMenuStandInPlaceAtEverySize) {
  const struct {
    int columns, rows;
    int bannerEnd;  // the column of the banner's right corner
  } sizes[] = {{80, 25, 79}, {100, 40, 99}, {160, 50, 79}};
  for (const auto& s : sizes) {
    TmuxPane p;
    ASSERT_TRUE(p.Start(s.columns, s.rows, dir.path(), kStorcfg));
    ASSERT_TRUE(p.WaitFor("<ESCAPE> Exit")) << s.columns << "x" << s.rows << "\n" << p.Capture();
    const std::string screen = p.Capture();
    const std::string banner = Line(screen, 1);
    EXPECT_EQ(banner.find("STORCFG"), 4u) << banner;  // after a three-byte frame character and a blank
    EXPECT_NE(banner.find("20000502 Windows NT"), std::string::npos) << s.columns;
    // Box characters are three bytes each in UTF-8: count characters.
    const std::string top = Line(screen, 0);
    EXPECT_EQ(top.rfind("\u2510"), top.size() - 3) << s.columns;
    size_t characters = 0;
    for (unsigned char c : top) characters += (c & 0xC0) != 0x80;
    EXPECT_EQ(static_cast<int>(characters), s.bannerEnd + 1) << s.columns;
    EXPECT_NE(Line(screen, 7).find("SSA Configurator and Service Aids"), std::string::npos) << s.columns;
    EXPECT_NE(Line(screen, 11).find("SSA Adapters"), std::string::npos) << s.columns;
    if (s.columns > 132) {
      EXPECT_EQ(Line(screen, 30).find("\u2591"), std::string::npos);
    }
    ExitWithYes(p);
  }
}

// From the main menu to the About screen and its help.
void OpenAboutAndItsHelp(TmuxPane& pane) {
  ASSERT_TRUE(pane.WaitFor("About the SSA Configurator"));
  pane.Send("End");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Compiled at"));
  pane.Send("F1");
  ASSERT_TRUE(pane.WaitFor("Quote both when you report a"));
}

TEST_F(StorcfgTerminal, AboutHelpEscapeAndTheExitQuestion) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_NO_FATAL_FAILURE(OpenAboutAndItsHelp(pane));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Quote both"));
  EXPECT_NE(pane.Capture().find("Compiled at"), std::string::npos);
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Compiled at"));
  pane.Send("F1");
  ASSERT_TRUE(pane.WaitFor("This is the main menu of the SSA Configurator."));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("This is the main menu"));

  // No stays.
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?"));
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitForGone("Exit the SSA Configurator?"));
  EXPECT_FALSE(pane.Ended());
  // Escape on the question is a no as well.
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Exit the SSA Configurator?"));
  // Yes ends with 0 and the terminal as it was.
  ExitWithYes(pane);
  struct stat st {};
  EXPECT_EQ(::stat((dir.path() + "/ErrorLog.cfg").c_str(), &st), 0);
}

// Two Escapes that arrive together leave two screens, and an Escape with
// an Enter right behind it leaves one screen, then chooses.
TEST_F(StorcfgTerminal, KeysSentTogetherAreEachTaken) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_NO_FATAL_FAILURE(OpenAboutAndItsHelp(pane));
  pane.SendTogether({"Escape", "Escape"});
  ASSERT_TRUE(pane.WaitForGone("Compiled at")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("Quote both"), std::string::npos);
  EXPECT_EQ(pane.Capture().find("Exit the SSA Configurator?"), std::string::npos);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Compiled at"));
  pane.SendTogether({"Escape", "Home", "Enter"});
  ASSERT_TRUE(pane.WaitForGone("Compiled at")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("No SSA adapter was found on this system.")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("No SSA adapter was found"));
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, WithoutAdaptersTheListSaysSoAndServiceAidsShowHelp) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("No SSA adapter was found on this system."));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("No SSA adapter was found"));
  // The dump has nothing to write: it says so and asks for no file.
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("No SSA adapter was found on this system.")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("Dump file:"), std::string::npos) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("No SSA adapter was found"));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit   <ENTER> Select")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("was written"), std::string::npos) << pane.Capture();
  pane.Send("Home");
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Problems and service aids"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Problems and service aids"));
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, TheDefaultSystemsAdaptersTheirMasterAndAMenu) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("S0712011 Bus1 - Slot3 (11)    (Master)")) << pane.Capture();
  std::string screen = pane.Capture();
  EXPECT_NE(screen.find("S0712021              (via 11)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("S0712012 Bus1 - Slot4 (12)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("S0712031              (via 12)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("<F2> Set Master"), std::string::npos) << screen;

  // F2 on the remote adapter of the pair makes it the master.
  pane.Send("Down");
  pane.Send("F2");
  ASSERT_TRUE(pane.WaitFor("S0712021              (via 11) (Master)", 20000)) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("(11)    (Master)"), std::string::npos);
  const std::string status = sim.Control("status");
  EXPECT_NE(status.find("serial=S0712021 uid=0004AC7200000000 sic0=L1 sic1=L2 bus=1 slot=3 priority=3"),
            std::string::npos)
      << status;

  // The menu of the local adapter of the pair: exactly the filters it has.
  pane.Send("Up");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Adapter S0712011")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("Foreign Disks")) << pane.Capture();
  screen = pane.Capture();
  // The menu is longer than its window: the rest is a page down.
  pane.Send("PageDown");
  ASSERT_TRUE(pane.WaitFor("Disk Service Aids")) << pane.Capture();
  screen += pane.Capture();
  const std::string filters = FiltersOf(sim, "A1");
  ASSERT_FALSE(filters.empty());
  const struct {
    char letter;
    const char* text;
  } names[] = {{'E', "Fast-Write Resources"}, {'F', "RAID 0 Arrays"}, {'G', "RAID 1 Arrays"},
               {'H', "RAID 2 Arrays"},        {'I', "RAID 3 Arrays"}, {'J', "RAID 4 Arrays"},
               {'K', "RAID 5 Arrays"},        {'L', "Partitions"},    {'O', "RAID 10 Arrays"},
               {'P', "RAID 1e Arrays"},       {'T', "RAID Copy Arrays"}, {'X', "NVRAM Entries"}};
  for (const auto& n : names) {
    const bool has = filters.find(n.letter) != std::string::npos;
    EXPECT_EQ(screen.find(n.text) != std::string::npos, has) << n.letter << " in " << filters << "\n" << screen;
  }
  EXPECT_NE(screen.find("Non-Concurrent Diagnostics"), std::string::npos);
  EXPECT_EQ(screen.find("Unknown Filter"), std::string::npos) << screen;
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Disk Service Aids"));
  ASSERT_TRUE(pane.WaitFor("S0712031"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("S0712031"));
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, AFilterItemListsTheAdaptersResourcesOfThatFilter) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  // The mirror's serial as the simulator has it.
  const std::string config = sim.Control("config");
  const size_t at = config.find("array MIRROR1 kind=G serial=");
  ASSERT_NE(at, std::string::npos) << config;
  std::string serial = config.substr(at + 28, 15);
  for (char& c : serial) c = c == '_' ? ' ' : c;
  const std::string shown = serial.substr(0, 14);

  OpenFirstAdapterMenu(pane, dir.path());
  // Five fixed lines, then the filters before 'G' that the adapter has.
  const std::string filters = FiltersOf(sim, "A1");
  int downs = 5;
  for (char f : {'E', 'F'})
    if (filters.find(f) != std::string::npos) ++downs;
  ASSERT_NE(filters.find('G'), std::string::npos);
  for (int i = 0; i < downs; ++i) pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("RAID 1 Arrays Resources")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor(" 1. " + shown)) << shown << "\n" << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("<F1> Help"), std::string::npos) << screen;

  // Identify On lights the mirror's disks in the simulator.
  EXPECT_EQ(sim.Control("config").find("light=on"), std::string::npos);
  pane.Send("F9");
  EXPECT_TRUE(testsupport::WaitFor([&] { return sim.Control("config").find("light=on") != std::string::npos; }))
      << sim.Control("config");
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("RAID 1 Arrays Resources")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Foreign Disks"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("S0712011"));
  ExitWithYes(pane);
  // Leaving the program switches every light off.
  EXPECT_EQ(sim.Control("config").find("light=on"), std::string::npos) << sim.Control("config");
}

// The simulator's line of one disk in `qvxsimctl config`.
std::string DiskLine(qvxsim::testing::SimDaemon& sim, const std::string& disk) {
  const std::string config = sim.Control("config");
  const size_t at = config.find("  disk " + disk + " ");
  return at == std::string::npos ? "" : config.substr(at, config.find('\n', at) - at);
}

bool WaitForConfig(qvxsim::testing::SimDaemon& sim, const std::string& text, bool present = true) {
  return testsupport::WaitFor([&] { return (sim.Control("config").find(text) != std::string::npos) == present; });
}

TEST_F(StorcfgTerminal, AttachedDisksTakeNumbersAccessAndLeaveWithTheBootRecordQuestion) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start(
      "loop L1\n"
      "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
      "disk D1 loop=L1\ndisk D2 loop=L1\ndisk D3 loop=L1\ndisk D4 loop=L1 mbr=1\ndisk D5 loop=L1\n"
      "attach D1 adapter=A1 number=4\nattach D2 adapter=A1 number=5\nattach D3 adapter=A1 number=6\n"
      "attach D4 adapter=A1 number=9\n"))
      << sim.log();
  OpenAdapterMenu(pane, dir.path(), "S0000011");
  ASSERT_FALSE(HasFatalFailure());
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Disks attached to this system.")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("9h")) << pane.Capture();

  // Insert: the free disk D5 is the candidate; 0A (one above 9) is
  // proposed, 04 asked for, and 4, 5 and 6 move up to make room.
  pane.Send("IC");
  ASSERT_TRUE(pane.WaitFor("Candidates")) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Disk number")) << pane.Capture();
  EXPECT_NE(pane.Capture().find("0A"), std::string::npos) << pane.Capture();
  pane.Send("0");
  pane.Send("4");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("This disk number is in use.")) << pane.Capture();
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Disks to move: 3.")) << pane.Capture();
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(WaitForConfig(sim, "attached D5 number=4")) << sim.Control("config");
  const std::string config = sim.Control("config");
  for (const char* moved : {"attached D1 number=5", "attached D2 number=6", "attached D3 number=7",
                            "attached D4 number=9"})
    EXPECT_NE(config.find(moved), std::string::npos) << moved << "\n" << config;
  ASSERT_TRUE(pane.WaitFor("4h")) << pane.Capture();

  // Private on the new disk, the first row: its record names this adapter.
  pane.Send("F7");
  ASSERT_TRUE(WaitForConfig(sim, "owner=S0000011")) << sim.Control("config");
  EXPECT_NE(DiskLine(sim, "D5").find("owner=S0000011"), std::string::npos) << DiskLine(sim, "D5");
  ASSERT_TRUE(pane.WaitFor("Private")) << pane.Capture();

  // Detach D4, the fifth row, which holds a boot record: the question
  // warns of it and defaults to no; yes detaches.
  for (int i = 0; i < 4; ++i) pane.Send("Down");
  pane.Send("DC");
  ASSERT_TRUE(pane.WaitFor("Detach this disk from the system?")) << pane.Capture();
  EXPECT_NE(pane.Capture().find("holds a master boot record"), std::string::npos) << pane.Capture();
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(WaitForConfig(sim, "attached D4", false)) << sim.Control("config");
  EXPECT_NE(DiskLine(sim, "D4").find("role=\"free\""), std::string::npos) << DiskLine(sim, "D4");

  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Disks attached to this system.")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Foreign Disks"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("S0000011"));

  // The dump names the owner of the private disk as the disk view does, and
  // no other owner.
  DumpTo(pane, "owner.dmp", 60000);
  const std::string dump = testsupport::ReadFile(dir.path() + "/owner.dmp");
  const std::string owner = std::string(25, ' ') + "Owner : ";
  const size_t at = dump.find(owner);
  ASSERT_NE(at, std::string::npos) << dump;
  EXPECT_EQ(dump.substr(at + owner.size(), dump.find('\n', at) - at - owner.size()), "S0000011");
  EXPECT_EQ(dump.find(owner, at + 1), std::string::npos) << dump;
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, ASecondConfiguratorInTheSameDirectoryKeepsTheFirstOnesLog) {
  // The first one logs that its help file is missing.
  StartWithoutHelpFile(pane, dir.path());
  const std::string log = dir.path() + "/ErrorLog.cfg";
  ASSERT_NE(testsupport::ReadFile(log).find("Help section"), std::string::npos);

  // A second one in the same directory appends: the first one's line stays.
  TmuxPane second;
  ASSERT_TRUE(second.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(second.WaitFor("<ESCAPE> Exit"));
  EXPECT_NE(testsupport::ReadFile(log).find("Help section"), std::string::npos);
  ExitWithYes(second);
  pane.Send("Escape");
  ExitWithYes(pane);
  EXPECT_NE(testsupport::ReadFile(log).find("Help section"), std::string::npos);

  // Alone again, a configurator starts the log afresh.
  TmuxPane third;
  ASSERT_TRUE(third.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(third.WaitFor("<ESCAPE> Exit"));
  EXPECT_EQ(testsupport::ReadFile(log).find("Help section"), std::string::npos);
  ExitWithYes(third);
}

TEST_F(StorcfgTerminal, ADiskViewShowsTheLevelADownloadGaveIt) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start("loop L1\n"
                        "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
                        "disk K1 loop=L1 uid=000000000000AA01 product=\"TKWM091 SSA    N\" code=1A2A\n"))
      << sim.log();
  OpenAdapterMenu(pane, dir.path(), "S0000011");
  ASSERT_FALSE(HasFatalFailure());
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor(" 1. ")) << pane.Capture();
  // The free disk's view: the level it came with.
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Revision level            : 1A2A")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Revision level")) << pane.Capture();

  // The disk microcode downloader, run beside storcfg as a user would.
  const std::string image = dir.path() + "/TKWM1A2B.DL";
  ASSERT_EQ(testsupport::RunProgram({SSA_MAKE_IMAGES, "disk", image, "--level", "1A2B"}), 0);
  std::string out;
  ASSERT_EQ(testsupport::RunProgram({STORDISKDL_PATH, "-q", image}, &out, true), 0) << out;
  EXPECT_EQ(out, "");

  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Revision level            : 1A2B")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Revision level"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone(" 1. ")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Unowned Disks"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("S0000011"));
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, ASickAdapterGivesItsErrorScreen) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sick=5A012\n"
                        "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 bus=0 slot=2\n"))
      << sim.log();
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("These adapters failed their self-test:")) << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("Error register 21h ('!')"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Error code register 05 A0 12"), std::string::npos) << screen;
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("S0000012 Bus0 - Slot2 (12)")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("S0000011"), std::string::npos);
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("S0000012"));
  ExitWithYes(pane);
}

// The message with the sizes is all: no error of the program's own after
// it, and no key to press.
TEST_F(StorcfgTerminal, ATooSmallTerminalIsRefusedWithItsSize) {
  for (const auto& [columns, rows] : {std::pair{70, 20}, std::pair{79, 40}, std::pair{100, 24}}) {
    TmuxPane p;
    ASSERT_TRUE(p.Start(columns, rows, dir.path(), kStorcfg));
    EXPECT_EQ(p.WaitExit(), 255) << p.Capture();
    const std::string screen = p.Capture();
    const std::string said = "The terminal is too small: it needs at least 80 x 25 (columns x rows) and is " +
                             std::to_string(columns) + " x " + std::to_string(rows) + ".\n[exit status 255]";
    EXPECT_TRUE(p.WaitFor(said)) << screen;  // lines the terminal wrapped joined
    EXPECT_EQ(screen.find("MenuInitialise"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Hit any key"), std::string::npos) << screen;
    ExpectRestored(p);
  }
}

// Without a terminal to draw on or read keys from it says which stream is
// not one and ends: no error of its own, no key to wait for.
TEST_F(StorcfgTerminal, WithoutATerminalItSaysSoAndEnds) {
  for (const auto& [redirect, stream] : {std::pair{" </dev/null", "input"}, std::pair{" >screen.txt", "output"}}) {
    TmuxPane p;
    ASSERT_TRUE(p.Start(80, 25, dir.path(), kStorcfg + redirect));
    EXPECT_EQ(p.WaitExit(), 255) << redirect << "\n" << p.Capture();
    EXPECT_TRUE(p.WaitFor(std::string("storcfg: its screens need a terminal, and its standard ") + stream +
                          " is not one.\n[exit status 255]"))
        << p.Capture();
    const std::string screen = p.Capture();
    EXPECT_EQ(screen.find("MenuInitialise"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Hit any key"), std::string::npos) << screen;
    ExpectRestored(p);
  }
}

TEST_F(StorcfgTerminal, ShrunkAndGrownBackShowsTheNoticeThenTheSameScreen) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Down");
  const std::string before = pane.Capture();
  pane.Resize(70, 20);
  ASSERT_TRUE(pane.WaitFor("Terminal too small: 80 x 25 needed, now 70 x 20")) << pane.Capture();
  // Keys wait while the terminal is too small (storcfg reads none meanwhile).
  pane.SendTogether({"Escape"});
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitForGone("Terminal too small"));
  ASSERT_TRUE(pane.WaitFor("Exit the SSA Configurator?"));
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitForGone("Exit the SSA Configurator?"));
  EXPECT_EQ(pane.Capture(), before);
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, ABadOptionExitsBeforeAnythingIsOpened) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg + " -l -x"));
  EXPECT_EQ(pane.WaitExit(), 255);
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("Input parameter error (\"-x\" unknown)."), std::string::npos) << screen;
  EXPECT_NE(screen.find("-l     Display long resource names"), std::string::npos);
  struct stat st {};
  EXPECT_NE(::stat((dir.path() + "/ErrorLog.cfg").c_str(), &st), 0);
}

// Without the state directory it says which variable names it, as the other
// tools do, instead of a list that finds no adapter.
TEST_F(StorcfgTerminal, WithoutTheStateDirectoryItNamesTheVariable) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), "env -u SSA_STATE_DIR " + kStorcfg));
  EXPECT_EQ(pane.WaitExit(), 255) << pane.Capture();
  EXPECT_TRUE(pane.WaitFor("storcfg: SSA_STATE_DIR is not set: it names the state directory of the system"))
      << pane.Capture();
  EXPECT_EQ(pane.Capture().find("No SSA adapter"), std::string::npos);
  ExpectRestored(pane);
  struct stat st {};
  EXPECT_NE(::stat((dir.path() + "/ErrorLog.cfg").c_str(), &st), 0);
}

TEST_F(StorcfgTerminal, AReadOnlyDirectoryRunsWithoutTheLog) {
  // The mode bits stop root here too.
  const std::string cwd = dir.path() + "/ro";
  ASSERT_EQ(::mkdir(cwd.c_str(), 0555), 0);
  std::string command;
  for (const std::string& word : testsupport::ObeyingModeBits()) command += word + " ";
  ASSERT_TRUE(pane.Start(80, 25, cwd, command + kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  ExitWithYes(pane);
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("Error opening ./ErrorLog for write"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Program will continue without logging errors..."), std::string::npos);
}

TEST_F(StorcfgTerminal, WithoutTheHelpFileTheProgramRunsAndSaysSo) {
  StartWithoutHelpFile(pane, dir.path());
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit   <ENTER> Select"));
  pane.Send("F1");
  ASSERT_TRUE(pane.WaitFor("No help is available for this screen."));
  pane.Send("Escape");
  ExitWithYes(pane);
  EXPECT_NE(testsupport::ReadFile(dir.path() + "/ErrorLog.cfg").find("Help section"), std::string::npos);
}

TEST_F(StorcfgTerminal, EveryFatalWayOutGivesTheTerminalBack) {
  const struct {
    const char* mode;
    int status;
    const char* message;
  } cases[] = {
      {"too-many-windows", 1, "WIN_ERROR - ERROR_0124"},
      {"menu-request", 30, "Assert cfgwin("},
      {"bad-service", 11, "Inject: DPB_Number=99"},
      {"screen-block", 128 + SIGABRT, "`MainMenuData.Status == InUse' failed."},
  };
  for (const auto& c : cases) {
    TmuxPane p;
    ASSERT_TRUE(p.Start(80, 25, dir.path(), kFatalProg + " " + c.mode));
    EXPECT_EQ(p.WaitExit(), c.status) << c.mode;
    EXPECT_TRUE(p.WaitFor(c.message, 2000)) << c.mode << "\n" << p.Capture();
    ExpectRestored(p);
  }
  for (int sig : {SIGTERM, SIGHUP}) {
    TmuxPane p;
    ASSERT_TRUE(p.Start(80, 25, dir.path(), kStorcfg));
    ASSERT_TRUE(p.WaitFor("<ESCAPE> Exit"));
    ASSERT_EQ(::kill(p.Pid(), sig), 0);
    EXPECT_EQ(p.WaitExit(), 128 + sig);
    ExpectRestored(p);
  }
}

}  // namespace
}  // namespace cfgtest

namespace cfgtest {
namespace {

const char kLoggedDisk[] = "0004AC00000100D";

// The event logger as the service stand-in runs it, in an application
// directory of its own.
class StorcfgLoggerTerminal : public StorcfgTerminal {
 protected:
  // The reply time-out these tests give storcfg, and how long it may take
  // to hear from the logger (or to give up on it) with that time-out.
  static constexpr int kReplyTimeout = 10;
  static constexpr int kAnswerMs = LoggerAnswerWaitMs(kReplyTimeout);

  void SetUp() override {
    ASSERT_TRUE(sim.StartDefault()) << sim.log();
    ASSERT_TRUE(logger.Install(dir.path() + "/app"));
    ASSERT_TRUE(logger.Start()) << logger.Output();
  }
  void TearDown() override { logger.Stop(); }
  // storcfg started in the test's directory from a program directory of its
  // own, where it keeps rirara.txt: with the reply time-out of these tests,
  // or without the file when `replyTimeout` is false (which is 10 seconds).
  void StartStorcfg(bool replyTimeout = true) {
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(kStorcfg.c_str(), (bin + "/storcfg").c_str()), 0);
    for (const char* file : {"/cfgmenu.nls", "/cfghelp.nls"})
      ASSERT_TRUE(testsupport::WriteFile(bin + file, testsupport::ReadFile(std::string(SSA_DATA_DIR) + file)));
    if (replyTimeout) {
      ASSERT_TRUE(testsupport::WriteFile(bin + "/rirara.txt", std::to_string(kReplyTimeout)));
    }
    ASSERT_TRUE(pane.Start(80, 25, dir.path(), bin + "/storcfg"));
  }
  // A disk reports the same sense data three times, the last time with the
  // predictive-failure mark: a finding the analysis reports.
  void PostDiskErrors() {
    for (int i = 0; i < 2; ++i)
      ASSERT_FALSE(sim.Control(std::string("event disk ") + kLoggedDisk + " type=4 d20=3110").empty());
    ASSERT_FALSE(sim.Control(std::string("event disk ") + kLoggedDisk + " type=4 d2=01 d12=5d00 d20=3110").empty());
  }
  // The menu asks the logger whether it runs before it shows its heading.
  void OpenEventLogMenu() {
    ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
    pane.Send("Down");
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitForGone("Asking the event logger whether it runs", kAnswerMs)) << pane.Capture();
  }

  const std::string bin = dir.path() + "/bin";
  qvxsim::testing::SimDaemon sim;
  errlog::testing::LoggerService logger;
};

TEST_F(StorcfgLoggerTerminal, AnalyseFixViewAndStop) {
  PostDiskErrors();
  StartStorcfg();
  OpenEventLogMenu();
  ASSERT_TRUE(pane.WaitFor("The event logger is running.")) << pane.Capture();

  // The analysis lists the disk; fixing it takes all its entries away.
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Event Log Analysis", kAnswerMs)) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor(kLoggedDisk)) << pane.Capture();
  pane.Send("DC");
  ASSERT_TRUE(pane.WaitFor("Mark the events of this device as fixed?")) << pane.Capture();
  pane.Send("Down");  // No stands first
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("There are no entries.", kAnswerMs)) << pane.Capture();
  EXPECT_EQ(pane.Capture().find(kLoggedDisk), std::string::npos);
  // The report file is gone once the report is left.
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Analyse the Event Log")) << pane.Capture();
  EXPECT_NE(access((dir.path() + "/elreport.cfg").c_str(), F_OK), 0);

  // The next analysis has nothing left to report.
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("The analysis found no errors.", kAnswerMs)) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("The analysis found no errors.")) << pane.Capture();

  // The view is written to the file named.
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("View file:")) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("The view of the log was written to", kAnswerMs)) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("The view of the log was written to")) << pane.Capture();

  // Stop, after the question: the service ends, and the menu, which knows
  // that it asked the logger to stop, says so without asking it.
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Stop the event logger?")) << pane.Capture();
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("The event logger was asked to stop.")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Asking the event logger whether it runs", kAnswerMs)) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("The event logger is not running.")) << pane.Capture();
  EXPECT_TRUE(logger.WaitForState(plat::SERVICE_STOPPED));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Configuration Dump")) << pane.Capture();
  ExitWithYes(pane);
}

// The reply time-out's prompt is shown whole, and a value below 10 seconds,
// which the file could not keep, is refused with the range.
TEST_F(StorcfgLoggerTerminal, TheReplyTimeOutIsTenToNinetyNineSeconds) {
  StartStorcfg(false);
  OpenEventLogMenu();
  ASSERT_TRUE(pane.WaitFor("The event logger is running.")) << pane.Capture();
  pane.Send("End");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Reply time-out (10 to 99 s):10")) << pane.Capture();
  auto enter = [&](const std::string& seconds) {
    pane.Send("DC");
    pane.Send("DC");
    for (char c : seconds) pane.Send(std::string(1, c));
    pane.Send("End");
    pane.Send("Enter");
  };
  enter("5");
  ASSERT_TRUE(pane.WaitFor("The reply time-out is 10 to 99 seconds.")) << pane.Capture();
  EXPECT_NE(::access((bin + "/rirara.txt").c_str(), F_OK), 0);
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Reply time-out (10 to 99 s):10")) << pane.Capture();
  enter("30");
  ASSERT_TRUE(pane.WaitForGone("Reply time-out (10 to 99 s)")) << pane.Capture();
  EXPECT_EQ(testsupport::ReadFile(bin + "/rirara.txt"), "30");
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Configuration Dump")) << pane.Capture();
  ExitWithYes(pane);
}

TEST_F(StorcfgLoggerTerminal, WithoutALoggerTheMenuSaysItDoesNotRun) {
  logger.Stop();  // the logger stopped before storcfg asks
  StartStorcfg();
  OpenEventLogMenu();
  ASSERT_TRUE(pane.WaitFor("The event logger is not running.")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("Analyse the Event Log"), std::string::npos);
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("Configuration Dump")) << pane.Capture();
  ExitWithYes(pane);
}

}  // namespace
}  // namespace cfgtest
