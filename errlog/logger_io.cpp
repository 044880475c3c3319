/*
 * Wraps each adapter command in a DPB and hands it to Inject. IPN_Transaction turns the outcome
 * into a transaction class, and IpnResult packs that class with the ApplicationResult into one
 * int32. Queue operations go to the proxy node: IPN_ReadEvent loops, waiting while no item is
 * queued yet, and copies the delivered item out of the status area; ReplyToRequest puts a reply
 * code into a request record and sends it back with IPN_Reply. PollAllAdapters sends to every node
 * number without reading the answers. NotifyReportingAdapter first looks up the adapter's node
 * with FindAdapterBySerial.
 */
#include "logger_io.h"

#include <cstring>

#include "logrecord.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "ssalibrary/dpb.h"
#include "ssalibrary/inject.h"

namespace {

// A DDR for n bytes at virtual address p, with its third field left 0.
DDR Area(void* p, uint32_t n) { return DDR{DT_VAddress, p, 0, n}; }

// Used by IPN_PostEvent: one transaction to the proxy node with the given parameter and status
// areas, its class and ApplicationResult packed by IpnResult.
int32_t Queue(uint16_t command, uint32_t service, uint8_t cls, DDR parm, DDR stat) {
  DPB d;
  d.tcb.TCB_Parm = parm;
  d.tcb.TCB_Stat = stat;
  int c = IPN_Transaction(kProxyNode, service, cls, command, d);
  return IpnResult(c, d.tcb.ApplicationResult);
}

}  // namespace

// Sets every request field itself, so callers fill only TCB_Parm and TCB_Stat. The completion code
// is checked first, then the NetworkResult, then the ApplicationResult, and the first failure
// decides the class. For example, completion 0 with a NetworkResult other than 0 overwrites
// whatever the adapter set with -3 and gives class 2.
int IPN_Transaction(uint32_t node, uint32_t service, uint8_t cls, uint16_t command, DPB& d) {
  d.DPB_Number = DPB_Device;
  d.DPB_Flag = 5;
  d.completionRoutine = nullptr;
  d.tcb.nodeNumber = node;
  d.tcb.service = service;
  d.tcb.command = command;
  d.tcb.cls = cls;
  d.tcb.ApplicationResult = 0;
  d.tcb.NetworkResult = 0;
  Inject(&d);
  if (d.completionCode != 0) {
    // Cast through int8_t, so a completion byte of 0xFF becomes -1.
    d.tcb.ApplicationResult = static_cast<int8_t>(d.completionCode);
    return 3;
  }
  if (d.tcb.NetworkResult != 0) {
    d.tcb.ApplicationResult = -3;
    return 2;
  }
  return d.tcb.ApplicationResult != 0 ? 1 : 0;
}

int32_t IPN_ReadEvent(uint32_t node, int32_t* sequence, uint8_t* maskKind, int budget, uint8_t item[136]) {
  uint8_t parm[12] = {};
  uint8_t status[136];
  for (;;) {
    // Each pass writes the wanted number (bytes 0-3, little-endian) and the kind mask (byte 4)
    // again, and clears the status, so no byte of an earlier answer survives.
    plat::StoreLE32(parm, static_cast<uint32_t>(*sequence));
    parm[4] = *maskKind;
    std::memset(status, 0, sizeof status);
    DPB d;
    d.tcb.TCB_Parm = Area(parm, sizeof parm);
    d.tcb.TCB_Stat = Area(status, sizeof status);
    int c = IPN_Transaction(node, 8, 2, 110, d);
    int32_t r = IpnResult(c, d.tcb.ApplicationResult);
    const int16_t app = d.tcb.ApplicationResult;
    // Only "no item yet" is retried, and only while budget remains. A budget of 12 waits 5, 5,
    // then 2 seconds; after that, a further "no item yet" is returned to the caller.
    if (c == 1 && app == kIpnNoItemYet && budget > 0) {
      int wait = budget >= 5 ? 5 : budget;
      // The wait ends as soon as the driver queues the item asked for: a
      // client's request is answered while the client still sleeps.
      plat::WaitForProxyQueue(*sequence - 1, static_cast<uint32_t>(wait) * 1000);
      budget -= wait;
      continue;
    }
    // A -400 answer still carries a delivered item, so it is copied as on success. The status
    // holds the item's number in bytes 0-3, its kind in byte 4 and its body from byte 8.
    if (r == 0 || (c == 1 && app == kIpnItemsLost)) {
      *sequence = static_cast<int32_t>(plat::LoadLE32(status));
      *maskKind = status[4];
      // Kind 1 copies the 64-byte adapter event and kind 16 the 128 bytes of a request that come
      // back; any other kind leaves item untouched.
      if (status[4] == 1)
        std::memcpy(item, status + 8, kAdapterEventSize);
      else if (status[4] == 16)
        std::memcpy(item, status + 8, kItemDeliveredBytes);
    }
    return r;
  }
}

