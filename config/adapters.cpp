/*
 * Builds and shows the host's adapter list. BuildNodeList probes node numbers from kFirstNode to
 * kLastNode and keeps a NodeRecord for each node it accepts. BuildAdapterEntries then gives every
 * node a local AdapterEntry. For paired or other adapters it adds one entry per remote adapter id,
 * numbers all entries with one ordinal sequence and picks a master for pairs. The global
 * CurrentAdapter is set around transactions made for a particular entry and cleared afterwards.
 * g_busSlotWidth carries a local line's column width to the remote lines shown after it.
 */
#include "adapters.h"

#include <cstdio>
#include <cstring>

#include "diagnostics.h"
#include "dialogs.h"
#include "diskactions.h"
#include "serviceaids.h"
#include "errorlog.h"
#include "listscreens.h"
#include "memory.h"
#include "nls.h"
#include "resourceactions.h"
#include "sds.h"
#include "storcfg.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgadap";

// The width of the bus-and-slot part of the last local entry shown.
int g_busSlotWidth = 0;

// The message takes the source line and the byte count; if it cannot be shown, that is only
// logged.
void ShowMemoryError(int line, size_t bytes) {
  const std::string text = FormatErrorItem("MemoryError", nullptr, kModule, line, "d", static_cast<int>(bytes));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

template <typename T>
T* FirstOf(CfgList* list) {
  // The lists are circular with the CfgList's queue as head, so reaching the head again means the
  // end. The cast holds because links is the first member of both record types.
  QUE* q = Que_First(&list->queue);  // null for an empty queue
  return q == nullptr || q == &list->queue ? nullptr : reinterpret_cast<T*>(q);
}

template <typename T>
T* NextOf(CfgList* list, T* item) {
  // Gives null once the next link is the list head, which ends every loop over a list.
  QUE* q = Que_Next(&item->links);
  return q == &list->queue ? nullptr : reinterpret_cast<T*>(q);
}

uint16_t TypeOf(const AdapterEntry* e) { return e->flags & AdapterTypeMask; }

// The bus, slot and kind of card that a node number stands for.
void DeriveFromNodeNumber(NodeRecord* record) {
  // Each range covers eight numbers. Node 23 falls in 21..28, giving bus 1, slot 23 - 20 = 3 and
  // an adapter card; node 35 gives bus 0, slot 5 and a daughter card. A number in no range leaves
  // bus, slot and kind flags at zero.
  const uint32_t n = record->nodeNumber;
  struct Range {
    uint32_t first, base;
    uint8_t bus;
    uint16_t kind;
  } ranges[] = {{11, 10, 0, NodeAdapterCard}, {21, 20, 1, NodeAdapterCard},
                {31, 30, 0, NodeDaughterCard}, {41, 40, 1, NodeDaughterCard}};
  for (const Range& r : ranges) {
    if (n >= r.first && n <= r.first + 7) {
      record->bus = r.bus;
      record->slot = static_cast<uint8_t>(n - r.base);
      record->flags |= r.kind;
      return;
    }
  }
}

void ShowSickAdapter(uint32_t nodeNumber, bool first) {
  uint8_t reg[4] = {};
  // Nothing is shown when the error register cannot be read.
  if (ReadErrorRegister(nodeNumber, reg, sizeof reg) != 1) return;
  uint8_t code[4] = {};
  bool codeRead = false;
  // The code register is read only when the first register byte is 0x21. A failed read is logged,
  // and the code line is then left out.
  if (reg[0] == 0x21) {
    codeRead = ReadErrorCodeRegister(nodeNumber, code, sizeof code) == 1;
    if (!codeRead) LogError(kModule, __LINE__);
  }
  std::string text;
  // The heading goes only before the first sick adapter of a probe; BuildNodeList passes first as
  // true only once.
  if (first) text += std::string(NLS_Text("Screen", "SickAdapters", 0)) + "\n";
  text += NodeDescription(nodeNumber) + "\n";
  text += FormatTextItem("Screen", "SickAdapterErrorReg", "uc", unsigned(reg[0]), int(reg[0]));
  if (codeRead) {
    text += "\n   ";
    text += FormatTextItem("Screen", "SickAdapterErrorCodeReg", "uuu", unsigned(code[0]), unsigned(code[1]),
                           unsigned(code[2]));
  }
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
}

AdapterEntry* NewEntry(NodeRecord* node, int32_t ordinal, uint16_t flags) {
  auto* e = static_cast<AdapterEntry*>(MemAlloc(sizeof(AdapterEntry), kModule, __LINE__));
  if (e == nullptr) {
    ShowMemoryError(__LINE__, sizeof(AdapterEntry));
    return nullptr;
  }
  // Zeroing makes the serial empty, the uid all zero and the priority 0 until the caller fills
  // them.
  std::memset(e, 0, sizeof *e);
  e->ordinal = ordinal;
  e->node = node;
  e->flags = flags;
  return e;
}

// Keeps count equal to the number of queued entries, which RemotePass, ChooseMaster and SetMaster
// test.
void Append(NodeRecord* node, AdapterEntry* e) {
  Que_InsertTail(&node->adapters.queue, &e->links);
  ++node->adapters.count;
}

// 2/97/7 for the current adapter; 0 when answered.
int ReadPriority(uint32_t nodeNumber, uint8_t* priority) {
  uint8_t parm[4] = {};
  uint8_t answer[4] = {};
  TransactionRequest r = MakeRequest(2, 97, 7, nodeNumber);
  r.Parm = parm;
  r.ParmLength = sizeof parm;
  r.Stat = answer;
  r.StatLength = sizeof answer;
  const int rc = SendTransaction(&r);
  *priority = rc == 0 ? answer[0] : 0;
  return rc;
}

// 2/96/7 for the current adapter.
int SendSetMaster(uint32_t nodeNumber, uint8_t priority, TransactionRequest* out) {
  uint8_t parm[4] = {0, priority, 0, 0};
  *out = MakeRequest(2, 96, 7, nodeNumber);
  out->Parm = parm;
  out->ParmLength = sizeof parm;
  const int rc = SendTransaction(out);
  // parm lives on this frame, so the request handed back must not keep a pointer to it. SetMaster
  // reads only its result fields.
  out->Parm = nullptr;
  return rc;
}

}  // namespace

