/*
 * Drives the text screens that act on the resources of one filter letter. Each action takes a
 * screen level and shows a list or view, then loops on the user's control action until Exit or a
 * failed show, and removes its window on the way out. Items move between the record's candidate
 * and component lists by unlinking and appending, which keeps each list's count in step.
 * CreateAction and CandidateSelection gather a new resource's components, ResourceViewAction and
 * ComponentListAction call each other to descend into components, and changes reach the adapter
 * through IACL requests.
 */
#include "raidactions.h"

#include <cstring>
#include <string>

#include "attributeform.h"
#include "dialogs.h"
#include "errorlog.h"
#include "listscreens.h"
#include "nls.h"
#include "resourceactions.h"
#include "resources.h"
#include "resourcescreens.h"
#include "sds.h"
#include "storcfg.h"
#include "transaction.h"
#include "viewscreens.h"

namespace {

constexpr const char* kModule = "cfgraid";
constexpr uint32_t kMostCreateComponents = 16;  // the create request's component table
constexpr int kCandidateHelp = 7;

std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

// Answers true only for Yes. A failing dialog is logged and counts as No, so no caller acts on it.
// The comment text is looked up only when one is given.
bool Ask(const char* heading, const char* comment, int defaultNo) {
  const std::string h = ScreenText(heading);
  const std::string c = comment ? ScreenText(comment) : "";
  int answer = 0;
  if (AskYesNo(h.c_str(), comment ? c.c_str() : nullptr, defaultNo, &answer) != 0) {
    LogError(kModule, __LINE__);
    return false;
  }
  return answer == 1;
}

// Any action other than ActionFlashOn turns the indicator off.
void Flash(uint32_t node, const ResourceItem* item, int32_t action) {
  IaclFlashIndicator(node, LetterOfSerial(item->SerialNumber), item->SerialNumber, action == ActionFlashOn ? 1 : 0,
                     1);
}

void ShowNotInList(const ResourceItem* item, int line) {
  const std::string text =
      FormatErrorItem("SoftwareError", "Resource (%s) not found in list.", kModule, line, "", item->SerialNumber);
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

// Unlinks `item` from `list`; false after the error screen when it is not
// there.
bool Unlink(FilteredList* list, ResourceItem* item) {
  // Checking first keeps the count right, because Que_Remove alone would unlink the item from
  // whatever queue holds it.
  if (!Que_Contains(&list->queue, &item->links)) {
    ShowNotInList(item, __LINE__);
    return false;
  }
  Que_Remove(&item->links);
  --list->count;
  return true;
}

// Together with Unlink, this keeps list->count equal to the number of items that this file links
// into the list.
void Append(FilteredList* list, ResourceItem* item) {
  Que_InsertTail(&list->queue, &item->links);
  ++list->count;
}

void InitList(FilteredList* list, char letter) {
  // A zeroed list has a NULL next link, so it is made an empty queue before it is emptied and
  // given its filter.
  if (list->queue.next == nullptr) Que_Init(&list->queue);
  EmptyResourceList(list);
  list->Filter = static_cast<uint8_t>(letter);
}

// The serials of a list as the create request's component table.
uint32_t ComponentTable(FilteredList* list, char (*table)[16]) {
  uint32_t n = 0;
  // Stops at the end of the queue, at a NULL, or after the table's 16 rows. Each row gets the
  // first 16 bytes of the serial, with no terminator added.
  for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue && n < kMostCreateComponents;
       q = Que_Next(q))
    std::memcpy(table[n++], reinterpret_cast<ResourceItem*>(q)->SerialNumber, 16);
  return n;
}

// The Delete of the creation's component screen: back to the candidates.
int ReturnComponent(OperatingData* data, ResourceItem* item) {
  // A No leaves the item where it is and still answers 0. The answer is -1 only when the item is
  // not in the component list.
  if (!Ask("ConfirmDelete", nullptr, 0)) return 0;
  if (!Unlink(&data->componentList, item)) return -1;
  Append(&data->candidateList, item);
  return 0;
}

}  // namespace

// The caller's screen is saved before anything else, so the destructor restores it even when no
// level could be taken. ok_ tells whether a level has to be given back.
ActionScope::ActionScope(OperatingData* data, uint32_t promptMask) : data_(data), saved_(data->screen), ok_(false) {
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) return;
  // A fresh record, so no choice or prompt from the caller's screen carries into the action.
  data->screen = ScreenRecord{};
  data->screen.level = level;
  data->screen.promptMask = promptMask;
  ok_ = true;
}

