/*
 * Runs the resource list screen of one filter letter as a loop: the list is regenerated into the
 * operating data when needed, drawn, and the chosen action is passed to the view, insert, delete,
 * attribute, identify-light and help routines. Those routines say through a rebuild flag whether
 * the list must be regenerated before the next draw. On leaving, the screen, its window and the
 * list's items are released.
 */
#include "resourceactions.h"

#include "dialogs.h"
#include "raidactions.h"
#include "errorlog.h"
#include "resources.h"
#include "resourcescreens.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgres2";

// The prompts depend on the letter: 'X' gets exit, delete, help and refresh only; 'Y' and 'W' get
// every prompt but attribute changes; any other letter gets all nine.
uint32_t ListPrompts(char letter) {
  switch (letter) {
    case 'X': return PromptExit | PromptDelete | PromptHelp | PromptRefresh;
    case 'Y':
      return PromptExit | PromptSelect | PromptInsert | PromptDelete | PromptHelp | PromptFlashOn | PromptFlashOff |
             PromptRefresh;
    default: {
      const uint32_t all = PromptExit | PromptSelect | PromptInsert | PromptDelete | PromptHelp | PromptFlashOn |
                           PromptFlashOff | PromptModAtt | PromptRefresh;
      return letter == 'W' ? all & ~PromptModAtt : all;
    }
  }
}

}  // namespace

int ResourceListHelp(char letter) {
  switch (letter) {
    case 'E': return 43;
    case 'F': return 39;
    case 'G': return 40;
    case 'K': return 41;
    case 'O': return 42;
    case 'W': return 30;
    case 'X': return 38;
    case 'Y': return 29;
    default: return 44;
  }
}

int ResourceListAction(OperatingData* data, uint32_t node, char letter) {
  ActionScope scope(data, ListPrompts(letter));
  if (!scope.ok()) return -1;
  int result = 0;
  bool rebuild = true;
  for (;;) {
    if (rebuild) {
      WaitingWindow waiting(kModule, __LINE__);
      // A failure was shown and leaves the list empty: it is shown so.
      GenerateResourceList(letter, node, &data->ResourceList);
    }
    // The screen is rebuilt only right after the list was regenerated; otherwise the existing
    // screen is drawn again.
    if (ShowResourceList(data, rebuild) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    rebuild = false;
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    ResourceItem* item = ChosenItem(&data->ResourceList, data->screen.choice.itemId);
    int rc = 0;
    if (action == ActionExit) break;
    if (action == ActionHelp) {
      rc = ShowHelp(ResourceListHelp(letter));
    } else if (action == ActionRefresh) {
      rebuild = true;
    } else if (action == ActionInsert) {
      if (InsertResource(data, node, letter, &rebuild) != 0) {
        result = -1;
        break;
      }
    } else if (item == nullptr) {
      // The remaining actions need a chosen row; without one the same screen is drawn again, not
      // rebuilt.
      continue;
    } else if (action == ActionSelect) {
      bool exchanged = false;
      rc = ResourceViewAction(data, node, letter, item, &exchanged);
      // An exchange changes the resource's components, so the component list is dropped and the
      // resource list regenerated.
      if (exchanged) {
        EmptyResourceList(&data->componentList);
        rebuild = true;
      }
    } else if (action == ActionDelete) {
      rc = DeleteResource(node, letter, item, &rebuild);
    } else if (action == ActionModAtt) {
      rc = ModifyAttributes(letter, item);
      // A result of -3 from an attribute change is neither a failure nor logged.
      if (rc == -3) rc = 0;
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      IaclFlashIndicator(node, LetterOfSerial(item->SerialNumber), item->SerialNumber,
                         action == ActionFlashOn ? 1 : 0, 1);
    }
    // Failures of single actions are logged, but the loop goes on.
    if (rc != 0) LogError(kModule, __LINE__);
  }
  // Reached on exit or after a failure; the screen is freed before the list that fills it.
  RemoveResourceList();
  RemoveActiveWindow();
  EmptyResourceList(&data->ResourceList);
  return result;
}