int ReadNodeInformation(uint32_t nodeNumber, uint8_t info[8]) {
  // Zeroing first means a failed read leaves zeros in the caller's buffer.
  std::memset(info, 0, 8);
  TransactionRequest r = MakeRequest(3, 1, 1, nodeNumber);
  r.Stat = info;
  r.StatLength = 8;
  return SendTransaction(&r);
}


uint16_t AdapterTypeFromVpd(const uint8_t* vpd) {
  // Level code "10" gives paired, "03" or "11" gives no-uid, and any other pair of characters
  // gives other.
  const char a = static_cast<char>(vpd[87]), b = static_cast<char>(vpd[88]);
  if (a == '1' && b == '0') return AdapterTypePaired;
  if ((a == '0' && b == '3') || (a == '1' && b == '1')) return AdapterTypeNoUid;
  return AdapterTypeOther;
}

std::string SerialFromVpd(const uint8_t* vpd) {
  // Stops two short of the end so that i + 2 stays inside the 256 bytes.
  for (uint32_t i = 0; i + 2 < 256; ++i) {
    if (vpd[i] == '*' && vpd[i + 1] == 'S' && vpd[i + 2] == 'N') {
      // The value starts four bytes after the '*' and runs eight bytes. A keyword found at offset
      // 245 or later leaves too little room and gives "".
      if (i + 4 + 8 > 256) return "";
      std::string serial(reinterpret_cast<const char*>(vpd + i + 4), 8);
      // The value is cut at its first NUL byte, so a shorter serial comes back unpadded.
      serial.resize(std::strlen(serial.c_str()));
      return serial;
    }
  }
  return "";
}

int BuildNodeList(OperatingData* data) {
  ClearSdsCache();
  // The old list is freed and CurrentAdapter cleared before probing, since it may point into the
  // freed entries.
  FreeNodeList(&data->adapterList);
  CurrentAdapter = nullptr;
  bool firstSick = true;
  for (uint32_t n = kFirstNode; n <= kLastNode; ++n) {
    // Nodes for which the filter query answers 0 get a record. A null record, for a remote node or
    // on no memory, is skipped.
    if (IaclFilterPresent(n, 'A') == 0) {
      NodeRecord* record = BuildNodeRecord(n);
      if (record == nullptr) continue;
      Que_InsertTail(&data->adapterList.queue, &record->links);
      ++data->adapterList.count;
    } else if (n <= kLastSickNode) {
      uint8_t reg[4];
      if (ReadErrorRegister(n, reg, sizeof reg) == 1) {
        ShowSickAdapter(n, firstSick);
        firstSick = false;
      }
    }
  }
  return 0;
}

