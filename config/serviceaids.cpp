/*
 * Runs the disk service-aids screen for one adapter node. It shows the node's two loop topologies
 * and lets the user view, flash, format, certify, wrap into service mode and test disks, and also
 * surface-initialise and check them while NotHidden is false. DiskServiceAids keeps an Aids value
 * holding the topology lists, the node's 'D' resource list used to match topology items to disks,
 * and the serial of the one disk it wrapped. Each loop round refreshes service states, draws the
 * topology and passes the chosen action to an Aids method or an IACL call. A failure goes through
 * Aids::Fail and a normal exit through Exit; both empty the lists, turn indicators off and unwrap
 * the disk.
 */
#include "serviceaids.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs.h"
#include "diagnostics.h"
#include "errorlog.h"
#include "nls.h"
#include "raidactions.h"
#include "resourceactions.h"
#include "resources.h"
#include "sds.h"
#include "storcfg.h"
#include "topology.h"
#include "topologyscreen.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgaids";
constexpr int kServiceAidsHelp = 28;
// The application result from a disk view that makes Select show the "InterceptFormat" text
// instead of the view.
constexpr int16_t kAppFormatting = -24;
constexpr uint16_t kReadData = 27;
constexpr uint16_t kWriteData = 28;
// In a block request, the IACL head fills bytes 0 to 19, the block number goes at byte 20 and the
// area byte at 24.
constexpr uint32_t kDataHead = 28;     // parameter bytes before the data of a write
constexpr uint32_t kAnswerHead = 8;    // value and length before the data of a read
constexpr uint8_t kDiskBlocks = 0x80;  // the area byte naming the disk's own blocks
constexpr uint32_t kShortestBlock = 512;
constexpr uint8_t kBlockSizeField = 1;

std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

void ShowScreenItem(const std::string& text) {
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
}

void WaitingStatus(const std::string& text) {
  if (StatusWindow(text.c_str(), 2) != 0) LogError(kModule, __LINE__);
}

// The queue is circular with the list head as its end marker, and each entry is read as a
// ResourceItem. Serials are compared on their 16 bytes, not as terminated strings.
bool Contains(FilteredList* list, const char* serial) {
  for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q))
    if (std::strncmp(reinterpret_cast<const ResourceItem*>(q)->SerialNumber, serial, 16) == 0) return true;
  return false;
}

// This only sets the filter and resets the queue; entries already in the list are not freed.
void EmptyList(FilteredList* list, char f) {
  list->Filter = static_cast<uint8_t>(f);
  Que_Init(&list->queue);
}

// Whether the adapter's list of filter `f` holds the serial; false too
// when the adapter has no such filter.
bool InFilter(char f, uint32_t node, const char* serial) {
  if (IaclFilterPresent(node, f) != 0) return false;
  FilteredList list{};
  EmptyList(&list, f);
  const bool found = GenerateResourceList(f, node, &list) != -1 && Contains(&list, serial);
  // The list is emptied whether or not generation succeeded.
  EmptyResourceList(&list);
  return found;
}

// Whether a resource of filter `f` has the disk among its components.
bool ComponentOf(char f, uint32_t node, const char* serial) {
  if (IaclFilterPresent(node, f) != 0) return false;
  FilteredList resources{};
  EmptyList(&resources, f);
  bool found = false;
  if (GenerateResourceList(f, node, &resources) != -1) {
    for (QUE* q = Que_First(&resources.queue); !found && q != nullptr && q != &resources.queue; q = Que_Next(q)) {
      FilteredList components{};
      EmptyList(&components, f);
      if (BuildComponentList(reinterpret_cast<const ResourceItem*>(q), f, &components) == 0)
        found = Contains(&components, serial);
      EmptyResourceList(&components);
    }
  }
  EmptyResourceList(&resources);
  return found;
}

// A dialog that fails to open is logged and counts as "no".
bool Confirm(const char* headingItem, const std::string& comment, int warning) {
  const std::string heading = ScreenText(headingItem);
  int answer = 0;
  if (AskYesNo(heading.c_str(), comment.c_str(), warning, &answer) != 0) {
    LogError(kModule, __LINE__);
    return false;
  }
  return answer == 1;
}

