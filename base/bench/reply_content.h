// What the back-end benchmarks count as a reply's content: the adapter
// answers that the fields of its resource records need, read from the
// records themselves.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "platform/bytes.h"

namespace benchcontent {

constexpr uint32_t kRecord = rec::res::kSize;
constexpr uint32_t kAccessNotRead = 4;

// One record of a list of filter `letter`: its view; its privacy record when
// its access state was read; for a resource under a fast-write cache the
// cache's component page; the boot block of a resource not in host use; for
// a hot spare its device's place and state (two commands). Sets `candidate`
// when the resource is a candidate for a cache, whose candidate count and
// page the list needs once.
inline long RecordContent(const uint8_t* r, char letter, bool& candidate) {
  long least = 1;
  least += plat::LoadLE32(r + rec::res::kDiskAccess) != kAccessNotRead;
  least += r[rec::res::kSerial + 14] == 'E';
  least += plat::LoadLE32(r + rec::res::kUsage) != 'C';
  least += letter == 'Y' ? 2 : 0;
  candidate |= plat::LoadLE32(r + rec::res::kFastWriteState) == 1;
  return least;
}

// A list of n records at `records` (size bytes): its count, its pages of
// 16, what each record holds, and the cache's candidates when one of them
// is a candidate.
inline long ListContent(const uint8_t* records, uint32_t size, uint32_t n, char letter) {
  long least = 1 + (n + 15) / 16;
  bool candidate = false;
  for (uint32_t i = 0; i < n && (i + 1) * kRecord <= size; ++i) least += RecordContent(records + i * kRecord, letter, candidate);
  return least + (candidate ? 2 : 0);
}

}  // namespace benchcontent