NodeRecord* BuildNodeRecord(uint32_t nodeNumber) {
  uint8_t info[8];
  const bool answered = ReadNodeInformation(nodeNumber, info) == 0;
  // A node that answers with byte 6 other than 255 gets no record. A node that does not answer
  // still gets one.
  if (answered && info[6] != 255) return nullptr;  // a remote node
  auto* record = static_cast<NodeRecord*>(MemAlloc(sizeof(NodeRecord), kModule, __LINE__));
  if (record == nullptr) {
    LogErrorWithComment(kModule, __LINE__, "MemoryError");
    return nullptr;
  }
  std::memset(record, 0, sizeof *record);
  record->nodeNumber = nodeNumber;
  Que_Init(&record->adapters.queue);
  // Without an answer, the bus, slot and card kind come from the node number alone.
  if (!answered) {
    LogErrorWithComment(kModule, __LINE__, "Node %lu", static_cast<unsigned long>(nodeNumber));
    DeriveFromNodeNumber(record);
    return record;
  }
  // A field of 255 in the answer is not given and stays zero. Byte 5 at 255 marks an adapter card,
  // any other value a daughter card.
  if (info[2] != 255) record->bus = info[2];
  if (info[3] != 255) {
    record->device = info[3];
    record->flags |= NodeDeviceGiven;
  }
  if (info[4] != 255) record->slot = info[4];
  record->flags |= info[5] == 255 ? NodeAdapterCard : NodeDaughterCard;
  return record;
}

int BuildAdapterEntries(CfgList* adapterList) {
  CurrentAdapter = nullptr;
  // Local entries get ordinals 0 to N-1 in list order before any remote entry; with three nodes,
  // the remote entries start at 3.
  int32_t ordinal = 0;
  for (auto* node = FirstOf<NodeRecord>(adapterList); node; node = NextOf(adapterList, node)) {
    uint8_t vpd[256];
    // When the VPD cannot be read, the adapter is taken as paired with an empty serial.
    uint16_t type = AdapterTypePaired;
    std::string serial;
    if (IaclAdapterVpd(node->nodeNumber, vpd, sizeof vpd) == 0) {
      type = AdapterTypeFromVpd(vpd);
      serial = SerialFromVpd(vpd);
    }
    AdapterEntry* e = NewEntry(node, ordinal, static_cast<uint16_t>(AdapterLocal | type));
    if (e == nullptr) return -1;
    // %.8s keeps at most eight characters, which with the NUL fills serial[9].
    std::snprintf(e->serial, sizeof e->serial, "%.8s", serial.c_str());
    // No-uid adapters are not asked and keep an all-zero uid. A failed query also zeroes the uid
    // and shows its error unless the application result is -1.
    if (type != AdapterTypeNoUid) {
      uint8_t parm[4] = {};
      TransactionRequest r = MakeRequest(2, 94, 7, node->nodeNumber);
      r.Parm = parm;
      r.ParmLength = sizeof parm;
      r.Stat = e->uid;
      r.StatLength = sizeof e->uid;
      if (SendTransaction(&r) != 0) {
        std::memset(e->uid, 0, sizeof e->uid);
        if (r.ApplicationResult != -1)
          ShowTransactionError(kModule, __LINE__, "ADAP - Get Adapter UID", r.ApplicationResult, r.NetworkResult,
                               r.DsbResult);
      }
    }
    Append(node, e);
    ++ordinal;
  }
  int sum = 0;
  // Remote passes run only after every node has its local entry first in its list, because
  // RemotePass copies that entry's type.
  for (auto* node = FirstOf<NodeRecord>(adapterList); node; node = NextOf(adapterList, node)) {
    const int n = RemotePass(node, &ordinal);
    // On -1, the entries appended so far stay in their lists.
    if (n < 0) return -1;
    sum += n;
  }
  return sum;
}

