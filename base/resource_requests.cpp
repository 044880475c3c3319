// The requests that list the resources of one filter of an adapter, the
// components of one resource, single resources and components, exchange
// candidates, and the attribute descriptors the array and attribute pages
// build their forms from (130, 140, 160, 170, 180, 200, 201, 600, 660, 700,
// 710).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/handlers.h"
#include "base/hotspare.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"

namespace {

// These statuses replace the defaults: the first when the members request finds no filter, the
// second when the view or fast-write attribute request finds no resource.
constexpr uint32_t kNoFilterForMembers = 4402;
constexpr uint32_t kNotFoundForView = 4642;
// Replies send this value when the adapter's hot-spare configuration can be used, and 0 otherwise.
constexpr uint8_t kHotspareInfo = 4;

// The resources of a filter as records, those `keep` accepts; their count.
template <typename Keep>
uint32_t PackList(Adapter& adapter, Filter& filter, char letter, Keep keep, std::vector<uint8_t>& records) {
  // RefreshResources gives the resource count, and a count of 0 or less skips the loop.
  const int32_t n = filter.RefreshResources(0);
  uint32_t count = 0;
  records.clear();
  for (int32_t i = 0; i < n; ++i) {
    Resource* r = nullptr;
    if (filter.GetResource(i, r) != kStatusOk || !r || !keep(*r)) continue;
    // The buffer grows by one zeroed record before packing and shrinks back when packing fails, so
    // it always holds exactly `count` packed records.
    records.resize(rec::kResourceRecord * (count + 1), 0);
    if (PackResourceRecords(letter, *r, adapter, &records[rec::kResourceRecord * count], nullptr) != kStatusOk) {
      records.resize(rec::kResourceRecord * count);
      continue;
    }
    ++count;
  }
  return count;
}

// The 'B' list comes in the order of its disk numbers; equal numbers keep
// their order.
void SortByDiskNumber(std::vector<uint8_t>& records, uint32_t count) {
  // Each record is copied out into its own row so stable_sort can move whole 104-byte records. The
  // comparison is unsigned, so disk number -1 (0xFFFFFFFF) sorts after every real number.
  std::vector<std::vector<uint8_t>> rows;
  for (uint32_t i = 0; i < count; ++i)
    rows.emplace_back(records.begin() + rec::kResourceRecord * i, records.begin() + rec::kResourceRecord * (i + 1));
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return plat::LoadLE32(a.data() + rec::resource::kDiskNumber) < plat::LoadLE32(b.data() + rec::resource::kDiskNumber);
  });
  for (uint32_t i = 0; i < count; ++i) std::copy(rows[i].begin(), rows[i].end(), records.begin() + rec::kResourceRecord * i);
}

RequestStatus ListByState(const RequestParams& p, ReplyFields& reply, bool byState) {
  // Only the low byte of field 4 is used. It is compared with the first list byte, the state
  // letter, of each resource.
  const uint8_t state = static_cast<uint8_t>(p.U32(4));
  FilterRequest q;
  if (!q.Open(p, 3, -1)) return q.status;
  std::vector<uint8_t> records;
  const uint32_t count = PackList(*q.adapter, *q.filter, q.letter, [&](Resource& r) {
    char serial[16];
    uint8_t bytes[4];
    r.GetIdentityFull(serial, bytes);
    // Without `byState`, every resource the filter lists is kept. The identity is still read for
    // each one.
    return !byState || bytes[0] == state;
  }, records);
  if (q.letter == 'B') SortByDiskNumber(records, count);
  std::vector<uint8_t> list = ResourceListReply(records, count);
  reply.Add(list.data(), static_cast<uint32_t>(list.size()));
  return StatusOf(kReqOk);
}

void AddEntries(ReplyFields& reply, const std::vector<SdsEntry>& entries) {
  // The count goes first, then the entries as their raw SdsEntry bytes. An empty list sends only
  // the count 0.
  reply.AddU32(static_cast<uint32_t>(entries.size()));
  if (!entries.empty()) reply.Add(entries.data(), static_cast<uint32_t>(entries.size() * sizeof(SdsEntry)));
}

