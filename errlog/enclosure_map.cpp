/*
 * Keeps two pieces of shared state: a map from disk serials to enclosure ID and slot, built from
 * the SES pages of disks that provide enclosure services, and a short list of logged enclosure
 * fault reports. Every adapter command goes through IPN_Transaction. SES pages are read by
 * SesPassThrough, which opens the device, sends the read with retries and closes it.
 * LookupEnclosureSlot rebuilds the map when 300 seconds have passed and searches it.
 * HandleEnclosureEvent reads pages 1 and 2 of each SES disk on the reporting adapter's node, turns
 * a faulty status into fault items and logs each one, skipping enclosures logged within 2 seconds.
 */
#include "enclosure_map.h"

#include <algorithm>
#include <cstring>

#include "alerts.h"
#include "logfile.h"
#include "logger.h"
#include "logger_io.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "ssalibrary/dpb.h"
#include "ssalibrary/listpage.h"

namespace {

constexpr uint32_t kIaclService = 6;
constexpr uint32_t kDeviceService = 16;
constexpr uint32_t kSerialPage = 16;  // disk serials asked for at a time
constexpr uint32_t kInquiryAnswer = 118;
constexpr uint8_t kReceiveDiagnostic = 28;
constexpr int kSesAttempts = 3;
constexpr uint32_t kFirstRetryMs = 500;

// SES results.
constexpr int16_t kSesNotReady = -17, kSesGone = -4, kSesNoDevice = -40, kSesBusy = -14, kSesGeneration = -22;

// Page 1: the enclosure's logical identifier and its ID.
constexpr uint32_t kPage1LogicalId = 12, kPage1EnclosureId = 40;
// Page 2: status bits and elements.
constexpr uint32_t kPage2Status = 1, kPage2SlotsLow = 12, kPage2SlotsHigh = 48;
constexpr uint8_t kPage2Faulty = 0x06;

std::vector<EnclosureMapEntry> g_map;
uint64_t g_nextRefresh = 0;  // seconds of run time
std::vector<EnclosureReport> g_reports;

DDR Area(void* p, uint32_t n) { return DDR{DT_VAddress, p, 0, n}; }

int Iacl(uint32_t node, void* parm, uint32_t parmSize, void* stat, uint32_t statSize) {
  DPB d;
  d.tcb.TCB_Parm = Area(parm, parmSize);
  d.tcb.TCB_Stat = Area(stat, statSize);
  return IPN_Transaction(node, kIaclService, 2, 101, d);
}

uint32_t QueryDiskCount(uint32_t node) {
  uint8_t parm[4] = {2, 0, 'D', 0};
  uint8_t stat[12] = {};
  // The disk count is the little-endian word at offset 8 of the answer; a failed command counts as
  // no disks.
  return Iacl(node, parm, sizeof parm, stat, sizeof stat) == 0 ? plat::LoadLE32(stat + 8) : 0;
}

// A disk through which the enclosure's pages are read: one that provides
// enclosure services and can be located.
bool SesDevice(uint32_t node, const std::string& serial, uint32_t* device) {
  return IsSesDisk(node, serial) && LocateDeviceBySerial(node, serial, device);
}

bool ReadPage(uint32_t node, uint32_t device, uint8_t page, uint8_t* buffer) {
  return SesPassThrough(kReceiveDiagnostic, page, buffer, node, device) == 0;
}

EnclosureMapEntry* FindMapEntry(const uint8_t logicalId[8]) {
  for (EnclosureMapEntry& e : g_map)
    if (std::memcmp(e.logicalId, logicalId, 8) == 0) return &e;
  return nullptr;
}

// Logs the faults of one report; gives the number of records appended.
int LogEnclosureFaults(const EnclosureReport& report, const LogRecord& event, const char adapterSerial[8],
                       uint8_t alertFlags) {
  int logged = 0;
  for (const FaultItem& f : report.faults) {
    LogRecord r;
    r.b[kRecKind] = 'C';
    plat::StoreLE32(r.b + kRecTime, report.time);
    // Type 23 goes to codes with both 0x50 bits set, which among collected faults are only the
    // four kTemperature codes (0x53 gives 23); the rest get 22 (0x43 gives 22). The serial field
    // carries the enclosure ID padded with blanks.
    r.b[kRecType] = (f[2] & 0x50) == 0x50 ? 23 : 22;
    std::memcpy(r.b + kRecSerial, report.enclosureId, 4);
    std::memset(r.b + kRecSerial + 4, ' ', kSerialLength - 4);
    std::memcpy(r.b + kRecData, f.data(), f.size());
    r.b[kRecDeviceKind] = kDeviceEnclosure;
    std::memcpy(r.b + kRecData + 4, report.logicalId, 8);
    std::memcpy(r.b + kRecData + 13, adapterSerial, 8);
    LogResult appended = LOG_Append(kLogRecordSize, r.b);
    ReportAppend(appended, r.Time());
    // A failed append is reported but neither counted nor alerted.
    if (appended.cls) continue;
    ++logged;
    // Any of the command, SNMP or reserved flags raises an alert. With none of them set, the fault
    // goes back to the adapter as an event; the LINKSPEEDHEALTHCHECK flag alone counts as none.
    if (alertFlags & (kAlertCommand | kAlertSnmp | kAlertReserved)) {
      RaiseAlert(r, "FLT", 0, alertFlags);
    } else {
      uint8_t ev[kAdapterEventSize] = {};
      ev[kEvDeviceKind] = kDeviceEnclosure;
      ev[kEvType] = event.Type();
      std::memcpy(ev + kEvSerial, r.b + kRecSerial, kSerialLength);
      plat::StoreLE32(ev + kEvDataLength, kRecDataMax);
      std::memcpy(ev + kEvData, r.b + kRecData, kRecDataMax);
      NotifyReportingAdapter(ev);
    }
  }
  return logged;
}

}  // namespace

