// Single actions on a disk or an adapter for the pages' buttons: identify
// lights, attaching a disk to the host and its access, certify, format,
// test, leaving service mode, the next free disk number, switching the
// primary adapter, health checks, cache maintenance and the two diagnostics.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/handlers.h"
#include "base/logger_client.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/status.h"
#include "ssalibrary/transaction.h"

namespace {

constexpr uint32_t kNotFoundForDisk = 4642;
constexpr uint32_t kNoDiskForTest = 400;
constexpr uint32_t kNoCache = 10002;
constexpr uint32_t kHealthProblem = 10000;
constexpr uint32_t kPoweredOff = 10001;
constexpr uint32_t kHardwarePowerState = 2;
constexpr uint32_t kEveryRecordAnalysed = 0;  // analysis type: adapter, disk and link records alike
constexpr uint32_t kSerialWidth = 16;
constexpr uint32_t kReadyWaitMs = 30000;
constexpr uint32_t kPauseAfterFailedResetMs = 10000;

// The health check's verdict: 10000 with its three result bytes when any is
// set.
RequestStatus HealthVerdict(Adapter& adapter) {
  int16_t failing = 0;
  uint8_t report[36] = {};
  const int32_t rc = adapter.SynchronousHealthCheck(failing, report);
  if (rc != kStatusOk) return LibraryStatus(rc);
  if (report[0] == 0 && report[1] == 0 && report[2] == 0) return StatusOf(kReqOk);
  RequestStatus s = StatusOf(kHealthProblem);
  s.Extra[0] = report[0] & 15;
  s.Extra[1] = report[1];
  s.Extra[2] = report[2];
  return s;
}

// The disk of a request's filter; null when the filter or the disk is
// missing.
Resource* FindDisk(Adapter& adapter, char letter, const char* serial) {
  Filter* f = adapter.GetFilter(letter);
  return f ? f->FindResource(serial, 0) : nullptr;
}

// One operation on the adapter built from node number and UID with the
// filter of one letter (or all); `needs` is the status when the adapter
// lacks that filter (0: it need not have it).
template <typename Op>
RequestStatus OnNodeAdapter(const RequestParams& p, char letter, uint32_t needs, Op op) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, letter, status);
  if (!adapter) return status;
  if (needs && !adapter->GetFilter(letter)) return StatusOf(needs);
  return op(*adapter);
}

}  // namespace

// 250: one resource's identify light on or off.
RequestStatus FlashResourceRequest(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  return LibraryStatus(q.filter->FlashResource(q.serial, p.U32(5)));
}

// 760: every disk's light off.
RequestStatus FlashAllOffRequest(const RequestParams& p, ReplyFields&) {
  return OnNodeAdapter(p, '*', 0, [](Adapter& a) { return LibraryStatus(a.FlashAllOff(0)); });
}

// 750: the lights of a mirroring's disks, primaries at the even places of the
// list: mode 0 the primaries on, 1 the secondaries on, 2 all on, 3 all off.
RequestStatus FlashDisks(const RequestParams& p, ReplyFields&) {
  const uint32_t count = p.U32(4), mode = p.U32(5);
  if (count > p.Size(3) / kSerialWidth) return StatusOf(kReqMalformedRequest);
  uint32_t first = 0, step = 1, on = 1;
  switch (mode) {
    case 0: step = 2; break;
    case 1: first = 1, step = 2; break;
    case 2: break;
    case 3: on = 0; break;
    default: return StatusOf(kReqOk);
  }
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, '*', status);
  if (!adapter) return status;
  Filter* disks = adapter->GetFilter('D');
  if (!disks) return StatusOf(kReqNoFilter);
  const char* serials = static_cast<const char*>(p.Data(3));
  int32_t rc = kStatusOk;
  for (uint32_t i = first; i < count; i += step) {
    char serial[16] = {};
    std::memcpy(serial, serials + kSerialWidth * i, 15);
    rc = disks->FlashResource(serial, on);
  }
  return LibraryStatus(rc);
}

