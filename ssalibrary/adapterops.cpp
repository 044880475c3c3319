// The commands an adapter takes about itself: health checks, waiting for
// ready, reset, the fast-write cache functions, service mode, master
// priority, SIC port states, bus and slot, and the error registers.
#include <cstring>
#include <memory>
#include <new>

#include "adapter.h"
#include "filter.h"
#include "iacl.h"
#include "node.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"

namespace {

constexpr uint8_t kHealthCheckOpcode = 20;
constexpr uint8_t kResetServiceModeOpcode = 23;
constexpr uint8_t kFastWriteOpcode = 30;
// The adapter gives this failing value when it returns a health report.
constexpr int16_t kHealthReportPresent = -3;
constexpr uint32_t kHealthReportSize = 36;

}  // namespace

int32_t Adapter::AsyncHealthCheck(int16_t& failingValue) {
  Transaction t(address_, 2, 30, 1);
  return t.Execute(failingValue);
}

int32_t Adapter::SynchronousHealthCheck(int16_t& failingValue, uint8_t report[36]) {
  std::memset(report, 0, kHealthReportSize);
  uint8_t parameter[4];
  IaclHead(parameter, kHealthCheckOpcode, kIaclAdapterLetter);
  uint8_t status[48] = {};
  int32_t rc = SendIacl(address_, parameter, sizeof parameter, status, sizeof status, failingValue);
  // Any other outcome, success included, is returned unchanged with the report still zero.
  if (rc != kTrxApplicationFailure || failingValue != kHealthReportPresent) return rc;
  // The report's byte count is at offset 8 and its bytes start at 12; the count is capped at 36 so
  // the copy fits report.
  uint32_t n = plat::LoadLE32(status + 8);
  if (n > kHealthReportSize) n = kHealthReportSize;
  std::memcpy(report, status + 12, n);
  return kStatusOk;
}

int32_t Adapter::WaitForReady(int16_t& failingValue, uint32_t timeoutMs) {
  uint8_t parameter[4];
  plat::StoreLE32(parameter, timeoutMs);
  Transaction t(address_, 2, 33, 1);
  t.SetParameterDdr(parameter, sizeof parameter);
  return t.Execute(failingValue);
}

int32_t Adapter::ResetAdapter(int16_t& failingValue) {
  Transaction t(address_, 3, 5, 6);
  return t.Execute(failingValue);
}

int32_t Adapter::FormatCache(int16_t& failingValue) {
  uint8_t parameter[4];
  IaclHead(parameter, kFastWriteOpcode, 'E');
  uint8_t status[9] = {};
  return SendIacl(address_, parameter, sizeof parameter, status, sizeof status, failingValue);
}

int32_t Adapter::ResetBatteryCount() {
  uint8_t parameter[8];
  IaclHead(parameter, kFastWriteOpcode, 'E');
  // The request uses the same opcode and letter as FormatCache and differs only by this second
  // word, 1; no status is read back.
  plat::StoreLE32(parameter + 4, 1);
  int16_t failing = 0;
  return SendIacl(address_, parameter, sizeof parameter, nullptr, 0, failing);
}

AdapterAddress Adapter::ServiceModeTarget() {
  AdapterAddress target = address_;
  uint32_t level = 0;
  if (GetLevelCode(level) == kStatusOk && level == kLevelPair) {
    // The pair's master puts disks into service mode and takes them out,
    // for both adapters.
    std::unique_ptr<Node> node(new (std::nothrow) Node(address_.nodeNumber, 1));
    if (node && node->GetState() == Node::kUsable) {
      if (Adapter* master = node->GetMaster()) target = master->GetAddress();
    }
  }
  return target;
}

int32_t Adapter::ResetServiceMode(int16_t& failingValue) {
  const AdapterAddress target = ServiceModeTarget();
  uint8_t parameter[4];
  IaclHead(parameter, kResetServiceModeOpcode, 'D');
  return SendIacl(target, parameter, sizeof parameter, nullptr, 0, failingValue);
}

int32_t Adapter::FlashAllOff(int32_t refresh) {
  Filter* disks = GetFilter('D');
  if (!disks) return kStatusFilterMissing;
  // A count of zero or less skips the loop and gives kStatusOk.
  const int32_t count = disks->RefreshResources(refresh);
  int32_t rc = kStatusOk;
  for (int32_t i = 0; i < count; ++i) {
    Resource* r = nullptr;
    const int32_t got = disks->GetResource(i, r);
    // A disk that cannot be got is skipped and the walk goes on, so the remaining disks still have
    // their lights turned off.
    if (got != kStatusOk || !r) {
      rc = got;
      continue;
    }
    r->FlashOff();
  }
  return rc;
}

int32_t Adapter::GetNextDiskNumber(int16_t& failingValue, uint32_t& number) {
  // This is cleared first so that a missing 'C' filter leaves no stale value.
  failingValue = 0;
  Filter* host = GetFilter('C');
  if (!host) return kStatusFilterMissing;
  return host->GetFreeDeviceNumberWithStatus(failingValue, number, 1);
}

