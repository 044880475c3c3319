// storcfg in a tmux pane against the simulator daemon's default system: the
// filters an adapter has, and the way to node 11's adapter menu.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qvxsim/testing/simdaemon.h"
#include "tmuxpane.h"

namespace cfgtest {

// The filters of an adapter as the simulator's status line names them.
inline std::string FiltersOf(qvxsim::testing::SimDaemon& sim, const std::string& adapter) {
  const std::string status = sim.Control("status");
  const size_t line = status.find("adapter " + adapter + " ");
  if (line == std::string::npos) return "";
  const size_t at = status.find("filters=", line);
  return status.substr(at + 8, status.find_first_of(" \n", at) - at - 8);
}

// Starts storcfg (80 x 25, in `cwd`) and opens the menu of the first
// adapter of the list, whose line shows `adapter`.
inline void OpenAdapterMenu(TmuxPane& pane, const std::string& cwd, const std::string& adapter) {
  ASSERT_TRUE(pane.Start(80, 25, cwd, STORCFG_PATH));
  ASSERT_TRUE(pane.WaitFor("<ESCAPE> Exit"));
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor(adapter)) << pane.Capture();
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Foreign Disks")) << pane.Capture();
}

// The same for node 11's adapter of the default system.
inline void OpenFirstAdapterMenu(TmuxPane& pane, const std::string& cwd) {
  OpenAdapterMenu(pane, cwd, "S0712011 Bus1 - Slot3 (11)    (Master)");
}

// From the main menu, its first item selected: the configuration dump into
// `name` in storcfg's working directory (the proposal deleted, the name
// typed and taken with one Enter), and the screen that says it was written
// left again.
inline void DumpTo(TmuxPane& pane, const std::string& name, int timeoutMs) {
  pane.Send("Down");
  pane.Send("Down");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Dump file:")) << pane.Capture();
  for (int i = 0; i < 47; ++i) pane.Send("DC");
  for (char c : name) pane.Send(std::string(1, c));
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("The configuration was written to " + name + ".", timeoutMs)) << pane.Capture();
  pane.Send("Escape");
  ASSERT_TRUE(pane.WaitForGone("The configuration was written")) << pane.Capture();
}

}  // namespace cfgtest
