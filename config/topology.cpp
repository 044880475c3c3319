/*
 * Builds, for one node, two ordered lists of the devices on the adapter's loops, one per sic (0
 * and 1), and later refreshes the disks' service states in them. BuildTopologyLists first unwraps
 * wrapped disks, then reads each disk's hop counts with a hardware inquiry and places it in the
 * list whose counts are known. FillGaps then walks the ports position by position with 2/93/7
 * transactions, inserting adapters and unknown devices where the disks' counts leave gaps. A Fill
 * carries one list's target and per-port end flags, so a port whose end has been seen is not
 * walked again. Each list owns its items.
 */
#include "topology.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "nls.h"
#include "resources.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

// Tag for allocations and prefix of log lines.
constexpr const char* kModule = "cfgtopo";
constexpr uint8_t kProbe = 1;
// Kind codes found in stat[10] of a 2/93/7 answer.
constexpr uint8_t kKindLocalAdapter = 252;
constexpr uint8_t kKindAdapter = 251;
// Bits of stat[24]. A walk stops after the first answer that lacks either of them, and a port-0
// probe whose bit for the walked port is clear means there is nothing to walk.
constexpr uint8_t kGoesOnTowardPort1 = 0x40;
constexpr uint8_t kGoesOnTowardPort2 = 0x20;
// An ApplicationResult that makes a failed bounded walk report inconsistent hop counts instead of
// adding an unknown device.
constexpr int16_t kAppInconsistentHops = -1;
// Walk's return value when an answer names the adapter making the requests.
constexpr int kLocalAdapter = -5;
// Resource state codes: a wrapped disk is set to online once it has been unwrapped.
constexpr uint8_t kStateWrapped = 80;
constexpr uint8_t kStateOnline = 41;
// Open-ended walks stop before position 255.
constexpr int kMostPositions = 255;

// Which side of the reference a walk inserts on.
enum class Side { Before, After };

// One list being filled: where its requests go and how far each port's
// walks have come. Once an answer shows the loop's end on a port, no
// further walk of that port is made.
struct Fill {
  // Adapter records searched to identify the adapters that an answer names.
  const CfgList* adapters;
  uint32_t node;
  uint8_t sic;
  TopologyList* list;
  // Indexed by port number 1 or 2; element 0 is unused.
  bool ended[3];
};

bool Known(uint8_t hop) { return hop != kHopUnknown; }

// First, Last and Next return nullptr instead of the list head, so loops over items end on null.
TopologyItem* First(TopologyList* list) {
  QUE* q = Que_First(&list->queue);
  return q == nullptr || q == &list->queue ? nullptr : reinterpret_cast<TopologyItem*>(q);
}
TopologyItem* Last(TopologyList* list) {
  QUE* q = Que_Last(&list->queue);
  return q == nullptr || q == &list->queue ? nullptr : reinterpret_cast<TopologyItem*>(q);
}
TopologyItem* Next(TopologyList* list, TopologyItem* item) {
  QUE* q = Que_Next(&item->links);
  return q == nullptr || q == &list->queue ? nullptr : reinterpret_cast<TopologyItem*>(q);
}

// Splices the item into the circular list just ahead of at, which may be the head so that the item
// is appended. The list count is left to the caller.
void InsertBefore(QUE* at, TopologyItem* item) {
  item->links.next = at;
  item->links.prev = at->prev;
  at->prev->next = &item->links;
  at->prev = &item->links;
}
// After inserts ahead of at's successor, which is the head when at is last, so the item goes to
// the end.
void Insert(TopologyList* list, TopologyItem* at, Side side, TopologyItem* item) {
  InsertBefore(side == Side::Before ? &at->links : at->links.next, item);
  ++list->count;
}

// displayName points into SerialNumber unless ShortDisplay gave the item its own copy; only such a
// copy is freed separately.
void FreeItem(TopologyItem* item) {
  if (item->displayName != nullptr && item->displayName != item->SerialNumber) MemFree(item->displayName);
  MemFree(item);
}

