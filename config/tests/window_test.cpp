// The window library and the screen engine on a fake terminal, read back
// from the shadow copy of the screen.
#include <gtest/gtest.h>

#include <cstring>

#include "config/cell.h"
#include "config/screens.h"
#include "config/window.h"
#include "screenfixture.h"

namespace cfgtest {
namespace {

// The banner and desktop are already on the screen when the test starts. Row 1 carries the program
// name, title and build text in the banner attribute. From row 3 down to the bottom-right cell
// (24, 79) of the 80 by 25 screen, the desktop character and attribute fill the rest.
TEST_F(ScreenTest, BannerAndDesktopFillTheScreen) {
  EXPECT_EQ(static_cast<uint8_t>(Row(0)[0]), 0xDA);
  EXPECT_NE(Row(1).find("STORCFG"), std::string::npos);
  EXPECT_NE(Row(1).find("SSA Configurator and Service Aids"), std::string::npos);
  EXPECT_NE(Row(1).find("20000502 Windows NT"), std::string::npos);
  EXPECT_EQ(Attribute(1, 5), kBannerAttribute);
  EXPECT_EQ(static_cast<uint8_t>(Row(3)[0]), kDesktopCharacter);
  EXPECT_EQ(Attribute(24, 79), kDesktopAttribute);
}

// Keys are queued before the call and read by ShowItems as it runs. Forty items do not fit, so the
// window is 17 rows high with a 10-row list. Page Down moves the first visible item from 1 to 1 +
// 10 = 11, and Enter selects the highlighted item, which is then item 11.
TEST_F(ScreenTest, FortyItemsOnTwentyFiveRowsScrollByTen) {
  ScreenData data{};
  ScreenRecord record{};
  term.Keys({kPageDown, kEnter});
  ASSERT_EQ(ShowItems(&data, 1, 40, PromptExit | PromptSelect, &record), 0);
  const WINDOW* w = WIN_CurrentWindowPtr();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->listHeight, 10);
  EXPECT_EQ(w->height, 17);
  // After Page Down the first visible item is the 11th, chosen at once.
  EXPECT_EQ(record.choice.CHOICE_ControlAction, ActionSelect);
  EXPECT_EQ(record.choice.itemId, 11);
  // List rows run from w->row + 5 to w->row + 14; the two bytes checked at w->row + 4 and w->row +
  // 15 sit just above and just below them.
  EXPECT_EQ(Row(w->row + 5, w->column + 2, 7), "Item 11");
  EXPECT_EQ(static_cast<uint8_t>(Row(w->row + 4)[w->column + 2]), 0x1E);
  EXPECT_EQ(static_cast<uint8_t>(Row(w->row + 15)[w->column + 2]), 0x1F);
  FreeScreen(&data);
}

TEST_F(ScreenTest, NestedMenusStepAndWrapToRowThree) {
  ScreenData data[4] = {};
  ScreenRecord record{};
  // Each pair is the column and then the row for menu levels 1 to 4. The column steps by 6 from 12
  // and the row by 3 from 6, except that level 4 goes back to row 3 instead of 15.
  const int expected[4][2] = {{12, 6}, {18, 9}, {24, 12}, {30, 3}};
  for (int i = 0; i < 4; ++i) {
    // Without prompts a menu is drawn and returned at once.
    ASSERT_EQ(ShowItems(&data[i], i + 1, 1, 0, &record), 0);
    const WINDOW* w = WIN_CurrentWindowPtr();
    EXPECT_EQ(w->column, expected[i][0]) << "menu " << i + 1;
    EXPECT_EQ(w->row, expected[i][1]) << "menu " << i + 1;
  }
  for (auto& d : data) FreeScreen(&d);
}

// The lower menu is the reference picture once it has returned on Esc. The upper one, with a
// longer title and 12 items, covers part of it, and removing it must put every shadow cell back.
TEST_F(ScreenTest, ClosingAMenuRestoresExactlyWhatItCovered) {
  ScreenData lower{}, upper{};
  ScreenRecord record{};
  term.Keys({kEsc});
  ASSERT_EQ(ShowItems(&lower, 1, 3, PromptExit | PromptSelect | PromptHelp, &record), 0);
  const auto before = Snapshot();
  term.Keys({kEsc});
  ASSERT_EQ(ShowItems(&upper, 2, 12, PromptExit | PromptSelect, &record, "A wider title for the upper menu"), 0);
  EXPECT_NE(Snapshot(), before);
  ASSERT_EQ(RemoveActiveWindow(), 0);
  EXPECT_EQ(Snapshot(), before);
  int column = 0, row = 0;
  // Once the upper window is gone, the reported menu position is the level 1 one again, (12, 6),
  // as in the nesting test.
  WIN_MenuPosition(&column, &row);
  EXPECT_EQ(column, 12);
  EXPECT_EQ(row, 6);
  FreeScreen(&lower);
  FreeScreen(&upper);
}

// (6, 12) is the top-left frame cell of the level 1 menu and (9, 18) that of level 2, as the
// nesting test places them. The low four bits of a frame attribute are 14 on the active window and
// 15 on a window under it. They go back to 14 when the window above is removed.
TEST_F(ScreenTest, ActiveFrameIsYellowAndTheOneBelowWhite) {
  ScreenData lower{}, upper{};
  ScreenRecord record{};
  ASSERT_EQ(ShowItems(&lower, 1, 3, 0, &record), 0);
  EXPECT_EQ(Attribute(6, 12) & 0x0F, 14);
  ASSERT_EQ(ShowItems(&upper, 2, 3, 0, &record), 0);
  EXPECT_EQ(Attribute(6, 12) & 0x0F, 15);
  EXPECT_EQ(Attribute(9, 18) & 0x0F, 14);
  ASSERT_EQ(RemoveActiveWindow(), 0);
  EXPECT_EQ(Attribute(6, 12) & 0x0F, 14);
  FreeScreen(&lower);
  FreeScreen(&upper);
}

TEST_F(ScreenTest, RedrawKeepsTheSelectionAndABiggerMenuReopensInPlace) {
  ScreenData data{};
  ScreenRecord record{};
  // Two Downs and then Esc leave the menu with item 3 recorded as the choice.
  term.Keys({kDown, kDown, kEsc});
  ASSERT_EQ(ShowItems(&data, 1, 5, PromptExit | PromptSelect, &record), 0);
  EXPECT_EQ(record.choice.itemId, 3);
  const int windows = WIN_WindowCount();
  // Calling again with the same data and item count reuses the window already on screen, so the
  // count stays the same. The kept highlight makes Enter select item 3 again.
  term.Keys({kEnter});
  ASSERT_EQ(ShowItems(&data, 1, 5, PromptExit | PromptSelect, &record), 0);
  EXPECT_EQ(record.choice.CHOICE_ControlAction, ActionSelect);
  EXPECT_EQ(record.choice.itemId, 3);
  EXPECT_EQ(WIN_WindowCount(), windows);

  FreeScreen(&data);
  // After FreeScreen the data describes a new menu. With 6 items it opens at the level 1 place
  // (12, 6) and replaces the old window rather than adding one. Its highlight starts again at item
  // 1.
  term.Keys({kEnter});
  ASSERT_EQ(ShowItems(&data, 1, 6, PromptExit | PromptSelect, &record), 0);
  const WINDOW* w = WIN_CurrentWindowPtr();
  EXPECT_EQ(w->column, 12);
  EXPECT_EQ(w->row, 6);
  EXPECT_EQ(w->listHeight, 6);
  EXPECT_EQ(WIN_WindowCount(), windows);
  EXPECT_EQ(record.choice.itemId, 1);
  FreeScreen(&data);
}

// Several control items may answer the same key, and the first mask of the engine's table decides
// which action is chosen. For the function-key cases here that is the smallest mask given; for Y
// it is 0x10 over 0x8. When only one of the masks is present, that one wins, as the second F2 case
// shows.
TEST_F(ScreenTest, SharedFunctionKeysTakeTheFirstMaskOfTheTable) {
  struct Case {
    std::string key;
    std::vector<std::pair<uint32_t, int32_t>> ctrls;
    int32_t action;
  };
  const Case cases[] = {
      {kF2, {{0x200000, 13}, {0x4000, 14}}, 14},
      {kF2, {{0x200000, 13}}, 13},
      {"\x1b[17~", {{0x800000, 18}, {0x40000, 20}, {0x2000, 12}}, 12},  // F6
      {"\x1b[18~", {{0x1000000, 19}, {0x80000, 21}}, 21},                // F7
      {"\x1b[19~", {{0x100000, 22}, {0x1000, 11}}, 11},                  // F8
      {"\x1b[1;5P", {{0x400000, 23}}, 23},                               // Ctrl+F1 as F11
      {"Y", {{0x10, 40}, {0x8, 41}}, 40},
  };
  for (const Case& c : cases) {
    ScreenData data{};
    ASSERT_EQ(CreateMenu(kScreenFlags, "Keys", "", 1, &data.pMenu), 0);
    // DrawMenu is driven directly here, so the data is marked InUse and the record is given level
    // 1 by hand instead of through ShowItems.
    data.Status = InUse;
    for (const auto& [mask, action] : c.ctrls) {
      CTRLITEM* item = nullptr;
      ASSERT_EQ(CreateCtrlItem(action, mask, "Label", &item), 0);
      AddCtrlItem(data.pMenu, item);
    }
    ScreenRecord record{};
    record.level = 1;
    term.Key(c.key);
    ASSERT_EQ(DrawMenu(data.pMenu, &record), 0);
    // substr(1) drops the leading escape byte so the failure message stays readable.
    EXPECT_EQ(record.choice.CHOICE_ControlAction, c.action) << "key " << c.key.substr(1);
    RemoveActiveWindow();
    FreeScreen(&data);
  }
}

TEST_F(ScreenTest, FormFieldsMoveOnEnterUntilTheLastAndComeBackPadded) {
  ScreenData data{};
  // Three fields of width 8 with ids 10 to 12: the second starts as XYZ and the third takes digits
  // only.
  ASSERT_EQ(BuildScreen(&data, kScreenFlags, "Form", "", 1, PromptExit | PromptSelect, "test", __LINE__), 0);
  for (int i = 0; i < 3; ++i) {
    MENUITEM* item = nullptr;
    ASSERT_EQ(CreateMenuItem(10 + i, 24, "Field:", i == 1 ? "XYZ" : "", i == 2 ? kFieldDigits : kFieldPrintable,
                             8, &item),
              0);
    AddMenuItem(data.pMenu, item);
  }
  ScreenRecord record{};
  record.level = 1;
  // First field: type, Enter moves on. Second: Backspace at 0 does nothing,
  // Right, Delete removes the Y. Third: letters are refused in a digit field.
  term.Keys({"A", "B", "C", kEnter, kBackspace, "\x1b[C", "\x1b[3~", kEnter, "x", "4", "2", kEnter});
  // Enter on the last field ends the form with a Select on that field's id, 12. In the second
  // field the cursor starts at 0 on XYZ, Backspace there changes nothing, Right moves to 1 and
  // Delete removes Y, leaving XZ. Every value comes back padded with spaces to the width of 8.
  ASSERT_EQ(DrawMenu(data.pMenu, &record), 0);
  EXPECT_EQ(record.choice.CHOICE_ControlAction, ActionSelect);
  EXPECT_EQ(record.choice.itemId, 12);
  ASSERT_EQ(record.choice.CHOICE_ParameterCount, 3);
  EXPECT_EQ(record.choice.CHOICE_Parameters[0].PARM_ITEM_OrdinalValue, 10);
  EXPECT_STREQ(record.choice.CHOICE_Parameters[0].text, "ABC     ");
  EXPECT_STREQ(record.choice.CHOICE_Parameters[1].text, "XZ      ");
  EXPECT_STREQ(record.choice.CHOICE_Parameters[2].text, "42      ");
  RemoveActiveWindow();
  FreeScreen(&data);
}

TEST_F(ScreenTest, PromptsFollowTheTableAndUnknownBitsFail) {
  ScreenData data{};
  ASSERT_EQ(CreateMenu(kScreenFlags, "", "", 1, &data.pMenu), 0);
  data.Status = InUse;
  // Mask 0x103 produces three control items in the order Exit, Select, Help.
  ASSERT_EQ(AddPrompts(&data, 0x103), 0);
  std::vector<std::pair<int32_t, std::string>> got;
  for (QUE* q = data.pMenu->ctrlItems.next; q != &data.pMenu->ctrlItems; q = q->next) {
    auto* c = reinterpret_cast<CTRLITEM*>(q);
    got.emplace_back(c->action, c->label);
  }
  const std::vector<std::pair<int32_t, std::string>> want = {
      {ActionExit, "Exit"}, {ActionSelect, "Select"}, {ActionHelp, "Help"}};
  EXPECT_EQ(got, want);
  // 0x8 is not a handled prompt bit, so the call fails with -1 and the leftover bit is logged in
  // hex.
  EXPECT_EQ(AddPrompts(&data, 0x8 | 0x1), -1);
  EXPECT_NE(LogText().find("Control bits left unprocessed - 0x8\n"), std::string::npos);
  FreeScreen(&data);
}

TEST_F(ScreenTest, TextLinesSplitAtNewlinesAndSixtyThreeCharacters) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // 130 characters split into 63, 63 and the remaining 4. A final newline adds no empty line,
  // while two newlines in a row give one. Empty text gives a single notice line.
  const Case cases[] = {
      {std::string(130, 'x'), {std::string(63, 'x'), std::string(63, 'x'), "xxxx"}},
      {"first\nsecond\n", {"first", "second"}},
      {"a\n\nb", {"a", "", "b"}},
      {"", {"No Data Supplied!"}},
  };
  for (const Case& c : cases) {
    ScreenData data{};
    ASSERT_EQ(CreateMenu(kScreenFlags, "", "", 1, &data.pMenu), 0);
    data.Status = InUse;
    ASSERT_EQ(AddTextLines(c.text.c_str(), &data), 0);
    std::vector<std::string> lines;
    for (QUE* q = data.pMenu->menuItems.next; q != &data.pMenu->menuItems; q = q->next) {
      auto* m = reinterpret_cast<MENUITEM*>(q);
      // Every text line item carries flags 3 and id 0.
      EXPECT_EQ(m->flags, 3u);
      EXPECT_EQ(m->id, 0);
      lines.push_back(m->text);
    }
    EXPECT_EQ(lines, c.lines);
    FreeScreen(&data);
  }
}