int RemotePass(NodeRecord* node, int32_t* nextOrdinal) {
  AdapterEntry* local = FirstOf<AdapterEntry>(&node->adapters);
  if (local == nullptr) return 0;
  const uint16_t type = TypeOf(local);
  // Only other and paired adapters have remote ids queried; no-uid ones give 0.
  if (type != AdapterTypeOther && type != AdapterTypePaired) return 0;

  uint32_t count = 0;
  uint8_t ids[kPeerIdsBytes] = {};
  TransactionRequest r = MakeRequest(2, 153, 9, node->nodeNumber);
  r.Stat = &count;
  r.StatLength = sizeof count;
  r.Recv = ids;
  r.RecvLength = sizeof ids;
  // A failed query adds no remote entries; its error is shown only when the DSB result is nonzero.
  if (SendTransaction(&r) != 0) {
    if (r.DsbResult != 0)
      ShowTransactionError(kModule, __LINE__, "PEER - Get All Adapter UIDs", r.ApplicationResult, r.NetworkResult,
                           r.DsbResult);
    count = 0;
  }
  // The answer area holds 32 ids; a larger count cannot be read from it.
  if (count > kMaxPeerIds) count = kMaxPeerIds;
  // Id 0 of the answer never becomes an entry. With a count of 3, ids 1 and 2 are copied from
  // offsets 8 and 16, and the node ends with three entries.
  for (uint32_t i = 1; i < count; ++i) {
    // Remote entries carry the local entry's type but not the AdapterLocal bit.
    AdapterEntry* e = NewEntry(node, *nextOrdinal, type);
    if (e == nullptr) return -1;
    std::memcpy(e->uid, ids + 8 * i, 8);
    // The serial query is made with the new entry as CurrentAdapter, which is cleared again before
    // the next id.
    CurrentAdapter = e;
    uint8_t parm[4] = {};
    IaclHead(parm, 29, '[', nullptr);
    uint8_t answer[16] = {};
    TransactionRequest s = MakeRequest(2, kIaclCommand, kIaclService, node->nodeNumber);
    s.Parm = parm;
    s.ParmLength = sizeof parm;
    s.Stat = answer;
    s.StatLength = sizeof answer;
    if (SendTransaction(&s) == 0) {
      // The serial comes from answer bytes 8 on, at most eight characters.
      std::snprintf(e->serial, sizeof e->serial, "%.8s", reinterpret_cast<const char*>(answer + 8));
    } else if (s.ApplicationResult != -1) {
      ShowTransactionError(kModule, __LINE__, "IACL - Adapter Serial Number", s.ApplicationResult, s.NetworkResult,
                           s.DsbResult);
    }
    CurrentAdapter = nullptr;
    Append(node, e);
    ++*nextOrdinal;
  }
  // The entry count is returned only for a paired node that gained a remote entry, after choosing
  // its master; every other case gives 0.
  if (type == AdapterTypePaired && node->adapters.count > 1) {
    ChooseMaster(node);
    return node->adapters.count;
  }
  return 0;
}

int ChooseMaster(NodeRecord* node) {
  AdapterEntry* first = FirstOf<AdapterEntry>(&node->adapters);
  // Every path returns 1, so a caller cannot tell whether a master was set.
  if (node->adapters.count < 2 || first == nullptr || TypeOf(first) != AdapterTypePaired) return 1;
  AdapterEntry* saved = CurrentAdapter;
  bool allRead = true;
  // All master flags are cleared first, so any failed read leaves the node with no master.
  for (auto* e = first; e; e = NextOf(&node->adapters, e)) {
    e->flags &= static_cast<uint16_t>(~AdapterMaster);
    CurrentAdapter = e;
    // Each priority is read with that entry as CurrentAdapter; the caller's value is restored
    // after the loop.
    if (ReadPriority(node->nodeNumber, &e->priority) != 0) {
      allRead = false;
      const std::string text = FormatErrorItem("GetMasterPriorityFail", nullptr, kModule, __LINE__, "L",
                                               static_cast<unsigned long>(node->nodeNumber));
      if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    }
  }
  CurrentAdapter = saved;
  if (!allRead) return 1;
  AdapterEntry* master = first;
  // The highest priority wins, and a tie goes to the uid that compares larger byte by byte. With
  // priorities 3, 5 and 5, the 5 with the higher uid becomes master.
  for (auto* e = NextOf(&node->adapters, first); e; e = NextOf(&node->adapters, e)) {
    if (e->priority > master->priority ||
        (e->priority == master->priority && std::memcmp(e->uid, master->uid, 8) > 0))
      master = e;
  }
  master->flags |= AdapterMaster;
  return 1;
}