// The first entry with that id gets the limits; false when there is none.
bool SetSdsEntryLimits(uint8_t id, std::vector<SdsEntry>& entries, uint32_t minimum, uint32_t maximum, uint32_t step) {
  for (SdsEntry& e : entries) {
    if (e.id != id) continue;
    e.minimum = minimum, e.maximum = maximum, e.step = step;
    return true;
  }
  return false;
}

// Limits 512 to 524 in steps of 12 leave the pages exactly two block sizes: 512 and 524.
void SetBlockSizeLimits(std::vector<SdsEntry>& entries) { SetSdsEntryLimits(kSdsIdBlockSize, entries, 512, 524, 12); }

// The record of a component of an array as the member lists show it.
void PackMember(Adapter& adapter, Resource& c, const HotspareCfg& cfg, uint8_t* record) {
  char serial[16] = {};
  uint8_t bytes[4] = {};
  c.GetIdentityFull(serial, bytes);
  std::memcpy(record + rec::resource::kSerial, serial, 15);
  // Only the state letter and the progress byte are copied, and bytes 2 and 3 stay zero.
  record[rec::resource::kListBytes] = bytes[0];
  record[rec::resource::kListBytes + 1] = bytes[1];
  float size = 0;
  c.GetSize(size);
  // The size is copied as the float's own bytes.
  std::memcpy(record + rec::resource::kSize, &size, 4);
  plat::StoreLE32(record + rec::resource::kUsage, c.UsageCode());
  plat::StoreLE32(record + rec::resource::kFastWriteState, c.HasFastWrite() > 0 ? 2 : 0);
  const char last = SerialLetter(serial);
  // The type comes from the serial alone: 'D' or a RAID letter, else 1, which becomes 'D' when the
  // disk filter lists the serial. A member never gets 'V'.
  uint32_t type = last == 'D' || IsRaidTypeLetter(last) ? static_cast<uint8_t>(last) : 1;
  if (type == 1) {
    Filter* d = FilterOf(adapter, 'D');
    if (d && d->FindResource(serial, 0)) type = 'D';
  }
  plat::StoreLE32(record + rec::resource::kTypeCode, type);
  uint8_t list = 2, pool = HotspareCfg::kNone;
  if (cfg.Usable()) pool = cfg.FindPoolOfComponent(serial, list);
  record[rec::resource::kPoolId] = pool;
  // A serial no pool claims shows pool 255 and list 2, whatever FindPoolOfComponent left in
  // `list`.
  record[rec::resource::kPoolListNumber] = pool == HotspareCfg::kNone ? 2 : list;
}

// The resource a request names on the adapter built from node number and UID
// (fields from `first`): null with the status (208 or 114) when it is
// missing.
Resource* NodeResource(const RequestParams& p, uint32_t first, char letter, const char* serial,
                       std::unique_ptr<Adapter>& adapter, RequestStatus& status) {
  adapter = NodeAdapter(p, first, letter, status);
  if (!adapter) return nullptr;
  Filter* filter = adapter->GetFilter(letter);
  Resource* r = filter ? filter->FindResource(serial, 0) : nullptr;
  // 114 when the filter exists but does not list the serial; 208 when the adapter has no filter of
  // that letter.
  if (!r) status = StatusOf(filter ? kReqNotFound : kReqNoFilter);
  return r;
}

}  // namespace

uint32_t ResourceAttributes(Adapter& adapter, char letter, const char* serial, uint32_t notFound,
                            std::vector<SdsEntry>& entries, Resource** found) {
  entries.clear();
  Filter* filter = FilterOf(adapter, letter);
  // A null or empty serial counts as not found, without a lookup and without creating the filter's
  // resources.
  Resource* r = filter && serial && serial[0] ? filter->FindResource(serial, 0) : nullptr;
  if (!r) return notFound;
  // The IACL check comes before `found` is set, so on status 7 the caller's pointer is left
  // untouched.
  if (!r->AdapterAcceptsIacl()) return kReqNoIacl;
  if (found) *found = r;
  // A failed detail load still answers kReqOk, with an empty entry list.
  if (filter->LoadResourceDetails(r) == kStatusOk && r->SdsTable())
    entries.assign(r->SdsTable(), r->SdsTable() + r->SdsFieldCount());
  return kReqOk;
}

