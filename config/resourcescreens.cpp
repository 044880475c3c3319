/*
 * Turns the resource, candidate and component lists into menu screens and draws them. Each Show
 * function frees and rebuilds its screen block only when asked to rebuild. A rebuild adds one row
 * per list item, numbered from 1, or a placeholder row when the list is empty. The menu is then
 * drawn with the screen record that receives the user's choice. Resource and candidate screens use
 * global blocks, the component screen a block the caller passes, and attached-disk rows ('C')
 * carry an access column worked out from each disk's privacy owner.
 */
#include "resourcescreens.h"

#include <cstdio>
#include <cstring>

#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "listscreens.h"
#include "nls.h"
#include "resources.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgmenu4";
constexpr uint32_t kReadOnlyFlags = 3;
constexpr int16_t kAppNotFilled = -1;

std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

// The block freed, and its window taken down, before a rebuild.
void StartRebuild(ScreenData* block) {
  // Only a block in use has a screen and a window to take down, so a first build skips this.
  if (block->Status == InUse) {
    FreeScreen(block);
    RemoveActiveWindow();
  }
}

// The title carries the filter's name; level and prompt mask come from the caller's screen record.
int BuildList(ScreenData* block, const char* titleItem, char filter, const char* subtitleItem, ScreenRecord* record,
              int line) {
  const std::string name = FilterName(filter);
  const std::string title = NLS_Text("Screen", titleItem, 1, name.c_str());
  return BuildScreen(block, kScreenFlags, title.c_str(), ScreenText(subtitleItem).c_str(), record->level,
                     record->promptMask, kModule, line);
}

int EmptyLine(ScreenData* block, const char* item, int line) {
  // Placeholder rows take item id 0, which no list row uses, and the read-only flags.
  return AddScreenItem(block, 0, kReadOnlyFlags, ScreenText(item).c_str(), kModule, line);
}

const ResourceItem* Item(QUE* q) { return reinterpret_cast<const ResourceItem*>(q); }

int AddResourceRows(OperatingData* data) {
  FilteredList* list = &data->ResourceList;
  const char filter = static_cast<char>(list->Filter);
  int32_t ordinal = 0;
  for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
    const ResourceItem* item = Item(q);
    std::string access;
    // For attached disks the access column may need an adapter request per disk; a failure there
    // drops the whole build.
    if (filter == FT_DriverManualDisk &&
        AccessText(static_cast<const uint8_t*>(item->privacy), item->node, &access) != 0) {
      FailBuild(&ResourceMenuData, kModule, __LINE__);
      return -1;
    }
    const std::string row = ResourceRow(++ordinal, item, filter, access);
    if (AddScreenItem(&ResourceMenuData, ordinal, 0, row.c_str(), kModule, __LINE__) != 0) return -1;
  }
  // An empty list gets the placeholder row instead of the extra line.
  if (ordinal == 0) return EmptyLine(&ResourceMenuData, "NoResources", __LINE__);
  // The extra blank row takes the id after the last item.
  if (data->extraLine && AddScreenItem(&ResourceMenuData, ordinal + 1, 0, " ", kModule, __LINE__) != 0) return -1;
  return 0;
}

}  // namespace

int AccessText(const uint8_t* owner, uint32_t node, std::string* text) {
  // A null owner means the disk has no privacy record; eight zero bytes mean a record that names
  // no owner.
  static const uint8_t kNobody[8] = {};
  if (owner == nullptr) {
    *text = ScreenText("DiskAccessPublic");
    return 0;
  }
  if (std::memcmp(owner, kNobody, 8) == 0) {
    *text = ScreenText("DiskAccessNone");
    return 0;
  }
  uint8_t parm[4] = {};
  // Asks the adapter for its own serial; bytes 8 to 15 of the answer are compared with the owner.
  IaclHead(parm, 29, '[', nullptr);
  uint8_t stat[16] = {};
  TransactionRequest r;
  if (SendIaclRequest(node, parm, sizeof parm, stat, sizeof stat, &r) != 0) {
    // An unfilled answer (application result -1) is not an error; any other failure shows its
    // error screen.
    if (r.ApplicationResult != kAppNotFilled) {
      const std::string error = TransactionErrorText(kModule, __LINE__, "IACL - Adapter Serial Number",
                                                     r.ApplicationResult, r.NetworkResult, r.DsbResult);
      if (ShowErrorText(error.c_str()) != 0) LogDisplayError(kModule, __LINE__);
      return -1;
    }
    // The answer was not filled: the owner is another adapter's as far as
    // this one can tell.
    *text = ScreenText("DiskAccessPrivate");
    return 0;
  }
  *text = ScreenText(std::memcmp(owner, stat + 8, 8) == 0 ? "DiskAccessLocalyPrivate" : "DiskAccessPrivate");
  return 0;
}