void Unlink(TopologyList* list, TopologyItem* item) {
  Que_Remove(&item->links);
  --list->count;
  FreeItem(item);
}

// A new item with both counts unknown; null when memory ran out.
TopologyItem* NewItem(const char* serial) {
  auto* item = static_cast<TopologyItem*>(MemAlloc(sizeof(TopologyItem), kModule, __LINE__));
  if (item == nullptr) return nullptr;
  std::memset(item, 0, sizeof *item);
  // The serial is cut to 15 characters, and displayName starts out pointing into the item itself.
  std::snprintf(item->SerialNumber, sizeof item->SerialNumber, "%.15s", serial);
  item->displayName = item->SerialNumber;
  item->hop1 = item->hop2 = kHopUnknown;
  item->serviceState = ServiceNormal;
  return item;
}

// The display copy while short names are on.
bool ShortDisplay(TopologyItem* item, bool adapter) {
  // With short names off the item keeps pointing at its serial and nothing is allocated. Adapters
  // show the first 8 serial characters after 4 spaces, padded to 15. Disks are shortened only when
  // their serial is exactly D__SERIALNUMBERSIZE long. On false the item is unchanged, so the
  // caller can simply free it.
  if (!ShortNames) return true;
  auto* copy = static_cast<char*>(MemAlloc(16, kModule, __LINE__));
  if (copy == nullptr) return false;
  if (adapter) {
    std::snprintf(copy, 16, "    %-8.8s   ", item->SerialNumber);
  } else {
    std::memcpy(copy, item->SerialNumber, 16);
    if (std::strlen(copy) == D__SERIALNUMBERSIZE) SerialDisplayForm(copy);
  }
  item->displayName = copy;
  return true;
}

// Compares 8-byte ids while ignoring the lowest bit of the last byte, so ids ending 0x10 and 0x11
// match.
bool SameUid(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, 7) == 0 && (a[7] & ~1u) == (b[7] & ~1u);
}

// Searches every node's adapter entries in turn and returns the first one with a matching id, or
// null.
const AdapterEntry* FindAdapter(const CfgList* adapters, const uint8_t* uid) {
  const QUE* nodes = &adapters->queue;
  for (QUE* n = Que_First(const_cast<QUE*>(nodes)); n != nullptr && n != nodes; n = Que_Next(n)) {
    QUE* entries = &reinterpret_cast<NodeRecord*>(n)->adapters.queue;
    for (QUE* e = Que_First(entries); e != nullptr && e != entries; e = Que_Next(e)) {
      const auto* entry = reinterpret_cast<const AdapterEntry*>(e);
      if (SameUid(entry->uid, uid)) return entry;
    }
  }
  return nullptr;
}

// 2/93/7 about one position of a port's walk, or (probe) about the port.
int AskPosition(const Fill& f, uint8_t port, uint8_t probe, uint8_t position, uint8_t stat[32],
                TransactionRequest* r) {
  // Parameter layout: sic, port, probe flag, four zero bytes, then the position.
  uint8_t parm[8] = {f.sic, port, probe, 0, 0, 0, 0, position};
  *r = MakeRequest(2, 93, 7, f.node);
  r->Parm = parm;
  r->ParmLength = sizeof parm;
  // The answer buffer is cleared first, so bytes the reply leaves unset read as zero.
  std::memset(stat, 0, 32);
  r->Stat = stat;
  r->StatLength = 32;
  const int rc = SendTransaction(r);
  // Parm points at this function's local array, so both pointers are cleared before returning; the
  // caller still reads r's results.
  r->Parm = nullptr;
  r->Stat = nullptr;
  return rc;
}

void LogLine(const std::string& text) {
  if (ErrorLogIsOpen) ErrorLogPrintf("%s", text.c_str());
}

void ShowHopCountError(const TopologyItem* reference) {
  const std::string text = FormatErrorItem("HopCountError", "Inconsistent Hop Counts in Topology List\nCurrent count NOT Right",
                                           kModule, __LINE__, "s", reference->displayName);
  // If showing the error fails, that failure is logged instead.
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
}