// 280: attaches a disk to the host under a number, its boot record deleted
// first when asked.
RequestStatus AttachDisk(const RequestParams& p, ReplyFields&) {
  char serial[16];
  RequestSerial(p, 3, serial);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, 'C', status);
  if (!adapter) return status;
  if (p.U32(5) != 0) {
    Filter* free = adapter->GetFilter('A');
    if (!free && adapter->CreateFilter('A') == kStatusOk) free = adapter->GetFilter('A');
    uint32_t flag = 0;
    if (Resource* disk = free ? free->FindResource(serial, 0) : nullptr) disk->DeleteMasterBootRecord(flag);
  }
  Filter* host = adapter->GetFilter('C');
  if (!host) return StatusOf(kReqNoFilter);
  int16_t failing = 0;
  return LibraryStatus(host->AttachResourceWithStatus(failing, serial, p.U32(4), 0, 1));
}

// 390: the next free host disk number.
RequestStatus GetFreeDiskNumber(const RequestParams& p, ReplyFields& reply) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, 'C', status);
  if (!adapter) return status;
  int16_t failing = 0;
  uint32_t number = 0;
  if (int32_t rc = adapter->GetNextDiskNumber(failing, number); rc != kStatusOk) return LibraryStatus(rc);
  reply.AddU32(number);
  return StatusOf(kReqOk);
}

// 330: a new access state for a disk in host use; the disk is attached again
// under its number so that the host sees the change.
RequestStatus SetResourceAccess(const RequestParams& p, ReplyFields&) {
  const char letter = RequestLetter(p, 3);
  char serial[16];
  RequestSerial(p, 4, serial);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, '*', status);
  if (!adapter) return status;
  Resource* disk = FindDisk(*adapter, letter, serial);
  if (!disk) return StatusOf(kReqNoMemory);
  int16_t failing = 0;
  if (int32_t rc = disk->SetDiskAccess(failing, p.U32(5)); rc != kStatusOk) return LibraryStatus(rc);
  int32_t number = -1;
  disk->GetDiskNumber(failing, number);
  Filter* host = adapter->GetFilter('C');
  if (!host) return StatusOf(kReqNoFilter);
  if (int32_t rc = host->DeleteResource(serial, failing, 0); rc != kStatusOk) return LibraryStatus(rc);
  return LibraryStatus(host->AttachResourceWithStatus(failing, serial, static_cast<uint32_t>(number), 1, 0));
}

// 350: certifies a disk's surface.
RequestStatus CertifyDisk(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, 4, 0)) return q.status;
  Resource* disk = FindDisk(*q.adapter, q.letter, q.serial);
  if (!disk) return StatusOf(kNotFoundForDisk);
  return LibraryStatus(disk->Certify());
}

// 360: formats a disk that is not in use, its usage determined first.
RequestStatus FormatDisk(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, 4, 0)) return q.status;
  Resource* disk = FindDisk(*q.adapter, q.letter, q.serial);
  if (!disk) return StatusOf(kNotFoundForDisk);
  Resource* list[1] = {disk};
  if (q.filter->AssignResourceUsage(1, list) == kStatusOk && disk->UsageCode() == Resource::kUsageUnresolved)
    q.filter->ResolveDiskParent(disk, 0);
  return LibraryStatus(disk->Format(p.U32(5)));
}

// 620: a disk's self-test; the adapter's verdict is the status.
RequestStatus TestDisk(const RequestParams& p, ReplyFields&) {
  char serial[16];
  RequestSerial(p, 3, serial);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, 'D', status);
  if (!adapter) return status;
  Resource* disk = FindDisk(*adapter, 'D', serial);
  if (!disk) return StatusOf(kNoDiskForTest);
  return LibraryStatus(disk->Test());
}

// 380: every disk out of service mode.
RequestStatus ResetServiceMode(const RequestParams& p, ReplyFields&) {
  return OnNodeAdapter(p, 'D', 0, [](Adapter& a) {
    int16_t failing = 0;
    return LibraryStatus(a.ResetServiceMode(failing));
  });
}

