// storcfg's arrays in a real terminal against the simulator daemon's
// default system: creating, deleting, exchanging a component and changing
// an attribute, each checked in the simulator's own configuration.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "storcfgpane.h"
#include "tmuxpane.h"

namespace cfgtest {
namespace {

class RaidTerminal : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.StartDefault()) << sim.log(); }

  std::string Config() { return sim.Control("config"); }

  // The configuration line of one array, or "".
  std::string ArrayLine(const std::string& name) {
    const std::string config = Config();
    const size_t at = config.find("array " + name + " ");
    return at == std::string::npos ? "" : config.substr(at, config.find('\n', at) - at);
  }

  // Waits until the simulator's configuration holds `text` (or no longer
  // does).
  bool ConfigHas(const std::string& text, bool wanted = true) {
    return testsupport::WaitFor([&] { return (Config().find(text) != std::string::npos) == wanted; });
  }

  // storcfg started, node 11's adapter chosen and the resource list of
  // the filter `letter` open: five fixed lines, then the filters from 'E'
  // on that the adapter has (without U, W and the hidden M).
  void OpenList(char letter, const std::string& title) {
    OpenFirstAdapterMenu(pane, dir.path());
    const std::string filters = FiltersOf(sim, "A1");
    int downs = letter == 'Y' ? 3 : 5;
    for (char f = 'E'; letter != 'Y' && f < letter; ++f)
      if (f != 'U' && f != 'W' && f != 'M' && filters.find(f) != std::string::npos) ++downs;
    for (int i = 0; i < downs; ++i) pane.Send("Down");
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor(title)) << pane.Capture();
  }

  void Type(const std::string& text) {
    for (char c : text) pane.Send(std::string(1, c));
  }

  // Enter on the form's last row takes the form; on any other it moves on.
  void TakeForm() {
    pane.Send("End");
    pane.Send("Enter");
  }

  // Insert on the open list: the attribute form (`form`, its title) with
  // the name, up to the component screen without components.
  void BeginCreate(const std::string& form, const std::string& name) {
    pane.Send("IC");
    ASSERT_TRUE(pane.WaitFor(form)) << pane.Capture();
    EXPECT_NE(pane.Capture().find("Serial number"), std::string::npos);
    Type(name);
    TakeForm();
    ASSERT_TRUE(pane.WaitFor("This resource has no components.")) << pane.Capture();
  }
  // Leaves the component screen with `n` candidates chosen and creates the
  // array, which the list then shows second.
  void Create(int n, const std::string& name) {
    ChooseCandidates(n);
    pane.Send("Escape");
    ASSERT_TRUE(pane.WaitFor("Create the resource?")) << pane.Capture();
    pane.Send("Enter");
    ASSERT_TRUE(pane.WaitFor(" 2. " + name)) << pane.Capture();
  }

  // From the component screen of a creation: Insert and the first
  // candidate, `n` times.
  void ChooseCandidates(int n) {
    for (int i = 0; i < n; ++i) {
      pane.Send("IC");
      ASSERT_TRUE(pane.WaitFor("Candidates")) << pane.Capture();
      pane.Send("Enter");
      ASSERT_TRUE(pane.WaitForGone("Candidates")) << pane.Capture();
      ASSERT_TRUE(pane.WaitFor(" " + std::to_string(i + 1) + ". ")) << pane.Capture();
    }
  }

  qvxsim::testing::SimDaemon sim;
  testsupport::TempStateDir dir;
  TmuxPane pane;
};

TEST_F(RaidTerminal, ARaid5ArrayFromFreeDisksIsCreatedAndDeleted) {
  OpenList('K', "RAID 5 Arrays Resources");
  BeginCreate("RAID 5 Arrays Attributes", "NEWR5");
  // The line and nothing after it: a line break would be drawn as a mark.
  EXPECT_EQ(pane.Capture().find("\u25d9"), std::string::npos) << pane.Capture();
  Create(3, "NEWR5");
  const std::string line = ArrayLine("NEWR5");
  ASSERT_NE(line, "") << Config();
  EXPECT_NE(line.find("kind=K"), std::string::npos) << line;
  const size_t from = line.find("members=") + 8;
  const std::string members = line.substr(from, line.find(' ', from) - from);
  EXPECT_EQ(std::count(members.begin(), members.end(), ','), 2) << line;

  pane.Send("Down");
  pane.Send("DC");
  ASSERT_TRUE(pane.WaitFor("Delete the resource?")) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitForGone("NEWR5")) << pane.Capture();
  ASSERT_TRUE(ConfigHas("array NEWR5 ", false)) << Config();
  // The disks are free again.
  for (size_t at = 0, end; at < members.size(); at = end + 1) {
    end = members.find(',', at);
    if (end == std::string::npos) end = members.size();
    const std::string disk = members.substr(at, end - at);
    const std::string config = Config();
    const size_t d = config.find("disk " + disk + " ");
    ASSERT_NE(d, std::string::npos) << disk;
    EXPECT_NE(config.substr(d, config.find('\n', d) - d).find("role=\"free\""), std::string::npos) << disk;
  }
}