// 1 yes, 0 no, 2 left.
int AskQuestion(const char* title, const char* question, const char* text, int warning) {
  int answer = 2;
  const std::string t = ScreenText(title), q = ScreenText(question), x = ScreenText(text);
  if (AskThreeWay(t.c_str(), q.c_str(), x.c_str(), warning, &answer) != 0) {
    LogError(kModule, __LINE__);
    return 2;
  }
  return answer;
}

uint32_t Word(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The disk's 52-byte view without any screen: the adapter's result.
int RawView(const ResourceItem* disk, uint8_t view[kViewAnswerSize], int16_t* application) {
  uint8_t parm[20] = {};
  IaclHead(parm, 4, 'D', disk->SerialNumber);
  std::memset(view, 0, kViewAnswerSize);
  TransactionRequest r;
  const int rc = SendIaclRequest(disk->node, parm, sizeof parm, view, kViewAnswerSize, &r);
  *application = r.ApplicationResult;
  return rc;
}

// Fills the 28-byte head of a block read or write: the IACL head for the disk, the block number at
// byte 20, and the area byte at 24.
void BlockParameter(uint8_t* parm, uint16_t op, const char* serial, uint32_t block) {
  std::memset(parm, 0, kDataHead);
  IaclHead(parm, op, 'D', serial);
  std::memcpy(parm + 20, &block, 4);
  parm[24] = kDiskBlocks;
}

// The marker-sized data follows the 28-byte head in the same parameter buffer; the request expects
// no answer data.
int WriteBlock(const ResourceItem* disk, uint32_t block, const uint8_t* data) {
  uint8_t parm[kDataHead + kInitSurfMarkerSize];
  BlockParameter(parm, kWriteData, disk->SerialNumber, block);
  std::memcpy(parm + kDataHead, data, kInitSurfMarkerSize);
  TransactionRequest r;
  if (SendIaclRequest(disk->node, parm, sizeof parm, nullptr, 0, &r) == 0) return 0;
  ShowTransactionError(kModule, __LINE__, "IACL - Write data", r.ApplicationResult, r.NetworkResult, r.DsbResult);
  return -1;
}

constexpr int kReadTooLong = -3;

// The bytes a block read gave, at most the marker's size; -1 when the
// request failed, -3 when the adapter names more than fits the answer.
int ReadBlock(const ResourceItem* disk, uint32_t block, uint8_t* data) {
  uint8_t parm[kDataHead];
  BlockParameter(parm, kReadData, disk->SerialNumber, block);
  uint8_t stat[kAnswerHead + kInitSurfMarkerSize] = {};
  TransactionRequest r;
  // The answer holds the data length at byte 4 and the data from byte 8 on; data is copied only
  // when the length fits the marker's size.
  if (SendIaclRequest(disk->node, parm, sizeof parm, stat, sizeof stat, &r) != 0) return -1;
  const uint32_t length = Word(stat + 4);
  if (length > kInitSurfMarkerSize) return kReadTooLong;
  std::memcpy(data, stat + kAnswerHead, length);
  return static_cast<int>(length);
}

// kInitSurfMarker is copied without its terminating character and the rest of the buffer is zero,
// so every write and compare uses the same full-size pattern.
void Marker(uint8_t marker[kInitSurfMarkerSize]) {
  std::memset(marker, 0, kInitSurfMarkerSize);
  std::memcpy(marker, kInitSurfMarker, sizeof kInitSurfMarker - 1);
}

// The state of one aids screen: its loops, the disk list they are matched
// against and the one disk it put into service mode.
struct Aids {
  // The fields are set by aggregate initialisation in DiskServiceAids, in declaration order.
  // wrappedItem points into sicA or sicB, so it must be refreshed whenever those lists are
  // rebuilt; Build and Unwrap take care of that.
  OperatingData* data;
  uint32_t node;
  TopologyList sicA;
  TopologyList sicB;
  FilteredList disks;  // the 'D' list the loops' items are matched against
  char wrappedSerial[16];
  TopologyItem* wrappedItem;
  bool status;  // "WaitingToComplete" is up
  bool drawn = false;  // the topology's window is on the screen

  // The caller must have emptied sicA and sicB first, as the refresh path does; disks is emptied
  // here so a rebuild does not duplicate entries. The wrapped serial, if any, is passed to
  // BuildTopologyLists.
  int Build() {
    EmptyResourceList(&disks);
    if (BuildTopologyLists(data, node, &sicA, &sicB, wrappedSerial[0] != 0 ? wrappedSerial : nullptr) != 0)
      return -1;
    if (GenerateResourceList('D', node, &disks) == -1) return -1;
    // The service-mode disk's item is one of the new lists, in the state the
    // adapter reports: a disk no longer wrapped is no longer in service mode.
    wrappedItem = nullptr;
    if (wrappedSerial[0] != 0) wrappedItem = FindItem(wrappedSerial);
    if (wrappedItem != nullptr && wrappedItem->serviceState != ServiceWrapped) {
      wrappedSerial[0] = 0;
      wrappedItem = nullptr;
    }
    return 0;
  }

  TopologyItem* FindItem(const char* serial) {
    for (TopologyList* list : {&sicA, &sicB})
      for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
        auto* item = reinterpret_cast<TopologyItem*>(q);
        if (std::strncmp(item->SerialNumber, serial, 16) == 0) return item;
      }
    return nullptr;
  }

  // The ordinal counts from 1 across sicA and then sicB. With 3 items in sicA, ordinal 4 is the
  // first item of sicB. An ordinal of 0 or less never reaches 0, so the result is null.
  TopologyItem* Nth(int32_t ordinal) {
    for (TopologyList* list : {&sicA, &sicB})
      for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q))
        if (--ordinal == 0) return reinterpret_cast<TopologyItem*>(q);
    return nullptr;
  }

  // Matches a topology item to its 'D' resource by the 16-byte serial; the result is null when the
  // disk list lacks it.
  ResourceItem* Disk(const TopologyItem* item) {
    FilteredList* list = &disks;
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q)) {
      auto* disk = reinterpret_cast<ResourceItem*>(q);
      if (std::strncmp(disk->SerialNumber, item->SerialNumber, 16) == 0) return disk;
    }
    return nullptr;
  }

  // A window is closed only when one is known to be open.
  void CloseStatus() {
    if (status && StatusWindow(nullptr, 3) != 0) LogError(kModule, __LINE__);
    status = false;
  }

  void OpenStatus() {
    CloseStatus();
    const std::string text = ScreenText("WaitingToComplete");
    // status is true only when the window actually opened, so CloseStatus never closes a window
    // that was not there.
    status = StatusWindow(text.c_str(), 1) == 0;
  }

  // The serial and item are cleared whatever IaclUnwrap returns.
  void Unwrap() {
    if (wrappedSerial[0] == 0) return;
    IaclUnwrap(node, wrappedSerial);
    wrappedSerial[0] = 0;
    wrappedItem = nullptr;
  }

  // When the disk list is empty, as after a failed Build, it is regenerated so that every disk's
  // indicator can still be switched off. It is emptied again afterwards.
  void LightsOff() {
    FilteredList* list = &disks;
    if (Que_First(&list->queue) == nullptr || Que_First(&list->queue) == &list->queue)
      GenerateResourceList('D', node, list);
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q))
      IaclFlashIndicator(node, 'D', reinterpret_cast<const ResourceItem*>(q)->SerialNumber, 0, 2);
    EmptyResourceList(list);
  }

  // The clean-up after a failure of the screen or the lists.
  int Fail() {
    CloseStatus();
    // Its window goes too: left behind, it would stay drawn under the
    // adapter menu, one more window for every failed visit.
    if (drawn) {
      RemoveActiveWindow();
      if (TopologyScreenData.Status == InUse) RemoveTopology();
      drawn = false;
    }
    EmptyTopologyList(&sicA);
    EmptyTopologyList(&sicB);
    LightsOff();
    Unwrap();
    return -1;
  }

  // When the raw view fails with the formatting result, view byte 49 is put into the
  // "InterceptFormat" text and no resource view is opened.
  void Select(ResourceItem* disk) {
    uint8_t view[kViewAnswerSize];
    int16_t application = 0;
    if (RawView(disk, view, &application) != 0 && application == kAppFormatting) {
      WaitingStatus(NLS_Text("Screen", "InterceptFormat", 1, std::to_string(view[49]).c_str()));
      return;
    }
    bool exchanged = false;
    if (ResourceViewAction(data, node, 'D', disk, &exchanged) != 0) LogError(kModule, __LINE__);
  }

  // The block size starts at 512. While NotHidden is false, the proposal becomes the disk's own
  // size from SDS field 1 of the view's attribute block at view byte 16. Only 524 leads to the LRC
  // question, and the quick-format question is asked only when the disk is already at 524. Any
  // "left" answer abandons. A successful IaclFormat marks the item as formatting for the next
  // draw.
  void Format(TopologyItem* item, ResourceItem* disk) {
    if (!DiskIsFree(disk, node)) {
      WaitingStatus(NLS_Text("Screen", "RefuseFormatMessage", 1, disk->displayName));
      return;
    }
    uint32_t blockSize = 512;
    uint32_t flags = 0;
    if (!NotHidden) {
      uint8_t view[kViewAnswerSize];
      int16_t application = 0;
      uint32_t own = 0;
      if (RawView(disk, view, &application) == 0 &&
          GetSdsField('D', kBlockSizeField, node, &own, view + 16) == 0)
        blockSize = own;
      else
        own = 512;
      if (AskBlockSize(data, &blockSize) != 0) return;
      if (blockSize == 524) {
        const int lrc = AskQuestion("QuestionBlockLrcTitle", "QuestionBlockLrcQuestion", "QuestionBlockLrcText", 0);
        if (lrc == 2) return;
        if (lrc == 1) flags |= kFormatBlockLrc;
        if (own == 524) {
          const int quick =
              AskQuestion("QuestionQuickFormatTitle", "QuestionQuickFormatQuestion", "QuestionQuickFormatText", 1);
          if (quick == 2) return;
          if (quick == 1) flags |= kFormatQuick;
        }
      }
    }
    if (!Confirm("ConfirmFormat", NLS_Text("Screen", "ConfirmFormatComments", 1, disk->displayName), 1)) return;
    if (IaclFormat(node, disk->SerialNumber, blockSize, flags) == 0) item->serviceState = ServiceFormatting;
  }

  // Only one disk can be in service mode at a time. Choosing the wrapped disk again unwraps it,
  // while choosing another disk shows an error naming the wrapped one. The status window opened
  // before wrapping stays up until the main loop's CloseStatus.
  void ServiceMode(TopologyItem* item, ResourceItem* disk) {
    if (wrappedSerial[0] != 0) {
      if (std::strncmp(wrappedSerial, disk->SerialNumber, 16) != 0) {
        const TopologyItem* other = FindItem(wrappedSerial);
        const std::string text = NLS_Text("Screen", "MultiServiceModeError", 2, disk->displayName,
                                          other != nullptr ? other->displayName : wrappedSerial);
        ShowScreenItem(text);
        return;
      }
      wrappedSerial[0] = 0;
      wrappedItem = nullptr;
      if (IaclUnwrap(node, disk->SerialNumber) == 0) item->serviceState = ServiceNormal;
      return;
    }
    if (!DiskIsFree(disk, node)) {
      WaitingStatus(NLS_Text("Screen", "RefuseServiceModeMessage", 1, disk->displayName));
      return;
    }
    if (!Confirm("ConfirmWrap", NLS_Text("Screen", "ConfirmWrapComments", 1, disk->displayName), 0)) return;
    OpenStatus();
    if (IaclWrap(node, disk->SerialNumber) != 0) return;
    std::memcpy(wrappedSerial, disk->SerialNumber, 16);
    wrappedItem = item;
    item->serviceState = ServiceWrapped;
  }

  // The marker goes into the last two blocks (count from view byte 12) before IaclInitSurf starts.
  // A disk with fewer than 2 blocks, or a failed write, abandons before the start.
  void InitSurf(TopologyItem* item, ResourceItem* disk) {
    if (!DiskIsFree(disk, node)) {
      WaitingStatus(NLS_Text("Screen", "RefuseInitSurfMessage", 1, disk->displayName));
      return;
    }
    if (!Confirm("ConfirmInitSurf", NLS_Text("Screen", "ConfirmInitSurfComments", 1, disk->displayName), 1)) return;
    uint8_t view[kViewAnswerSize];
    if (ResourceView(disk->SerialNumber, 'D', node, view) != 0) return;
    const uint32_t blocks = Word(view + 12);
    uint8_t marker[kInitSurfMarkerSize];
    Marker(marker);
    if (blocks < 2 || WriteBlock(disk, blocks - 2, marker) != 0 || WriteBlock(disk, blocks - 1, marker) != 0) return;
    if (IaclInitSurf(node, disk->SerialNumber) == 0) item->serviceState = ServiceInitialising;
  }

  // Reads back the last two blocks. A read failure, including the too-long answer, gives
  // "InitSurfCheckReadFail". An answer shorter than 512 bytes, or data whose first length - 2
  // bytes still equal the marker, gives "InitSurfCheckIncomplete". The unsigned loop ends when
  // back drops to 0.
  void InitSurfCheck(ResourceItem* disk) {
    uint8_t view[kViewAnswerSize];
    int16_t application = 0;
    if (RawView(disk, view, &application) != 0) return;
    const uint32_t blocks = Word(view + 12);
    uint8_t marker[kInitSurfMarkerSize];
    Marker(marker);
    const char* result = "InitSurfCheckOk";
    for (uint32_t back = 2; back >= 1 && blocks >= 2; --back) {
      uint8_t data[kInitSurfMarkerSize] = {};
      const int length = ReadBlock(disk, blocks - back, data);
      if (length < 0) {
        result = "InitSurfCheckReadFail";
        break;
      }
      if (static_cast<uint32_t>(length) < kShortestBlock || std::memcmp(data, marker, length - 2) == 0) {
        result = "InitSurfCheckIncomplete";
        break;
      }
    }
    const std::string heading = ScreenText("InitSurfCheckHeader");
    const std::string text = NLS_Text("Screen", result, 1, disk->displayName);
    if (ShowMessage(heading.c_str(), disk->displayName, text.c_str()) != 0) LogError(kModule, __LINE__);
  }

  // The lists go and the disk is unwrapped first; the status window stays up while every indicator
  // is switched off, then closes.
  void Exit() {
    EmptyTopologyList(&sicA);
    EmptyTopologyList(&sicB);
    Unwrap();
    OpenStatus();
    LightsOff();
    CloseStatus();
  }
};

