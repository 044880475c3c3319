// A started screen system on a fake terminal, with the shipped message
// files, the screen levels and an error log in a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "config/dialogs.h"
#include "config/engine.h"
#include "config/errorlog.h"
#include "config/nls.h"
#include "faketerminal.h"
#include "platform/testsupport/testsupport.h"

namespace cfgtest {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Con_SetDevice(&term);
    ASSERT_TRUE(ErrorLogOpen((dir.path() + "/ErrorLog.cfg").c_str()));
    Invocation = SSA_DATA_DIR "/storcfg";
    ASSERT_EQ(MenuInitialise(Invocation), 0);
    ASSERT_EQ(NLS_Open("cfghelp.nls", "Help", Invocation), 1);
    ASSERT_EQ(StackCreate(kScreenLevels, &UsedLevels), 0);
    ASSERT_EQ(StackCreate(kScreenLevels, &FreeLevels), 0);
    for (int32_t level = kScreenLevels; level >= 1; --level) StackPush(FreeLevels, level);
  }

  void TearDown() override {
    EXPECT_TRUE(term.Drained()) << "keys left over";
    MenuTerminate();
    NLS_Close();
    StackDestroy(FreeLevels);
    StackDestroy(UsedLevels);
    FreeLevels = UsedLevels = nullptr;
    ErrorLogClose();
    Con_SetDevice(nullptr);
    EXPECT_FALSE(term.open) << "the terminal was not given back";
    ErrorDetailLevel = 0;
  }

  std::string LogText() { return testsupport::ReadFile(dir.path() + "/ErrorLog.cfg"); }

  // Builds a screen on `data` with `count` items "Item 1" .. and draws it.
  int ShowItems(ScreenData* data, int32_t level, int count, uint32_t prompts, ScreenRecord* record,
                const char* title = "Title") {
    if (data->Status == Unused) {
      if (BuildScreen(data, kScreenFlags, title, "Subtitle", level, prompts, "test", __LINE__) != 0) return -1;
      for (int i = 1; i <= count; ++i) {
        const std::string text = "Item " + std::to_string(i);
        if (AddScreenItem(data, i, 0, text.c_str(), "test", __LINE__) != 0) return -1;
      }
    }
    record->level = level;
    record->promptMask = prompts;
    return DrawMenu(data->pMenu, record);
  }

  FakeTerminal term;
  testsupport::TempStateDir dir;
};

}  // namespace cfgtest