// The device an answer names: null for the local adapter (the walk ends
// there), else a new item (*item null when memory ran out).
bool AnsweredDevice(const Fill& f, const uint8_t stat[32], TopologyItem** item) {
  // The kind comes from stat[10] and the 8-byte id from stat[16] onward. Only the two adapter
  // kinds are looked up among the known adapters.
  const uint8_t kind = stat[10];
  const uint8_t* uid = stat + 16;
  const AdapterEntry* entry = nullptr;
  if (kind == kKindLocalAdapter || kind == kKindAdapter) entry = FindAdapter(f.adapters, uid);
  const AdapterEntry* current = CurrentAdapter;
  // The walk has come back to the asking adapter when a local-adapter answer carries
  // CurrentAdapter's id, or when an adapter answer matches an entry whose first 8 serial
  // characters equal CurrentAdapter's.
  if (current != nullptr && ((kind == kKindLocalAdapter && SameUid(uid, current->uid)) ||
                             (kind == kKindAdapter && entry != nullptr &&
                              std::strncmp(entry->serial, current->serial, 8) == 0))) {
    *item = nullptr;
    return false;
  }
  // A known adapter takes its entry's serial and is marked identified; anything else becomes an
  // item named by the unknown-device text. A memory failure leaves *item null and still returns
  // true.
  if (entry != nullptr) {
    *item = NewItem(entry->serial);
    if (*item != nullptr) {
      (*item)->identifiedAdapter = 1;
      if (!ShortDisplay(*item, true)) {
        FreeItem(*item);
        *item = nullptr;
      }
    }
  } else {
    *item = NewItem(NLS_Text("Screen", "SNUnknownDevice", 0));
  }
  return true;
}

// Walks one port from position `from` to `to` (kWalkToEnd: as far as the
// loop goes) and puts each device found next to `reference` on `side`, in
// loop order. 0, -1, or kLocalAdapter when the walk came back to the
// adapter that asks.
int Walk(Fill& f, uint8_t port, TopologyItem* reference, int from, int to, Side side) {
  // A port marked ended returns at once, so one answer that ends the loop stops every later walk
  // of that port in the same fill.
  if (f.ended[port]) return 0;
  const bool toEnd = to == kWalkToEnd;
  TransactionRequest r;
  uint8_t stat[32];
  // A full walk from 0 first probes the port; when the probe answers and the port's bit is clear,
  // there is nothing to walk. A failed probe does not stop the walk.
  if (from == 0 && toEnd && AskPosition(f, port, kProbe, 0, stat, &r) == 0 &&
      (stat[24] & (port == 1 ? kGoesOnTowardPort1 : kGoesOnTowardPort2)) == 0)
    return 0;
  // Open-ended walks, and bounded ones with to >= from, go up; others go down, e.g. from 2 to 0
  // visits 2, 1, 0.
  const int step = toEnd || to >= from ? 1 : -1;
  // Port 1's positions grow along the list, port 2's against it. Where the
  // walk runs away from its side of the reference (devices before the
  // reference found from port 1, after it from port 2), every device goes
  // right next to the reference; otherwise next to the one found before.
  const bool forward = (port == 1) == (step > 0);
  // Example: walking port 1 from 0 up to a reference at hop1 3 on side Before gives forward true
  // and follow false, so positions 0, 1 and 2 each go just before the reference and end up in that
  // order ahead of it. Walking port 2 down from 2 to 0 on side After gives follow true, so each
  // item goes after the previous one.
  const bool follow = (side == Side::After) == forward;
  const uint8_t refThis = port == 1 ? reference->hop1 : reference->hop2;
  const uint8_t refOther = port == 1 ? reference->hop2 : reference->hop1;
  TopologyItem* at = reference;
  for (int position = from; toEnd ? position < kMostPositions : (step > 0 ? position <= to : position >= to);
       position += step) {
    // Any transaction failure counts as no answer.
    const bool answered = AskPosition(f, port, 0, static_cast<uint8_t>(position), stat, &r) == 0;
    TopologyItem* item = nullptr;
    if (!answered) {
      // On an open-ended walk a missing answer ends it quietly. On a bounded walk an unknown
      // device fills the position, unless the adapter reported inconsistent hop counts.
      if (toEnd) return 0;
      if (r.ApplicationResult == kAppInconsistentHops) {
        ShowHopCountError(reference);
        return -1;
      }
      item = NewItem(NLS_Text("Screen", "SNUnknownDevice", 0));
    } else if (!AnsweredDevice(f, stat, &item)) {
      char text[96];
      std::snprintf(text, sizeof text, "%s (%i): Last was the local adapter.\n", kModule, __LINE__);
      LogLine(text);
      return kLocalAdapter;
    }
    // Covers both an allocation failure in NewItem above and one inside AnsweredDevice.
    if (item == nullptr) {
      char text[96];
      std::snprintf(text, sizeof text, "%s Building adapter topology item.\n", kModule);
      LogLine(text);
      ShowErrorText(FormatErrorItem("MemoryError", nullptr, kModule, __LINE__, "d",
                                    static_cast<int>(sizeof(TopologyItem))).c_str());
      return -1;
    }
    // A position's count from the other port follows from the reference when both of the
    // reference's counts are known: with reference hop1 5 and hop2 3, port 1 position 2 gets 3 + 5
    // - 2 = 6 from port 2. A result outside 0 to kHopUnknown - 1 is stored as unknown.
    const int other = Known(refThis) && Known(refOther) ? refOther + refThis - position : kHopUnknown;
    (port == 1 ? item->hop1 : item->hop2) = static_cast<uint8_t>(position);
    (port == 1 ? item->hop2 : item->hop1) = other >= 0 && other < kHopUnknown ? static_cast<uint8_t>(other)
                                                                               : kHopUnknown;
    Insert(f.list, follow ? at : reference, side, item);
    // at moves to each new item, so follow mode chains the insertions in loop order.
    at = item;
    // An answer lacking either stat[24] bit is the last device on this port, so the port is marked
    // ended for the rest of the fill.
    if (answered && (stat[24] & (kGoesOnTowardPort1 | kGoesOnTowardPort2)) !=
                        (kGoesOnTowardPort1 | kGoesOnTowardPort2)) {
      f.ended[port] = true;
      return 0;
    }
  }
  // Also reached when an open-ended walk passes position 254 without finding an end.
  return 0;
}

