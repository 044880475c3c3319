// Long work on the simulator's clock: the format and the certify of a disk,
// the parity build of a new array and the rebuild of an exchanged member.
// Each moves on with the simulated time that passes (real time times the
// speed factor, or steps a test takes); a disk or array shows its state
// with the percentage done, and is ready again at the end or shows where
// the work failed.
#pragma once

#include <cstdint>

#include "world.h"

namespace qvxsim {

class Engine;

// How long each job takes at speed 1.
constexpr uint64_t kFormatMs = 20000;
constexpr uint64_t kCertifyMs = 20000;
constexpr uint64_t kRebuildMs = 30000;
constexpr uint64_t kBuildMs = 30000;
// How long a failed member waits before a hot spare takes its place.
constexpr uint64_t kTakeoverMs = 10000;

uint64_t JobMs(DiskJob job);
uint64_t JobMs(ArrayJob job);

void StartJob(SimDisk& d, DiskJob job);
// Arrays that survive the loss of a member build their parity or mirror
// after they are created, and rebuild a member exchanged in; an array
// without redundancy has nothing to build.
void StartJob(SimArray& arr, ArrayJob job);

// Moves every job on by `elapsedMs` of simulated time: hot spares take the
// place of members that have been failed for the takeover delay, the
// finished jobs end, those the `job-fails` fault stops or whose array lost a
// member meanwhile fail, and the events of each failure are queued.
void AdvanceJobs(Engine& e, World& w, uint64_t elapsedMs);

}  // namespace qvxsim