bool ParsePoolKey(const char* key, uint32_t& list, uint32_t& poolId) {
  // A key is 'A' or 'B' followed by at least one digit: "B12" gives list 1, pool 12, and "A" alone
  // is refused.
  if (!key || (key[0] != 'A' && key[0] != 'B') || key[1] == '\0') return false;
  uint32_t id = 0;
  for (const char* c = key + 1; *c; ++c) {
    // The bound is tested before each new digit, so a key is refused once its id already exceeds
    // 255 and another digit follows. For example, "A2560" fails at its last digit.
    if (*c < '0' || *c > '9' || id > 255) return false;
    id = id * 10 + static_cast<uint32_t>(*c - '0');
  }
  list = static_cast<uint32_t>(key[0] - 'A');
  poolId = id;
  return true;
}

bool FindHotspareSerial(Adapter& adapter, const char* key, char serial[16]) {
  std::memset(serial, 0, 16);
  uint32_t list = 0, id = 0;
  if (!ParsePoolKey(key, list, id)) return false;
  HotspareCfg cfg(&adapter);
  const HotsparePool* pool = cfg.HasPool(list, id);
  if (!pool || pool->Hotspares.empty()) return false;
  // All 16 bytes of the first spare's text are copied, and `serial` stays zeroed when the function
  // returns false.
  std::memcpy(serial, pool->Hotspares.front().text, 16);
  return true;
}

// 130: the resources of one filter.
RequestStatus GetResourceList(const RequestParams& p, ReplyFields& reply) { return ListByState(p, reply, false); }

// 660: those of one state letter.
RequestStatus GetResourcesByState(const RequestParams& p, ReplyFields& reply) { return ListByState(p, reply, true); }

// 170: every resource of a filter with its component counts, one field each.
RequestStatus GetResourceDetails(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, -1)) return q.status;
  const int32_t n = q.filter->RefreshResources(0);
  std::vector<std::vector<uint8_t>> details;
  for (int32_t i = 0; i < n; ++i) {
    Resource* r = nullptr;
    if (q.filter->GetResource(i, r) != kStatusOk || !r) continue;
    std::vector<uint8_t> d(rec::kResourceDetailRecord, 0);
    // The detail record is 116 bytes: the resource record in its first 104, then the three counts
    // at 104, 108 and 112.
    PackResourceRecords(q.letter, *r, *q.adapter, d.data(), nullptr);
    PackComponentCounts(*r, d.data());
    details.push_back(std::move(d));
  }
  reply.AddU32(static_cast<uint32_t>(details.size()));
  for (const auto& d : details) reply.Add(d.data(), static_cast<uint32_t>(d.size()));
  return StatusOf(kReqOk);
}