ActionScope::~ActionScope() {
  if (ok_) GiveScreenLevel();
  data_->screen = saved_;
}

// Counts from 1 along the queue. For example, ordinal 2 in a list of three gives the second item,
// while 0, a negative ordinal or 4 gives NULL.
ResourceItem* ChosenItem(FilteredList* list, int32_t ordinal) {
  int32_t n = 0;
  for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q))
    if (++n == ordinal) return reinterpret_cast<ResourceItem*>(q);
  return nullptr;
}

int ResourceViewHelp(char letter) {
  switch (letter) {
    case 'D': return 6;
    case 'E': return 20;
    case 'F': return 16;
    case 'G': return 17;
    case 'K': return 18;
    case 'O': return 19;
    case 'Y': return 29;
    default: return 21;
  }
}

int ComponentHelp(char letter) {
  switch (letter) {
    case 'E': return 26;
    case 'F': return 22;
    case 'G': return 23;
    case 'K': return 24;
    case 'O': return 25;
    default: return 27;
  }
}

int CandidateSelection(OperatingData* data, uint32_t node, ResourceItem** chosen, int diskOrder, bool listReady) {
  *chosen = nullptr;
  // The filter comes from the resource list, not from a parameter. It decides where the attributes
  // come from and whether the chosen disk's name is taken.
  const char filter = static_cast<char>(data->ResourceList.Filter);
  if (!listReady) {
    // The manual-disk filter shows no form. Its block size is set to 512 and its disk number to 0
    // directly.
    if (filter == FT_DriverManualDisk) {
      if (SetSdsField(filter, SdsBlockSize, node, 512, data->attributes) != 0) {
        LogErrorWithComment(kModule, __LINE__, "BlockSize");
        return -1;
      }
      if (SetSdsField(filter, SdsDiskNumber, node, 0, data->attributes) != 0) {
        LogErrorWithComment(kModule, __LINE__, "Disk Number");
        return -1;
      }
    } else {
      const int rc = AttributeForm(filter, node, data->serialNumber, false, data->attributes);
      // Leaving the form is passed on as -3, and any other failure becomes -1.
      if (rc != 0) return rc == -3 ? -3 : -1;
    }
    if (BuildCandidateList(filter, node, data->attributes, diskOrder, 0, nullptr, &data->candidateList) != 0)
      return -1;
  }
  ScreenRecord record{};
  // A local record is used instead of ActionScope, so data->screen is left alone. Every path past
  // this point reaches the cleanup that gives the level back.
  if (TakeScreenLevel(&record.level) != 0) return -1;
  record.promptMask = PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff;
  int result = -1;
  // The list screen is built only on the first show; later passes redisplay it.
  for (bool rebuild = true;; rebuild = false) {
    if (ShowCandidateList(&record, &data->candidateList, rebuild) != 0) break;
    const int32_t action = record.choice.CHOICE_ControlAction;
    // The item is looked up before the action is tested, because Flash and Select need it. It may
    // be NULL for Exit and Help.
    ResourceItem* item = ChosenItem(&data->candidateList, record.choice.itemId);
    if (action == ActionExit) {
      result = -3;
      break;
    }
    if (action == ActionHelp) {
      if (ShowHelp(kCandidateHelp) != 0) LogError(kModule, __LINE__);
    } else if (item == nullptr) {
      // A Select or flash with no row under it just shows the list again.
      continue;
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      Flash(node, item, action);
    } else if (action == ActionSelect) {
      // A fast-write cache is named after the disk it is put on.
      if (filter == 'E') {
        // The first D__SERIALNUMBERSIZE - 1 bytes of the disk's serial are kept, the last place
        // becomes 'E', and a terminator follows, so data->serialNumber must hold
        // D__SERIALNUMBERSIZE + 1 bytes.
        std::memcpy(data->serialNumber, item->SerialNumber, D__SERIALNUMBERSIZE - 1);
        data->serialNumber[D__SERIALNUMBERSIZE - 1] = 'E';
        data->serialNumber[D__SERIALNUMBERSIZE] = '\0';
      }
      // Unlinked, the item now belongs to the caller. If it is not in the list, the error screen
      // is shown and the result stays -1.
      if (Unlink(&data->candidateList, item)) {
        *chosen = item;
        result = 0;
      }
      break;
    }
  }
  // Runs for every ending of the loop, a failed show included.
  RemoveCandidateList();
  RemoveActiveWindow();
  GiveScreenLevel();
  return result;
}

