/*
 * Lets the user pick one resource for a filter from a candidate list. Unless the caller says the
 * list is ready, it first sets the attribute values the candidates are built from and builds the
 * list. It then shows the list until the user selects an item, exits or a failure occurs; help and
 * flash actions keep the loop going. The chosen item is unlinked from the list and handed to the
 * caller, and the screen level taken at the start is given back on every path after it.
 */
#include "candidateaction.h"

#include <cstring>

#include "dialogs.h"
#include "errorlog.h"
#include "resourceactions.h"
#include "resources.h"
#include "resourcescreens.h"
#include "sds.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgcand";
constexpr int kCandidateHelp = 7;
constexpr uint32_t kAttachBlockSize = 512;

// The attribute values the candidates are asked for: a disk to attach
// needs only its block size, any other resource the user's values.
int CandidateAttributes(OperatingData* data, uint32_t node, char filter) {
  // Any filter but the manual disk returns -3 when ShowNotAvailable returns 0, else -1, so no list
  // is built.
  if (filter != FT_DriverManualDisk) {
    // Other filters take their values from the attribute form.
    return ShowNotAvailable() == 0 ? -3 : -1;
  }
  if (SetSdsField(filter, SdsBlockSize, node, kAttachBlockSize, data->attributes) != 0) {
    LogErrorWithComment(kModule, __LINE__, "BlockSize");
    return -1;
  }
  // The disk number is set to 0 after the 512 block size; either failure logs and returns -1.
  if (SetSdsField(filter, SdsDiskNumber, node, 0, data->attributes) != 0) {
    LogErrorWithComment(kModule, __LINE__, "Disk Number");
    return -1;
  }
  return 0;
}

}  // namespace

int CandidateSelection(OperatingData* data, uint32_t node, ResourceItem** chosen, int diskOrder, int listReady) {
  *chosen = nullptr;
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) return -1;
  ScreenRecord record{};
  record.level = level;
  record.promptMask = PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff;
  const char filter = static_cast<char>(data->ResourceList.Filter);
  int result = 0;
  // A nonzero listReady skips the attributes and the build and shows data->candidateList as it
  // stands.
  if (!listReady) {
    result = CandidateAttributes(data, node, filter);
    if (result == 0) {
      WaitingWindow waiting(kModule, __LINE__);
      if (BuildCandidateList(filter, node, data->attributes, diskOrder, 0, nullptr, &data->candidateList) != 0)
        result = -1;
    }
  }
  // The list is rebuilt only on its first showing and later only redrawn; if it was never shown,
  // rebuild stays true and no window is removed below.
  bool rebuild = true;
  while (result == 0) {
    if (ShowCandidateList(&record, &data->candidateList, rebuild) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    rebuild = false;
    const int32_t action = record.choice.CHOICE_ControlAction;
    ResourceItem* item = ResourceAt(&data->candidateList, record.choice.itemId);
    if (action == ActionExit) {
      result = -3;
    } else if (action == ActionHelp) {
      if (ShowHelp(kCandidateHelp) != 0) LogError(kModule, __LINE__);
    } else if (item == nullptr) {
      // With no item under the choice, the list is shown again.
      continue;
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      IaclFlashIndicator(node, LetterOfSerial(item->SerialNumber), item->SerialNumber,
                         action == ActionFlashOn ? 1 : 0, 1);
    } else if (action == ActionSelect) {
      // For 'E' the name is the item's first 14 serial characters, then 'E' at index 14, with
      // every other byte zeroed.
      if (filter == 'E') {
        // A fast-write cache is named after the resource it sits on.
        std::memset(data->serialNumber, 0, sizeof data->serialNumber);
        std::memcpy(data->serialNumber, item->SerialNumber, 14);
        data->serialNumber[14] = 'E';
      }
      // Unlinked and uncounted, so the item now belongs to the caller and the list keeps only the
      // rest.
      Que_Remove(&item->links);
      --data->candidateList.count;
      *chosen = item;
      break;
    }
  }
  if (!rebuild) {
    RemoveCandidateList();
    RemoveActiveWindow();
  }
  GiveScreenLevel();
  return result;
}