// 140: the components of one resource, with the pools that protect them.
RequestStatus GetResourceMembers(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, 4, kNoFilterForMembers)) return q.status;
  // This Resource is built here from the request's serial and owned by this handler, rather than
  // taken from the filter's list. The filter then loads its components into it.
  std::unique_ptr<Resource> resource(new (std::nothrow) Resource(q.filter, q.serial));
  if (!resource) return StatusOf(kReqNoMemory);
  uint32_t total = 0;
  if (int32_t rc = q.filter->LoadResourceComponents(resource.get(), total); rc != kStatusOk)
    return StatusOf(static_cast<uint32_t>(rc));
  HotspareCfg cfg(q.adapter.get());
  const uint32_t n = resource->GetComponentCount();
  std::vector<uint8_t> records(rec::kResourceRecord * n, 0);
  for (uint32_t i = 0; i < n; ++i) {
    Resource* c = nullptr;
    // A failed component read ends the request with that status, and a null component ends it with
    // 114.
    if (int32_t rc = resource->GetComponent(static_cast<int32_t>(i), c); rc != kStatusOk || !c)
      return StatusOf(rc != kStatusOk ? static_cast<uint32_t>(rc) : kReqNotFound);
    PackMember(*q.adapter, *c, cfg, &records[rec::kResourceRecord * i]);
  }
  // The hot-spare flag comes first as a u32, followed by the list reply.
  reply.AddU32(cfg.Status() < HotspareCfg::kUnusable ? kHotspareInfo : 0);
  std::vector<uint8_t> list = ResourceListReply(records, n);
  reply.Add(list.data(), static_cast<uint32_t>(list.size()));
  return StatusOf(kReqOk);
}

// 700: one resource's record.
RequestStatus GetResourceRecord(const RequestParams& p, ReplyFields& reply) {
  const char letter = RequestLetter(p, 3);
  char serial[16];
  RequestSerial(p, 4, serial);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter;
  Resource* r = NodeResource(p, 0, letter, serial, adapter, status);
  if (!r) return status;
  const uint8_t info = HotspareCfg::QueryStatus(*adapter) != HotspareCfg::kUnusable ? kHotspareInfo : 0;
  uint8_t record[rec::kResourceRecord] = {};
  // No config is passed, so the record shows pool 255 and list 2.
  PackResourceRecords(letter, *r, *adapter, record, nullptr);
  // The reply is a one-byte hot-spare flag followed by the 104-byte record.
  reply.Add(&info, 1);
  reply.Add(record, sizeof record);
  return StatusOf(kReqOk);
}

// 710: the record of one component of a resource; the component's serial
// comes first, before the adapter.
RequestStatus GetComponentRecord(const RequestParams& p, ReplyFields& reply) {
  char component[16], owner[16];
  RequestSerial(p, 0, component);
  const char letter = RequestLetter(p, 4);
  RequestSerial(p, 5, owner);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter;
  Resource* r = NodeResource(p, 1, letter, owner, adapter, status);
  if (!r) return status;
  uint32_t total = 0;
  // The owner's components are loaded through the filter the owner belongs to.
  if (int32_t rc = r->GetFilter()->LoadResourceComponents(r, total); rc != kStatusOk) return StatusOf(static_cast<uint32_t>(rc));
  for (uint32_t i = 0; i < r->GetComponentCount(); ++i) {
    Resource* c = nullptr;
    if (int32_t rc = r->GetComponent(static_cast<int32_t>(i), c); rc != kStatusOk) return StatusOf(static_cast<uint32_t>(rc));
    // Components match on the first 14 serial characters, so a differing 15th letter still
    // matches.
    if (!c || std::strncmp(c->GetSerialNumber(), component, 14) != 0) continue;
    HotspareCfg cfg(adapter.get());
    const uint8_t info = cfg.Status() < HotspareCfg::kUnusable ? kHotspareInfo : 0;
    uint8_t record[rec::kResourceRecord] = {};
    // Only this request passes the hot-spare config, so its record shows the pool that protects
    // the component.
    PackResourceRecords(letter, *c, *adapter, record, cfg.Usable() ? &cfg : nullptr);
    reply.Add(&info, 1);
    reply.Add(record, sizeof record);
    return StatusOf(kReqOk);
  }
  // The owner was found, but none of its components matched the requested serial.
  return StatusOf(kReqNotFound);
}

