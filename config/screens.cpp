/*
 * Builds and draws four screens through the screen engine: the main menu, the About screen, a
 * message screen and a text input screen. The main menu is built only while its data is Unused,
 * and later calls only redraw it until RemoveMainMenu frees it. The About and message screens free
 * their data first and are rebuilt on every call. The input screen instead asserts that its data
 * is unused, so each ShowInputScreen needs a RemoveInputScreen before the next one. A builder
 * returns -1 when a step fails, and otherwise returns what DrawMenu gives.
 */
#include "screens.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cfgassert.h"
#include "errorlog.h"
#include "nls.h"

namespace {

constexpr const char* kModule = "cfgmenu2";

// Texts come from the "Screen" section with no inserted arguments.
std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

// Every screen here shares kScreenFlags and this file's module name; the caller's own __LINE__ is
// passed through to BuildScreen.
int Build(ScreenData* data, const char* title, const char* subtitle, int32_t id, uint32_t prompts, int line) {
  return BuildScreen(data, kScreenFlags, title, subtitle, id, prompts, kModule, line);
}

}  // namespace

int ShowMainMenu(ScreenRecord* record) {
  // Later calls skip the build and redraw the menu kept in MainMenuData, with the item texts read
  // on the first call.
  if (MainMenuData.Status == Unused) {
    CFG_ASSERT(MainMenuData.Status == Unused);
    if (Build(&MainMenuData, ScreenText("MainMenuHeader").c_str(), ScreenText("MainMenuSubHeader").c_str(),
              record->level, PromptExit | PromptSelect | PromptHelp, __LINE__) != 0) {
      return -1;
    }
    // AddScreenItem is called in this table's order, pairing each menu id with its text item.
    const struct {
      int32_t id;
      const char* item;
    } items[] = {{AdapterListItem, "AdapterListItem"},
                 {EventLogItem, "EventLog"},
                 {DumpCfgItem, "DumpCfgItem"},
                 {ServiceAidsItem, "ServiceAidsItem"},
                 {AboutItem, "AboutItem"}};
    for (const auto& item : items) {
      if (AddScreenItem(&MainMenuData, item.id, 0, ScreenText(item.item).c_str(), kModule, __LINE__) != 0) return -1;
    }
  }
  return DrawMenu(MainMenuData.pMenu, record);
}

void RemoveMainMenu() { FreeScreen(&MainMenuData); }

// Each output is bounded by its buffer: time gets at most 8 characters plus the terminator, and
// date at most 11. A parsed date is rewritten with a two-digit day, so a day of 7 becomes "07".
// The limits day < 100 and year < 10000 keep the result at exactly 11 characters. When parsing
// fails, the compiler's text is copied as it stands, cut to 11 characters.
void BuildTimeTexts(const char* compilerDate, const char* compilerTime, char time[9], char date[12]) {
  std::snprintf(time, 9, "%.8s", compilerTime);
  // The compiler writes "Mmm dd yyyy" with a blank before a one-digit day.
  char month[4] = {};
  unsigned day = 0, year = 0;
  if (std::sscanf(compilerDate, "%3s %u %u", month, &day, &year) == 3 && day < 100 && year < 10000) {
    std::snprintf(date, 12, "%.3s %02u %04u", month, day, year);
  } else {
    std::snprintf(date, 12, "%.11s", compilerDate);
  }
}

int ShowAboutScreen(ScreenRecord* record) {
  // Freeing first makes every call rebuild the screen, so the CFG_ASSERT below holds even when the
  // previous About screen was never removed.
  FreeScreen(&AboutScreenData);
  CFG_ASSERT(AboutScreenData.Status == Unused);
  if (Build(&AboutScreenData, ScreenText("AboutHeader").c_str(), ScreenText("AboutSubHeader").c_str(), record->level,
            record->promptMask, __LINE__) != 0) {
    return -1;
  }
  char time[9], date[12];
  // These are the date and time at which this file was compiled.
  BuildTimeTexts(__DATE__, __TIME__, time, date);
  const std::string text = FormatTextItem("Screen", "CompiledAt", "ss", time, date);
  if (AddTextLines(text.c_str(), &AboutScreenData) != 0) {
    FailBuild(&AboutScreenData, kModule, __LINE__);
    return -1;
  }
  return DrawMenu(AboutScreenData.pMenu, record);
}

void RemoveAboutScreen() { FreeScreen(&AboutScreenData); }

int ShowMessageScreen(ScreenRecord* record, const char* heading, const char* subheading, const char* text) {
  // The screen is rebuilt on each call, because the heading, subheading and text change from
  // caller to caller.
  FreeScreen(&MessageScreenData);
  CFG_ASSERT(MessageScreenData.Status == Unused);
  if (Build(&MessageScreenData, heading, subheading, record->level, record->promptMask, __LINE__) != 0) return -1;
  if (AddTextLines(text, &MessageScreenData) != 0) {
    FailBuild(&MessageScreenData, kModule, __LINE__);
    return -1;
  }
  return DrawMenu(MessageScreenData.pMenu, record);
}

void RemoveMessageScreen() { FreeScreen(&MessageScreenData); }

int ShowInputScreen(ScreenRecord* record, char* prompt, char* defaultText, int maximumLength) {
  CFG_ASSERT(InputScreenData.Status == Unused);
  // The limits are written into the caller's buffers, so both must be writable.
  if (std::strlen(prompt) > 32) prompt[32] = '\0';
  if (std::strlen(defaultText) > static_cast<size_t>(MAXMENUVALUE)) defaultText[MAXMENUVALUE] = '\0';
  if (Build(&InputScreenData, ScreenText("InputHeader").c_str(), ScreenText("InputSubHeader").c_str(), record->level,
            record->promptMask, __LINE__) != 0) {
    return -1;
  }
  MENUITEM* item = nullptr;
  // A negative maximum length becomes 0 rather than a huge unsigned value.
  const uint32_t length = maximumLength < 0 ? 0 : static_cast<uint32_t>(maximumLength);
  if (CreateMenuItem(InputValue, InputValue, prompt, defaultText, kFieldPrintable, length, &item) != 0) {
    FailBuild(&InputScreenData, kModule, __LINE__);
    return -1;
  }
  AddMenuItem(InputScreenData.pMenu, item);
  return DrawMenu(InputScreenData.pMenu, record);
}

void RemoveInputScreen() {
  // Only valid after a successful ShowInputScreen; it leaves the data Unused for the next call.
  CFG_ASSERT(InputScreenData.Status == InUse);
  FreeScreen(&InputScreenData);
}