void LogInconsistent(const char* what, int line, int from, int to) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (%i): Inconsistent Hop Counts in %s (from %i to %i).\n", kModule, line, what,
                from, to);
  LogLine(text);
}

// A throwaway reference with an empty serial and both counts unknown; it is unlinked before
// FillGaps returns.
TopologyItem* PlaceHolder() { return NewItem(""); }

}  // namespace

void InitTopologyList(TopologyList* list) {
  Que_Init(&list->queue);
  list->count = 0;
}

void EmptyTopologyList(TopologyList* list) {
  // A list whose head was never set up (next null, as in a zeroed one) is initialised first, so it
  // can still be emptied. Every item is freed with its display copy.
  if (list->queue.next == nullptr) Que_Init(&list->queue);
  while (QUE* q = Que_RemoveHead(&list->queue)) FreeItem(reinterpret_cast<TopologyItem*>(q));
  list->count = 0;
}

uint8_t ServiceStateOf(uint8_t stateCode) {
  // Codes other than the three working states and wrapped, online included, map to ServiceNormal.
  switch (stateCode) {
    case 50: return ServiceFormatting;
    case 52: return ServiceCertifying;
    case 54: return ServiceInitialising;
    case kStateWrapped: return ServiceWrapped;
    default: return ServiceNormal;
  }
}