// 160: the disks that could replace a component; the last one stands for
// leaving its place blank.
RequestStatus GetExchangeCandidates(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  std::unique_ptr<Resource> component(new (std::nothrow) Resource(q.filter, q.serial));
  if (!component) return StatusOf(kReqNoMemory);
  // The IACL check comes before the candidates are loaded, so an adapter without IACL answers 7
  // without touching them.
  if (!component->AdapterAcceptsIacl()) return StatusOf(kReqNoIacl);
  uint32_t count = 0;
  if (int32_t rc = component->LoadExchangeCandidates(count); rc != kStatusOk) return StatusOf(static_cast<uint32_t>(rc));
  std::vector<uint8_t> records(rec::kResourceRecord * count, 0);
  if (count > 0) {
    // The 'A' filter is created if needed and refreshed once, so FindResourceExact sees its
    // current resources and their sizes.
    Filter* free = FilterOf(*q.adapter, 'A');
    if (free) free->RefreshResources(0);
    char candidate[16] = {};
    uint8_t bytes[2] = {};
    int32_t rc = component->FirstExchangeCandidate(candidate, bytes);
    // The loop stops at the first failing read, and the check after it then ends the whole request
    // with that status.
    for (uint32_t i = 0; i < count && rc == kStatusOk; ++i) {
      uint8_t* record = &records[rec::kResourceRecord * i];
      std::memcpy(record + rec::resource::kSerial, candidate, 15);
      record[rec::resource::kListBytes] = bytes[0];
      record[rec::resource::kListBytes + 1] = bytes[1];
      // A candidate ending in 'Z', or any candidate when the adapter has no 'A' filter, keeps size
      // 0. So does one the filter does not list.
      if (SerialLetter(candidate) != 'Z' && free) {
        float size = 0;
        if (Resource* r = free->FindResourceExact(candidate)) r->GetSize(size);
        std::memcpy(record + rec::resource::kSize, &size, 4);
      }
      // Next is not called after the last candidate, so exactly `count` reads are made.
      if (i + 1 < count) rc = component->NextExchangeCandidate(candidate, bytes);
    }
    if (rc != kStatusOk) return StatusOf(static_cast<uint32_t>(rc));
  }
  std::vector<uint8_t> list = ResourceListReply(records, count);
  reply.Add(list.data(), static_cast<uint32_t>(list.size()));
  return StatusOf(kReqOk);
}

// 180: an array with its counts and attribute values, and those of its
// fast-write cache.
RequestStatus GetArrayView(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  const uint32_t level = LevelCodeOf(*q.adapter);
  Resource* r = q.filter->FindResource(q.serial, 0);
  // The view answers its own not-found status rather than 114.
  if (!r) return StatusOf(kNotFoundForView);
  uint8_t detail[rec::kResourceDetailRecord] = {};
  PackResourceRecords(q.letter, *r, *q.adapter, detail, nullptr);
  PackComponentCounts(*r, detail);
  std::vector<SdsEntry> entries, cache;
  if (q.filter->LoadResourceDetails(r) == kStatusOk && r->SdsTable())
    entries.assign(r->SdsTable(), r->SdsTable() + r->SdsFieldCount());
  // State 2 means the array itself has a fast-write cache, and its cache entries are sent.
  const bool cached = plat::LoadLE32(detail + rec::resource::kFastWriteState) == 2;
  if (q.letter != 'E' && (cached || r->UsageCode() == 'E')) {
    char fw[16] = {};
    // A cached array's cache has the array's serial with 'E' as its 15th character. A resource in
    // cache use names its cache as its parent.
    if (r->UsageCode() != 'E') {
      std::memcpy(fw, r->GetSerialNumber(), 15);
      fw[14] = 'E';
    } else {
      std::memcpy(fw, r->GetParentSerial(), 15);
    }
    // The result is ignored, so a cache that cannot be found or read just leaves `cache` empty.
    ResourceAttributes(*q.adapter, 'E', fw, kReqNotFound, cache);
  }
  // Reply order: level code, the 116-byte detail record, the array's entries, then the cache's
  // entries only when the array is cached. A cache component loads them but does not send them.
  reply.AddU32(level);
  reply.Add(detail, sizeof detail);
  AddEntries(reply, entries);
  if (cached) AddEntries(reply, cache);
  return StatusOf(kReqOk);
}