int ResourceViewAction(OperatingData* data, uint32_t node, char letter, ResourceItem* item, bool* exchanged) {
  ActionScope scope(data, PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff | PromptRefresh);
  if (!scope.ok()) return -1;
  const char own = LetterOfSerial(item->SerialNumber);
  // A letter that LetterOfSerial finds in the item's own serial, other than 0 or 'D', takes the
  // place of the caller's.
  const char shown = own != 0 && own != 'D' ? own : letter;
  ScreenData block{};
  int result = 0;
  for (bool rebuild = true;; rebuild = false) {
    if (ShowResourceView(&data->screen, &block, shown, item, rebuild) != 0) {
      result = -1;
      break;
    }
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    if (action == ActionExit) break;
    if (action == ActionSelect) {
      // Only the components row may be selected. Any other row ends the view with -1.
      if (data->screen.choice.itemId != kViewComponentsItem) {
        result = -1;
        break;
      }
      if (ComponentListAction(data, node, shown, item, exchanged) != 0) LogError(kModule, __LINE__);
      rebuild = true;
      FreeScreen(&block);
    } else if (action == ActionHelp) {
      // Help follows the caller's letter, not the shown one.
      if (ShowHelp(ResourceViewHelp(letter)) != 0) LogError(kModule, __LINE__);
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      Flash(node, item, action);
    } else if (action == ActionRefresh) {
      FreeScreen(&block);
    }
  }
  RemoveResourceView(&block);
  RemoveActiveWindow();
  return result;
}

int ComponentListAction(OperatingData* data, uint32_t node, char letter, ResourceItem* resource, bool* exchanged) {
  ActionScope scope(data, PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff | PromptXcmp);
  if (!scope.ok()) return -1;
  // A list of its own: a component's view may show components too.
  FilteredList components{};
  InitList(&components, letter);
  ScreenData block{};
  int result = 0;
  bool rebuild = true;
  for (;;) {
    // The list is built on the first pass and again after each successful exchange. A failed build
    // is only logged, and the screen is still shown.
    if (rebuild && BuildComponentList(resource, letter, &components) != 0) LogError(kModule, __LINE__);
    if (ShowComponentList(&data->screen, &block, &components, rebuild) != 0) {
      result = -1;
      break;
    }
    rebuild = false;
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    ResourceItem* item = ChosenItem(&components, data->screen.choice.itemId);
    if (action == ActionExit) break;
    if (action == ActionHelp) {
      if (ShowHelp(ComponentHelp(letter)) != 0) LogError(kModule, __LINE__);
    } else if (item == nullptr) {
      continue;
    } else if (action == ActionSelect) {
      // The flag from a nested view is dropped, so only exchanges made on this screen set
      // *exchanged.
      bool inner = false;
      if (ResourceViewAction(data, node, LetterOfSerial(item->SerialNumber), item, &inner) != 0)
        LogError(kModule, __LINE__);
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      Flash(node, item, action);
    } else if (action == ActionXcmp) {
      // The caller learns of the change through *exchanged, and the list is built again before the
      // next show.
      if (ComponentExchange(resource, letter, item) == 0) {
        *exchanged = true;
        rebuild = true;
      }
    }
  }
  RemoveComponentList(&block);
  RemoveActiveWindow();
  // The local list is emptied before it goes out of scope.
  EmptyResourceList(&components);
  return result;
}

int ComponentCountCheck(char letter, uint32_t node, uint32_t count) {
  uint32_t least = 0, most = 0;
  if (SdsComponentLimits(letter, node, &least, &most) != 0) {
    LogErrorWithComment(kModule, __LINE__, "filter %c (%d)", letter, static_cast<int>(letter));
    return -1;
  }
  // Only 'O' and 'P' need an even count. For example, with limits 2 to 8, three components pass
  // for 'F' but fail for 'O', so the error screen is shown and -4 is returned.
  const bool even = letter != 'O' && letter != 'P' ? true : count % 2 == 0;
  if (count >= least && count <= most && even) return 0;
  const std::string name = FilterName(letter);
  const std::string text = FormatErrorItem("ComponentCountError", name.c_str(), nullptr, 0, "ddd",
                                           static_cast<int>(count), static_cast<int>(least), static_cast<int>(most));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
  return -4;
}