int PlaceDisk(TopologyItem* item, uint8_t a1, uint8_t a2, uint8_t b1, uint8_t b2, TopologyList* sicA,
              TopologyList* sicB) {
  // a1 and a2 are the counts from sicA's ports 1 and 2; b1 and b2 are sicB's. Exactly one sic must
  // give a known count. A disk known on both or on neither is shown as a topology error and -1 is
  // returned, leaving the item for the caller to free.
  const bool onA = Known(a1) || Known(a2), onB = Known(b1) || Known(b2);
  if (onA == onB) {
    const std::string text = FormatErrorItem("TopologyError", nullptr, kModule, __LINE__, "sdddd", item->SerialNumber,
                                             a1, a2, b1, b2);
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return -1;
  }
  TopologyList* list = onA ? sicA : sicB;
  // The item takes that sic's counts as its hop1 and hop2.
  item->hop1 = onA ? a1 : b1;
  item->hop2 = onA ? a2 : b2;
  QUE* head = &list->queue;
  QUE* at = head;  // before it: the end
  if (Known(item->hop1)) {
    // Before the first item further from port 1; unknown counts are the
    // furthest of all.
    for (QUE* q = Que_First(head); q != nullptr && q != head; q = Que_Next(q))
      if (reinterpret_cast<TopologyItem*>(q)->hop1 > item->hop1) {
        at = q;
        break;
      }
  } else {
    // From the end, after the first item further from port 2.
    at = Que_First(head) != nullptr ? Que_First(head) : head;
    for (QUE* q = Que_Last(head); q != nullptr && q != head; q = Que_Prev(q))
      if (reinterpret_cast<TopologyItem*>(q)->hop2 > item->hop2) {
        at = q->next;
        break;
      }
  }
  InsertBefore(at, item);
  ++list->count;
  return 0;
}

int FillGaps(const CfgList* adapters, uint32_t node, uint8_t sic, TopologyList* list) {
  Fill f{adapters, node, sic, list, {false, false, false}};
  TopologyItem* holder = nullptr;
  int result = 0;
  // An empty list has no reference to walk from, so a placeholder stands in. Port 1's devices go
  // before it and port 2's after it.
  if (list->count == 0) {
    holder = PlaceHolder();
    if (holder == nullptr) return -1;
    Que_InsertTail(&list->queue, &holder->links);
    ++list->count;
    const int32_t before = list->count;
    const int rc = Walk(f, 1, holder, 0, kWalkToEnd, Side::Before);
    // Coming back to the asking adapter from port 1 means the whole loop was seen from that port,
    // so port 2 is not walked and its counts are derived instead. With n devices found, hop starts
    // at n - 1, so 3 devices get 2, 1, 0 in list order.
    if (rc == kLocalAdapter) {
      // Around the whole loop: the last device found is next to port 2.
      int hop = list->count - before - 1;
      for (TopologyItem* item = First(list); item != nullptr && item != holder; item = Next(list, item))
        item->hop2 = static_cast<uint8_t>(hop--);
    } else if (rc != 0 || Walk(f, 2, holder, 0, kWalkToEnd, Side::After) != 0) {
      result = -1;
    }
    Unlink(list, holder);
    return result;
  }

  TopologyItem* first = First(list);
  // If the first item lacks a count, a placeholder goes before the first item with an unknown
  // hop1, or at the end. It becomes the first item only when the first item's hop1 was unknown.
  if (!Known(first->hop1) || !Known(first->hop2)) {
    holder = PlaceHolder();
    if (holder == nullptr) return -1;
    QUE* at = &list->queue;
    for (TopologyItem* item = first; item != nullptr; item = Next(list, item))
      if (!Known(item->hop1)) {
        at = &item->links;
        break;
      }
    InsertBefore(at, holder);
    ++list->count;
    first = First(list);
  }
  // Devices ahead of the first item: port 1 positions from 0 up to one below its hop1, or to the
  // end when hop1 is unknown. Nothing is walked when hop1 is 0.
  if (!Known(first->hop1) || first->hop1 > 0) {
    const int to = Known(first->hop1) ? first->hop1 - 1 : kWalkToEnd;
    if (Walk(f, 1, first, 0, to, Side::Before) != 0) {
      LogInconsistent("forward list, port 1", __LINE__, 0, to);
      result = -1;
    }
  }

  // q is taken before walking, so devices inserted between p and q are not visited again as p.
  // Each gap is filled from whichever count of q is known: port 1 from just past p up to just
  // before q, else port 2 from just past q toward p, else port 1 open-ended after p. The loop
  // stops at the first failure.
  for (TopologyItem* p = first; result == 0 && p != nullptr;) {
    TopologyItem* q = Next(list, p);
    if (q == nullptr) break;
    const int start = Known(p->hop1) ? p->hop1 + 1 : 0;
    if (Known(q->hop1)) {
      // Adjacent positions, where q->hop1 equals start, need no walk.
      if (q->hop1 != start && Walk(f, 1, p, start, q->hop1 - 1, Side::After) != 0) {
        LogInconsistent("forward list, port 1", __LINE__, start, q->hop1 - 1);
        result = -1;
      }
    } else if (Known(q->hop2)) {
      const int from = q->hop2 + 1;
      const int to = Known(p->hop2) ? p->hop2 - 1 : kWalkToEnd;
      // Skipped when p is already next to q on port 2.
      if ((to == kWalkToEnd || from <= to) && Walk(f, 2, q, from, to, Side::Before) != 0) {
        LogInconsistent("port 2", __LINE__, from, to);
        result = -1;
      }
    } else if (Walk(f, 1, p, start, kWalkToEnd, Side::After) != 0) {
      LogInconsistent("port 1", __LINE__, start, kWalkToEnd);
      result = -1;
    }
    p = q;
  }

  // Devices past the last item are reached from port 2. When its hop2 is unknown the walk is
  // open-ended, and returning to the asking adapter is no failure. Otherwise positions from one
  // below its hop2 down to 0 are placed each after the previous one, e.g. hop2 3 adds positions 2,
  // 1, 0 in that order.
  TopologyItem* last = Last(list);
  if (result == 0 && !Known(last->hop2)) {
    const int rc = Walk(f, 2, last, 0, kWalkToEnd, Side::After);
    if (rc != 0 && rc != kLocalAdapter) {
      LogInconsistent("port 2", __LINE__, 0, kWalkToEnd);
      result = -1;
    }
  } else if (result == 0 && last->hop2 > 0 && Walk(f, 2, last, last->hop2 - 1, 0, Side::After) != 0) {
    LogInconsistent("port 2", __LINE__, last->hop2 - 1, 0);
    result = -1;
  }
  // The placeholder, if one was added, is removed however the fill ended.
  if (holder != nullptr) Unlink(list, holder);
  return result;
}