// 340: the other adapter of a node's pair becomes the primary.
RequestStatus SwitchPrimaryAdapter(const RequestParams& p, ReplyFields&) {
  std::unique_ptr<SSA> root(NewSsaRoot(0));
  if (!root) return StatusOf(kReqNoMemory);
  Node* node = root->FindNode(p.U32(0));
  if (!node) return StatusOf(kReqNoIacl);
  return LibraryStatus(node->SetMasterIgnoreStatus());
}

// 630: starts the adapter's health check.
RequestStatus StartHealthCheck(const RequestParams& p, ReplyFields&) {
  return OnNodeAdapter(p, '*', 0, [](Adapter& a) {
    int16_t failing = 0;
    return LibraryStatus(a.AsyncHealthCheck(failing));
  });
}

// 640: formats the fast-write cache. An adapter's refusal keeps its result
// in Detail, where the page tells unsynchronised data (-3) apart.
RequestStatus FormatCache(const RequestParams& p, ReplyFields&) {
  return OnNodeAdapter(p, 'E', kNoCache, [](Adapter& a) {
    int16_t failing = 0;
    const int32_t rc = a.FormatCache(failing);
    RequestStatus s = LibraryStatus(rc);
    if (rc == kTrxApplicationFailure) s.Detail = static_cast<uint16_t>(failing);
    return s;
  });
}

// 650: the cache battery's count starts again.
RequestStatus ResetBatteryCount(const RequestParams& p, ReplyFields&) {
  return OnNodeAdapter(p, 'E', kNoCache, [](Adapter& a) { return LibraryStatus(a.ResetBatteryCount()); });
}

// 520: resets the adapter, waits until it is ready and checks its health; a
// failed reset is answered after a pause.
RequestStatus RunNonConcurrentDiagnostics(const RequestParams& p, ReplyFields&) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, 'D', status);
  if (!adapter) return status;
  int16_t failing = 0;
  const int32_t rc = adapter->ResetAdapter(failing);
  if (rc != kStatusOk) {
    plat::Sleep(kPauseAfterFailedResetMs);
    return LibraryStatus(rc);
  }
  adapter->WaitForReady(failing, kReadyWaitMs);
  return HealthVerdict(*adapter);
}

// 510: the diagnostics that leave the adapter at work: its health check,
// then the disks that lost their power, then what the event log of the last
// day tells; the analysis text follows the status when there is one.
RequestStatus RunConcurrentDiagnostics(const RequestParams& p, ReplyFields& reply) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, 'D', status);
  if (!adapter) return status;
  if (RequestStatus health = HealthVerdict(*adapter); health.Code != kReqOk) return health;
  Filter* disks = adapter->GetFilter('D');
  if (!disks) return StatusOf(kReqNoFilter);
  uint8_t unpowered = 0;
  const int32_t n = disks->RefreshResources(0);
  for (int32_t i = 0; i < n && unpowered < 2; ++i) {
    Resource* disk = nullptr;
    if (disks->GetResource(i, disk) != kStatusOk || !disk) continue;
    int16_t failing = 0;
    uint8_t answer[16] = {};
    if (int32_t rc = disk->HardwareInquiry(failing, answer); rc != kStatusOk) return LibraryStatus(rc);
    if (plat::LoadLE32(answer + 12) == kHardwarePowerState) ++unpowered;
  }
  if (unpowered > 0) {
    RequestStatus s = StatusOf(kPoweredOff);
    s.Extra[0] = 3;
    s.Extra[1] = unpowered > 1 ? 1 : 0;
    s.Extra[2] = 192;
    return s;
  }
  std::string file;
  if (uint32_t rc = MakeTempFile(file, kAnalysisDirMax); rc != 0) return StatusOf(rc);
  uint32_t answer = 0;
  RequestStatus s =
      StatusOf(EventLoggerRequest(kFnAnalyse, kEveryRecordAnalysed, file, kAnalysisHours, 0, &answer, p.U32(3)));
  s.Detail = answer;
  if (s.Code == kReqOk && answer == kAnswerReport)
    reply.SetTextFile(file, TextReply::WordsNoNul);
  else
    std::remove(file.c_str());
  return s;
}
