/*
 * Builds and draws the configurator's list screens: the adapter list, adapter menu, adapter VPD,
 * analysis report and event-log menu, each held in its own global ScreenData. A screen is built
 * with BuildScreen, filled with AddScreenItem lines whose ids come back as the user's choice, and
 * drawn with DrawMenu; the matching Remove function frees it. The adapter list is built only while
 * its screen is unused and is otherwise redrawn as it stands. The adapter menu and report list are
 * rebuilt only when asked, and the VPD and event-log screens on every call.
 */
#include "listscreens.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "adapters.h"
#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "nls.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgmenu3";
// Flags of lines that cannot be chosen: the blank line between nodes and the no-adapters line.
constexpr uint32_t kReadOnlyFlags = 3;

std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

int Build(ScreenData* data, const char* title, const char* subtitle, int32_t id, uint32_t prompts, int line) {
  return BuildScreen(data, kScreenFlags, title, subtitle, id, prompts, kModule, line);
}

int AddLines(OperatingData* data) {
  bool any = false;
  CfgList* list = &data->adapterList;
  for (QUE* n = Que_First(&list->queue); n != nullptr && n != &list->queue; n = Que_Next(n)) {
    auto* node = reinterpret_cast<NodeRecord*>(n);
    QUE* head = &node->adapters.queue;
    for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q)) {
      auto* e = reinterpret_cast<AdapterEntry*>(q);
      if (AddScreenItem(&AdapterListData, e->ordinal, 0, EntryDisplayText(e).c_str(), kModule, __LINE__) != 0)
        return -1;
      any = true;
    }
    // A read-only blank line separates nodes, with none after the last; nodes of 2 and 1 adapters
    // give adapter, adapter, blank, adapter.
    if (Que_Next(n) != &list->queue &&
        AddScreenItem(&AdapterListData, 0, kReadOnlyFlags, "  ", kModule, __LINE__) != 0)
      return -1;
  }
  if (!any && AddScreenItem(&AdapterListData, 0, kReadOnlyFlags, ScreenText("NoActiveAdapters").c_str(), kModule,
                            __LINE__) != 0)
    return -1;
  return 0;
}

}  // namespace

std::string FilterName(char letter) {
  // The message file names the letters: one it names gets its name, whatever
  // the letter, so that a letter named later needs no change here.
  const char item[] = {'F', 'i', 'l', 't', 'e', 'r', letter, '\0'};
  if (GetNLS_Item("Screen", item, NLS_Sections()) != nullptr) return ScreenText(item);
  return FormatTextItem("Screen", "UnknownFilter", "c", int(static_cast<unsigned char>(letter)));
}

int ShowAdapterList(OperatingData* data) {
  if (AdapterListData.Status == Unused) {
    WaitingWindow waiting(kModule, __LINE__);
    DropAdapterEntries(&data->adapterList);
    // Entries are rebuilt from scratch under a waiting window, which is closed before the result
    // is checked so that it does not stay up on failure.
    const int pairs = BuildAdapterEntries(&data->adapterList);
    waiting.Close();
    if (pairs < 0) return -1;
    // The SetMaster prompt is offered only when BuildAdapterEntries reports pairs.
    const uint32_t prompts = pairs > 0 ? (PromptExit | PromptSelect | PromptHelp | PromptSetMaster | PromptRefresh)
                                       : (PromptExit | PromptSelect | PromptHelp | PromptRefresh);
    if (Build(&AdapterListData, ScreenText("AdapterListHeader").c_str(), ScreenText("AdapterListSubHeader").c_str(),
              data->screen.level, prompts, __LINE__) != 0)
      return -1;
    if (AddLines(data) != 0) return -1;
  }
  return DrawMenu(AdapterListData.pMenu, &data->screen);
}

void RemoveAdapterListScreen() { FreeScreen(&AdapterListData); }