int32_t IPN_GetSequence(uint32_t node, int32_t* sequence) {
  uint8_t status[4] = {};
  DPB d;
  d.tcb.TCB_Stat = Area(status, sizeof status);
  int c = IPN_Transaction(node, 8, 2, 112, d);
  // Written only on class 0, so after a failure the caller's number stays as it was.
  if (c == 0) *sequence = static_cast<int32_t>(plat::LoadLE32(status));
  return IpnResult(c, d.tcb.ApplicationResult);
}

int32_t IPN_Reply(uint32_t node, const uint8_t record[136]) {
  uint8_t copy[kLoggerRequestSize];
  std::memcpy(copy, record, sizeof copy);
  DPB d;
  d.tcb.TCB_Parm = Area(copy, sizeof copy);
  int c = IPN_Transaction(node, 8, 2, 111, d);
  return IpnResult(c, d.tcb.ApplicationResult);
}

int32_t IPN_PostEvent(const uint8_t event[64]) {
  uint8_t copy[kAdapterEventSize];
  std::memcpy(copy, event, sizeof copy);
  return Queue(20, 1, 2, Area(copy, sizeof copy), DDR{});
}

// Any error class takes precedence over the request type. On success the code's sign picks the
// reply: an analyse whose code is 3 gives 1, 0 gives 3, and -1 gives 2.
int32_t ReplyCode(int32_t type, LogResult r) {
  if (r.cls != 0) {
    if (r.cls == kLogLoggerError && r.code == LOGERROR_LogEmpty) return 9;
    if (r.cls == kLogSystemError) return 11;
    if (r.code == LOGERROR_ReloadNoLog) return 12;
    if (r.cls == kLogLoggerError && r.code == LOGERROR_ReloadKeptOld) return 14;
    return 10;
  }
  switch (type) {
    case kFnAnalyseReply: return r.code > 0 ? 1 : r.code == 0 ? 3 : 2;
    case kFnViewReply: return r.code > 0 ? 5 : 6;
    case kFnFixReply: return r.code > 0 ? 7 : 8;
    case kFnReloadReply:
    case kFnClearReply: return 13;
    default: return 4;
  }
}

int32_t ReplyToRequest(uint8_t record[136], LogResult r) {
  int32_t type = static_cast<int32_t>(plat::LoadLE32(record));
  // The reply code goes into bytes 8-11; the reply type must already be in bytes 0-3.
  plat::StoreLE32(record + kReqData, static_cast<uint32_t>(ReplyCode(type, r)));
  return IPN_Reply(kProxyNode, record);
}

void PollAllAdapters() {
  // Results are ignored, so a node that fails does not end the pass.
  for (uint32_t node = 0; node <= 47; ++node) {
    DPB d;
    IPN_Transaction(node, 1, 2, 30, d);
  }
}

int FindAdapterBySerial(const char serial[8], uint32_t* node) {
  // Nodes are tried in rising order, so when two answer with the same serial the lower node is
  // returned. Only the first 8 bytes are compared.
  for (uint32_t n = 11; n <= 48; ++n) {
    char answer[8] = {};
    DPB d;
    d.tcb.TCB_Stat = Area(answer, sizeof answer);
    if (IPN_Transaction(n, 1, 3, 8, d) == 0 && std::memcmp(answer, serial, 8) == 0) {
      *node = n;
      return 1;
    }
  }
  return 0;
}

void NotifyReportingAdapter(const uint8_t event[64]) {
  const char* serial;
  // Disks and adapters carry the serial at event byte 4 and an enclosure at byte 41; any other
  // device kind sends nothing.
  if (event[kEvDeviceKind] == kDeviceDisk || event[kEvDeviceKind] == kDeviceAdapter)
    serial = reinterpret_cast<const char*>(event + kEvSerial);
  else if (event[kEvDeviceKind] == kDeviceEnclosure)
    serial = reinterpret_cast<const char*>(event + 41);
  else
    return;
  uint32_t node = 0;
  if (!FindAdapterBySerial(serial, &node)) return;
  uint8_t none = 0;
  DPB d;
  // A zero-length parameter area that points at a local byte.
  d.tcb.TCB_Parm = DDR{DT_VAddress, &none, 0, 0};
  IPN_Transaction(node, 1, 3, 9, d);
}
