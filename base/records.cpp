/*
 * Builds the adapter address a request names, creates and frees the SSA root, turns an adapter's
 * or a node's error registers into a failure status, and packs one adapter record (plus its node's
 * bus-slot values) into reply buffers. Both failure-status functions read the registers into a
 * zeroed IPNResult and share one mapping. Any register read that does not report a sick adapter
 * yields 202 with no detail.
 */
#include "base/records.h"

#include <cstring>
#include <new>

#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/status.h"

// A nonzero `local` marks the node's own adapter: its UID is zeroed and `uid` is not read at all.
// Only with local 0 are the eight UID bytes copied.
void MakeAdapterAddress(uint32_t node, uint32_t local, const uint8_t uid[8], AdapterAddress& out) {
  out.nodeNumber = node;
  if (local != 0) {
    out.local = 1;
    std::memset(out.ssaUid, 0, sizeof out.ssaUid);
  } else {
    out.local = 0;
    std::memcpy(out.ssaUid, uid, sizeof out.ssaUid);
  }
}

// With nothrow new, running out of memory gives null instead of throwing, and callers turn that
// null into status 111.
SSA* NewSsaRoot(int32_t loadFilters, bool localOnly) {
  return new (std::nothrow) SSA(loadFilters, localOnly ? SSA::Reach::kLocal : SSA::Reach::kAll);
}

void DeleteSsaRoot(SSA* root) { delete root; }

namespace {

RequestStatus FailureFromRegisters(int32_t rc, const IPNResult& record) {
  RequestStatus s;
  // Only the sick-adapter code gets a detail. Any other return, success included, maps to 202 with
  // Detail and Extra left zero.
  if (rc != kStatusAdapterSick) {
    s.Code = kReqUnusable;
    return s;
  }
  s.Code = kReqAdapterFailed;
  const TransactionReport& r = record.report;
  int16_t app, detail = 0;
  // ApplicationResult is copied byte by byte into an int16, so its alignment in the report does
  // not matter. The first nonzero of the application, network and DSB results becomes Detail. For
  // example, application 0 and network 5 give Detail 5.
  std::memcpy(&app, &r.ApplicationResult, sizeof app);
  if (app != 0)
    detail = app;
  else if (r.NetworkResult != 0)
    detail = r.NetworkResult;
  else
    detail = r.DsbResult;
  s.Detail = static_cast<uint16_t>(detail);
  // Extra carries the first four bytes of the register block unchanged.
  std::memcpy(s.Extra, record.reg, 4);
  return s;
}

}  // namespace

RequestStatus GetAdapterFailureStatus(Adapter& adapter) {
  IPNResult record{};
  int32_t rc = adapter.GetErrorRegisters(record);
  return FailureFromRegisters(rc, record);
}

RequestStatus GetNodeFailureStatus(uint32_t nodeNumber) {
  IPNResult record{};
  // This Node object exists only for this query and is destroyed on return.
  Node node(nodeNumber, 0);
  int32_t rc = node.QuerySickAdapter(record);
  return FailureFromRegisters(rc, record);
}

void FillAdapterRecord(Adapter& adapter, const Adapter* master, uint8_t* nodeRecord, uint8_t* out, bool detail) {
  const AdapterAddress& a = adapter.GetAddress();
  uint32_t level = 0;
  if (adapter.GetLevelCode(level) == kStatusOk) plat::StoreLE32(out + rec::kLevelCode, level);
  // 0 when the node has no master, 1 when this adapter is it, 2 when another adapter is. The test
  // compares addresses, so `master` must be this very object to count as this adapter.
  out[rec::kMaster] = master == nullptr ? 0 : master == &adapter ? 1 : 2;
  const char* serial = adapter.GetSerialNumber();
  // strncpy pads with NULs up to 8 bytes and writes no terminator for a serial of 8 or more. Its
  // bytes end at offset 22, so byte 22 stays zero before kLocalInfo at 23.
  std::strncpy(reinterpret_cast<char*>(out + rec::kSerialNumber), serial ? serial : "", 8);
  std::memcpy(out + rec::kRemoteUid, a.ssaUid, 8);
  plat::StoreLE32(out + rec::kIsLocal, a.local);
  plat::StoreLE16(out + rec::kUnusable, static_cast<uint16_t>(adapter.IsUnavailable()));
  // kLocalInfo first gets the Local flag. It is overwritten below with the fifth bus-slot value
  // when a local adapter answers.
  plat::StoreLE32(out + rec::kLocalInfo, a.local);
  int32_t values[5];
  if (adapter.IsLocal() && adapter.GetBusSlot(values) == kStatusOk) {
    for (int i = 0; i < 4; ++i)
      plat::StoreLE32(nodeRecord + rec::kBusSlot + 4 * i, static_cast<uint32_t>(values[i]));
    plat::StoreLE32(out + rec::kLocalInfo, static_cast<uint32_t>(values[4]));
  }
  // Without `detail`, the fast-write byte and the SIC port records keep the zeros of the caller's
  // buffer.
  if (!detail) return;
  out[rec::kHasFastWrite] = adapter.GetFilter('E') != nullptr ? 1 : 0;
  for (uint32_t sic = 0; sic < 2; ++sic) {
    for (uint32_t port = 0; port < 2; ++port) {
      // There are four 13-byte port records in sic-major order. Sic 1 port 0 lands at 36 + 13 * 2
      // = 62, and the last ends at 36 + 52 = 88, the record's size.
      uint8_t* p = out + rec::kSicPorts + rec::kSicPortRecord * (2 * sic + port);
      // A port the library gives no state for keeps its zeroed bytes.
      if (const SicPortState* s = adapter.GetSicPort(sic, port, 0)) {
        plat::StoreLE32(p, s->State);
        plat::StoreLE32(p + 4, s->Value1);
        plat::StoreLE32(p + 8, s->Value2);
        p[12] = s->Value3;
      }
    }
  }
}