int ShowAdapterMenu(ScreenRecord* record, bool rebuild) {
  if (rebuild) {
    FreeScreen(&AdapterMenuData);
    // The old menu is freed first; the title names CurrentAdapter, which must be set.
    CFG_ASSERT(CurrentAdapter != nullptr);
    WaitingWindow waiting(kModule, __LINE__);
    const std::string title = FormatTextItem("Screen", "AdapterHeader", "s", EntryDisplayText(CurrentAdapter).c_str());
    if (Build(&AdapterMenuData, title.c_str(), ScreenText("AdapterSubHeader").c_str(), record->level,
              record->promptMask, __LINE__) != 0)
      return -1;
    const struct {
      int32_t id;
      const char* item;
    } first[] = {{ForeignDiskItem, "ForeignDiskItem"},
                 {UnownedDiskItem, "UnownedDiskItem"},
                 {AttachDetachDiskItem, "AttachDetachDiskItem"},
                 {HotSpareDiskItem, "FilterY"},
                 {RejectedDiskItem, "FilterW"}};
    for (const auto& item : first)
      if (AddScreenItem(&AdapterMenuData, item.id, 0, ScreenText(item.item).c_str(), kModule, __LINE__) != 0)
        return -1;
    const uint32_t node = CurrentAdapter->node->nodeNumber;
    // Filter letters E to X become items whose id is the letter's code. U and W are left out (W
    // already shows as the rejected-disk item), M is left out while NotHidden is set, and so is
    // any letter for which IaclFilterPresent returns non-zero.
    for (char letter = 'E'; letter <= 'X'; ++letter) {
      if (letter == 'U' || letter == 'W' || (letter == 'M' && NotHidden)) continue;
      if (IaclFilterPresent(node, letter) != 0) continue;
      if (AddScreenItem(&AdapterMenuData, letter, 0, FilterName(letter).c_str(), kModule, __LINE__) != 0) return -1;
    }
    // Non-concurrent diagnostics appear only for an adapter with the AdapterLocal flag.
    const bool local = (CurrentAdapter->flags & AdapterLocal) != 0;
    const struct {
      int32_t id;
      const char* item;
      bool shown;
    } last[] = {{ConcurrentDiagnosticsItem, "ConcurrentDiagnostics", true},
                {NonConcurrentDiagnosticsItem, "NonConcurrentDiagnostics", local},
                {AdapterVpdItem, "AdapterVpd", true},
                {DiskServiceAidsItem, "DiskServiceAids", true}};
    for (const auto& item : last)
      if (item.shown && AddScreenItem(&AdapterMenuData, item.id, 0, ScreenText(item.item).c_str(), kModule,
                                      __LINE__) != 0)
        return -1;
  }
  CFG_ASSERT(AdapterMenuData.Status == InUse);
  return DrawMenu(AdapterMenuData.pMenu, record);
}

void RemoveAdapterMenu() { FreeScreen(&AdapterMenuData); }

int ShowAdapterVpdScreen(ScreenRecord* record, const char* vpdText) {
  // Rebuilt on every call; a failure to add the VPD text goes through FailBuild before -1 is
  // returned.
  FreeScreen(&AdapterVpdScreenData);
  if (Build(&AdapterVpdScreenData, ScreenText("AdapterVpdHeader").c_str(), ScreenText("AdapterVpdSubHeader").c_str(),
            record->level, record->promptMask, __LINE__) != 0)
    return -1;
  if (AddTextLines(vpdText, &AdapterVpdScreenData) != 0) {
    FailBuild(&AdapterVpdScreenData, kModule, __LINE__);
    return -1;
  }
  return DrawMenu(AdapterVpdScreenData.pMenu, record);
}

void RemoveAdapterVpdScreen() {
  CFG_ASSERT(AdapterVpdScreenData.Status == InUse);
  FreeScreen(&AdapterVpdScreenData);
}