int CreateAction(OperatingData* data, uint32_t node, char letter) {
  InitList(&data->componentList, letter);
  // The name is cleared so that the form starts blank for a new resource.
  std::memset(data->serialNumber, 0, sizeof data->serialNumber);
  const int form = AttributeForm(letter, node, data->serialNumber, false, data->attributes);
  if (form != 0) return form == -3 ? -3 : -1;
  uint32_t least = 0, most = 0;
  if (SdsComponentLimits(letter, node, &least, &most) != 0) return -1;
  // The screen never offers more components than the create table holds. For example, limits of 2
  // to 32 give a most of 16.
  if (most > kMostCreateComponents) most = kMostCreateComponents;
  // Built once here. Insert later calls CandidateSelection with listReady, so this same list is
  // reused and shrinks with each choice.
  if (BuildCandidateList(letter, node, data->attributes, 1, 0, nullptr, &data->candidateList) != 0) return -1;
  // Taken after the form and the candidate list, so the early returns above hold no level. The
  // prompt mask is set on each pass below.
  ActionScope scope(data, 0);
  if (!scope.ok()) return -1;
  ScreenData block{};
  int result = 0;
  for (;;) {
    const bool room = static_cast<uint32_t>(data->componentList.count) < most;
    data->screen.promptMask = PromptExit | PromptDelete | PromptHelp | PromptFlashOn | PromptFlashOff |
                              PromptRefresh | (room ? PromptInsert : 0u);
    // Built every time: the Insert prompt comes and goes with the count.
    if (ShowComponentList(&data->screen, &block, &data->componentList, true) != 0) {
      result = -1;
      break;
    }
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    ResourceItem* item = ChosenItem(&data->componentList, data->screen.choice.itemId);
    if (action == ActionExit) {
      // Exit with no components leaves at once. Otherwise Exit is refused until the count passes
      // the check, and a status window explains why.
      if (data->componentList.count == 0) break;
      const int rc = ComponentCountCheck(letter, node, static_cast<uint32_t>(data->componentList.count));
      if (rc == 0) break;
      if (rc == -4) {
        if (StatusWindow(ScreenText("EscapeCreateRaidInfo").c_str(), 2) != 0) LogDisplayStatus(kModule, __LINE__);
      } else {
        LogError(kModule, __LINE__);
      }
    } else if (action == ActionInsert && room) {
      ResourceItem* chosen = nullptr;
      const int rc = CandidateSelection(data, node, &chosen, 1, true);
      if (rc == -1) LogError(kModule, __LINE__);
      if (chosen != nullptr) Append(&data->componentList, chosen);
    } else if (action == ActionHelp) {
      if (ShowHelp(ComponentHelp(letter)) != 0) LogError(kModule, __LINE__);
    } else if (item == nullptr) {
      continue;
    } else if (action == ActionDelete) {
      // Returning a component puts it back among the candidates, so it can be chosen again.
      if (ReturnComponent(data, item) != 0) {
        result = -1;
        break;
      }
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      Flash(node, item, action);
    }
  }
  RemoveComponentList(&block);
  RemoveActiveWindow();
  // Only the leftover candidates are emptied. The chosen components stay in data->componentList
  // for InsertResource.
  EmptyResourceList(&data->candidateList);
  return result;
}

int ComponentExchange(ResourceItem* resource, char letter, ResourceItem* component) {
  uint8_t view[kViewAnswerSize];
  if (ResourceView(resource->SerialNumber, letter, resource->node, view) != 0) return -1;
  // The candidates go to a record of their own: the caller's lists stay.
  auto* local = new OperatingData{};
  for (FilteredList* l : {&local->ResourceList, &local->candidateList, &local->componentList}) Que_Init(&l->queue);
  // The resource's attributes, taken from byte 16 of the view answer, are what the candidate list
  // is built against.
  std::memcpy(local->attributes, view + 16, sizeof local->attributes);
  int result = -1;
  ResourceItem* chosen = nullptr;
  if (BuildCandidateList(letter, resource->node, local->attributes, 1, 1, resource->SerialNumber,
                         &local->candidateList) == 0) {
    // The blank placeholder is offered as one more candidate, so the component's place can be left
    // empty.
    if (ResourceItem* blank = NewResourceItem(kBlankReserved, resource->node)) {
      Append(&local->candidateList, blank);
      result = CandidateSelection(local, resource->node, &chosen, 1, true);
    }
  }
  if (result == 0 && chosen != nullptr) {
    // The request is the header from IaclHead with code 11, then the old component's serial at
    // byte 20 and the chosen one's at byte 36, 16 bytes each, filling all 52 bytes.
    uint8_t parm[52] = {};
    IaclHead(parm, 11, letter, resource->SerialNumber);
    std::memcpy(parm + 20, component->SerialNumber, 16);
    std::memcpy(parm + 36, chosen->SerialNumber, 16);
    TransactionRequest r;
    if (SendIaclRequest(resource->node, parm, sizeof parm, nullptr, 0, &r) != 0) {
      ShowTransactionError(kModule, __LINE__, "IACL - Component Exchange", r.ApplicationResult, r.NetworkResult,
                           r.DsbResult);
      result = -1;
    }
  } else if (result == 0) {
    // A selection that ends with no item counts as -3.
    result = -3;
  }
  EmptyResourceList(&local->candidateList);
  // The chosen item was unlinked from the local list, so emptying that list does not free it.
  if (chosen != nullptr) FreeResourceItem(chosen);
  delete local;
  return result;
}

