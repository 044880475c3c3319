/*
 * Builds and empties the lists behind the resource screens by querying an adapter node with IACL
 * requests: first a count, then pages of up to 16 entries, each made into a heap-allocated
 * ResourceItem linked into the list's queue. Resource lists keep answer order, except attached
 * disks ('C'), which are also read for disk number and privacy record and kept in disk-number
 * order; candidate lists are ordered by InsertCandidate. A failure while paging shows its error
 * screen and empties the list. Single-resource views, component counts and the state and size
 * texts of the rows are read here too.
 */
#include "resources.h"

#include <cstdio>
#include <cstring>

#include "adapters.h"
#include "cfgassert.h"
#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "nls.h"
#include "privacy.h"
#include "sds.h"
#include "ssalibrary/listpage.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgres";
constexpr int16_t kAppNoSuchFilter = -16;

// One paged list request: the parameter is sent as it stands, with the first index and the wanted
// count written in at the given offsets for each page.
struct ListRequest {
  const char* name;
  uint8_t parm[44];
  uint32_t parmLength;
  uint32_t firstAt;  // where the first index goes in the parameter
  uint32_t countAt;  // and the number wanted
};

void ShowMemoryError(int line, uint32_t size) {
  const std::string text = FormatErrorItem("MemoryError", nullptr, kModule, line, "d", static_cast<int>(size));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

void ShowFailure(const TransactionRequest& r, const char* name, int line) {
  ShowTransactionError(kModule, line, name, r.ApplicationResult, r.NetworkResult, r.DsbResult);
}

// Copies the word out, so an answer offset with any alignment can be read; the value is in host
// byte order.
uint32_t Word(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The entries a list counts, as far as any adapter lists them: a count
// beyond that is a damaged answer, and read as it stands it would have
// storcfg ask for pages without end.
uint32_t ListCount(const uint8_t* at) {
  const uint32_t count = Word(at);
  return count < kMostResources ? count : kMostResources;
}

// A serial whose 15th character is 'D' counts as a disk.
bool IsDisk(const ResourceItem* item) { return item->SerialNumber[D__SERIALNUMBERSIZE - 1] == 'D'; }
char LetterOf(const ResourceItem* item) { return LetterOfSerial(item->SerialNumber); }

// displayName points into SerialNumber unless a display copy was allocated, so only a separate
// copy is freed; the item itself goes last.
void FreeItem(ResourceItem* item) {
  if (item->displayName != nullptr && item->displayName != item->SerialNumber) MemFree(item->displayName);
  if (item->privacy != nullptr) MemFree(item->privacy);
  MemFree(item);
}

// A new item for a list entry; null after the memory error screen.
ResourceItem* NewItem(const uint8_t* entry, uint32_t node, uint8_t remote, uint8_t secondFilter) {
  auto* item = static_cast<ResourceItem*>(MemAlloc(sizeof(ResourceItem), kModule, __LINE__));
  if (item == nullptr) {
    ShowMemoryError(__LINE__, sizeof(ResourceItem));
    return nullptr;
  }
  // Zeroed so the privacy record, disk number and links start empty.
  std::memset(item, 0, sizeof *item);
  // Only 15 serial bytes are copied and the 16th made a terminator; a serial padded with nul bytes
  // is then shorter than 15.
  std::memcpy(item->SerialNumber, entry, D__SERIALNUMBERSIZE);
  item->SerialNumber[D__SERIALNUMBERSIZE] = '\0';
  item->displayName = item->SerialNumber;
  // Bytes 16 and 17 of the 20-byte entry are the state code and the number StateText may show.
  item->state[0] = entry[16];
  item->state[1] = entry[17];
  item->node = node;
  item->remote = remote;
  item->secondFilter = secondFilter;
  // A serial that is not 15 characters long is shown as it stands.
  if (ShortNames && std::strlen(item->SerialNumber) == D__SERIALNUMBERSIZE) {
    auto* copy = static_cast<char*>(MemAlloc(16, kModule, __LINE__));
    if (copy == nullptr) {
      // No display copy exists yet, so the item alone is freed.
      MemFree(item);
      ShowMemoryError(__LINE__, 16);
      return nullptr;
    }
    std::memcpy(copy, item->SerialNumber, 16);
    SerialDisplayForm(copy);
    item->displayName = copy;
  }
  return item;
}

// An entry whose 15 serial bytes are all spaces holds no resource.
bool Blank(const uint8_t* entry) {
  for (uint32_t i = 0; i < D__SERIALNUMBERSIZE; ++i)
    if (entry[i] != ' ') return false;
  return true;
}

// An attached disk's number, from field 2 of its view's attribute block.
int ReadDiskNumber(ResourceItem* item, uint32_t node) {
  uint8_t view[kViewAnswerSize];
  if (ResourceView(item->SerialNumber, FT_DriverManualDisk, node, view) != 0) return -1;
  uint32_t number = 0;
  if (GetSdsField(FT_DriverManualDisk, SdsDiskNumber, node, &number, view + 16) != 0) return -1;
  // The field is cut to 16 bits.
  item->diskNumber = static_cast<uint16_t>(number);
  return 0;
}

// The owner an attached disk's privacy record names, into the item.
int ReadItemPrivacy(ResourceItem* item) {
  char* owner = nullptr;
  if (ReadPrivacy(item->SerialNumber, item->node, &owner) != 0) return -1;
  item->privacy = owner;
  return 0;
}

// Inserts an attached disk by ascending disk number, after the ones of the
// same number; true when it shares its number with one of them.
bool InsertByDiskNumber(FilteredList* list, ResourceItem* item) {
  // Walks to the first item with a higher number, logging each equal one it passes. Example:
  // numbers 1, 3, 3, 5 and a new 3; the walk passes both 3s (a duplicate), stops at 5, and the new
  // item goes between the second 3 and the 5.
  QUE* head = &list->queue;
  bool duplicate = false;
  QUE* q = Que_First(head);
  for (; q != nullptr && q != head; q = Que_Next(q)) {
    auto* other = reinterpret_cast<ResourceItem*>(q);
    if (other->diskNumber == item->diskNumber) {
      duplicate = true;
      if (ErrorLogIsOpen) {
        const std::string text = FormatErrorItem(
            "SoftwareError", "Two disks with same DiskNumber!\nDisk 1: %s\nDisk 2: %s\nDisk Number: %d", kModule,
            __LINE__, "", other->SerialNumber, item->SerialNumber, static_cast<int>(item->diskNumber));
        ErrorLogPrintf("%s\n", text.c_str());
      }
    }
    if (other->diskNumber > item->diskNumber) break;
  }
  // Before q: the first of a higher number, or the head (the end).
  QUE* before = (q == nullptr) ? head : q;
  // Links the item in just before `before`; before the head, that is at the tail.
  item->links.next = before;
  item->links.prev = before->prev;
  before->prev->next = &item->links;
  before->prev = &item->links;
  return duplicate;
}

// Adds one answered page; 0, -1 (list emptied) or -2 (duplicate numbers).
int AddListPage(const uint8_t* entries, uint32_t number, uint32_t node, FilteredList* list, uint8_t remote,
                uint8_t secondFilter) {
  // Blank entries are counted, not listed.
  int blanks = 0;
  bool duplicates = false;
  for (uint32_t i = 0; i < number; ++i) {
    const uint8_t* entry = entries + i * kListEntrySize;
    if (Blank(entry)) {
      ++blanks;
      continue;
    }
    ResourceItem* item = NewItem(entry, node, remote, secondFilter);
    if (item == nullptr) {
      // Empties the whole list, items of earlier pages included.
      EmptyResourceList(list);
      return -1;
    }
    if (list->Filter == FT_DriverManualDisk) {
      // An attached disk needs its disk number and privacy record before it can be placed; if
      // either read fails, the item and the whole list are dropped.
      if (ReadDiskNumber(item, node) != 0 || ReadItemPrivacy(item) != 0) {
        FreeItem(item);
        EmptyResourceList(list);
        return -1;
      }
      if (InsertByDiskNumber(list, item)) duplicates = true;
    } else {
      Que_InsertTail(&list->queue, &item->links);
    }
    ++list->count;
  }
  // Blank serials must be accepted by the user: a failed dialog or any answer but 1 empties the
  // list. Once accepted, the page returns 0.
  if (blanks > 0) {
    char count[16];
    std::snprintf(count, sizeof count, "%d", blanks);
    const std::string heading = NLS_Text("Screen", "ConfirmBlankUIDs", 0);
    const std::string comment = NLS_Text("Screen", "ConfirmBlankUIDsComment", 1, count);
    int answer = 0;
    if (AskYesNo(heading.c_str(), comment.c_str(), 0, &answer) != 0 || answer != 1) {
      EmptyResourceList(list);
      return -1;
    }
    return 0;
  }
  return duplicates ? -2 : 0;
}

enum class PageUse { Resources, Candidates, Components };

// Asks for the pages of a counted list and adds them: 0, -1 (list emptied)
// or -2 (resources only: two disks with one number).
int ReadPages(ListRequest& request, uint32_t count, uint32_t node, FilteredList* list, PageUse use, uint8_t remote,
              uint8_t secondFilter, int diskOrder = 0) {
  bool duplicates = false;
  // Pages by first index: a count of 40 asks for 16 at 0, 16 at 16 and 8 at 32.
  for (uint32_t first = 0; first < count; first += kListPage) {
    const uint32_t wanted = count - first < kListPage ? count - first : kListPage;
    std::memcpy(request.parm + request.firstAt, &first, 4);
    std::memcpy(request.parm + request.countAt, &wanted, 4);
    uint8_t answer[kListAnswerSize] = {};
    TransactionRequest r;
    if (SendIaclRequest(node, request.parm, request.parmLength, answer, sizeof answer, &r) != 0) {
      ShowFailure(r, request.name, __LINE__);
      EmptyResourceList(list);
      return -1;
    }
    const uint32_t n = ListAnswerEntries(answer);
    // The list ended before its count: the adapter counted more than it
    // holds, or lost some since.
    if (n == 0) break;
    if (use == PageUse::Resources) {
      // Entries begin after the 8-byte answer header.
      const int rc = AddListPage(answer + 8, n, node, list, remote, secondFilter);
      // -1 has already emptied the list; -2 is remembered while the other pages are read.
      if (rc == -1) return -1;
      if (rc == -2) duplicates = true;
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      ResourceItem* item = NewItem(answer + 8 + i * kListEntrySize, node, remote, 0);
      if (item == nullptr) {
        EmptyResourceList(list);
        return -1;
      }
      // Components of an attached-disk resource carry privacy records, read as for resources;
      // candidates never do.
      if (use == PageUse::Components && list->Filter == FT_DriverManualDisk && ReadItemPrivacy(item) != 0) {
        FreeItem(item);
        EmptyResourceList(list);
        return -1;
      }
      if (use == PageUse::Candidates)
        InsertCandidate(list, item, diskOrder);
      else
        Que_InsertTail(&list->queue, &item->links);
      ++list->count;
    }
  }
  return duplicates ? -2 : 0;
}

// The count of a counted list at offset 8 of a 12-byte answer: 0, or -1
// after the error screen. A filter the adapter does not have counts 0 when
// `missingIsEmpty`.
int Count(uint32_t node, uint8_t* parm, uint32_t parmLength, const char* name, bool missingIsEmpty,
          uint32_t* count) {
  uint8_t stat[12] = {};
  TransactionRequest r;
  *count = 0;
  if (SendIaclRequest(node, parm, parmLength, stat, sizeof stat, &r) != 0) {
    // Only when the caller accepts a missing filter is application result -16 a silent empty list.
    if (missingIsEmpty && r.ApplicationResult == kAppNoSuchFilter) return 0;
    ShowFailure(r, name, __LINE__);
    return -1;
  }
  *count = ListCount(stat + 8);
  return 0;
}

uint8_t RemoteFlag(uint32_t node) {
  uint8_t info[8];
  if (ReadNodeInformation(node, info) != 0) return 0;
  // A node that cannot be read gives 0; otherwise the flag is 1 for any byte 6 other than 255.
  return info[6] != 255 ? 1 : 0;
}

void StartList(FilteredList* list, char filter) {
  // A queue that was never set up has a null next link; it is initialised before it is emptied.
  if (list->queue.next == nullptr) Que_Init(&list->queue);
  EmptyResourceList(list);
  list->Filter = static_cast<uint8_t>(filter);
}

}  // namespace

std::string OwnerText(const ResourceItem* item) {
  if (item->privacy == nullptr) return "";
  const auto* owner = static_cast<const char*>(item->privacy);
  // strnlen keeps the read within the record's 8 bytes, which need not end in a terminator.
  return std::string(owner, strnlen(owner, 8));
}

uint32_t ListAnswerEntries(const uint8_t answer[328]) {
  // What the answer says it holds, never more than a page: all its area
  // carries.
  const uint32_t n = Word(answer + 4) / kListEntrySize;
  return n > kListPage ? kListPage : n;
}

ResourceItem* NewResourceItem(const char* serial, uint32_t node) {
  // A zeroed entry gives state bytes of 0, and a shorter serial ends in nul bytes.
  uint8_t entry[kListEntrySize] = {};
  std::memcpy(entry, serial, strnlen(serial, D__SERIALNUMBERSIZE));
  return NewItem(entry, node, 0, 0);
}

void FreeResourceItem(ResourceItem* item) { FreeItem(item); }

void EmptyResourceList(FilteredList* list) {
  QUE* head = &list->queue;
  // A never-initialised queue is set up first, so a fresh list can be emptied; items are then
  // freed from the head.
  if (head->next == nullptr) Que_Init(head);
  while (QUE* q = Que_RemoveHead(head)) FreeItem(reinterpret_cast<ResourceItem*>(q));
  list->count = 0;
}

int GenerateResourceList(char filter, uint32_t node, FilteredList* list) {
  CFG_ASSERT((filter >= FT_FirstFilter) && (filter <= FT_LastFilter));
  // 'U' appends to the list that is there, marking its items with the second-filter flag. A failed
  // count leaves that list as it was, and a filter the adapter lacks gives an empty result.
  const bool second = filter == 'U';
  if (!second) {
    StartList(list, filter);
  } else if (list->queue.next == nullptr) {
    StartList(list, filter);
  }
  uint8_t countParm[4] = {};
  // Request code 2 counts the filter's resources; code 3 below lists them, with the first index at
  // byte 4 and the count at byte 8 of a 12-byte parameter.
  IaclHead(countParm, 2, filter, nullptr);
  uint32_t count = 0;
  if (Count(node, countParm, sizeof countParm, "IACL - Resource Count", second, &count) != 0) {
    if (!second) EmptyResourceList(list);
    return -1;
  }
  // With nothing to page, the list stays as started, or for 'U' as it was.
  if (count == 0) return 0;
  const uint8_t remote = RemoteFlag(node);
  ListRequest request{"IACL - Resource List", {}, 12, 4, 8};
  IaclHead(request.parm, 3, filter, nullptr);
  return ReadPages(request, count, node, list, PageUse::Resources, remote, second ? 1 : 0);
}

void InsertCandidate(FilteredList* list, ResourceItem* item, int diskOrder) {
  QUE* head = &list->queue;
  QUE* before = head;  // the end, when no item comes after the new one
  if (IsDisk(item)) {
    // Disks go at the end with diskOrder 0, or at the front with 1.
    if (diskOrder == 1 && Que_First(head) != nullptr) before = Que_First(head);
  } else {
    const char own = LetterOf(item);
    for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q)) {
      const auto* other = reinterpret_cast<const ResourceItem*>(q);
      const bool notBelow = LetterOf(other) >= own;
      // With diskOrder 0 a non-disk goes before the first disk or the first item whose letter is
      // not below its own; with 1 the disks at the front are passed over. Example, order 0: list
      // B, E, disk; inserting C passes B and stops at E, giving B, C, E, disk.
      if ((diskOrder == 0 && (IsDisk(other) || notBelow)) || (diskOrder != 0 && !IsDisk(other) && notBelow)) {
        before = q;
        break;
      }
    }
  }
  item->links.next = before;
  item->links.prev = before->prev;
  before->prev->next = &item->links;
  before->prev = &item->links;
}