AdapterEntry* FindEntry(CfgList* adapterList, int32_t ordinal) {
  // Ordinals from BuildAdapterEntries are unique across nodes, so the first match is the only one.
  for (auto* node = FirstOf<NodeRecord>(adapterList); node; node = NextOf(adapterList, node))
    for (auto* e = FirstOf<AdapterEntry>(&node->adapters); e; e = NextOf(&node->adapters, e))
      if (e->ordinal == ordinal) return e;
  return nullptr;
}

bool HasAdapterEntries(CfgList* adapterList) {
  for (auto* node = FirstOf<NodeRecord>(adapterList); node; node = NextOf(adapterList, node))
    if (node->adapters.count > 0) return true;
  return false;
}

void DropAdapterEntries(CfgList* adapterList) {
  for (auto* node = FirstOf<NodeRecord>(adapterList); node; node = NextOf(adapterList, node)) {
    // Que_First gives null or the head for an empty list; either ends the loop.
    while (QUE* q = Que_First(&node->adapters.queue)) {
      if (q == &node->adapters.queue) break;
      Que_Remove(q);
      // CurrentAdapter is cleared when it names the freed entry, so it never dangles.
      if (CurrentAdapter == reinterpret_cast<AdapterEntry*>(q)) CurrentAdapter = nullptr;
      MemFree(q);
    }
    node->adapters.count = 0;
  }
}

void FreeNodeList(CfgList* adapterList) {
  // Entries go first, because they hang off the node records freed next.
  DropAdapterEntries(adapterList);
  while (QUE* q = Que_First(&adapterList->queue)) {
    if (q == &adapterList->queue) break;
    Que_Remove(q);
    MemFree(q);
  }
  // Re-initialized so the head is a valid empty list again.
  Que_Init(&adapterList->queue);
  adapterList->count = 0;
}

std::string EntryDisplayText(const AdapterEntry* e) {
  char text[128];
  const unsigned long nodeNumber = e->node ? e->node->nodeNumber : 0;
  // When none of flag bits 2 to 5 is set, the line is only the node number, as "(23)".
  if ((e->flags & 0x3c) == 0) {
    std::snprintf(text, sizeof text, "(%lu)", nodeNumber);
    return text;
  }
  std::string out;
  // The serial is right-aligned in eight columns.
  std::snprintf(text, sizeof text, "%8.8s", e->serial);
  out = text;
  if (TypeOf(e) == 0) {
    std::snprintf(text, sizeof text, " (via %lu)", nodeNumber);
    out += text;
  } else if (e->flags & AdapterLocal) {
    // The width printed, 13 for " Bus1 - Slot3", is kept for the remote lines that follow. A
    // remote line shown before any local one gets no padding.
    const int width = std::snprintf(text, sizeof text, " Bus%u - Slot%u", unsigned(e->node->bus), unsigned(e->node->slot));
    g_busSlotWidth = width;
    out += text;
    std::snprintf(text, sizeof text, " (%lu)   ", nodeNumber);
    out += text;
  } else {
    // Blanks of that width fill the bus-and-slot column ahead of " (via n)".
    std::snprintf(text, sizeof text, "%*.*s (via %lu)", g_busSlotWidth, g_busSlotWidth, "", nodeNumber);
    out += text;
  }
  // The master text is added only to a paired entry that carries the master flag.
  if (TypeOf(e) == AdapterTypePaired && (e->flags & AdapterMaster)) {
    out += " ";
    out += NLS_Text("Screen", "MasterAdapter", 0);
  }
  return out;
}

