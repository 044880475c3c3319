/*
 * Runs the three disk screens of an adapter menu and the attach flow that numbers a disk. Each
 * public action fills a DiskList with a build callback and an act callback and hands it to
 * RunDiskList. RunDiskList owns the screen level, the saved screen record and the shared
 * data->ResourceList for the whole loop. The act callbacks return whether the list must be built
 * again. Inserting on the attached list goes ActAttached → ChooseCandidate → AttachDisk →
 * AskDiskNumber, which can shift a run of attached disks up by one through MoveRunUp before
 * AttachWithNumber creates the disk under the chosen number.
 */
#include "diskactions.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "listscreens.h"
#include "memory.h"
#include "nls.h"
#include "privacy.h"
#include "raidactions.h"
#include "resourceactions.h"
#include "resources.h"
#include "resourcescreens.h"
#include "sds.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

// Module name passed to every log call of this file.
constexpr const char* kModule = "cfgdisks";
// Help panel indices passed to ShowHelp, one for each list.
constexpr int kForeignHelp = 2;
constexpr int kUnownedHelp = 3;
constexpr int kAttachedHelp = 4;
// Prompts every list offers; each build callback adds its own to these.
constexpr uint32_t kCommonPrompts =
    PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff | PromptRefresh;

std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

// Yes or no; false also when the question could not be shown (logged).
bool Confirm(const char* headingItem, const std::string& comment, int warning) {
  // The warning value goes to AskYesNo as its default-no flag, so 1 makes No the default; an empty
  // comment is passed as null rather than as an empty string.
  const std::string heading = ScreenText(headingItem);
  int answer = 0;
  if (AskYesNo(heading.c_str(), comment.empty() ? nullptr : comment.c_str(), warning, &answer) != 0) {
    LogError(kModule, __LINE__);
    return false;
  }
  return answer == 1;
}

void ShowScreenItem(const char* item) {
  const std::string text = ScreenText(item);
  // A failure to show the error screen is only logged, and the caller carries on.
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
}

int ViewResource(OperatingData* data, uint32_t node, char letter, ResourceItem* item) {
  // Whether the view exchanged anything is dropped; after a view the lists never ask for a
  // rebuild.
  bool exchanged = false;
  return ResourceViewAction(data, node, letter, item, &exchanged);
}

void Flash(uint32_t node, const ResourceItem* item, int32_t action) {
  // Flash on sends 1 and off sends 0; the filter letter is derived from the serial itself.
  IaclFlashIndicator(node, LetterOfSerial(item->SerialNumber), item->SerialNumber, action == ActionFlashOn ? 1 : 0,
                     1);
}

// One disk list on the screen, shown until the user leaves. `build` makes
// the list: 0 built (or built with a finding the list itself shows), -1
// failed. `act` answers every other choice and says whether to rebuild.
struct DiskList {
  // Written by build on each pass and copied into the screen record right after it.
  uint32_t prompts;
  int help;
  // Fills data->ResourceList and sets prompts (and, for attached disks, duplicates); it runs while
  // the waiting window is up.
  int (*build)(OperatingData*, uint32_t, DiskList*);
  // Returns true when the action may have changed the disks, so the list must be built again.
  bool (*act)(OperatingData*, uint32_t, int32_t action, ResourceItem* item, DiskList*);
  // Copied into data->extraLine before each show and cleared when the list is left.
  bool extraLine = false;
  // Set by BuildAttached when the adapter reported duplicate disk numbers; while set, Insert is
  // blocked.
  bool duplicates = false;
};