int BuildCandidateList(char filter, uint32_t node, const uint8_t attributes[32], int diskOrder, int exchange,
                       const char* serial, FilteredList* list) {
  CFG_ASSERT((filter >= FT_FirstFilter) && (filter <= FT_LastFilter));
  StartList(list, filter);
  uint32_t count = 0;
  ListRequest request{};
  if (exchange) {
    // The resource's own letter is the 15th character of its serial.
    const char letter = LetterOfSerial(serial) != 0 ? LetterOfSerial(serial) : filter;
    uint8_t parm[24] = {};
    IaclHead(parm, 17, letter, serial);
    parm[20] = 'A';
    if (Count(node, parm, sizeof parm, "IACL - Component Exchange Candidate Count", false, &count) != 0) return -1;
    // The exchange list parameter is 32 bytes: first index at 20, count at 24 and the 'A' at 28.
    request = {"IACL - Component Exchange Candidate List", {}, 32, 20, 24};
    IaclHead(request.parm, 18, letter, serial);
    request.parm[28] = 'A';
  } else {
    uint8_t parm[36] = {};
    IaclHead(parm, 5, filter, nullptr);
    // The 32 attribute bytes follow the 4-byte head in both the count and the list request; the
    // list's first index and count go at 36 and 40.
    std::memcpy(parm + 4, attributes, 32);
    if (Count(node, parm, sizeof parm, "IACL - Candidate Count", false, &count) != 0) return -1;
    request = {"IACL - Candidate List", {}, 44, 36, 40};
    IaclHead(request.parm, 6, filter, nullptr);
    std::memcpy(request.parm + 4, attributes, 32);
  }
  if (count == 0) return 0;
  // Any non-zero page result is returned as -1.
  return ReadPages(request, count, node, list, PageUse::Candidates, RemoteFlag(node), 0, diskOrder) == 0 ? 0 : -1;
}