TEST_F(ScreenTest, QuestionWithDefaultNoOffersNoFirst) {
  ScreenRecord record{};
  record.level = 1;
  record.promptMask = PromptExit | PromptSelect;
  term.Keys({kEnter});
  // With default 1 the No answer is listed first, on row + 5 above Yes, and the message starts
  // three rows below No. Enter on that first entry leaves kNoItem as the chosen id.
  ASSERT_EQ(ShowQuestionScreen(&record, "Heading", "Sub", "Careful.", 1), 0);
  EXPECT_EQ(record.choice.itemId, kNoItem);
  const WINDOW* w = WIN_CurrentWindowPtr();
  EXPECT_EQ(Row(w->row + 5, w->column + 2, 2), "No");
  EXPECT_EQ(Row(w->row + 6, w->column + 2, 3), "Yes");
  EXPECT_EQ(Row(w->row + 8, w->column + 2, 8), "Careful.");
  RemoveActiveWindow();
  RemoveQuestionScreen();

  int answer = -1;
  // With AskYesNo's default 0, Down then Enter answers 0 and Enter alone answers 1. Esc on
  // AskThreeWay answers 2.
  term.Keys({kDown, kEnter});
  ASSERT_EQ(AskYesNo("Heading", nullptr, 0, &answer), 0);
  EXPECT_EQ(answer, 0);
  term.Keys({kEnter});
  ASSERT_EQ(AskYesNo("Heading", nullptr, 0, &answer), 0);
  EXPECT_EQ(answer, 1);
  term.Keys({kEsc});
  ASSERT_EQ(AskThreeWay("Heading", nullptr, "Third", 0, &answer), 0);
  EXPECT_EQ(answer, 2);
}