int RunDiskList(OperatingData* data, uint32_t node, DiskList* list) {
  int32_t level = 0;
  // Taking a level fails before anything is saved, so nothing needs undoing.
  if (TakeScreenLevel(&level) != 0) return -1;
  // The caller's screen record is put back at the end, so the caller's screen returns unchanged
  // after the list.
  const ScreenRecord saved = data->screen;
  data->screen = ScreenRecord{};
  data->screen.level = level;
  int result = 0;
  bool rebuild = true;
  bool shown = false;
  for (;;) {
    if (rebuild) {
      {
        // The inner block closes the waiting window before the list is shown or the loop is left.
        WaitingWindow waiting(kModule, __LINE__);
        result = list->build(data, node, list);
      }
      // A failed build ends the loop with -1. If the list was already shown (a refresh), it is
      // still taken down below.
      if (result != 0) break;
      data->screen.promptMask = list->prompts;
    }
    if (list->extraLine) data->extraLine = 1;
    // rebuild is true on the first pass and after any rebuild, and false when the same list is
    // shown again after help, flash or an action that changed nothing.
    if (ShowResourceList(data, rebuild) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    shown = true;
    rebuild = false;
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    // The item may be null when nothing is chosen; each branch that uses it checks for that.
    ResourceItem* item = ChosenItem(&data->ResourceList, data->screen.choice.itemId);
    // Exit leaves with result 0, since any failed build has already left the loop.
    if (action == ActionExit) break;
    if (action == ActionHelp) {
      if (ShowHelp(list->help) != 0) LogError(kModule, __LINE__);
    } else if (action == ActionRefresh) {
      rebuild = true;
    } else if (action == ActionFlashOn || action == ActionFlashOff) {
      if (item != nullptr) Flash(node, item, action);
    } else {
      rebuild = list->act(data, node, action, item, list);
    }
  }
  // Only a list that reached the screen is taken down.
  if (shown) {
    RemoveResourceList();
    RemoveActiveWindow();
  }
  data->extraLine = 0;
  // Emptied on every way out, so the next screen starts from an empty list.
  EmptyResourceList(&data->ResourceList);
  GiveScreenLevel();
  data->screen = saved;
  return result;
}

// The chosen candidate of an insert, or null (the user left, or a failure
// was shown or logged).
ResourceItem* ChooseCandidate(OperatingData* data, uint32_t node) {
  ResourceItem* chosen = nullptr;
  // The returned item passes to the caller, which frees it or puts it in a list.
  const int rc = CandidateSelection(data, node, &chosen, 0, false);
  // Only -1 is logged; other nonzero codes give null without a log entry.
  if (rc == -1) LogError(kModule, __LINE__);
  return rc == 0 ? chosen : nullptr;
}

// Foreign disks -----------------------------------------------------------

int BuildForeign(OperatingData* data, uint32_t node, DiskList* list) {
  // Insert is offered only while NotHidden is 0, that is, with -h.
  list->prompts = kCommonPrompts | PromptDelete | (NotHidden ? 0 : PromptInsert);
  // Both filters fill the same list, 'B' items first; a failure of either fails the build.
  if (GenerateResourceList('B', node, &data->ResourceList) != 0) return -1;
  return GenerateResourceList('U', node, &data->ResourceList) != 0 ? -1 : 0;
}

bool ActForeign(OperatingData* data, uint32_t node, int32_t action, ResourceItem* item, DiskList*) {
  if (action == ActionInsert) {
    ResourceItem* chosen = ChooseCandidate(data, node);
    if (chosen == nullptr) return false;
    // The filter letter comes from the candidate list that CandidateSelection filled. The create
    // result is not checked, and the list is rebuilt either way.
    IaclResourceCreate(node, static_cast<char>(data->candidateList.Filter), chosen->SerialNumber, data->attributes,
                       nullptr, 0);
    FreeResourceItem(chosen);
    return true;
  }
  if (item == nullptr) return false;
  // Each item is acted on through the filter it came from: 'U' when marked secondFilter, otherwise
  // 'B'.
  const char letter = item->secondFilter ? 'U' : 'B';
  if (action == ActionSelect) {
    if (ViewResource(data, node, letter, item) != 0) LogError(kModule, __LINE__);
    return false;
  }
  if (action != ActionDelete) return false;
  // Only 'U' items get the extra comment; warning 0 makes Yes the default.
  const std::string comment = item->secondFilter ? ScreenText("ConfirmDeleteCommentsPrecfg") : std::string();
  if (!Confirm("ConfirmDelete", comment, 0)) return false;
  // The list is rebuilt whatever the delete returned.
  IaclResourceDelete(node, letter, item->SerialNumber);
  return true;
}

// Unowned disks -----------------------------------------------------------

int BuildUnowned(OperatingData* data, uint32_t node, DiskList* list) {
  list->prompts = kCommonPrompts;
  return GenerateResourceList('A', node, &data->ResourceList) != 0 ? -1 : 0;
}

bool ActUnowned(OperatingData* data, uint32_t node, int32_t action, ResourceItem* item, DiskList*) {
  if (action == ActionSelect && item != nullptr && ViewResource(data, node, 'A', item) != 0)
    LogError(kModule, __LINE__);
  return false;
}

// Attached disks ----------------------------------------------------------

int BuildAttached(OperatingData* data, uint32_t node, DiskList* list) {
  const int rc = GenerateResourceList(FT_DriverManualDisk, node, &data->ResourceList);
  // Only -1 fails the build; -2 still gives a list to show, one with duplicate disk numbers.
  if (rc == -1) return -1;
  list->duplicates = rc == -2;
  // The message appears once per build, refreshes included.
  if (list->duplicates) ShowScreenItem("DuplicateDiskNumbers");
  list->prompts = kCommonPrompts | PromptDelete | PromptPublic | PromptPrivate | PromptNoAccess |
                  (list->duplicates ? 0 : PromptInsert);
  return 0;
}

// Detach: the boot record warning when the disk carries one.
bool Detach(uint32_t node, ResourceItem* item) {
  // The boot record is probed only for a disk with components; a found record selects the stronger
  // comment and a default of No.
  const bool warn = ComponentCount(FT_DriverManualDisk, item) > 0 &&
                    ProbeBootRecord(item->SerialNumber, item->node) != kNoBootRecord;
  const std::string comment = ScreenText(warn ? "ConfirmDetachCommentsWithMBR" : "ConfirmDetachComments");
  if (!Confirm("ConfirmDetach", comment, warn ? 1 : 0)) return false;
  // The item's privacy value goes with the delete.
  IaclResourceDelete(node, FT_DriverManualDisk, item->SerialNumber, item->privacy);
  return true;
}

bool ActAttached(OperatingData* data, uint32_t node, int32_t action, ResourceItem* item, DiskList* list) {
  if (action == ActionInsert) {
    // Refused here as well as left out of the prompts.
    if (list->duplicates) return false;
    ResourceItem* chosen = ChooseCandidate(data, node);
    if (chosen == nullptr) return false;
    char serial[16];
    // The serial and node are copied first because AttachDisk frees chosen when it fails or when
    // the number falls inside the list; WritePrivacy must not read the item afterwards.
    std::memcpy(serial, chosen->SerialNumber, sizeof serial);
    const uint32_t chosenNode = chosen->node;
    if (AttachDisk(data, node, chosen) == 0) {
      // A newly attached disk is open to every adapter.
      WritePrivacy(serial, chosenNode, nullptr, 0);
    }
    // Rebuilt even on failure, since AskDiskNumber may already have moved disks up.
    return true;
  }
  if (item == nullptr) return false;
  switch (action) {
    case ActionSelect:
      if (ViewResource(data, node, FT_DriverManualDisk, item) != 0) LogError(kModule, __LINE__);
      return false;
    case ActionDelete:
      return Detach(node, item);
    case ActionPublic:
      // Access changes ask for a rebuild only when SetDiskAccess returned 0.
      return SetDiskAccess(item, DiskAccess::Public) == 0;
    case ActionPrivate:
      return SetDiskAccess(item, DiskAccess::Private) == 0;
    case ActionNoAccess:
      return SetDiskAccess(item, DiskAccess::NoAccess) == 0;
    default:
      return false;
  }
}

// Attaches a disk under `number`; with `bootCheck` the user is asked first
// about a boot record it carries. 0 or -1.
int AttachWithNumber(OperatingData* data, uint32_t node, ResourceItem* disk, uint32_t number, bool bootCheck) {
  // A ClearBootRecord result of 2 stops the attach before any number is written.
  if (bootCheck && ClearBootRecord(disk) == 2) return -1;
  // The number goes into data->attributes, which the create below sends.
  if (SetSdsField(FT_DriverManualDisk, SdsDiskNumber, node, number, data->attributes) != 0) {
    LogErrorWithComment(kModule, __LINE__, "Disk Number");
    return -1;
  }
  // The item keeps the new number so the in-memory list matches the adapter. Callers never pass
  // more than kLastDiskNumber, so the 16-bit cast holds the value.
  disk->diskNumber = static_cast<uint16_t>(number);
  return IaclResourceCreate(node, FT_DriverManualDisk, disk->SerialNumber, data->attributes, nullptr, 0);
}

ResourceItem* LastAttached(FilteredList* list) {
  QUE* last = Que_Last(&list->queue);
  // Que_Last returning the list head itself means the list is empty.
  return last == nullptr || last == &list->queue ? nullptr : reinterpret_cast<ResourceItem*>(last);
}

// Moves the run of consecutively numbered disks from `first` on up by one,
// the last first. Each disk is detached and attached again; its privacy
// record stays as it is (the disk keeps its owner). 0 or -1.
int MoveRunUp(OperatingData* data, uint32_t node, ResourceItem* first, ResourceItem* last) {
  FilteredList* list = &data->ResourceList;
  // Walks backward from the highest number so each target is already free: the number above last
  // is a gap, and every other target was just vacated.
  for (ResourceItem* disk = last;; disk = reinterpret_cast<ResourceItem*>(Que_Prev(&disk->links))) {
    // A failure midway returns at once and leaves the disks already moved at their new numbers.
    if (IaclResourceDelete(node, FT_DriverManualDisk, disk->SerialNumber) != 0) return -1;
    // No boot check and no privacy write: the disk is only renumbered.
    if (AttachWithNumber(data, node, disk, disk->diskNumber + 1u, false) != 0) return -1;
    // Stops at first, or at the head if first is not reached.
    if (disk == first || Que_Prev(&disk->links) == &list->queue) break;
  }
  return 0;
}

}  // namespace

