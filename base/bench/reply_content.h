// What the back-end benchmarks count as a reply's content: the adapter
// answers that the fields of its resource records need, read from the
// records themselves.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/records.h"
#include "platform/bytes.h"
#include "ssalibrary/bench/benchsim.h"

namespace benchcontent {

constexpr uint32_t kRecord = rec::kResourceRecord;
constexpr uint32_t kAccessNotRead = 4;

// One record of a list of filter `letter`: its view; its privacy record when
// its access state was read; for a resource under a fast-write cache the
// cache's component page; the boot block of a resource not in host use; for
// a hot spare its device's place and state (two commands). Sets `candidate`
// when the resource is a candidate for a cache, whose candidate count and
// page the list needs once.
inline long RecordContent(const uint8_t* r, char letter, bool& candidate) {
  long least = 1;
  least += plat::LoadLE32(r + rec::resource::kDiskAccess) != kAccessNotRead;
  least += r[rec::resource::kSerial + 14] == 'E';
  least += plat::LoadLE32(r + rec::resource::kUsage) != 'C';
  least += letter == 'Y' ? 2 : 0;
  candidate |= plat::LoadLE32(r + rec::resource::kFastWriteState) == 1;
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

// Request 530 of node 11's adapter, from the block itself: the adapter's
// VPD; per filter its list; a view of each resource the records name (a
// resource that several lists hold, once), and what else the records hold: a disk its three inquiry
// pages, its boot block and, when it has them, its hop positions; an array
// its component pages; a resource in host use its host view (its disk
// number); a resource whose access state was read its privacy record. Then
// the enclosures: each disk of the adapter's loops that offers enclosure
// services is found (its device) and asked through a pass-through (opened,
// read and closed) for the configuration page, which names its enclosure,
// and the status page, which says its slot: an enclosure tells which disk
// sits in a slot only through that disk. Each enclosure's threshold and
// descriptor pages once.
inline constexpr uint32_t kConfigHead = 550, kConfigFilters = 546, kConfigRecord = 176, kConfigSdsCount = 172,
                          kConfigSdsValue = 9, kConfigHardwareIds = 168;

struct ConfigWalk {
  const std::string& block;
  size_t at;
  long least;
  // The serials counted for a view, a disk's pages, a host view, a privacy
  // record: each once whatever number of records show it.
  std::set<std::string> viewed, disks, hosted, privacy;
};

inline bool Walk(ConfigWalk& w, char letter, bool component) {
  if (w.at + kConfigRecord + 4 > w.block.size()) return false;
  const auto* r = reinterpret_cast<const uint8_t*>(w.block.data() + w.at);
  const std::string serial(reinterpret_cast<const char*>(r + rec::resource::kSerial),
                           strnlen(reinterpret_cast<const char*>(r + rec::resource::kSerial), 15));
  const bool array = !component && std::strchr("FGHIJKOPT", letter) != nullptr;
  if (!component && w.viewed.insert(serial).second) ++w.least;
  if (letter == 'D' && !component && w.disks.insert(serial).second)
    w.least += 3 + 1 + (r[kConfigHardwareIds] != 255 ? 1 : 0);
  const bool hosted = letter == 'C' || plat::LoadLE32(r + rec::resource::kUsage) == 'C';
  if (!component && hosted && w.hosted.insert(serial).second) ++w.least;
  if (plat::LoadLE32(r + rec::resource::kDiskAccess) != kAccessNotRead && w.privacy.insert(serial).second) ++w.least;
  const uint32_t sds = array || (letter == 'E' && !component) ? plat::LoadLE32(r + kConfigSdsCount) : 0;
  w.at += kConfigRecord + kConfigSdsValue * sds;
  if (w.at + 4 > w.block.size()) return false;
  const uint32_t components = plat::LoadLE32(w.block.data() + w.at);
  w.at += 4;
  if (array) w.least += (components + 15) / 16;
  for (uint32_t i = 0; i < components; ++i)
    if (!Walk(w, letter, true)) return false;
  return true;
}

inline long ConfigContent(const std::string& block, const std::vector<ssabench::HardwareRecord>& hw) {
  if (block.size() < kConfigHead) return 0;
  ConfigWalk w{block, kConfigHead, 1, {}, {}, {}, {}};
  for (uint32_t f = plat::LoadLE32(block.data() + kConfigFilters); f > 0 && w.at + 5 <= block.size(); --f) {
    const char letter = block[w.at];
    const uint32_t n = plat::LoadLE32(block.data() + w.at + 1);
    w.at += 5;
    w.least += 1 + (n + 15) / 16;
    for (uint32_t i = 0; i < n; ++i)
      if (!Walk(w, letter, false)) return w.least;
  }
  const ssabench::HardwareRecord* a = nullptr;
  for (const ssabench::HardwareRecord& r : hw)
    if (r.kind == "adapter" && r.Key("node") == "11") a = &r;
  std::set<std::string> enclosures;
  long reporting = 0;
  for (const ssabench::HardwareRecord& d : hw)
    if (a && d.kind == "disk" && d.Key("ses") == "1" && (d.Key("loop") == a->Key("sic0") || d.Key("loop") == a->Key("sic1"))) {
      ++reporting;
      if (!d.Key("enclosure").empty()) enclosures.insert(d.Key("enclosure"));
    }
  return w.least + 7 * reporting + 2 * 3 * static_cast<long>(enclosures.size());
}

}  // namespace benchcontent