std::string NodeDescription(uint32_t nodeNumber) {
  uint8_t info[8];
  char text[64];
  const unsigned long n = nodeNumber;
  // Without an answer, the name comes from the node-number ranges: 35 gives "Bus0-Slot5-Daughter",
  // and 50 gives "Node50".
  if (ReadNodeInformation(nodeNumber, info) != 0) {
    LogErrorWithComment(kModule, __LINE__, "Node %lu", n);
    if (n >= 11 && n <= 18) std::snprintf(text, sizeof text, "Bus0-Slot%lu-Adaptor", n - 10);
    else if (n >= 21 && n <= 28) std::snprintf(text, sizeof text, "Bus1-Slot%lu-Adaptor", n - 20);
    else if (n >= 31 && n <= 38) std::snprintf(text, sizeof text, "Bus0-Slot%lu-Daughter", n - 30);
    else if (n >= 41 && n <= 48) std::snprintf(text, sizeof text, "Bus1-Slot%lu-Daughter", n - 40);
    else std::snprintf(text, sizeof text, "Node%lu", n);
    return text;
  }
  std::string out;
  // Bytes 0 to 4 each print with their own format and are skipped at 255. Bus 1 and slot 3 with
  // the other bytes at 255 give "Bus1 Slot3 ".
  const char* formats[5] = {"%d ", "%d ", "Bus%d ", "Device%d ", "Slot%d "};
  for (int i = 0; i < 5; ++i) {
    if (info[i] == 255) continue;
    std::snprintf(text, sizeof text, formats[i], int(info[i]));
    out += text;
  }
  out += info[5] == 255 ? "Adapter " : "Daughter ";
  std::snprintf(text, sizeof text, " (%lu)", n);
  out += text;
  // Byte 6 at 255 picks the local text, any other value the remote one, left-aligned in seven
  // columns.
  std::snprintf(text, sizeof text, " %-7s", NLS_Text("Screen", info[6] == 255 ? "LocalAdapter" : "RemoteAdapter", 0));
  out += text;
  if (info[7] != 255) {
    std::snprintf(text, sizeof text, " %d", int(info[7]));
    out += text;
  }
  return out;
}

int SetMaster(OperatingData* data, int32_t ordinal) {
  AdapterEntry* q = FindEntry(&data->adapterList, ordinal);
  // Returns 0 without acting unless the target is paired, its node has at least two entries, it is
  // not already master and some entry of the node is master.
  if (q == nullptr || TypeOf(q) != AdapterTypePaired || q->node->adapters.count < 2 || (q->flags & AdapterMaster))
    return 0;
  NodeRecord* node = q->node;
  AdapterEntry* s = nullptr;
  for (auto* e = FirstOf<AdapterEntry>(&node->adapters); e; e = NextOf(&node->adapters, e))
    if (e->flags & AdapterMaster) {
      s = e;
      break;
    }
  if (s == nullptr) return 0;

  struct Step {
    AdapterEntry* entry;
    uint8_t priority;
  } steps[3];
  int count = 0;
  // When the master's priority is 7, the target is set to 1 (unless it already has 1), the master
  // to 2 and the target to 3. Otherwise one step sets the target to the master's priority plus
  // one, so 4 gives 5.
  if (s->priority == 7) {
    if (q->priority != 1) steps[count++] = {q, 1};
    steps[count++] = {s, 2};
    steps[count++] = {q, 3};
  } else {
    steps[count++] = {q, static_cast<uint8_t>(s->priority + 1)};
  }

  WaitingWindow waiting(kModule, __LINE__);
  for (int i = 0; i < count; ++i) {
    CurrentAdapter = steps[i].entry;
    TransactionRequest r;
    // A failure with network result kNetworkMasterChange or kNetworkBusy counts as done. Any other
    // failure ends with -1, removing the list screen if an earlier step went through.
    if (SendSetMaster(node->nodeNumber, steps[i].priority, &r) != 0 && r.NetworkResult != kNetworkMasterChange &&
        r.NetworkResult != kNetworkBusy) {
      ShowTransactionError(kModule, __LINE__, "ADAP - Set Master", r.ApplicationResult, r.NetworkResult,
                           r.DsbResult);
      waiting.Close();
      if (i > 0) RemoveAdapterListScreen();
      CurrentAdapter = nullptr;
      return -1;
    }
    Sleep(1);
  }
  // The pair takes a moment to agree on the new master.
  uint8_t priority = 0;
  CurrentAdapter = s;
  // Polls the old master's priority up to six times, sleeping 2 between tries. After the first
  // answer, one read of the new master picks a last wait of 1 or 4.
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (ReadPriority(node->nodeNumber, &priority) == 0) {
      CurrentAdapter = q;
      Sleep(ReadPriority(node->nodeNumber, &priority) == 0 ? 1 : 4);
      break;
    }
    Sleep(2);
  }
  waiting.Close();
  // CurrentAdapter is left cleared on both return paths that set it.
  CurrentAdapter = nullptr;
  return 0;
}