int ForeignDisksAction(OperatingData* data, uint32_t node) {
  DiskList list{0, kForeignHelp, BuildForeign, ActForeign};
  return RunDiskList(data, node, &list);
}

int UnownedDisksAction(OperatingData* data, uint32_t node) {
  DiskList list{0, kUnownedHelp, BuildUnowned, ActUnowned};
  return RunDiskList(data, node, &list);
}

int AttachedDisksAction(OperatingData* data, uint32_t node) {
  DiskList list{0, kAttachedHelp, BuildAttached, ActAttached};
  list.extraLine = true;
  return RunDiskList(data, node, &list);
}

int AskDiskNumber(OperatingData* data, uint32_t node, uint32_t* number) {
  FilteredList* list = &data->ResourceList;
  for (;;) {
    char proposed[3];
    // The proposal is the low byte as two upper-case hex digits; for example, 21 becomes "15".
    std::snprintf(proposed, sizeof proposed, "%02X", *number & 0xFFu);
    char answer[3] = {};
    const std::string heading = ScreenText("GetDiskNumber");
    // Exit or any input failure ends with -1, and AttachDisk then frees the candidate.
    if (AskText(heading.c_str(), proposed, answer, 2) != 1) return -1;
    // Both characters must be hex digits, so a one-digit answer such as "5" is refused with a
    // message.
    if (!std::isxdigit(static_cast<unsigned char>(answer[0])) ||
        !std::isxdigit(static_cast<unsigned char>(answer[1]))) {
      ShowScreenItem("WrongDiskNumber");
      continue;
    }
    const std::string hex = std::string("0X") + answer;
    const uint32_t wanted = static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
    // 0 and numbers above kLastDiskNumber (FF is 255) are asked again without a message; numbers
    // below kFirstDiskNumber are accepted.
    if (wanted == 0 || wanted > kLastDiskNumber) continue;
    ResourceItem* taken = nullptr;
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
      auto* disk = reinterpret_cast<ResourceItem*>(q);
      if (disk->diskNumber == wanted) {
        taken = disk;
        break;
      }
    }
    if (taken == nullptr) {
      *number = wanted;
      return 0;
    }
    // Refusing the move returns to the question; the default is No.
    if (!Confirm("ConfirmReLetter", ScreenText("ConfirmReLetterComments"), 1)) continue;
    // The run of consecutive numbers from the taken one: it ends at the
    // last disk or before a gap.
    ResourceItem* last = taken;
    // Example: with disks 20, 21, 22 and 25 and 21 wanted, the run is 21 and 22 (25 breaks it), so
    // the length is 2. MoveRunUp turns 22 into 23, then 21 into 22, and 21 is given.
    int length = 1;
    for (QUE* q = Que_Next(&taken->links); q != nullptr && q != &list->queue; q = Que_Next(q)) {
      auto* next = reinterpret_cast<ResourceItem*>(q);
      // Each disk is compared with the one before it, so the run follows list order.
      if (next->diskNumber != last->diskNumber + 1) break;
      last = next;
      ++length;
    }
    // A run ending at the highest number cannot move up, so the wanted number cannot be freed.
    if (last->diskNumber >= kLastDiskNumber) {
      ShowScreenItem("CantAttach");
      continue;
    }
    char count[16];
    std::snprintf(count, sizeof count, "%d", length);
    // The count of disks to move is the text's one argument.
    const std::string comment = NLS_Text("Screen", "ConfirmReAttachCommentsNT", 1, count);
    if (!Confirm("ConfirmReAttach", comment, 1)) continue;
    // A failed move returns -1 even though part of the run may already have moved.
    if (MoveRunUp(data, node, taken, last) != 0) return -1;
    *number = wanted;
    return 0;
  }
}

