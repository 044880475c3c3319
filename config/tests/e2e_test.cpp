// storcfg in a real terminal: a tmux pane of its own, keys sent one at a
// time, the screen read back.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testsupport/testsupport.h"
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

TEST_F(StorcfgTerminal, AboutHelpEscapeAndTheExitQuestion) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("About the SSA Configurator"));
  pane.Send("End");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Compiled at"));
  pane.Send("F1");
  ASSERT_TRUE(pane.WaitFor("Quote both when you report a"));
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

TEST_F(StorcfgTerminal, ItemsOfLaterReleasesSayTheyAreNotAvailable) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("This function is not available in this release of the"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("not available in this release"));
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Problems and service aids"));
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Problems and service aids"));
  ExitWithYes(pane);
}

TEST_F(StorcfgTerminal, ATooSmallTerminalIsRefusedWithItsSize) {
  ASSERT_TRUE(pane.Start(70, 20, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("Hit any key...")) << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("at least 80 x 25"), std::string::npos) << screen;
  EXPECT_NE(screen.find("is 70 x 20"), std::string::npos) << screen;
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 255);
  ExpectRestored(pane);
}

TEST_F(StorcfgTerminal, ShrunkAndGrownBackShowsTheNoticeThenTheSameScreen) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Down");
  const std::string before = pane.Capture();
  pane.Resize(70, 20);
  ASSERT_TRUE(pane.WaitFor("Terminal too small: 80 x 25 needed, now 70 x 20")) << pane.Capture();
  // Keys wait while the terminal is too small.
  pane.Send("Escape");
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

TEST_F(StorcfgTerminal, AReadOnlyDirectoryRunsWithoutTheLog) {
  // Root writes anywhere on a disk; /proc refuses new files to everyone.
  std::string cwd = "/proc";
  if (::geteuid() != 0) {
    cwd = dir.path() + "/ro";
    ASSERT_EQ(::mkdir(cwd.c_str(), 0555), 0);
  }
  ASSERT_TRUE(pane.Start(80, 25, cwd, kStorcfg));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  ExitWithYes(pane);
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("Error opening ./ErrorLog for write"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Program will continue without logging errors..."), std::string::npos);
}

TEST_F(StorcfgTerminal, WithoutTheHelpFileTheProgramRunsAndSaysSo) {
  const std::string bin = dir.path() + "/bin";
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(::symlink(kStorcfg.c_str(), (bin + "/storcfg").c_str()), 0);
  ASSERT_TRUE(testsupport::WriteFile(bin + "/cfgmenu.nls",
                                     testsupport::ReadFile(std::string(SSA_DATA_DIR) + "/cfgmenu.nls")));
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), bin + "/storcfg"));
  ASSERT_TRUE(pane.WaitFor("The help file cfghelp.nls could not be loaded.")) << pane.Capture();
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