int BuildComponentList(const ResourceItem* resource, char filter, FilteredList* list) {
  StartList(list, filter);
  uint8_t view[kViewAnswerSize];
  if (ResourceView(resource->SerialNumber, filter, resource->node, view) != 0) return -1;
  // The view's word at 8 is the component count, clamped like a list count.
  const uint32_t count = ListCount(view + 8);
  if (count == 0) return 0;
  ListRequest request{"IACL - Component View", {}, 28, 20, 24};
  IaclHead(request.parm, 10, filter, resource->SerialNumber);
  return ReadPages(request, count, resource->node, list, PageUse::Components, resource->remote, 0) == 0 ? 0 : -1;
}

int ResourceView(const char* serial, char letter, uint32_t node, uint8_t answer[52]) {
  uint8_t parm[20] = {};
  IaclHead(parm, 4, letter, serial);
  // Zeroed first, so a failed request leaves a blank view.
  std::memset(answer, 0, kViewAnswerSize);
  TransactionRequest r;
  if (SendIaclRequest(node, parm, sizeof parm, answer, kViewAnswerSize, &r) != 0) {
    ShowFailure(r, "IACL - Resource View", __LINE__);
    return -1;
  }
  return 0;
}

int ComponentCount(char letter, const ResourceItem* item) {
  uint8_t parm[20] = {};
  IaclHead(parm, 4, letter, item->SerialNumber);
  uint8_t stat[12] = {};
  TransactionRequest r;
  // Sends the same view request as ResourceView but keeps only the first 12 bytes, whose word at 8
  // is the component count; a failure shows nothing.
  if (SendIaclRequest(item->node, parm, sizeof parm, stat, sizeof stat, &r) != 0) return -6;
  return static_cast<int>(ListCount(stat + 8));
}

