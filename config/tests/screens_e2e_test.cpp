// storcfg in a tmux pane, in and out of every screen that has a way back,
// many times over: each screen leaves the one below as it found it, and the
// program lives on. A window left behind on the way out would show under
// the screen below and, some visits later, end the program with too many
// windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "storcfgpane.h"
#include "tmuxpane.h"

namespace cfgtest {
namespace {

constexpr int kVisits = 50;

// One step of a visit: a key, and what it shows (empty: the screen below,
// as it was).
struct Step {
  std::string key;
  std::string shows;
};

class StorcfgVisits : public ::testing::Test {
 protected:
  // Goes in and out `kVisits` times from the screen now shown, with the
  // keys of `steps`, the last of which leaves. Each time the screen below
  // must be back as it was. The first visit waits for what each key shows;
  // the others send their keys together, as a quick typist does, and wait
  // for the screen below: a key that went nowhere would leave the screen
  // below instead, and show.
  void Visit(const char* what, const std::vector<Step>& steps) {
    const std::string below = pane.Capture();
    std::vector<std::string> keys;
    for (const Step& step : steps) keys.push_back(step.key);
    for (int visit = 1; visit <= kVisits; ++visit) {
      if (visit == 1) {
        for (const Step& step : steps) {
          pane.Send(step.key);
          if (!step.shows.empty())
            ASSERT_TRUE(pane.WaitFor(step.shows)) << what << ": " << step.key << " should show " << step.shows
                                                  << "\n"
                                                  << pane.Capture();
        }
      } else {
        pane.SendTogether(keys);
      }
      const bool back = testsupport::WaitFor([&] { return pane.Capture() == below; }, 10000);
      ASSERT_TRUE(back) << what << ", visit " << visit << ": the screen below was\n"
                        << below << "and is\n"
                        << pane.Capture();
    }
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
  Visit("About", {{"Enter", "Compiled at"}, {"Escape", ""}});
  pane.Send("Up");
  Visit("Service aids", {{"Enter", "Problems and service aids"}, {"Escape", ""}});
  pane.Send("Home");
  Visit("Adapter list", {{"Enter", adapter}, {"Escape", ""}});

  // The adapter menu over the list, and a filter's resources over the menu.
  Key("Enter", adapter);
  Visit("Adapter menu", {{"Enter", "Foreign Disks"}, {"Escape", ""}});
  Key("Enter", "Foreign Disks");
  for (int i = 0; i < 5; ++i) pane.Send("Down");  // the first filter of the menu
  Visit("Resources", {{"Enter", "Fast-Write Resources Resources"}, {"Escape", ""}});
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Foreign Disks")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone(adapter)) << pane.Capture();

  pane.Send("Down");
  pane.Send("Down");
  Visit("Dump", {{"Enter", "Dump file:"}, {"Escape", ""}});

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
                         {"Escape", ""}});
  Key("Escape", "Exit the SSA Configurator?");
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 0);
}

}  // namespace
}  // namespace cfgtest