bool IsFilterPresent(uint32_t node, char letter) {
  uint8_t parm[4] = {1, 0, static_cast<uint8_t>(letter), 0};
  uint8_t stat[12] = {};
  return Iacl(node, parm, sizeof parm, stat, sizeof stat) == 0;
}

std::vector<std::string> LoadDiskSerials(uint32_t node) {
  std::vector<std::string> serials;
  // A count above what any adapter lists is a damaged answer: as many as
  // the library reads of one kind are asked for, and the pages end with
  // the first that lists nothing.
  const uint32_t count = std::min(QueryDiskCount(node), kMostResources);
  for (uint32_t first = 0; first < count;) {
    // At most 16 serials are asked for per command: a count of 40 gives requests for 0..15, 16..31
    // and 32..39.
    const uint32_t n = count - first < kSerialPage ? count - first : kSerialPage;
    uint8_t parm[12] = {3, 0, 'D', 0};
    plat::StoreLE32(parm + 4, first);
    plat::StoreLE32(parm + 8, n);
    std::vector<uint8_t> stat(8 + kSnsSize * n);
    if (Iacl(node, parm, sizeof parm, stat.data(), static_cast<uint32_t>(stat.size())) != 0) break;
    // The answer's byte count at offset 4 limits how many entries are taken, never more than
    // requested. Each serial is the first kSerialLength bytes of its entry.
    const uint32_t listed = std::min(n, plat::LoadLE32(stat.data() + 4) / kSnsSize);
    for (uint32_t i = 0; i < listed; ++i)
      serials.emplace_back(reinterpret_cast<const char*>(stat.data() + 8 + kSnsSize * i), kSerialLength);
    if (listed == 0) break;
    first += n;
  }
  return serials;
}