TEST_F(ScreenTest, MainMenuOffersExitSelectHelpWhateverTheRecordAsks) {
  ScreenRecord record{};
  record.level = 1;
  // The record's mask 0x40 | 0x20 does not decide the main menu's prompts, which are Exit, Select
  // and Help regardless; F1 returns ActionHelp.
  record.promptMask = 0x40 | 0x20;
  term.Keys({kF1});
  ASSERT_EQ(ShowMainMenu(&record), 0);
  EXPECT_EQ(record.choice.CHOICE_ControlAction, ActionHelp);
  std::vector<int32_t> actions, ids;
  for (QUE* q = MainMenuData.pMenu->ctrlItems.next; q != &MainMenuData.pMenu->ctrlItems; q = q->next) {
    actions.push_back(reinterpret_cast<CTRLITEM*>(q)->action);
  }
  for (QUE* q = MainMenuData.pMenu->menuItems.next; q != &MainMenuData.pMenu->menuItems; q = q->next) {
    ids.push_back(reinterpret_cast<MENUITEM*>(q)->id);
  }
  EXPECT_EQ(actions, (std::vector<int32_t>{ActionExit, ActionSelect, ActionHelp}));
  // The five items come in this id order, and the prompt line is drawn on row 21.
  EXPECT_EQ(ids, (std::vector<int32_t>{4, 14, 25, 19, 13}));
  EXPECT_NE(Row(21).find("<ESCAPE> Exit   <ENTER> Select   <F1> Help"), std::string::npos);
  RemoveActiveWindow();
  RemoveMainMenu();
}

