#include "jobs.h"

#include <cstdlib>

#include "engine.h"
#include "events.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr uint8_t kMediumError = 3;

const char* JobName(DiskJob job) {
  return job == DiskJob::Format ? "format" : job == DiskJob::Certify ? "certify" : "initsurf";
}

// Surface initialisation zeroes the disk's blocks from the first to the
// last as it goes.
void ZeroBlocksBelow(SimDisk& d, uint64_t below) {
  for (auto it = d.written.begin(); it != d.written.end() && it->first < below;) it = d.written.erase(it);
}

uint8_t Percent(uint64_t work, uint64_t total) { return static_cast<uint8_t>(work >= total ? 100 : work * 100 / total); }

void AdvanceDisk(Engine& e, World& w, SimDisk& d, uint64_t elapsedMs) {
  if (d.job == DiskJob::None) return;
  const uint8_t before = d.progress;
  const DiskJob running = d.job;
  const uint64_t total = JobMs(d.job);
  d.jobWorkMs += elapsedMs;
  const uint8_t done = Percent(d.jobWorkMs, total);
  if (d.job == DiskJob::InitSurf) ZeroBlocksBelow(d, uint64_t{d.blocks} * done / 100);
  // The fault names the job, and the disk unless it is for any disk; it
  // stops the job once it has reached the percentage.
  Fault f;
  const bool stops = e.FaultFires("job-fails", nullptr, &f, nullptr, {}, [&](const Fault& x) {
    auto disk = x.args.find("disk");
    auto job = x.args.find("job");
    auto at = x.args.find("at");
    return (disk == x.args.end() || disk->second == d.name) && (job == x.args.end() || job->second == JobName(d.job)) &&
           (at == x.args.end() ? 0 : std::strtol(at->second.c_str(), nullptr, 10)) <= done;
  });
  if (stops || d.Failed()) {
    auto at = f.args.find("at");
    d.progress = stops && at != f.args.end() ? static_cast<uint8_t>(std::strtol(at->second.c_str(), nullptr, 10))
                                             : std::min<uint8_t>(done, 99);
    d.failedJob = d.job;
    d.job = DiskJob::None;
    d.jobWorkMs = 0;
    if (!d.Failed()) PostDiskError(e, d, kMediumError);
  } else if (done >= 100) {
    d.job = DiskJob::None;
    d.jobWorkMs = 0;
    d.progress = 0;
  } else {
    d.progress = done;
  }
  // The configuration kept across restarts holds the jobs' progress.
  if (d.progress != before || d.job != running) w.configChanged = true;
}

void AdvanceArray(Engine& e, World& w, SimDomain& dom, SimArray& arr, uint64_t elapsedMs) {
  if (arr.job == ArrayJob::None) return;
  // A member lost meanwhile ends the work: the data cannot be made whole.
  if (MissingMembers(w, arr) > 0) {
    w.configChanged = true;
    arr.job = ArrayJob::None;
    arr.jobWorkMs = 0;
    arr.progress = 0;
    PostArrayEvent(e, w, dom, arr, kEventArrayError);
    return;
  }
  arr.jobWorkMs += elapsedMs;
  const uint8_t done = Percent(arr.jobWorkMs, JobMs(arr.job));
  if (done < 100) {
    w.configChanged = w.configChanged || done != arr.progress;
    arr.progress = done;
    return;
  }
  arr.job = ArrayJob::None;
  arr.jobWorkMs = 0;
  arr.progress = 0;
  for (SimComponent& c : arr.members) c.rebuilding = false;
  w.configChanged = true;
}

// The hot spare that takes a failed member's place: one on the member's loop
// with its block size and at least its blocks, of the pool the member is
// assigned to (the default pool when none) before any other pool; -1 when
// there is none. `foreign` tells that it came from another pool.
int TakeoverSpare(const World& w, const SimDomain& dom, const SimComponent& c, bool& foreign) {
  const SimDisk& lost = w.disks[c.disk];
  const uint8_t wanted = c.order == 255 ? 0 : c.order;
  int other = -1;
  for (size_t i = 0; i < dom.spares.size(); ++i) {
    const SimDisk& d = w.disks[dom.spares[i].disk];
    if (d.Failed() || d.loop != lost.loop || d.blockSize != lost.blockSize || d.blocks < lost.blocks) continue;
    if (dom.spares[i].pool == wanted) {
      foreign = false;
      return static_cast<int>(i);
    }
    if (other < 0) other = static_cast<int>(i);
  }
  foreign = other >= 0;
  return other;
}

// Members whose disk has been failed for the takeover delay are replaced by
// a hot spare, which leaves the spares and is rebuilt; the failed disk keeps
// no role (the 'W' list shows it). True when a spare took over.
bool TakeOver(Engine& e, World& w, SimDomain& dom, SimArray& arr, uint64_t elapsedMs) {
  bool took = false;
  for (SimComponent& c : arr.members) {
    if (c.disk < 0 || !w.disks[c.disk].Failed()) {
      c.lostMs = 0;
      continue;
    }
    c.lostMs += elapsedMs;
    if (c.lostMs < kTakeoverMs) continue;
    bool foreign = false;
    const int spare = TakeoverSpare(w, dom, c, foreign);
    if (spare < 0) continue;
    c.disk = dom.spares[spare].disk;
    c.rebuilding = true;
    c.lostMs = 0;
    c.foreignSpare = foreign;
    dom.spares.erase(dom.spares.begin() + spare);
    StartJob(arr, ArrayJob::Rebuild);
    w.configChanged = true;
    took = true;
    if (!dom.adapters.empty()) PostAdapterEvent(e, w.adapters[dom.adapters.front()], kEventConfigComplete);
  }
  return took;
}

}  // namespace

uint64_t JobMs(DiskJob job) { return job == DiskJob::Format || job == DiskJob::InitSurf ? kFormatMs : kCertifyMs; }
uint64_t JobMs(ArrayJob job) { return job == ArrayJob::Rebuild ? kRebuildMs : kBuildMs; }

void StartJob(SimDisk& d, DiskJob job) {
  d.job = job;
  d.failedJob = DiskJob::None;
  d.jobWorkMs = 0;
  d.progress = 0;
}

void StartJob(SimArray& arr, ArrayJob job) {
  arr.jobWorkMs = 0;
  arr.progress = 0;
  arr.job = Redundancy(arr.letter) > 0 ? job : ArrayJob::None;
  if (arr.job == ArrayJob::None)
    for (SimComponent& c : arr.members) c.rebuilding = false;
}

void AdvanceJobs(Engine& e, World& w, uint64_t elapsedMs) {
  for (SimDisk& d : w.disks) AdvanceDisk(e, w, d, elapsedMs);
  for (SimDomain& dom : w.domains)
    for (SimArray& arr : dom.arrays) {
      // The rebuild onto a spare starts with the next time that passes.
      if (!TakeOver(e, w, dom, arr, elapsedMs)) AdvanceArray(e, w, dom, arr, elapsedMs);
    }
}

}  // namespace qvxsim
