// What the back-end benchmarks count as a reply's content: the adapter
// answers that the fields of its resource records need, read from the
// records themselves and, for what a field says about resources the reply
// does not list (the fast-write caches), from the hardware description.
#pragma once

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/records.h"
#include "platform/bytes.h"
#include "qvxsim/world.h"
#include "ssalibrary/bench/benchsim.h"

namespace benchcontent {

constexpr uint32_t kRecord = rec::kResourceRecord;
constexpr uint32_t kAccessNotRead = 4;

// What an adapter's lists are, from the hardware description: the letters
// of its filters, and the fast-write caches its 'E' filter lists (a level
// "10" pair shares its domain's), each over one disk or array.
struct AdapterLists {
  std::string filters;
  long caches = 0;
  bool Has(char letter) const { return filters.find(letter) != std::string::npos; }
};

inline AdapterLists AdapterListsOf(const std::vector<ssabench::HardwareRecord>& hw, const std::string& adapterSerial) {
  const ssabench::HardwareRecord* a = nullptr;
  for (const ssabench::HardwareRecord& r : hw)
    if (r.kind == "adapter" && r.Key("serial") == adapterSerial) a = &r;
  AdapterLists out;
  if (!a) return out;
  const std::string level = a->Key("level");
  out.filters = a->Key("filters");
  if (out.filters.empty()) out.filters = qvxsim::DefaultFilters(level, a->Key("cache") == "1");
  if (!out.Has('E')) return out;
  // The adapters whose caches this one lists: itself, and a level "10"
  // adapter on one of its loops when it is one too.
  std::set<std::string> domain = {a->name};
  const auto onLoop = [](const ssabench::HardwareRecord& x, const std::string& loop) {
    return !loop.empty() && (x.Key("sic0") == loop || x.Key("sic1") == loop);
  };
  if (level == "10")
    for (const ssabench::HardwareRecord& r : hw)
      if (r.kind == "adapter" && r.Key("level") == "10" && (onLoop(r, a->Key("sic0")) || onLoop(r, a->Key("sic1"))))
        domain.insert(r.name);
  for (const ssabench::HardwareRecord& r : hw)
    if (r.kind == "fastwrite" && domain.count(r.Key("adapter"))) ++out.caches;
  return out;
}

// The usage lists, and the lists of arrays and caches a member is found in.
inline constexpr const char* kUsageLists = "ACYBWU";
inline constexpr const char* kParentLists = "FGHIJKOPET";

inline bool IsOneOf(uint32_t letter, const char* letters) {
  return letter != 0 && letter < 128 && std::strchr(letters, static_cast<int>(letter)) != nullptr;
}

// One record of a list of filter `letter`: its view; its privacy record when
// its access state was read; for a resource under a fast-write cache the
// cache's component page; the boot block of a resource not in host use, and
// for one in host use that is not listed through the host filter its host
// view (its disk number); for a hot spare its device's place and state (two
// commands).
inline long RecordContent(const uint8_t* r, char letter) {
  const uint32_t usage = plat::LoadLE32(r + rec::resource::kUsage);
  long least = 1;
  least += plat::LoadLE32(r + rec::resource::kDiskAccess) != kAccessNotRead;
  least += r[rec::resource::kSerial + 14] == 'E';
  least += usage != 'C';                   // the boot block
  least += usage == 'C' && letter != 'C';  // the host view
  least += letter == 'Y' ? 2 : 0;
  return least;
}

// A list of n records at `records` (size bytes) on an adapter with the
// lists `lists`: its count, its pages of 16, what each record holds, and
// what the records' usage and fast-write state say:
// - in a list that is not a usage list, a usage that is a usage list's
//   letter: that list (its count and at least one page) once; any other
//   usage, that no usage list holds the resource (each usage list's count at
//   least), and for a resource in no array or cache either, that none of
//   those lists holds it (each one's count at least);
// - a fast-write state, where the adapter has an 'E' filter and the usage
//   is not 'U', 'V' or 'Z': whether a cache lists the resource (the 'E'
//   list) unless the resource is a cache or of the 'X' or 'Z' filter; and
//   for a state other than 2, that no cache holds it (each cache's view and
//   component page) and whether it is among the cache's candidates (their
//   count and page).
inline long ListContent(const uint8_t* records, uint32_t size, uint32_t n, char letter, const AdapterLists& lists) {
  long least = 1 + (n + 15) / 16;
  std::set<uint32_t> usageLists;
  bool noUsageList = false, noParent = false, cacheList = false, notCached = false;
  for (uint32_t i = 0; i < n && (i + 1) * kRecord <= size; ++i) {
    const uint8_t* r = records + i * kRecord;
    least += RecordContent(r, letter);
    const uint32_t usage = plat::LoadLE32(r + rec::resource::kUsage);
    if (!IsOneOf(static_cast<uint8_t>(letter), kUsageLists)) {
      if (IsOneOf(usage, kUsageLists)) {
        usageLists.insert(usage);
      } else {
        noUsageList = true;
        noParent |= !IsOneOf(usage, kParentLists);
      }
    }
    if (!lists.Has('E') || usage == 'U' || usage == 'V' || usage == 'Z') continue;
    cacheList |= letter != 'E' && letter != 'X' && letter != 'Z';
    notCached |= plat::LoadLE32(r + rec::resource::kFastWriteState) != 2;
  }
  least += 2 * static_cast<long>(usageLists.size());
  for (char l : lists.filters) {
    if (noUsageList && IsOneOf(static_cast<uint8_t>(l), kUsageLists)) ++least;
    if (noParent && IsOneOf(static_cast<uint8_t>(l), kParentLists) && l != letter) ++least;
  }
  if (cacheList) least += 1 + (lists.caches + 15) / 16;
  if (notCached) least += (cacheList ? 2 * lists.caches : 0) + 2;
  return least;
}

// Request 530 of node 11's adapter, from the block itself: the adapter's
// VPD; per filter its list; a view of each resource the records name (a
// resource that several lists hold, once), and what else the records hold:
// a disk its three inquiry pages, its boot block and, when it has them, its
// hop positions; an array its component pages; a fast-write cache its
// component page, since the records' fast-write states say whether a cache
// holds each resource; a resource in host use its host view (its disk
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
  const long caches = a ? AdapterListsOf(hw, a->Key("serial")).caches : 0;
  return w.least + caches + 7 * reporting + 2 * 3 * static_cast<long>(enclosures.size());
}

}  // namespace benchcontent