TEST_F(ScreenTest, HelpIndexOutOfRangeShowsTheSoftwareError) {
  term.Keys({kEsc});
  // Index 51 is out of range: ShowHelp shows an error, which the queued Esc closes, returns -1 and
  // leaves no window open. The about screen works and returns 0.
  EXPECT_EQ(ShowHelp(51), -1);
  EXPECT_EQ(WIN_WindowCount(), 0);
  term.Keys({kEsc});
  EXPECT_EQ(ShowHelp(HelpAboutScreen), 0);
  // Every level taken was given back.
  int32_t top = 0;
  EXPECT_EQ(StackPeek(UsedLevels, &top), -5);
}

TEST_F(ScreenTest, ErrorScreenHelpLeadsToTheErrorPanel) {
  // F1 on the error screen opens the help panel; the first Esc closes that and the second closes
  // the error screen.
  term.Keys({kF1, kEsc, kEsc});
  EXPECT_EQ(ShowErrorText("Something failed."), 0);
  EXPECT_EQ(WIN_WindowCount(), 0);
  // With InhibitDisplay set nothing is shown, and the text is logged after a header line. The flag
  // is cleared again so the lines that follow draw normally.
  InhibitDisplay = true;
  EXPECT_EQ(ShowErrorText("Logged instead."), 0);
  InhibitDisplay = false;
  EXPECT_NE(LogText().find("InhibitDisplayError SET - error follows\nLogged instead."), std::string::npos);
}

