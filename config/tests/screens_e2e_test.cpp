// storcfg in a tmux pane, in and out of every screen that has a way back,
// many times over: each screen leaves the one below as it found it, and the
// program lives on. A window left behind on the way out would show under
// the screen below and, some visits later, end the program with too many
// windows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "storcfgpane.h"
#include "tmuxpane.h"

namespace cfgtest {
namespace {

constexpr int kVisits = 50;
const char kMainHelp[] = "This is the main menu of the SSA Configurator.";

// One step of a visit: a key, and what it shows (empty: the screen below,
// as it was).
struct Step {
  std::string key;
  std::string shows;
};

class StorcfgVisits : public ::testing::Test {
 protected:
  // Goes in and out `kVisits` times from the screen now shown, with the
  // keys of `steps`, the last of which leaves; `help` is a line of the help
  // of the screen below. The first visit waits for what each key shows and
  // for the screen below as it was. The others go at once, as a quick
  // typist's keys, with F1 behind them: once the help shows, every visit is
  // over, and after it the screen below must be as it was. A key that went
  // nowhere would leave the screen below instead, and show.
  void Visit(const char* what, const std::vector<Step>& steps, const std::string& help) {
    const std::string below = pane.Capture();
    for (const Step& step : steps) {
      pane.Send(step.key);
      if (!step.shows.empty()) {
        ASSERT_TRUE(pane.WaitFor(step.shows)) << what << ": " << step.key << " should show " << step.shows << "\n"
                                              << pane.Capture();
      }
    }
    ASSERT_TRUE(ShowsAgain(below)) << what << ", the first visit: the screen below was\n"
                                   << below << "and is\n"
                                   << pane.Capture();
    std::vector<std::string> keys;
    for (int visit = 2; visit <= kVisits; ++visit)
      for (const Step& step : steps) keys.push_back(step.key);
    keys.push_back("F1");
    pane.SendTogether(keys);
    // The visits take a while: the screen is looked at less often.
    const bool helped = testsupport::WaitFor(
        [&] {
          if (pane.Capture().find(help) != std::string::npos) return true;
          std::this_thread::sleep_for(std::chrono::milliseconds(90));
          return false;
        },
        120000);
    ASSERT_TRUE(helped) << what << ": the help of the screen below after " << kVisits << " visits\n" << pane.Capture();
    pane.Send("Escape");
    ASSERT_TRUE(ShowsAgain(below)) << what << ", after " << kVisits << " visits: the screen below was\n"
                                   << below << "and is\n"
                                   << pane.Capture();
  }

  bool ShowsAgain(const std::string& screen) {
    return testsupport::WaitFor([&] { return pane.Capture() == screen; });
  }

  // One key, then what it shows.
  void Key(const std::string& key, const std::string& showing) {
    pane.Send(key);
    ASSERT_TRUE(pane.WaitFor(showing)) << key << " should show " << showing << "\n" << pane.Capture();
  }

  testsupport::TempStateDir dir;
  TmuxPane pane;
};

TEST_F(StorcfgVisits, EveryScreenWithAWayBackLeavesTheOneBelowAsItWas) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), STORCFG_PATH));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit")) << pane.Capture();
  const std::string adapter = "S0712011 Bus1 - Slot3 (11)    (Master)";

  // The main menu's items, from the first: adapters, event logger, dump,
  // service aids, about.
  pane.Send("End");
  Visit("About", {{"Enter", "Compiled at"}, {"Escape", ""}}, kMainHelp);
  pane.Send("Up");
  Visit("Service aids", {{"Enter", "Problems and service aids"}, {"Escape", ""}}, kMainHelp);
  pane.Send("Home");
  Visit("Adapter list", {{"Enter", adapter}, {"Escape", ""}}, kMainHelp);

  // The adapter menu over the list, and a filter's resources over the menu.
  Key("Enter", adapter);
  Visit("Adapter menu", {{"Enter", "Foreign Disks"}, {"Escape", ""}},
        "This list shows every SSA adapter that the configurator");
  Key("Enter", "Foreign Disks");
  for (int i = 0; i < 5; ++i) pane.Send("Down");  // the first filter of the menu
  Visit("Resources", {{"Enter", "Fast-Write Resources Resources"}, {"Escape", ""}},
        "This menu lists the tasks for the selected adapter:");
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Foreign Disks")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone(adapter)) << pane.Capture();

  pane.Send("Down");
  pane.Send("Down");
  Visit("Dump", {{"Enter", "Dump file:"}, {"Escape", ""}}, kMainHelp);

  // Alive, and leaves as asked.
  Key("Escape", "Exit the SSA Configurator?");
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 0);
}

// Without the simulator nothing answers the event logger's queue: the menu
// says so, then that the logger is taken as not running, and the menu has
// no items; each time the main menu is left as it was.
TEST_F(StorcfgVisits, WithoutTheSimulatorTheEventLoggerMenuSaysWhyItDoesNotRun) {
  ASSERT_TRUE(pane.Start(80, 25, dir.path(), STORCFG_PATH));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit")) << pane.Capture();
  pane.Send("Down");
  Visit("Event logger", {{"Enter", "No SSA adapter or adapter driver answers the request."},
                         {"Escape", "it is taken as not running."},
                         {"Escape", "The event logger is not running."},
                         {"Escape", ""}},
        kMainHelp);
  Key("Escape", "Exit the SSA Configurator?");
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 0);
}

}  // namespace
}  // namespace cfgtest