int32_t Adapter::GetMasterPriority(uint8_t& priority) {
  if (unusable_) return kStatusAdapterUnusable;
  uint32_t level = level_;
  // A level that cannot be read stays 0 and is answered as not level "10".
  if (level == 0) GetLevelCode(level);
  if (level != kLevelPair) return kStatusNotPairLevel;
  int32_t rc = kStatusOk;
  if (priorityStale_) {
    const uint8_t zero[4] = {};
    uint8_t status[4] = {};
    Transaction t(address_, 2, 97, 7);
    t.SetParameterDdr(zero, sizeof zero);
    t.SetStatusDdr(status, sizeof status);
    // Only a successful read clears the stale mark, so a failure is retried next call; meanwhile
    // priority gets the last good value, or 0 before any.
    if (t.Execute() == kTrxOk) {
      priority_ = status[0];
      priorityStale_ = 0;
    } else {
      rc = kStatusNoMasterPriority;
    }
  }
  priority = priority_;
  return rc;
}

SicPortState* Adapter::GetSicPort(uint32_t sic, uint32_t port, uint32_t refresh) {
  if (sic > 1 || port > 1) return nullptr;
  SicPortState& s = sicPorts_[sic][port];
  // Operating (3) and not present (1) are kept, while no link (2) and unknown (0) are asked again
  // on every call.
  if (refresh != 1 && (s.State == 3 || s.State == 1)) return &s;
  // The parameter holds the SIC, the port counted from 1, a 1, then the port again, with the rest
  // zero: SIC 1, port 0 gives {1, 1, 1, 1, 0, ...}.
  uint8_t parameter[12] = {static_cast<uint8_t>(sic), static_cast<uint8_t>(port + 1), 1,
                           static_cast<uint8_t>(port + 1)};
  uint8_t status[32] = {};
  Transaction t(address_, 2, 99, 7);
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(status, sizeof status);
  int16_t failing = 0;
  const int32_t rc = t.Execute(failing);
  if (rc == kTrxOk) {
    s.State = 3;
    // A status longer than 4 bytes carries link details, and Value1 of 0 means no link; a shorter
    // one counts as operating with Value1 of 1, which is 20 MB/s.
    if (plat::LoadLE32(status + 4) > 4) {
      s.Value1 = plat::LoadLE16(status + 18);
      s.Value2 = plat::LoadLE16(status + 16);
      s.Value3 = status[14];
      if (s.Value1 == 0) s.State = 2;
    } else {
      s.Value1 = 1;
      s.Value2 = 1;
      s.Value3 = 0;
    }
  } else if (rc == kTrxApplicationFailure && (failing == -8 || failing == -1)) {
    s.State = 1;
  } else {
    s.State = 0;
  }
  return &s;
}

int32_t Adapter::GetBusSlot(int32_t values[5]) {
  if (unusable_) return kStatusAdapterUnusable;
  return QueryBusSlot(address_.nodeNumber, address_.local ? nullptr : address_.ssaUid, values);
}

int32_t Adapter::QueryBusSlot(uint32_t nodeNumber, const uint8_t* remoteUid, int32_t values[5]) {
  uint8_t status[8] = {};
  Transaction t(nodeNumber, remoteUid, 3, 1, 1);
  t.SetStatusDdr(status, sizeof status);
  const int32_t rc = t.Execute();
  if (rc != kTrxOk) return rc;
  // On failure values is left untouched. For example, status bytes 2 to 6 of {4, 255, 7, 255, 0}
  // give {4, -1, 7, 1, 0}.
  for (int i = 0; i < 3; ++i) values[i] = status[2 + i] == 255 ? -1 : status[2 + i];
  values[3] = status[5] == 255 ? 1 : 0;
  values[4] = status[6] == 255 ? 1 : 0;
  return kTrxOk;
}

int32_t Adapter::GetErrorRegisters(IPNResult& record) { return ReadErrorRegisters(record, address_); }

int32_t Adapter::ReadErrorRegisters(IPNResult& record, const AdapterAddress& address) {
  Transaction t(address, 3, 2, 6);
  t.SetStatusDdr(record.reg, sizeof record.reg);
  int32_t rc = t.Execute();
  // A first register byte of '!' marks a sick adapter; the transaction then runs again as command
  // 3 into the same buffer, replacing the registers.
  if (rc == kTrxOk && record.reg[0] == '!') {
    t.SetCommand(3);
    if (t.Execute() == kTrxOk) {
      rc = kStatusAdapterSick;
    } else {
      std::memset(record.reg, 0, sizeof record.reg);
      rc = kStatusErrorCodeUnreadable;
    }
  }
  // The report comes from the last run, which is the second one when the adapter was sick,
  // whatever its result.
  t.GetReport(record.report);
  return rc;
}
