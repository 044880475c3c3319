#include "resourceactions.h"

#include "dialogs.h"
#include "errorlog.h"
#include "resources.h"
#include "resourcescreens.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgres2";

}  // namespace

int ResourceListHelp(char letter) {
  switch (letter) {
    case 'E': return 43;
    case 'F': return 39;
    case 'G': return 40;
    case 'K': return 41;
    case 'O': return 42;
    case 'W': return 30;
    default: return 44;
  }
}

int ResourceListAction(OperatingData* data, uint32_t node, char letter) {
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) return -1;
  const ScreenRecord saved = data->screen;
  data->screen = ScreenRecord{};
  data->screen.level = level;
  data->screen.promptMask = PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff | PromptRefresh;
  int result = 0;
  bool rebuild = true;
  for (;;) {
    if (rebuild) {
      WaitingWindow waiting(kModule, __LINE__);
      // A failure was shown and leaves the list empty: it is shown so.
      GenerateResourceList(letter, node, &data->ResourceList);
    }
    if (ShowResourceList(data, rebuild) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    rebuild = false;
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    ResourceItem* item = ResourceAt(&data->ResourceList, data->screen.choice.itemId);
    int rc = 0;
    if (action == ActionExit) break;
    if (action == ActionHelp) {
      rc = ShowHelp(ResourceListHelp(letter));
    } else if (action == ActionRefresh) {
      rebuild = true;
    } else if (item == nullptr) {
      continue;
    } else if (action == ActionSelect) {
      // The view of a resource comes with its own screen.
      rc = ShowNotAvailable();
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      IaclFlashIndicator(node, LetterOfSerial(item->SerialNumber), item->SerialNumber,
                         action == ActionFlashOn ? 1 : 0, 1);
    }
    if (rc != 0) LogError(kModule, __LINE__);
  }
  RemoveResourceList();
  RemoveActiveWindow();
  EmptyResourceList(&data->ResourceList);
  GiveScreenLevel();
  data->screen = saved;
  return result;
}