bool IsSesDisk(uint32_t node, const std::string& serial) {
  uint8_t parm[24] = {15, 0, 'D', 0};
  std::memcpy(parm + 4, serial.data(), serial.size() < kSerialLength ? serial.size() : kSerialLength);
  uint8_t stat[kInquiryAnswer] = {};
  // Short serials are zero-padded in the parameter; the disk qualifies when bit 0x40 of byte 22 of
  // the answer is set.
  return Iacl(node, parm, sizeof parm, stat, sizeof stat) == 0 && (stat[22] & 0x40);
}

bool LocateDeviceBySerial(uint32_t node, const std::string& serial, uint32_t* device) {
  uint8_t parm[16] = {};
  std::memcpy(parm, serial.data(), serial.size() < kSerialLength ? serial.size() : kSerialLength);
  parm[15] = 3;
  uint8_t stat[12] = {};
  DPB d;
  d.tcb.TCB_Parm = Area(parm, sizeof parm);
  d.tcb.TCB_Stat = Area(stat, sizeof stat);
  if (IPN_Transaction(node, 1, 2, 32, d) != 0) return false;
  *device = plat::LoadLE32(stat);
  return true;
}

int FindNodeOfDevice(const char serial[kSerialLength], uint32_t* node) {
  const std::string s(serial, kSerialLength);
  uint32_t device = 0;
  // Nodes are tried in order, so the lowest one that locates the serial is given.
  for (uint32_t n = 11; n <= 48; ++n) {
    if (LocateDeviceBySerial(n, s, &device)) {
      *node = n;
      return 1;
    }
  }
  return 0;
}

uint32_t LoggerSesPageLength(uint8_t page) {
  switch (page) {
    case 0: return 11;
    case 1: return 112;
    case 2:
    case 4: return 172;
    case 7: return 772;
    case 8: return 4;
    // Unknown pages give 0, so SesPassThrough clears and asks for nothing. Buffers must hold the
    // page's length, and the callers here pass 172 bytes for pages 1 and 2.
    default: return 0;
  }
}

int SesPassThrough(uint8_t operation, uint8_t page, uint8_t* buffer, uint32_t node, uint32_t device) {
  const uint32_t length = LoggerSesPageLength(page);
  std::memset(buffer, 0, length);
  uint8_t open[8] = {};
  plat::StoreLE32(open, device);
  open[4] = 1;
  open[6] = 1;
  uint8_t handle[4] = {};
  DPB d;
  d.tcb.TCB_Parm = Area(open, sizeof open);
  d.tcb.TCB_Stat = Area(handle, sizeof handle);
  int cls = IPN_Transaction(node, kDeviceService, 2, 50, d);
  if (cls != 0) return cls;

  uint8_t block[14] = {};
  std::memcpy(block, handle, 4);
  block[8] = operation;
  block[9] = 1;
  block[10] = page;
  // The length goes high byte first: 172 gives 0 and 172, and page 7's 772 gives 3 and 4.
  block[11] = static_cast<uint8_t>(length >> 8);
  block[12] = static_cast<uint8_t>(length);
  uint32_t waitMs = kFirstRetryMs;
  for (int attempt = 0; attempt < kSesAttempts; ++attempt) {
    uint8_t stat[4] = {};
    DPB c;
    c.tcb.TCB_Parm = Area(block, sizeof block);
    c.tcb.TCB_Recv = Area(buffer, length);
    c.tcb.TCB_Stat = Area(stat, sizeof stat);
    cls = IPN_Transaction(node, kDeviceService, 2, 59, c);
    if (cls == 0) break;
    const int16_t app = c.tcb.ApplicationResult;
    // These three results end the attempts at once. Busy and generation results set the
    // little-endian word at offset 6 to 2 and retry without waiting. Any other failure waits 500
    // ms before the second attempt and 1000 ms before the third.
    if (app == kSesNoDevice || app == kSesNotReady || app == kSesGone) break;
    if (app == kSesBusy || app == kSesGeneration) {
      plat::StoreLE16(block + 6, 2);
      continue;
    }
    plat::Sleep(waitMs);
    waitMs *= 2;
  }
  // The close is sent whenever the open succeeded, whatever the command's result, and its own
  // result is not looked at.
  DPB close;
  close.tcb.TCB_Parm = Area(handle, sizeof handle);
  IPN_Transaction(node, kDeviceService, 2, 51, close);
  return cls;
}