int AttachDisk(OperatingData* pOperatingData, uint32_t node, ResourceItem* chosen) {
  // The shared list must hold the attached disks, because the numbers are read from it.
  CFG_ASSERT(pOperatingData->ResourceList.Filter == FT_DriverManualDisk);
  FilteredList* list = &pOperatingData->ResourceList;
  const ResourceItem* last = LastAttached(list);
  // The last item's number is taken as the highest. With no disk attached, 20 is proposed;
  // otherwise the number above it, for example 23 after 22.
  const uint32_t lastNumber = last == nullptr ? 0 : last->diskNumber;
  uint32_t number = last == nullptr ? kFirstDiskNumber : lastNumber + 1;
  if (AskDiskNumber(pOperatingData, node, &number) != 0 ||
      AttachWithNumber(pOperatingData, node, chosen, number, true) != 0) {
    // The candidate is freed on every failure, so the caller must not touch it after -1.
    FreeResourceItem(chosen);
    return -1;
  }
  // A number above every listed one is appended, which keeps the order, and the list then owns the
  // item. A number freed inside the list is not placed; the item is freed and the list is left to
  // the rebuild that ActAttached asks for.
  if (number > lastNumber) {
    Que_InsertTail(&list->queue, &chosen->links);
    ++list->count;
  } else {
    FreeResourceItem(chosen);
  }
  return 0;
}
