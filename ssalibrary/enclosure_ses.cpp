// SES commands through an enclosure-services disk, the discovery of the
// enclosures, the settings writes and the descriptor page.
#include <algorithm>
#include <cstring>
#include <new>

#include "adapter.h"
#include "enclosure.h"
#include "filter.h"
#include "node.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

// Runs SES diagnostic commands against an enclosure through one of its disks, and uses them to
// find the enclosures behind each adapter, write enclosure IDs, thresholds and control bits, and
// read the descriptor page. Every command goes through RunDiagnosticCommand, which opens the disk,
// sends the command with retries and closes the disk again; the receive and send wrappers,
// discovery and the settings writes all funnel into it. A SesRetryBudget sets a per-thread
// deadline for its scope, and that deadline bounds the retries. Settings writes look up a disk
// again from the enclosure's first slot that has drive data.
constexpr uint8_t kReceiveDiagnostic = 28;
constexpr uint8_t kSendDiagnostic = 29;
// Up to nine tries, with waits starting at kFirstWaitMs and doubling after each one: 1, 2, 4, 8
// seconds and so on, unless a retry budget cuts them short.
constexpr int kAttempts = 9;
constexpr uint32_t kFirstWaitMs = 1000;
constexpr uint32_t kSettleMs = 1000;  // after an enclosure ID was sent

// Application results that end the attempts at once, and those after which
// the command is marked to be retried by the adapter.
bool EndsAttempts(int16_t result) { return result == -40 || result == -4 || result == -17; }
bool AsksForRetryMark(int16_t result) { return result == -14 || result == -22; }

// All bits set marks no deadline; since it is the largest value, std::min in SesRetryBudget keeps
// any real deadline over it.
constexpr uint64_t kNoDeadline = ~uint64_t{0};
// The steady-clock time after which no more retry waits begin.
thread_local uint64_t t_retryDeadline = kNoDeadline;

// Whether a wait of `ms` still ends within this thread's retry budget.
bool WaitFits(uint32_t ms) {
  // With no deadline every wait fits; otherwise a wait that would end after the deadline stops the
  // retries. For example, at 5000 with a deadline of 7000, a 2000 ms wait fits and a 4000 ms one
  // does not.
  return t_retryDeadline == kNoDeadline || plat::GetClock().SteadyMs() + ms <= t_retryDeadline;
}

}  // namespace

// Saves the thread's current deadline and only ever tightens it: a 60000 ms budget opened inside
// one with 10000 ms left keeps the 10000 ms deadline, so a nested scope cannot extend an outer
// limit.
SesRetryBudget::SesRetryBudget(uint32_t ms) : saved_(t_retryDeadline) {
  t_retryDeadline = std::min(saved_, plat::GetClock().SteadyMs() + ms);
}

// Restores the saved deadline, so budgets must end in the reverse order of their start, as scoped
// objects on one thread do.
SesRetryBudget::~SesRetryBudget() { t_retryDeadline = saved_; }