int FindReportingSlotIndex(const uint8_t* page2) {
  for (int slot = 0; slot < kEnclosureSlots; ++slot) {
    // Slots 1..8 take elements 4 bytes apart from offset 12, and slots 9..16 from offset 48. Index
    // 10 reads offset 56, tests bit 0x01 of byte 58 and gives slot 11. The first reporting slot
    // wins.
    const uint32_t at = slot < 8 ? kPage2SlotsLow + 4 * slot : kPage2SlotsHigh + 4 * (slot - 8);
    if (page2[at + 2] & 0x01) return slot + 1;
  }
  return 0;
}

std::vector<FaultItem> CollectEnclosureFaults(const uint8_t* p) {
  std::vector<FaultItem> faults;
  auto add = [&](uint8_t code) { faults.push_back({0x08, 0x02, code}); };
  // Each group's elements are examined only when the byte before them has bit 0x40. With p[83]
  // flagged and 0x40 in p[95], the third of the eight gives code 0x43.
  if (p[135] & 0x40)
    for (int i = 0; i < 2; ++i)
      if (p[139 + 4 * i] & 0x40) add(static_cast<uint8_t>(0x21 + i));
  if (p[119] & 0x40)
    for (int i = 0; i < 3; ++i)
      if (p[123 + 4 * i] & 0x40) add(static_cast<uint8_t>(0x31 + i));
  if (p[83] & 0x40)
    for (int i = 0; i < 8; ++i)
      if (p[87 + 4 * i] & 0x40) add(static_cast<uint8_t>(0x41 + i));
  if ((p[160] & 0x0F) == 3) add(0x11);
  static const uint8_t kTemperature[4] = {0x53, 0x54, 0x52, 0x51};  // flag bits 0, 1, 2, 3
  for (int bit = 0; bit < 4; ++bit)
    if (p[147] & (1 << bit)) add(kTemperature[bit]);
  if ((p[152] & 0x0F) != 1) add(0x10);
  return faults;
}

void RefreshEnclosureMap() {
  g_map.clear();
  uint8_t page[172];
  for (uint32_t node = 11; node <= 62; ++node) {
    if (!IsFilterPresent(node, 'D')) continue;
    for (const std::string& serial : LoadDiskSerials(node)) {
      uint32_t device = 0;
      if (!SesDevice(node, serial, &device) || !ReadPage(node, device, 1, page)) continue;
      // One entry per logical ID, however many disks and nodes see the enclosure. Each SES disk
      // writes its own serial into the slot its page 2 reports, so only disks that provide
      // enclosure services are placed.
      EnclosureMapEntry* entry = FindMapEntry(page + kPage1LogicalId);
      if (!entry) {
        g_map.emplace_back();
        entry = &g_map.back();
        std::memcpy(entry->logicalId, page + kPage1LogicalId, 8);
        std::memcpy(entry->enclosureId, page + kPage1EnclosureId, 4);
      }
      uint8_t status[172];
      if (!ReadPage(node, device, 2, status)) continue;
      const int slot = FindReportingSlotIndex(status);
      // A reporting element outside the 16 slots has no place in the map.
      if (slot >= 1 && slot <= kEnclosureSlots) std::memcpy(entry->slots[slot - 1], serial.data(), kSerialLength);
    }
  }
}