TEST_F(ScreenTest, InputScreenCutsThePromptAndGivesTheTypedText) {
  // The answer buffer holds the 8 characters and the terminator.
  char answer[9] = {};
  const std::string prompt(40, 'P');
  term.Keys({"A", "B", "C", kEnter});
  // The 40-character prompt is cut to fit. Typed ABC comes back padded to 8, and Enter returns 1.
  ASSERT_EQ(AskText(prompt.c_str(), "", answer, 8), 1);
  EXPECT_STREQ(answer, "ABC     ");
  term.Keys({kEsc});
  // Esc returns 7 and closes the window, even with a default text given.
  EXPECT_EQ(AskText("Name:", "old", answer, 8), 7);
  EXPECT_EQ(WIN_WindowCount(), 0);
}

TEST_F(ScreenTest, MessageScreenShowsItsTextUntilExit) {
  // Both queued keys are used up, and by the end the message window is gone.
  term.Keys({kEnter, kEsc});
  ASSERT_EQ(ShowMessage("Heading", "Sub", "One line.\nTwo lines."), 0);
  EXPECT_EQ(WIN_WindowCount(), 0);
}

TEST_F(ScreenTest, ShrinkingShowsTheNoticeAndGrowingRepaints) {
  const auto before = Snapshot();
  ScreenData data{};
  ScreenRecord record{};
  // The shrink to 70 x 20 and the growth to 100 x 40 are queued before drawing. The engine first
  // shows the size notice, then repaints everything, banner included, once the terminal is large
  // enough. Clearing output first keeps only this call's writes.
  term.Resize(70, 20);
  term.Resize(100, 40);
  term.Key(kEnter);
  term.output.clear();
  ASSERT_EQ(ShowItems(&data, 1, 2, PromptExit | PromptSelect, &record), 0);
  EXPECT_NE(term.output.find("Terminal too small: 80 x 25 needed, now 70 x 20"), std::string::npos);
  // Repainted after the notice: the banner comes again.
  EXPECT_GT(term.output.rfind("STORCFG"), term.output.find("Terminal too small"));
  EXPECT_EQ(record.choice.itemId, 1);
  RemoveActiveWindow();
  // The shadow copy stays 80 x 25, so after the menu is removed it matches the picture taken
  // before any resize.
  EXPECT_EQ(Snapshot(), before);
  FreeScreen(&data);
}