int32_t RunDiagnosticCommand(uint8_t operation, uint8_t page, uint8_t* buffer, const AdapterAddress& address,
                             Resource* disk, uint32_t length, int16_t* failing) {
  // failing stays 0 on every path that returns before a transaction fails, including a missing
  // disk or a device that cannot be located.
  if (failing) *failing = 0;
  if (!disk) return kStatusNoSuchEntry;
  uint32_t device = 0;
  if (int32_t rc = disk->LocateDevice(device); rc != kStatusOk) return rc;

  // Open parameters: the device number little-endian in bytes 0 to 3, and bytes 4 and 6 set to 1;
  // the answer's four bytes are the handle that every later request of this command carries.
  uint8_t open[8] = {};
  plat::StoreLE32(open, device);
  open[4] = 1;
  open[6] = 1;
  uint8_t handle[4] = {};
  Transaction opener(address, 2, 50, 16);
  opener.SetParameterDdr(open, sizeof open);
  opener.SetStatusDdr(handle, sizeof handle);
  int16_t fv = 0;
  if (int32_t rc = opener.Execute(fv); rc != kTrxOk) {
    if (failing) *failing = fv;
    return rc;
  }

  // A zero length takes the page's size from SesPageLength; the length then sizes both the data
  // transfer and the 16-bit length field, so a length over 65535 is cut in the field.
  if (length == 0) length = SesPageLength(page);
  const bool receive = operation == kReceiveDiagnostic;
  // A receive buffer is cleared first, so any bytes the enclosure does not return read as zero.
  if (receive && length) std::memset(buffer, 0, length);
  // Command block: the handle in bytes 0 to 3 and the operation in byte 8; byte 9 is 1 for a
  // receive and 16 for a send, byte 10 carries the page only for a receive, and bytes 11 and 12
  // hold the length big-endian.
  uint8_t block[14] = {};
  std::memcpy(block, handle, 4);
  block[8] = operation;
  block[9] = receive ? 1 : 16;
  block[10] = receive ? page : 0;
  plat::StoreBE16(block + 11, static_cast<uint16_t>(length));
  uint8_t status[4] = {};
  Transaction command(address, 2, 59, 16);
  command.SetParameterDdr(block, sizeof block);
  command.SetStatusDdr(status, sizeof status);
  if (receive)
    command.SetRecvDdr(buffer, length);
  else
    command.SetXmitDdr(buffer, length);

  int32_t rc = kTrxOk;
  uint32_t wait = kFirstWaitMs;
  // Stops at the first success, on a result that EndsAttempts lists, or when the next wait would
  // overrun the thread's retry budget; rc keeps the last attempt's result.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    rc = command.Execute(fv);
    if (rc == kTrxOk) break;
    const int16_t app = command.GetApplicationResult();
    if (EndsAttempts(app)) break;
    // For the results that AsksForRetryMark lists, writes 2 little-endian into bytes 6 and 7 of
    // the command block; once set, it stays for the remaining attempts.
    if (AsksForRetryMark(app)) plat::StoreLE16(block + 6, 2);
    if (!WaitFits(wait)) break;
    plat::Sleep(wait);
    wait *= 2;
  }
  // failing reports the last failing value only when the command finally failed.
  if (failing) *failing = rc == kTrxOk ? 0 : fv;

  // The handle is closed whatever the command's outcome; the close's own result is ignored and the
  // command's result is returned.
  Transaction closer(address, 2, 51, 16);
  closer.SetParameterDdr(handle, sizeof handle);
  closer.Execute();
  return rc;
}

int32_t ReceiveDiagnosticPage(uint8_t page, uint8_t* buffer, const AdapterAddress& address, Resource* disk,
                              uint32_t length) {
  return RunDiagnosticCommand(kReceiveDiagnostic, page, buffer, address, disk, length);
}

int32_t SendDiagnosticPage(uint8_t page, uint8_t* buffer, const AdapterAddress& address, Resource* disk,
                           uint32_t length) {
  return RunDiagnosticCommand(kSendDiagnostic, page, buffer, address, disk, length);
}

// Discovery ---------------------------------------------------------------

void CDrawers::DiscoverAll(Node& node) {
  // The list is cleared first, so CountForAdapter finds nothing and each adapter's enclosures are
  // read anew.
  Clear();
  for (uint32_t i = 0; i < node.GetAdapterCount(); ++i)
    if (Adapter* a = node.GetAdapter(i)) Discover(*a);
}

void CDrawers::Discover(Adapter& adapter, bool withStatus) {
  const char* serial = adapter.GetSerialNumber();
  // An adapter without a serial, or one whose enclosures are already listed, is skipped.
  if (!serial || CountForAdapter(serial) > 0) return;
  Filter* disks = adapter.GetFilter('D');
  if (!disks || !disks->IsPresent()) return;
  disks->RefreshResources(0);
  const AdapterAddress& address = adapter.GetAddress();
  // Walks the loaded disks from the last index down; a loaded count of -1 (no list) runs no
  // iterations.
  for (int32_t i = disks->GetLoadedCount(); i-- > 0;) {
    Resource* disk = nullptr;
    // Only disks whose inquiry flag is set are asked for the configuration page.
    if (disks->GetResource(i, disk) != kStatusOk || !disk || !disk->GetInquiryFlag()) continue;
    uint8_t configuration[112];
    if (ReceiveDiagnosticPage(1, configuration, address, disk, sizeof configuration) != kTrxOk) continue;
    // Several disks can report the same enclosure. The logical ID at byte 12 of page 1 decides
    // whether the enclosure is new, so each enclosure gets one entry and its configuration and
    // thresholds are set only once.
    int32_t index = FindByLogicalId(configuration + 12);
    if (index < 0) {
      list_.emplace_back();
      index = static_cast<int32_t>(list_.size()) - 1;
      list_[index].SetConfiguration(configuration, serial);
      uint8_t thresholds[172];
      if (withStatus && ReceiveDiagnosticPage(5, thresholds, address, disk, sizeof thresholds) == kTrxOk)
        list_[index].SetThresholdsFromPage(thresholds);
    }
    // Status is read through every disk that answers, even for an enclosure already listed, and
    // SetStatus receives the disk it came through.
    uint8_t status[172];
    if (withStatus && ReceiveDiagnosticPage(2, status, address, disk, sizeof status) == kTrxOk)
      list_[index].SetStatus(disk, status, serial);
  }
}