// 200: the attribute form for creating a resource of the filter's kind.
RequestStatus GetCreateAttributes(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, -1)) return q.status;
  int16_t failing = 0;
  if (int32_t rc = q.filter->LoadSdsWithStatus(failing, 0); rc != kStatusOk) return StatusOf(static_cast<uint32_t>(rc));
  const int32_t count = q.filter->GetSdsEntryCount();
  // A count of 0 or less is sent as 0, and the reply ends there.
  reply.AddU32(static_cast<uint32_t>(count > 0 ? count : 0));
  if (count <= 0) return StatusOf(kReqOk);
  std::vector<SdsEntry> entries;
  for (int32_t i = 0; i < count; ++i)
    if (const SdsEntry* e = q.filter->SdsEntryAt(i)) entries.push_back(*e);
  // Both limits default to 1. The 'Y' filter reads no limits; its largest comes from the entry
  // whose id is '-'.
  uint32_t smallest = 1, largest = 1;
  if (q.letter != 'Y') q.filter->GetComponentLimits(smallest, largest);
  const bool oldLevel = IsOldLevel(LevelCodeOf(*q.adapter));
  for (SdsEntry& e : entries) {
    // On the old levels, entry 3 of the 'K' filter is pinned to its maximum.
    if (q.letter == 'K' && e.id == 3 && oldLevel) e.minimum = e.maximum;
    if (q.letter == 'Y' && e.id == '-') largest = e.maximum;
  }
  if (q.letter == 'K' || q.letter == 'Y') SetBlockSizeLimits(entries);
  reply.AddU32(smallest);
  reply.AddU32(largest);
  reply.Add(entries.data(), static_cast<uint32_t>(entries.size() * sizeof(SdsEntry)));
  if (q.letter == 'Y') {
    HotspareCfg cfg(q.adapter.get());
    // The next free pool ids of lists 0 and 1 follow the entries as two bytes.
    const uint8_t next[2] = {cfg.NextFreePoolId(0), cfg.NextFreePoolId(1)};
    reply.Add(next, 2);
  }
  return StatusOf(kReqOk);
}

// 201: the attribute values of one resource; for the hot-spare filter the
// field names a pool, whose first hot spare answers.
RequestStatus GetResourceAttributesRequest(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  if (q.letter == 'Y') {
    // The key is copied because FindHotspareSerial zeroes its output before parsing, so passing
    // q.serial as both arguments would erase the key.
    char key[16];
    std::memcpy(key, q.serial, 16);
    // When no pool or spare is found, q.serial stays all zero, which ResourceAttributes answers as
    // 114.
    FindHotspareSerial(*q.adapter, key, q.serial);
  }
  std::vector<SdsEntry> entries;
  if (uint32_t rc = ResourceAttributes(*q.adapter, q.letter, q.serial, kReqNotFound, entries); rc != kReqOk)
    return StatusOf(rc);
  AddEntries(reply, entries);
  return StatusOf(kReqOk);
}

// 600: the attribute form for a fast-write cache over a resource.
RequestStatus GetFastWriteAttributes(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  std::vector<SdsEntry> entries;
  Resource* r = nullptr;
  // When the status is kReqOk, `r` has been set, which the GetComponentTotal call below relies on.
  if (uint32_t rc = ResourceAttributes(*q.adapter, q.letter, q.serial, kNotFoundForView, entries, &r); rc != kReqOk)
    return StatusOf(rc);
  SetBlockSizeLimits(entries);
  uint32_t smallest = 0, largest = 0;
  q.filter->GetComponentLimits(smallest, largest);
  // The entry count always goes first. The limits, the entries and the component total follow only
  // when there are entries.
  reply.AddU32(static_cast<uint32_t>(entries.size()));
  if (!entries.empty()) {
    reply.AddU32(smallest);
    reply.AddU32(largest);
    reply.Add(entries.data(), static_cast<uint32_t>(entries.size() * sizeof(SdsEntry)));
    reply.AddU32(r->GetComponentTotal());
  }
  return StatusOf(kReqOk);
}
