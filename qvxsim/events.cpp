/*
 * Builds the 64-byte events the adapters report and puts each on the engine's proxy queue.
 * NewEvent fills the head, and each Post function fills data bytes from kEventDataAt onward for
 * one kind of event. ReportDiskLoss combines them for a disk that stops serving. Every event goes
 * through e.queue(), which the engine hands out only with its lock held.
 */
#include "events.h"

#include <cstring>

#include "engine.h"
#include "views.h"

namespace qvxsim {

namespace {

// The service request numbers the events carry.
constexpr uint8_t kDiskFailedSrn[2] = {0x04, 0x10};   // 10410: replace the disk
constexpr uint8_t kMediumErrorSrn[2] = {0x03, 0x11};  // 10311: format the disk again
constexpr uint8_t kDegradedSrn[3] = {0x04, 0x86, 0x00};
constexpr uint8_t kArrayErrorSrn[3] = {0x04, 0x87, 0x00};
constexpr uint8_t kLinkOpenSrn[3] = {0x02, 0x40, 0x00};
constexpr uint8_t kPfaSenseKey = 1;
constexpr uint8_t kPfaSenseCode = 0x5D;

// Every event goes on the queue whole, all 64 bytes, as one kItemAdapterEvent item.
void Put(Engine& e, const std::array<uint8_t, 64>& ev) { e.queue().Put(kItemAdapterEvent, ev.data(), ev.size()); }

// The first adapter in the domain's list that is local to this host. Null when there is none, and
// then PostArrayEvent posts nothing.
const SimAdapter* Reporter(const World& w, const SimDomain& dom) {
  for (int i : dom.adapters)
    if (w.adapters[i].IsLocal()) return &w.adapters[i];
  return nullptr;
}

}  // namespace

std::array<uint8_t, 64> NewEvent(uint8_t device, uint8_t type, const std::string& serial, uint8_t qualifier) {
  std::array<uint8_t, 64> ev{};
  ev[0] = device;
  ev[1] = type;
  ev[2] = qualifier;
  // Blanks first, then at most 15 bytes of the serial. A serial "AB" gives 'A', 'B' and 13 blanks
  // in bytes 4 to 18, and a longer one is cut at 15.
  std::memset(ev.data() + 4, ' ', 15);
  std::memcpy(ev.data() + 4, serial.data(), std::min<size_t>(serial.size(), 15));
  // The data starts at byte 28, so 28 plus 36 fills the 64 bytes exactly.
  plat::StoreLE32(ev.data() + 24, kEventDataBytes);
  return ev;
}

void PostDiskError(Engine& e, const SimDisk& d, uint8_t senseKey) {
  auto ev = NewEvent(kDeviceDisk, kEventDiskErr1, d.serial);
  // Any sense key other than 3 takes the disk-failed number.
  const uint8_t* srn = senseKey == 3 ? kMediumErrorSrn : kDiskFailedSrn;
  ev[kEventDataAt + 2] = senseKey;
  ev[kEventDataAt + 20] = srn[0];
  ev[kEventDataAt + 21] = srn[1];
  Put(e, ev);
}

void PostPfa(Engine& e, const SimDisk& d, uint8_t type) {
  auto ev = NewEvent(kDeviceDisk, type, d.serial);
  ev[kEventDataAt + 2] = kPfaSenseKey;
  ev[kEventDataAt + 12] = kPfaSenseCode;
  ev[kEventDataAt + 13] = 0;
  Put(e, ev);
}

void PostAdapterEvent(Engine& e, const SimAdapter& a, uint8_t type) {
  auto ev = NewEvent(kDeviceAdapter, type, a.serial);
  if (type == kEventLinkOpen) std::memcpy(ev.data() + kEventDataAt, kLinkOpenSrn, 3);
  Put(e, ev);
}

void PostLoopOpen(Engine& e, const World& w, int loop) {
  // A negative loop stands for no loop, and nothing is posted.
  if (loop < 0) return;
  for (const SimAdapter& a : w.adapters) {
    if (!a.IsLocal()) continue;
    for (const SimSic& s : a.sic)
      if (s.fitted && s.loop == loop) {
        PostAdapterEvent(e, a, kEventLinkOpen);
        // One event per adapter, even when several of its SICs sit on that loop.
        break;
      }
  }
}

void PostArrayEvent(Engine& e, const World& w, const SimDomain& dom, const SimArray& arr, uint8_t type) {
  const SimAdapter* a = Reporter(w, dom);
  if (!a) return;
  auto ev = NewEvent(kDeviceAdapter, type, a->serial, 1);
  std::memcpy(ev.data() + kEventDataAt, type == kEventDegraded ? kDegradedSrn : kArrayErrorSrn, 3);
  std::memcpy(ev.data() + kEventDataAt + 4, arr.serial.data(), std::min<size_t>(arr.serial.size(), 15));
  Put(e, ev);
}

void PostPowerFault(Engine& e, const World& w, const SimDisk& d, bool several) {
  for (const SimAdapter& a : w.adapters) {
    // Only adapters of this host that reach the disk (a network of 0 or more) report it.
    if (!a.IsLocal() || Network(w, a, d) < 0) continue;
    auto ev = NewEvent(kDeviceAdapter, kEventHardware, a.serial);
    ev[kEventDataAt] = 0x03;
    ev[kEventDataAt + 1] = several ? 1 : 0;
    ev[kEventDataAt + 2] = 0xC0;
    Put(e, ev);
  }
}

void ReportDiskLoss(Engine& e, const World& w, int disk, DiskLoss how) {
  const SimDisk& d = w.disks[disk];
  // A removed disk posts no event of its own, only the array events below.
  if (how == DiskLoss::Failed) PostDiskError(e, d, 4);
  if (how == DiskLoss::Power) {
    int unpowered = 0;
    // Counts the disks on the same loop whose condition is Power, including this one when its
    // condition is already set. Two or more such disks make `several` true.
    for (const SimDisk& o : w.disks) unpowered += o.loop == d.loop && o.condition == DiskCondition::Power;
    PostPowerFault(e, w, d, unpowered > 1);
  }
  for (const SimDomain& dom : w.domains)
    for (const SimArray& arr : dom.arrays) {
      bool member = false;
      for (const SimComponent& c : arr.members) member = member || c.disk == disk;
      if (!member) continue;
      PostArrayEvent(e, w, dom, arr, kEventDegraded);
      bool spare = false;
      for (const SimHotSpare& s : dom.spares) {
        const SimDisk& sd = w.disks[s.disk];
        // A spare can take the place only when it has not failed and matches the lost disk's loop
        // and block size. Degraded is always posted, and the array error only when no spare
        // matches.
        spare = spare || (!sd.Failed() && sd.loop == d.loop && sd.blockSize == d.blockSize);
      }
      if (!spare) PostArrayEvent(e, w, dom, arr, kEventArrayError);
    }
}

}  // namespace qvxsim