int BuildTopologyLists(OperatingData* data, uint32_t node, TopologyList* sicA, TopologyList* sicB,
                       const char* serviceMode) {
  // The waiting window is closed before the failure notice is shown.
  WaitingWindow waiting(kModule, __LINE__);
  EmptyTopologyList(sicA);
  EmptyTopologyList(sicB);
  FilteredList* disks = &data->ResourceList;
  // Fills the disk list in data->ResourceList, which stays filled on success.
  bool ok = GenerateResourceList('D', node, disks) == 0;
  // Wrapped disks are taken out of service mode before any count is read:
  // each opens the loop, and every disk's counts depend on it. The disk the
  // user put into service mode on this screen stays as it is.
  for (QUE* q = Que_First(&disks->queue); ok && q != nullptr && q != &disks->queue; q = Que_Next(q)) {
    auto* disk = reinterpret_cast<ResourceItem*>(q);
    // Only the first 16 characters are compared.
    if (serviceMode != nullptr && std::strncmp(disk->SerialNumber, serviceMode, 16) == 0) continue;
    // A disk whose unwrap fails keeps its wrapped state.
    if (disk->state[0] == kStateWrapped && IaclUnwrap(node, disk->SerialNumber) == 0) disk->state[0] = kStateOnline;
  }
  for (QUE* q = Que_First(&disks->queue); ok && q != nullptr && q != &disks->queue; q = Que_Next(q)) {
    auto* disk = reinterpret_cast<ResourceItem*>(q);
    uint8_t answer[16];
    std::memset(answer, 0, sizeof answer);
    // Bytes 8 to 11 are preset to unknown, so counts the inquiry leaves unset stay unknown; byte
    // 12 is the hardware status.
    std::memset(answer + 8, kHopUnknown, 4);
    if (IaclHardwareInquiry(node, disk->SerialNumber, answer) != 0) {
      ok = false;
      break;
    }
    TopologyItem* item = NewItem(disk->SerialNumber);
    // When the display copy fails, the item still points at its own serial, so FreeItem frees just
    // the item.
    if (item == nullptr || !ShortDisplay(item, false)) {
      if (item != nullptr) FreeItem(item);
      ShowErrorText(FormatErrorItem("MemoryError", nullptr, kModule, __LINE__, "d",
                                    static_cast<int>(sizeof(TopologyItem))).c_str());
      ok = false;
      break;
    }
    item->disk = 1;
    item->hardwareStatus = answer[12];
    item->serviceState = ServiceStateOf(disk->state[0]);
    // A disk that no port of the adapter reaches any more (the loop is
    // broken on both of its sides) has no place in either list: the lists
    // show the devices that can be reached, and where the loop is broken.
    if (!Known(answer[8]) && !Known(answer[9]) && !Known(answer[10]) && !Known(answer[11])) {
      FreeItem(item);
      continue;
    }
    // Bytes 11 and 10 are sicA's port 1 and port 2 counts; bytes 9 and 8 are sicB's.
    if (PlaceDisk(item, answer[11], answer[10], answer[9], answer[8], sicA, sicB) != 0) {
      FreeItem(item);
      ok = false;
    }
  }
  // Gaps are filled only after every disk is placed, since the walks use the disks as references.
  if (ok && FillGaps(&data->adapterList, node, 0, sicA) != 0) {
    LogErrorWithComment(kModule, __LINE__, "SicA List");
    ok = false;
  }
  if (ok && FillGaps(&data->adapterList, node, 1, sicB) != 0) {
    LogErrorWithComment(kModule, __LINE__, "SicB List");
    ok = false;
  }
  // On any failure both lists and the disk list are emptied, and a status notice is shown.
  if (ok) return 0;
  EmptyTopologyList(sicA);
  EmptyTopologyList(sicB);
  EmptyResourceList(disks);
  waiting.Close();
  const std::string text = NLS_Text("Screen", "TopologyUnavailable", 0);
  if (StatusWindow(text.c_str(), 2) != 0) LogDisplayStatus(kModule, __LINE__);
  return -1;
}