int LookupEnclosureSlot(const char serial[kSerialLength], char enclosureId[4], uint8_t* slot) {
  const uint64_t now = plat::RunTimeMs() / 1000;
  // g_nextRefresh starts at 0, so the first lookup builds the map; later lookups rebuild it once
  // 300 seconds have passed.
  if (now >= g_nextRefresh) {
    RefreshEnclosureMap();
    g_nextRefresh = now + kEnclosureMapSeconds;
  }
  for (const EnclosureMapEntry& e : g_map) {
    for (int s = 0; s < kEnclosureSlots; ++s) {
      if (std::memcmp(e.slots[s], serial, kSerialLength) == 0) {
        std::memcpy(enclosureId, e.enclosureId, 4);
        *slot = static_cast<uint8_t>(s + 1);
        return 0;
      }
    }
  }
  std::memset(enclosureId, 0, 4);
  *slot = kNoSlot;
  return 1;
}

void FreeEnclosureMap() {
  g_map.clear();
  // g_nextRefresh is kept, so a lookup before it is due sees an empty map;
  // ResetEnclosureStateForTest zeroes it as well.
  g_map.shrink_to_fit();
  g_reports.clear();
}

const std::vector<EnclosureMapEntry>& EnclosureMap() { return g_map; }

bool IsEnclosureEvent(const uint8_t* data) {
  // Two forms of event data qualify, told apart by the low nibble of byte 0.
  return ((data[0] & 0x0F) == 3 && data[1] <= 1 && data[2] == 0xC0) ||
         ((data[0] & 0x0F) == 2 && (data[1] == 0xA0 || data[1] == 0xA1) && data[2] == 6);
}

int HandleEnclosureEvent(const LogRecord& record, uint8_t alertFlags) {
  if (!IsEnclosureEvent(record.Data())) return 0;
  const uint32_t time = record.Time();
  // Reports whose time plus 2 is below the event's time are dropped: one at 100 still counts for
  // an event at 102 and is gone for one at 103. The times compared are record times, not the
  // clock.
  std::erase_if(g_reports, [&](const EnclosureReport& r) {
    return r.faults.empty() || r.time + kEnclosureRepeatSeconds < time;
  });
  uint32_t node = 0;
  char adapter[8];
  std::memcpy(adapter, record.Serial(), sizeof adapter);
  // The first 8 bytes of the record's serial name the adapter; an unknown adapter leaves the event
  // to the caller.
  if (!FindAdapterBySerial(adapter, &node)) return 0;
  int logged = 0;
  bool repeated = false;
  uint8_t page[172];
  for (const std::string& serial : LoadDiskSerials(node)) {
    uint32_t device = 0;
    if (!SesDevice(node, serial, &device) || !ReadPage(node, device, 1, page)) continue;
    const uint8_t* id = page + kPage1LogicalId;
    bool recent = false;
    // An enclosure logged within the window is skipped, including one logged earlier in this loop
    // through another of its disks, so each enclosure is logged at most once per event.
    for (const EnclosureReport& r : g_reports) recent |= std::memcmp(r.logicalId, id, 8) == 0;
    repeated |= recent;
    if (recent) continue;
    EnclosureReport report;
    std::memcpy(report.logicalId, id, 8);
    std::memcpy(report.enclosureId, page + kPage1EnclosureId, 4);
    report.time = time;
    uint8_t status[172];
    // Faults are collected only when bits 0x06 of status byte 1 show a fault.
    if (ReadPage(node, device, 2, status) && (status[kPage2Status] & kPage2Faulty))
      report.faults = CollectEnclosureFaults(status);
    if (report.faults.empty()) continue;  // a report without faults is not kept
    logged += LogEnclosureFaults(report, record, adapter, alertFlags);
    g_reports.push_back(std::move(report));
  }
  // The same status change reported again (by another adapter, or for
  // another enclosure of the same adapter) was logged with its faults
  // already: it is not filed a second time as a plain adapter event.
  if (logged == 0 && repeated) return kEnclosureEventRepeated;
  return logged;
}

void ResetEnclosureStateForTest() {
  FreeEnclosureMap();
  g_nextRefresh = 0;
}