TEST_F(RaidTerminal, AnOddRaid10IsRefusedAndNothingIsCreated) {
  OpenList('O', "RAID 10 Arrays Resources");
  BeginCreate("RAID 10 Arrays Attributes", "ODD10");
  ChooseCandidates(5);
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("A resource of the kind RAID 10 Arrays cannot have 5")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("The number of components is not valid")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor(" 5. ")) << pane.Capture();
  // Every component back to the candidates: Exit then asks nothing.
  for (int i = 0; i < 5; ++i) {
    pane.Send("DC");
    ASSERT_TRUE(pane.WaitFor("Delete the resource?")) << pane.Capture();
    pane.Send("Enter");
    if (i < 4) {
      ASSERT_TRUE(pane.WaitForGone(" " + std::to_string(5 - i) + ". ")) << pane.Capture();
    }
  }
  ASSERT_TRUE(pane.WaitFor("This resource has no components.")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("RAID 10 Arrays Resources")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find("Create the resource?"), std::string::npos);
  EXPECT_EQ(ArrayLine("ODD10"), "");
}

TEST_F(RaidTerminal, AComponentIsExchangedWithThePlaceholder) {
  OpenList('K', "RAID 5 Arrays Resources");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("RAID 5 Arrays Resource")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("Delay")) << pane.Capture();
  pane.Send("End");
  ASSERT_TRUE(pane.WaitFor("View the components of this resource")) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("RAID 5 Arrays Components")) << pane.Capture();
  pane.Send("F7");
  ASSERT_TRUE(pane.WaitFor("Blank Reserved")) << pane.Capture();
  pane.Send("End");
  pane.Send("Enter");
  ASSERT_TRUE(ConfigHas("members=blank,D02,D03,D04")) << ArrayLine("RAID5A");
  ASSERT_TRUE(pane.WaitFor(" 1. Blank Reserved")) << pane.Capture();
}

TEST_F(RaidTerminal, AnAttributeIsModifiedAndReadBack) {
  OpenList('K', "RAID 5 Arrays Resources");
  pane.Send("F8");
  ASSERT_TRUE(pane.WaitFor("RAID 5 Arrays Attributes")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("Delay                     : 10")) << pane.Capture();
  pane.Send("End");
  Type("20");
  TakeForm();
  ASSERT_TRUE(pane.WaitForGone("RAID 5 Arrays Attributes")) << pane.Capture();
  // A value the field does not allow brings the form back with the reason.
  pane.Send("F8");
  ASSERT_TRUE(pane.WaitFor("Delay                     : 20")) << pane.Capture();
  pane.Send("End");
  Type("61");
  TakeForm();
  ASSERT_TRUE(pane.WaitFor("Value is more than allowed maximum")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitFor("RAID 5 Arrays Attributes")) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("RAID 5 Arrays Attributes")) << pane.Capture();
  // The view reads it back from the adapter.
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Delay                     : 20")) << pane.Capture();
}

// The hot-spare form starts empty: the name of the array made before it
// is not carried over.
TEST_F(RaidTerminal, AHotSpareFormDoesNotTakeTheLastArraysName) {
  OpenList('K', "RAID 5 Arrays Resources");
  BeginCreate("RAID 5 Arrays Attributes", "NEWR5");
  Create(3, "NEWR5");
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("RAID 5 Arrays Resources")) << pane.Capture();
  pane.Send("Home");
  for (int i = 0; i < 3; ++i) pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Hot Spare Disks Resources")) << pane.Capture();
  pane.Send("IC");
  ASSERT_TRUE(pane.WaitFor("Hot Spare Disks Attributes")) << pane.Capture();
  const std::string screen = pane.Capture();
  const size_t row = screen.find("Serial number");
  ASSERT_NE(row, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(row, screen.find('\n', row) - row).find("NEWR5"), std::string::npos) << screen;
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("Hot Spare Disks Attributes")) << pane.Capture();
}

// A hot spare the adapter refuses (a component it will not take) is
// reported with the reason in words, not only its number.
TEST_F(RaidTerminal, ARefusedHotSpareSaysWhyInWords) {
  OpenList('Y', "Hot Spare Disks Resources");
  ASSERT_TRUE(pane.WaitFor(" 2. ")) << pane.Capture();
  pane.Send("IC");
  ASSERT_TRUE(pane.WaitFor("Hot Spare Disks Attributes")) << pane.Capture();
  Type("SPARE");
  TakeForm();
  ASSERT_TRUE(pane.WaitFor("Candidates")) << pane.Capture();
  sim.Control("fault iacl-result node=11 op=7 result=-496");
  ASSERT_NE(sim.Control("faults").find("iacl-result"), std::string::npos);
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("The adapter refused a component: it is not a candidate,")) << pane.Capture();
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("or the number of components is wrong."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("reported error -496"), std::string::npos) << screen;
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("The adapter refused a component")) << pane.Capture();
  ASSERT_TRUE(pane.WaitFor("Hot Spare Disks Resources")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find(" 3. "), std::string::npos) << pane.Capture();
}

TEST_F(RaidTerminal, TheHotSparesAreListed) {
  OpenList('Y', "Hot Spare Disks Resources");
  ASSERT_TRUE(pane.WaitFor(" 2. ")) << pane.Capture();
  EXPECT_EQ(pane.Capture().find(" 3. "), std::string::npos);
}

}  // namespace
}  // namespace cfgtest