// Settings ----------------------------------------------------------------

int32_t CDrawerEnclosure::SendThroughFirstDrive(const AdapterAddress& address, uint8_t page, uint8_t* buffer,
                                                uint32_t length, int16_t* failing) {
  // The first slot holding drive data supplies the disk; its serial is looked up on a newly built
  // Adapter for the address rather than on the one used in discovery.
  const CDrawerEntity* slot = nullptr;
  for (const CDrawerEntity& s : slots_)
    if (s.GetDriveData()) {
      slot = &s;
      break;
    }
  if (!slot) return kStatusNotADisk;
  Adapter adapter(address, 'D');
  if (adapter.IsUnavailable()) return kStatusAdapterUnusable;
  Filter* disks = adapter.GetFilter('D');
  if (!disks || !disks->IsPresent()) return kStatusFilterMissing;
  Resource* disk = disks->FindResource(slot->GetDriveSerialNumber(), 0);
  if (!disk) return kStatusNotADisk;
  return RunDiagnosticCommand(kSendDiagnostic, page, buffer, address, disk, length, failing);
}

int32_t CDrawerEnclosure::WriteEnclosureId(const AdapterAddress& address, const char newId[4], int16_t* failing) {
  if (failing) *failing = 0;
  // An unchanged ID sends nothing and returns 1, which callers can tell apart from a sent write.
  if (std::memcmp(GetEnclosureId(), newId, 4) == 0) return 1;
  // Page 4, with 8 bytes after its 4-byte head; the new ID fills bytes 8 to 11.
  uint8_t page[12] = {4, 0, 0, 8, 30};
  std::memcpy(page + 8, newId, 4);
  const int32_t rc = SendThroughFirstDrive(address, 4, page, sizeof page, failing);
  // The settle wait follows any attempt that reached the diagnostic command, failed or not; the
  // three codes SendThroughFirstDrive gives before finding a disk return at once.
  if (rc != kStatusNotADisk && rc != kStatusAdapterUnusable && rc != kStatusFilterMissing) plat::Sleep(kSettleMs);
  return rc;
}

int32_t CDrawerEnclosure::WriteThresholds(const AdapterAddress& address, const CDrawerEnclosure& requested,
                                          int16_t* failing) {
  if (failing) *failing = 0;
  const CDrawerTemperature& now = temperature_;
  const CDrawerTemperature& want = requested.temperature_;
  const int32_t hc = want.GetHighCriticalThreshold(), hw = want.GetHighWarningThreshold();
  const int32_t lw = want.GetLowWarningThreshold(), lc = want.GetLowCriticalThreshold();
  const bool hcDiffers = hc != now.GetHighCriticalThreshold(), hwDiffers = hw != now.GetHighWarningThreshold();
  const bool lwDiffers = lw != now.GetLowWarningThreshold(), lcDiffers = lc != now.GetLowCriticalThreshold();
  // A write happens only if some threshold differs and lies in its accepted range; if none does, 1
  // is returned and nothing is sent.
  const bool anything = (hwDiffers && hw >= 25) || (lwDiffers && lw > -20 && lw < 26) || (hcDiffers && hc > 25) ||
                        (lcDiffers && lc >= -19 && lc <= 25);
  if (!anything) return 1;

  uint8_t page[172] = {};
  page[0] = 5;
  // Byte 3 holds the 168 bytes after the 4-byte head, and the generation bytes kept with the
  // enclosure go in bytes 4 to 7.
  page[3] = 168;
  std::memcpy(page + 4, generation_, 4);
  const uint8_t* wanted = want.GetThresholdBytes();
  if (hcDiffers && hc >= 25) page[144] = wanted[0];
  // A new high warning must stay at least 5 below the current high critical: with high critical 60
  // it may be 25 to 55, otherwise byte 145 stays 0.
  if (hwDiffers && hw >= 25 && hw <= now.GetHighCriticalThreshold() - 5) page[145] = wanted[1];
  // Likewise, a low warning must be at least 5 above the current low critical and below 25: a low
  // critical of 0 allows 5 to 24.
  if (lwDiffers && lw < 25 && lw >= now.GetLowCriticalThreshold() + 5) page[146] = wanted[2];
  if (lcDiffers && lc > -20 && lc < 26) page[147] = wanted[3];
  return SendThroughFirstDrive(address, 5, page, sizeof page, failing);
}