// Returns 1 when the disk list cannot be read or nothing changed. Returns 8 when some disk entered
// or left formatting, certifying or initialising, or moved among them. Other changes, such as
// wrapped to online, are not copied, and a disk leaving a working state becomes ServiceNormal
// whatever its new state. Disks are matched by exact serial, using the first match only.
int RefreshServiceStates(OperatingData* data, uint32_t node, TopologyList* sicA, TopologyList* sicB) {
  FilteredList* disks = &data->ResourceList;
  if (GenerateResourceList('D', node, disks) != 0) return 1;
  int result = 1;
  for (TopologyList* list : {sicA, sicB}) {
    for (TopologyItem* item = First(list); item != nullptr; item = Next(list, item)) {
      if (!item->disk) continue;
      for (QUE* q = Que_First(&disks->queue); q != nullptr && q != &disks->queue; q = Que_Next(q)) {
        const auto* disk = reinterpret_cast<const ResourceItem*>(q);
        if (std::strcmp(disk->SerialNumber, item->SerialNumber) != 0) continue;
        const uint8_t fresh = ServiceStateOf(disk->state[0]);
        const bool working = fresh == ServiceFormatting || fresh == ServiceCertifying || fresh == ServiceInitialising;
        const bool wasWorking = item->serviceState == ServiceFormatting || item->serviceState == ServiceCertifying ||
                                item->serviceState == ServiceInitialising;
        if ((working || wasWorking) && fresh != item->serviceState) {
          item->serviceState = working ? fresh : static_cast<uint8_t>(ServiceNormal);
          result = 8;
        }
        break;
      }
    }
  }
  // Reached only when the disk list was generated, so it is emptied only in that case.
  EmptyResourceList(disks);
  return result;
}