void ShowSoftware(int line, const char* comment, int value) {
  const std::string text = FormatErrorItem("SoftwareError", comment, kModule, line, "", value);
  ShowScreenItem(text);
}

}  // namespace

// Only serials whose letter is 'D' can be free. The checks run in order and the first match
// decides: membership of 'A', 'B', 'U' or 'W' means free, membership of 'C' or 'Y' means not free,
// and being a component of any resource of 'E' to 'V' other than 'U' means not free. A disk
// matching none of these is free.
int DiskIsFree(const ResourceItem* disk, uint32_t node) {
  const char* serial = disk->SerialNumber;
  if (LetterOfSerial(serial) != 'D') return 0;
  for (char f : {'A', 'B', 'U', 'W'})
    if (InFilter(f, node, serial)) return 1;
  for (char f : {'C', 'Y'})
    if (InFilter(f, node, serial)) return 0;
  for (char f = 'E'; f <= 'V'; ++f) {
    if (f == 'U') continue;
    if (ComponentOf(f, node, serial)) return 0;
  }
  return 1;
}

// The first three characters must be hex digits, and then strtol with base 0 must give 512 or 524.
// So "524" is accepted, while "020" reads as octal 16 and is refused.
bool BlockSizeAnswer(const char* answer, uint32_t* size) {
  for (int i = 0; i < 3; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(answer[i]))) return false;
  const long value = std::strtol(answer, nullptr, 0);
  if (value != 512 && value != 524) return false;
  *size = static_cast<uint32_t>(value);
  return true;
}