std::string ResourceRow(int32_t ordinal, const ResourceItem* item, char filter, const std::string& access) {
  const std::string state = StateText(item->state[0], item->state[1]);
  char row[256];
  if (filter == FT_DriverManualDisk) {
    // Fixed widths keep the columns aligned: serial 15, state 28, access 7, then the disk number
    // in hex with an 'h', so disk number 26 ends the row with "  1Ah".
    std::snprintf(row, sizeof row, "%2d. %15.15s %-28.28s %-7.7s%4Xh", ordinal, item->displayName, state.c_str(),
                  access.c_str(), static_cast<unsigned>(item->diskNumber));
  } else if (item->secondFilter) {
    // Items of the second filter ('U') show the pre-configured note.
    std::snprintf(row, sizeof row, "%2d. %15.15s %-28.28s %.14s", ordinal, item->displayName, state.c_str(),
                  ScreenText("DiskPre-configured").c_str());
  } else {
    std::snprintf(row, sizeof row, "%2d. %15.15s %-28.28s", ordinal, item->displayName, state.c_str());
  }
  return row;
}

int ShowResourceList(OperatingData* data, bool rebuild) {
  if (rebuild) {
    StartRebuild(&ResourceMenuData);
    const char filter = static_cast<char>(data->ResourceList.Filter);
    const char* subtitle = filter == FT_DriverManualDisk ? "AttachedResourceListSubHeader" : "ResourceListSubHeader";
    const int rc = BuildList(&ResourceMenuData, "ResourceListHeader", filter, subtitle, &data->screen, __LINE__) != 0
                       ? -1
                       : AddResourceRows(data);
    // Cleared whether or not the build worked, so the extra line appears on one build only.
    data->extraLine = 0;
    if (rc != 0) return -1;
  }
  // Without a rebuild, the screen of an earlier build must still be in use.
  CFG_ASSERT(ResourceMenuData.Status == InUse);
  return DrawMenu(ResourceMenuData.pMenu, &data->screen);
}

void RemoveResourceList() { FreeScreen(&ResourceMenuData); }

int ShowCandidateList(ScreenRecord* record, FilteredList* list, bool rebuild) {
  if (rebuild) {
    StartRebuild(&CandidateMenuData);
    const char filter = static_cast<char>(list->Filter);
    if (BuildList(&CandidateMenuData, "CandidateListHeader", filter, "CandidateListSubHeader", record, __LINE__) != 0)
      return -1;
    int32_t ordinal = 0;
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
      const ResourceItem* item = Item(q);
      const std::string state = StateText(item->state[0], item->state[1]);
      // Each candidate row needs a view request for its size; a failed view shows its error screen
      // and puts "Size Unknown" in the row.
      const std::string size = SizeText(item->SerialNumber, LetterOfSerial(item->SerialNumber), item->node);
      char row[256];
      std::snprintf(row, sizeof row, "%2d. %s %s    %s", ++ordinal, item->displayName, state.c_str(), size.c_str());
      if (AddScreenItem(&CandidateMenuData, ordinal, 0, row, kModule, __LINE__) != 0) return -1;
    }
    if (ordinal == 0 && EmptyLine(&CandidateMenuData, "NoCandidates", __LINE__) != 0) return -1;
  }
  CFG_ASSERT(CandidateMenuData.Status == InUse);
  return DrawMenu(CandidateMenuData.pMenu, record);
}

void RemoveCandidateList() { FreeScreen(&CandidateMenuData); }

// The same build and draw steps as the candidate list, in the caller's block and without sizes.
int ShowComponentList(ScreenRecord* record, ScreenData* block, FilteredList* list, bool rebuild) {
  if (rebuild) {
    StartRebuild(block);
    const char filter = static_cast<char>(list->Filter);
    if (BuildList(block, "ComponentListHeader", filter, "ComponentListSubHeader", record, __LINE__) != 0) return -1;
    int32_t ordinal = 0;
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
      const ResourceItem* item = Item(q);
      const std::string state = StateText(item->state[0], item->state[1]);
      char row[256];
      std::snprintf(row, sizeof row, "%2d. %s %s ", ++ordinal, item->displayName, state.c_str());
      if (AddScreenItem(block, ordinal, 0, row, kModule, __LINE__) != 0) return -1;
    }
    if (ordinal == 0 && EmptyLine(block, "NoComponents", __LINE__) != 0) return -1;
  }
  CFG_ASSERT(block->Status == InUse);
  return DrawMenu(block->pMenu, record);
}

void RemoveComponentList(ScreenData* block) { FreeScreen(block); }