int ModifyAttributes(char letter, ResourceItem* resource) {
  char name[16];
  std::memcpy(name, resource->SerialNumber, sizeof name);
  uint8_t block[32];
  // The form is filled from the resource's current name, and its 32-byte answer is sent after the
  // request header from byte 20 on.
  const int form = AttributeForm(letter, resource->node, name, true, block);
  if (form != 0) return form == -3 ? -3 : -1;
  uint8_t parm[52] = {};
  IaclHead(parm, 13, letter, resource->SerialNumber);
  std::memcpy(parm + 20, block, sizeof block);
  TransactionRequest r;
  if (SendIaclRequest(resource->node, parm, sizeof parm, nullptr, 0, &r) != 0) {
    ShowTransactionError(kModule, __LINE__, "IACL - Modify Attributes", r.ApplicationResult, r.NetworkResult,
                         r.DsbResult);
    return -1;
  }
  return 0;
}

int InsertResource(OperatingData* data, uint32_t node, char letter, bool* rebuild) {
  if (letter == 'Y') {
    // A hot spare is a disk with the pool's attributes; it takes the chosen
    // disk's name, so the form starts without the name of a resource made
    // before.
    std::memset(data->serialNumber, 0, sizeof data->serialNumber);
    ResourceItem* chosen = nullptr;
    // With listReady false, the attribute form is shown and the candidates are built inside the
    // selection.
    const int rc = CandidateSelection(data, node, &chosen, 1, false);
    // The leftover candidates are emptied at once. The chosen one was unlinked and is freed after
    // the create.
    EmptyResourceList(&data->candidateList);
    if (rc == -1) LogError(kModule, __LINE__);
    if (chosen == nullptr) return 0;
    if (IaclResourceCreate(node, 'Y', chosen->SerialNumber, data->attributes, nullptr, 0) == 0) *rebuild = true;
    FreeResourceItem(chosen);
    return 0;
  }
  const int rc = CreateAction(data, node, letter);
  if (rc == -1) return -1;
  // Leaving the form, or choosing no components, creates nothing and is not a failure.
  if (rc == -3 || data->componentList.count == 0) return 0;
  if (Ask("ConfirmCreate", nullptr, 0)) {
    char table[kMostCreateComponents][16] = {};
    const uint32_t n = ComponentTable(&data->componentList, table);
    if (IaclResourceCreate(node, letter, data->serialNumber, data->attributes, table, n) == 0) *rebuild = true;
  }
  // The components are emptied whether or not the user confirmed.
  EmptyResourceList(&data->componentList);
  return 0;
}

int DeleteResource(uint32_t node, char letter, ResourceItem* item, bool* rebuild) {
  const char* comment = nullptr;
  int defaultNo = 0;
  // 'X' and 'Y' get the plain question with no comment.
  if (letter != 'X' && letter != 'Y') {
    comment = "ConfirmDeleteComments";
    // A resource that the system uses as a disk may hold its boot record.
    if (ComponentCount(FT_DriverManualDisk, item) > 0 && ProbeMasterBootRecord(node, item->SerialNumber) != 0) {
      // A failed probe (-1) counts the same as a boot record. The warning text also makes No the
      // default.
      comment = "ConfirmDeleteCommentsWithMBR";
      defaultNo = 1;
    }
  }
  if (!Ask("ConfirmDelete", comment, defaultNo)) return 0;
  // The item's privacy goes with the delete, and *rebuild is set only when the request succeeds.
  if (IaclResourceDelete(node, letter, item->SerialNumber, item->privacy) == 0) *rebuild = true;
  return 0;
}