// The prompt proposes the current size and repeats after each wrong answer. Any AskText result
// other than 1 returns -1, and the 4-byte answer holds 3 characters plus the terminator.
int AskBlockSize(OperatingData*, uint32_t* blockSize) {
  const std::string heading = ScreenText("GetFormatBlockSize");
  for (;;) {
    char proposed[16];
    std::snprintf(proposed, sizeof proposed, "%i", static_cast<int>(*blockSize));
    char answer[4] = {};
    if (AskText(heading.c_str(), proposed, answer, 3) != 1) return -1;
    if (BlockSizeAnswer(answer, blockSize)) return 0;
    ShowScreenItem(ScreenText("WrongBlockSize"));
  }
}

int DiskServiceAids(OperatingData* data, uint32_t node) {
  uint32_t prompts = PromptExit | PromptSelect | PromptHelp | PromptFlashOn | PromptFlashOff | PromptFormat |
                     PromptCertify | PromptServiceMode | PromptDiag | PromptRefresh;
  // The surface-init prompts appear only while NotHidden is false; their actions are guarded again
  // below.
  if (!NotHidden) prompts |= PromptInitSurf | PromptInitSurfCheck;
  ActionScope scope(data, prompts);
  if (!scope.ok()) return -1;
  Aids aids{data, node, {}, {}, {}, {}, nullptr, false};
  EmptyList(&aids.disks, 'D');
  InitTopologyList(&aids.sicA);
  InitTopologyList(&aids.sicB);
  if (aids.Build() != 0) return aids.Fail();
  bool rebuild = true;
  for (;;) {
    // A refresh result of 8 forces a full redraw of the topology.
    if (RefreshServiceStates(data, node, &aids.sicA, &aids.sicB) == 8) rebuild = true;
    aids.CloseStatus();
    if (ShowTopology(&data->screen, &aids.sicA, &aids.sicB, rebuild) != 0) return aids.Fail();
    aids.drawn = true;
    rebuild = false;
    const int32_t action = data->screen.choice.CHOICE_ControlAction;
    const int32_t number = data->screen.choice.itemId;
    if (action == ActionExit) break;
    if (action == ActionRefresh) {
      EmptyTopologyList(&aids.sicA);
      EmptyTopologyList(&aids.sicB);
      if (aids.Build() != 0) return aids.Fail();
      rebuild = true;
      continue;
    }
    TopologyItem* item = nullptr;
    // The separator item selects nothing, so only Help can act on it; disk actions below skip it,
    // as they skip adapter items.
    if (number != kSeparatorItem) {
      item = aids.Nth(number);
      if (item == nullptr) {
        ShowSoftware(__LINE__, "Bad return from Topology Screen - %d", number);
        // Fail's own -1 is dropped here, but the result is the same.
        aids.Fail();
        return -1;
      }
    }
    if (action == ActionHelp) {
      if (ShowHelp(kServiceAidsHelp) != 0) LogError(kModule, __LINE__);
      continue;
    }
    if (item == nullptr || item->identifiedAdapter) continue;
    ResourceItem* disk = aids.Disk(item);
    if (disk == nullptr) {
      ShowSoftware(__LINE__, "Couldn't match Resource and Topology Items", 0);
      aids.Fail();
      return -1;
    }
    switch (action) {
      case ActionSelect: aids.Select(disk); rebuild = true; break;
      case ActionFlashOn:
        if (IaclFlashIndicator(node, 'D', disk->SerialNumber, 1, 1) == 0) item->flashMark = 1;
        rebuild = true;
        break;
      case ActionFlashOff:
        IaclFlashIndicator(node, 'D', disk->SerialNumber, 0, 1);
        // The topology is redrawn only when the item had been marked as flashing.
        rebuild = item->flashMark != 0;
        item->flashMark = 0;
        break;
      case ActionFormat: aids.Format(item, disk); rebuild = true; break;
      case ActionCertify:
        if (IaclCertify(node, disk->SerialNumber) == 0) item->serviceState = ServiceCertifying;
        rebuild = true;
        break;
      case ActionServiceMode: aids.ServiceMode(item, disk); rebuild = true; break;
      case ActionDiag: DiskTest(disk); rebuild = true; break;
      case ActionInitSurf:
        if (!NotHidden) aids.InitSurf(item, disk);
        rebuild = true;
        break;
      case ActionInitSurfCheck:
        if (!NotHidden) aids.InitSurfCheck(disk);
        // The check only shows a message, so no redraw is asked for.
        break;
      default: break;
    }
  }
  // The window goes with its screen, so that the menu below is drawn on
  // what was there before, not on the topology's edges.
  RemoveActiveWindow();
  // On a normal exit the topology screen was drawn at least once in this loop, so it is removed
  // without Fail's InUse check.
  RemoveTopology();
  aids.Exit();
  return 0;
}