TEST_F(ScreenTest, TransactionErrorTextFollowsTheDetailLevel) {
  struct Case {
    int level;
    const char* name;
    int app, net, dsb;
    std::string want;
  };
  // Level 0 keeps only the part of the request name after " - " and gives the plain reason. Level
  // 1 keeps the whole name and puts the numbered result ahead of the reason, and level 2 also adds
  // module and line. A non-zero adapter result is reported first; with it at 0, a completion code
  // is reported ahead of the network result.
  const Case cases[] = {
      {0, "Gateway - Reset Adapter", -3, 0, 0,
       "The request Reset Adapter failed.\nThe adapter could not carry out the request."},
      {0, "Draw Menu", -1, 0, 0, "The request Draw Menu failed.\nThe adapter reported an unknown error."},
      {0, "X - Y", 0, 5, 253, "The request Y failed.\nThe request could not be sent to the adapter."},
      {1, "X - Y", 0, 5, 253,
       "The request X - Y failed.\nCompletion code 253: The request could not be sent to the adapter."},
      {2, "X - Y", -77, 0, 0, "mod:12: The request X - Y failed.\nAdapter result -77: The adapter reported error -77."},
      {1, "X", 0, 9, 0, "The request X failed.\nNetwork result 9: The SSA network reported error 9."},
  };
  for (const Case& c : cases) {
    ErrorDetailLevel = static_cast<uint8_t>(c.level);
    EXPECT_EQ(TransactionErrorText("mod", 12, c.name, c.app, c.net, c.dsb), c.want);
  }
  // All three results at 0 give empty text, and a completion code without its own wording is
  // quoted by number.
  EXPECT_EQ(ResultText(0, 0, 0), "");
  EXPECT_EQ(ResultText(-24, 0, 0), "The disk is being formatted.");
  EXPECT_EQ(ResultText(0, 0, 77), "The request ended with completion code 77.");
  // The refusals of a new resource, and no adapter at all, in words.
  EXPECT_EQ(ResultText(-496, 0, 0),
            "The adapter refused a component: it is not a candidate,\nor the number of components is wrong.");
  EXPECT_EQ(ResultText(-497, 0, 0), "The adapter already has a resource of that name.");
  EXPECT_EQ(ResultText(0, 0, 248), "No SSA adapter or adapter driver answers the request.");
}

TEST(TextRoutines, CapacitySerialAndArrayNames) {
  // CapacityText steps K, M and G by 1000 with one decimal. 999999 is below 1000000, so it stays
  // in K, and 999.999 rounds to 1000.0K.
  EXPECT_EQ(CapacityText(999), "999");
  EXPECT_EQ(CapacityText(999999), "1000.0K");
  EXPECT_EQ(CapacityText(1000000), "1.0M");
  EXPECT_EQ(CapacityText(4500000000.0), "4.5G");

  // A 15-character disk serial keeps only its characters 4 to 11, in the same columns, with spaces
  // elsewhere. A 15-character array name has its underscores turned into spaces and its last
  // character blanked. A 14-character string is left alone, as is everything while ShortNames is
  // 0, which is set back to 1 afterwards.
  char disk[] = "AC7100010100A0D";
  SerialDisplayForm(disk);
  EXPECT_STREQ(disk, "    00010100   ");
  char array[] = "MY_ARRAY______F";
  SerialDisplayForm(array);
  EXPECT_STREQ(array, "MY ARRAY       ");
  char shorter[] = "ABCDEFGHIJKLMN";
  SerialDisplayForm(shorter);
  EXPECT_STREQ(shorter, "ABCDEFGHIJKLMN");
  ShortNames = 0;
  char kept[] = "AC7100010100A0D";
  SerialDisplayForm(kept);
  EXPECT_STREQ(kept, "AC7100010100A0D");
  ShortNames = 1;

  // A valid name needs some non-space character and no '-'. For sending, the spaces of the
  // 14-character field become underscores.
  EXPECT_TRUE(ArrayNameValid("Array 1       "));
  EXPECT_FALSE(ArrayNameValid("              "));
  EXPECT_FALSE(ArrayNameValid("Array-1       "));
  char name[] = "Array 1       ";
  ArrayNameForSending(name);
  EXPECT_STREQ(name, "Array_1_______");
}

}  // namespace
}  // namespace cfgtest