int ShowReportList(ScreenRecord* record, ReportList* list, bool rebuild) {
  if (rebuild) {
    FreeScreen(&ReportScreenData);
    // An empty list loses the Delete prompt and shows one separator line instead of rows.
    const uint32_t prompts = list->count == 0 ? (record->promptMask & ~PromptDelete) : record->promptMask;
    if (Build(&ReportScreenData, ScreenText("ReportHeader").c_str(), ScreenText("ReportSubHeader").c_str(),
              record->level, prompts, __LINE__) != 0)
      return -1;
    if (list->count <= 0) {
      if (AddScreenItem(&ReportScreenData, kSeparatorItem, 5, ScreenText("EL_NoMoreEntries").c_str(), kModule,
                        __LINE__) != 0)
        return -1;
    } else {
      // Rows are numbered from 1 in queue order, the ids SelectFix counts back to find the chosen
      // entry.
      int32_t ordinal = 0;
      for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
        auto* e = reinterpret_cast<ReportEntry*>(q);
        // A menu line holds MAXMENUITEMTEXT characters; a longer report row
        // is cut there rather than refused.
        std::string place;
        const std::string srn = ReportSrn(*e, &place);
        char row[4 * 128 + 16];
        // Each part is capped at 127 characters, giving rows such as "1. <first> <device> <srn>
        // <place>", with no space before an empty place.
        std::snprintf(row, sizeof row, "%2d. %.127s %.127s %.127s%s%.127s", ++ordinal, e->texts[0], e->texts[1],
                      srn.c_str(), place.empty() ? "" : " ", place.c_str());
        row[MAXMENUITEMTEXT] = '\0';
        if (AddScreenItem(&ReportScreenData, ordinal, 0, row, kModule, __LINE__) != 0) return -1;
      }
    }
  }
  CFG_ASSERT(ReportScreenData.Status == InUse);
  return DrawMenu(ReportScreenData.pMenu, record);
}

std::string ReportSrn(const ReportEntry& entry, std::string* place) {
  // Splits the fifth field as "srn|enclosure|slot", each part trimmed. "S1 | E2 | 3" gives "S1"
  // with a place from ReportPlace of E2 and 3, and "S1|E2" gives place "E2". "S1" alone comes back
  // as it is with no place, and an empty enclosure leaves no place even with a slot.
  auto trimmed = [](std::string text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
  };
  const std::string fifth = entry.texts[4];
  const size_t bar = fifth.find('|');
  place->clear();
  if (bar == std::string::npos) return fifth;
  const size_t slotBar = fifth.find('|', bar + 1);
  const std::string enclosure = trimmed(fifth.substr(bar + 1, slotBar == std::string::npos ? std::string::npos
                                                                                            : slotBar - bar - 1));
  const std::string slot = slotBar == std::string::npos ? "" : trimmed(fifth.substr(slotBar + 1));
  if (!enclosure.empty())
    *place = slot.empty() ? enclosure : NLS_Text("Screen", "ReportPlace", 2, enclosure.c_str(), slot.c_str());
  return trimmed(fifth.substr(0, bar));
}

void RemoveReportList() {
  CFG_ASSERT(ReportScreenData.Status == InUse);
  FreeScreen(&ReportScreenData);
}

int ShowEventLogMenu(ScreenRecord* record, uint8_t* loggerState, bool (*loggerRuns)()) {
  FreeScreen(&EventLogMenuData);
  // The menu is rebuilt on every call; loggerRuns is asked only while the state is unknown, and
  // the state it gives stays with the caller.
  if (*loggerState == LoggerStateUnknown) *loggerState = loggerRuns() ? LoggerRunning : LoggerStopped;
  const bool running = *loggerState == LoggerRunning;
  if (Build(&EventLogMenuData, ScreenText("EventLogHeader").c_str(),
            ScreenText(running ? "EventLogSubHeader" : "NoEventLogSubHeader").c_str(), record->level,
            running ? record->promptMask : (PromptExit | PromptHelp), __LINE__) != 0)
    return 2;
  // A stopped logger gets only the Exit and Help prompts and no items; the result is 1 when drawn
  // and 2 on any failure.
  if (running) {
    const struct {
      int32_t id;
      const char* item;
    } items[] = {{AnalyseLogItem, "AnalyseLogItem"},
                 {ViewLogItem, "ViewLogItem"},
                 {TerminateLogItem, "TerminateLogItem"},
                 {ModifyProxyTimeoutItem, "ModifyProxyTimeout"}};
    for (const auto& item : items)
      if (AddScreenItem(&EventLogMenuData, item.id, 0, ScreenText(item.item).c_str(), kModule, __LINE__) != 0) return 2;
  }
  return DrawMenu(EventLogMenuData.pMenu, record) == 0 ? 1 : 2;
}

void RemoveEventLogMenu() {
  CFG_ASSERT(EventLogMenuData.Status == InUse);
  FreeScreen(&EventLogMenuData);
}