char LetterOfSerial(const char* serial) {
  // A 15-character serial ending in 'C' gives 'C'; a 14-character one gives 0.
  return std::strlen(serial) == D__SERIALNUMBERSIZE ? serial[D__SERIALNUMBERSIZE - 1] : 0;
}

std::string StateText(uint8_t code, uint8_t number) {
  struct Row {
    uint8_t code;
    const char* item;
    bool number;
  };
  static const Row kRows[] = {
      {20, "FS_CandOnline", false},         {21, "FS_CandOffline", false},
      {40, "FS_ResrcOffline", false},       {41, "FS_ResrcOnline", false},
      {42, "FS_ResrcOnlineNonDeg", false},  {43, "FS_ResrcOnlineDeg", false},
      {44, "FS_ResrcOnlineRebuild", true},  {45, "FS_ResrcOnlineExposed", false},
      {46, "FS_ResrcUnknown", false},       {47, "FS_ResrcWrongCache", false},
      {48, "FS_ResrcInaccessibleCache", false}, {49, "FS_ResrcUnrecoverableDataLoss", false},
      {50, "FS_ResrcFormatting", true},     {51, "FS_ResrcFormatFailed", true},
      {52, "FS_ResrcCertifying", true},     {53, "FS_ResrcCertifyFailed", true},
      {54, "FS_ResrcIniting", true},        {55, "FS_ResrcInitFailed", true},
      {60, "FS_CompNotPresent", false},     {61, "FS_CompNotPresentDeconf", false},
      {62, "FS_CompNotPresentBlank", false}, {65, "FS_CompPresent", false},
      {66, "FS_CompPresentRebuild", false}, {67, "FS_CompPresentRebuildMe", false},
      {68, "FS_CompUnknown", false},        {69, "FS_CompIllegalNetwork", false},
      {70, "FS_ResrcInUse", true},          {71, "FS_ResrcDormant", true},
      {80, "FS_ResrcWrapped", false},
  };
  // Rows marked with a number put the second state byte into the text; the others ignore it. An
  // unlisted code such as 99 gives "Unknown - 0x63".
  for (const Row& row : kRows) {
    if (row.code != code) continue;
    if (row.number) return FormatTextItem("Screen", row.item, "d", static_cast<int>(number));
    return NLS_Text("Screen", row.item, 0);
  }
  char text[32];
  std::snprintf(text, sizeof text, "Unknown - 0x%02x", code);
  return text;
}

std::string SizeText(const char* serial, char letter, uint32_t node) {
  // Only letters 'A' to 'Y' have a size; any other letter, including the 0 of a serial of another
  // length, gives an empty text.
  if (letter < 'A' || letter > 'Y') return "";
  uint8_t view[kViewAnswerSize];
  if (ResourceView(serial, letter, node, view) != 0) return "Size Unknown";
  // Block count at 12, block size from the attribute block at 16; without a block size the count
  // is shown alone.
  const uint32_t blocks = Word(view + 12);
  uint32_t blockSize = 0;
  if (GetSdsField(letter, SdsBlockSize, node, &blockSize, view + 16) != 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%ld blocks", static_cast<long>(blocks));
    return text;
  }
  // Multiplied as double: 10,000,000 blocks of 512 bytes make 5,120,000,000, beyond 32 bits.
  return CapacityText(static_cast<double>(blocks) * blockSize);
}