int32_t CDrawerEnclosure::WriteControl(const AdapterAddress& address, const CDrawerEnclosure& requested,
                                       int16_t* failing) {
  if (failing) *failing = 0;
  uint8_t page[172] = {};
  bool change = false;
  // A swap bit is written only where both the current and the requested element have it; the power
  // supplies below need it only on the request.
  if (display_.IsSwapped() && requested.display_.IsSwapped()) {
    page[160] |= 0x90;
    change = true;
  }
  for (uint32_t s = 0; s < kSlots; ++s)
    if (slots_[s].IsSwapped() && requested.slots_[s].IsSwapped()) {
      page[SlotElementOffset(s)] = 0x90;
      change = true;
    }
  for (uint32_t n = 0; n < kBypassCards; ++n) {
    uint8_t* e = page + BypassElementOffset(n);
    const CDrawerBypass& want = requested.bypass_[n];
    // A changed forced mode sets byte 0 to 0x80 and puts the requested mode in byte 3; a swap on
    // both sides then ORs 0x90 into the same byte 0.
    if (bypass_[n].GetForcedModeByte() != want.GetForcedModeByte()) {
      e[0] = 0x80;
      e[3] = want.GetForcedModeByte();
      change = true;
    }
    if (bypass_[n].IsSwapped() && want.IsSwapped()) {
      e[0] |= 0x90;
      change = true;
    }
  }
  for (uint32_t n = 0; n < kPowerSupplies; ++n)
    if (requested.power_[n].IsSwapped()) {
      page[136 + 4 * n] |= 0x90;
      change = true;
    }
  // With nothing to change, 1 is returned and nothing is sent; otherwise the head is page 2, this
  // enclosure's status byte, length 168 and the generation bytes.
  if (!change) return 1;
  page[0] = 2;
  page[1] = status_;
  page[3] = 168;
  std::memcpy(page + 4, generation_, 4);
  return SendThroughFirstDrive(address, 2, page, sizeof page, failing);
}

// The descriptor page ----------------------------------------------------

int32_t CDrawerEnclosure::ReadDescriptorPage(uint8_t*& page, const AdapterAddress& address, Resource* disk) {
  // On success the caller owns the new buffer and frees it with delete[]; on failure it is freed
  // here and page is set to null.
  page = new (std::nothrow) uint8_t[kDescriptorPageSize];
  if (!page) return kStatusOutOfMemory;
  const int32_t rc = ReceiveDiagnosticPage(7, page, address, disk, kDescriptorPageSize);
  if (rc != kTrxOk) {
    delete[] page;
    page = nullptr;
  }
  return rc;
}

int32_t CDrawerEnclosure::LoadDescriptors(uint8_t*& page, Adapter* adapter) {
  // 2 means no disk of this adapter can report the page: there is no slot for the adapter, no
  // drive data, no present 'D' filter or no matching resource.
  constexpr int32_t kNoReportingDisk = 2;
  const char* serial = adapter ? adapter->GetSerialNumber() : nullptr;
  const int32_t index = serial ? GetAdapterIndex(serial) : -1;
  if (index < 0) return kStatusAdapterUnusable;
  const CDrawerEntity* slot = FindEntityByAdapter(static_cast<uint8_t>(index), 0);
  if (!slot || !slot->GetDriveData()) return kNoReportingDisk;
  Filter* disks = adapter->GetFilter('D');
  if (!disks || !disks->IsPresent()) return kNoReportingDisk;
  Resource* disk = disks->FindResource(slot->GetDriveSerialNumber(), 0);
  if (!disk) return kNoReportingDisk;
  // A caller's buffer is used as given and must hold kDescriptorPageSize bytes. On failure, only a
  // buffer allocated here is freed; a caller's buffer just has byte 0 cleared.
  const bool mine = page == nullptr;
  if (mine) page = new (std::nothrow) uint8_t[kDescriptorPageSize];
  if (!page) return kStatusOutOfMemory;
  const int32_t rc = ReceiveDiagnosticPage(7, page, adapter->GetAddress(), disk, kDescriptorPageSize);
  if (rc != kTrxOk) {
    if (mine) {
      delete[] page;
      page = nullptr;
    } else {
      page[0] = 0;
    }
  }
  return rc;
}