int AdapterListAction(OperatingData* data) {
  int32_t level = 0;
  // The level taken here is given back on every path past this point, and the caller's level is
  // restored.
  if (TakeScreenLevel(&level) != 0) return -1;
  ScreenRecord& record = data->screen;
  const int32_t savedLevel = record.level;
  bool shown = false;
  int result = 0;
  for (;;) {
    record.level = level;
    if (ShowAdapterList(data) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    shown = true;
    const int32_t action = record.choice.CHOICE_ControlAction;
    const int32_t item = record.choice.itemId;
    if (action == ActionExit) break;
    if (action == ActionSelect) {
      // Select and Set Master act only when some node has entries; a failed action is logged and
      // the loop goes on.
      if (HasAdapterEntries(&data->adapterList) && AdapterMenuAction(data, item) != 0) LogError(kModule, __LINE__);
    } else if (action == ActionHelp) {
      if (ShowHelp(HelpAdapterList) != 0) LogError(kModule, __LINE__);
    } else if (action == ActionSetMaster || action == ActionRefresh) {
      if (action == ActionSetMaster && HasAdapterEntries(&data->adapterList) && SetMaster(data, item) != 0)
        LogError(kModule, __LINE__);
      // After Set Master or Refresh, the next ShowAdapterList call starts with no adapter entries
      // and no list screen.
      DropAdapterEntries(&data->adapterList);
      RemoveAdapterListScreen();
    }
  }
  CurrentAdapter = nullptr;
  // The list's window goes with its data: a window left behind would stay
  // drawn under the main menu, and the next visit would add two more.
  RemoveAdapterListScreen();
  // The active window is removed only if the list was shown at least once.
  if (shown) RemoveActiveWindow();
  record.level = savedLevel;
  GiveScreenLevel();
  return result;
}

int AdapterMenuAction(OperatingData* data, int32_t ordinal) {
  AdapterEntry* entry = FindEntry(&data->adapterList, ordinal);
  if (entry == nullptr) return 0;
  // The chosen entry stays CurrentAdapter while the menu is open and is cleared on both exits.
  CurrentAdapter = entry;
  int32_t level = 0;
  if (TakeScreenLevel(&level) != 0) {
    CurrentAdapter = nullptr;
    return -1;
  }
  ScreenRecord record{};
  record.level = level;
  record.promptMask = PromptExit | PromptSelect | PromptHelp | PromptRefresh;
  int result = 0;
  // rebuild is passed as true only on the first showing and after Refresh.
  bool rebuild = true;
  for (;;) {
    if (ShowAdapterMenu(&record, rebuild) != 0) {
      LogError(kModule, __LINE__);
      result = -1;
      break;
    }
    rebuild = false;
    const int32_t action = record.choice.CHOICE_ControlAction;
    if (action == ActionExit) break;
    if (action == ActionSelect) {
      const int32_t item = record.choice.itemId;
      // The disk lists, the filters' resource lists, the service aids and
      // the diagnostics.
      const uint32_t node = entry->node->nodeNumber;
      int rc = 0;
      // Items 'E' to 'X' and the hot-spare item open the resource list for that letter.
      if ((item >= 'E' && item <= 'X') || item == HotSpareDiskItem) {
        rc = ResourceListAction(data, node, static_cast<char>(item));
      } else if (item == ForeignDiskItem) {
        rc = ForeignDisksAction(data, node);
      } else if (item == AttachDetachDiskItem) {
        rc = AttachedDisksAction(data, node);
      } else if (item == UnownedDiskItem) {
        rc = UnownedDisksAction(data, node);
      } else if (item == ConcurrentDiagnosticsItem) {
        ConcurrentDiagnostic(node, entry->serial);  // its outcome is on the screen
      } else if (item == NonConcurrentDiagnosticsItem) {
        NonConcurrentDiagnostic(node, entry->serial);
      } else if (item == AdapterVpdItem) {
        rc = AdapterVpdAction(node);
      } else if (item == DiskServiceAidsItem) {
        rc = DiskServiceAids(data, node);
      } else {
        // Any other item gets the not-available screen.
        rc = ShowNotAvailable();
      }
      if (rc != 0) LogError(kModule, __LINE__);
    } else if (action == ActionHelp) {
      if (ShowHelp(HelpAdapterMenu) != 0) LogError(kModule, __LINE__);
    } else if (action == ActionRefresh) {
      rebuild = true;
    }
  }
  RemoveAdapterMenu();
  RemoveActiveWindow();
  GiveScreenLevel();
  CurrentAdapter = nullptr;
  return result;
}
