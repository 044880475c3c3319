// The requests that change an adapter's configuration for the array wizards
// and the resource pages: candidates for a new array (150), creating arrays,
// fast-write caches and hot spares (270, 290, 730, 540), replacing a
// component (310), changing attributes (410, 300) and deleting (260, 320,
// 400).
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/handlers.h"
#include "base/hotspare.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"

namespace {

constexpr uint32_t kNotEnoughCandidates = 4720;
constexpr uint32_t kMixedSizes = 7002;
constexpr uint32_t kNoPoolInformation = 0xFFFFFFFF;
constexpr uint32_t kActionDelete = 3010;
constexpr uint8_t kIdNetwork = 21;
constexpr uint8_t kIdAllowDelete = 31;
constexpr uint32_t kLocationSize = 6;

// The number of `width`-byte entries of a request field that its count
// names: never more than the field holds, whatever the count says.
uint32_t EntriesHeld(const RequestParams& p, uint32_t field, uint32_t count, uint32_t width) {
  return std::min(count, p.Size(field) / width);
}

// The serials of a request field, 16 bytes each, as NUL-terminated texts.
struct SerialList {
  std::vector<std::array<char, 16>> texts;
  std::vector<const char*> pointers;
  SerialList(const RequestParams& p, uint32_t field, uint32_t count) {
    const char* data = static_cast<const char*>(p.Data(field));
    count = EntriesHeld(p, field, count, 16);
    texts.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      texts[i].fill('\0');
      std::memcpy(texts[i].data(), data + 16 * i, 15);
    }
    for (auto& t : texts) pointers.push_back(t.data());
  }
  const char* const* data() const { return pointers.empty() ? nullptr : pointers.data(); }
  uint32_t size() const { return static_cast<uint32_t>(pointers.size()); }
};

// The SDS entries a request sends in a field, with the values it wants.
std::vector<SdsEntry> RequestEntries(const RequestParams& p, uint32_t field, uint32_t count) {
  count = EntriesHeld(p, field, count, sizeof(SdsEntry));
  std::vector<SdsEntry> entries(count);
  if (count) std::memcpy(entries.data(), p.Data(field), count * sizeof(SdsEntry));
  return entries;
}

void RequestBlock(const RequestParams& p, uint32_t field, uint8_t block[kRdvBlockSize]) {
  p.Block(field, block, kRdvBlockSize);
}

// The pool ids of the list that the network entry (id 21) names; none
// without such an entry, and the count 4294967295 without pool information.
uint32_t PoolIdsOfNetwork(Adapter& adapter, const std::vector<SdsEntry>& entries, std::vector<uint8_t>& ids) {
  HotspareCfg cfg(&adapter);
  if (!cfg.Usable()) return kNoPoolInformation;
  for (const SdsEntry& e : entries) {
    if (e.id != kIdNetwork) continue;
    if (const auto* list = cfg.GetList(e.def & 0xFF))
      for (const HotsparePool& pool : *list) ids.push_back(pool.PoolId);
    break;
  }
  return static_cast<uint32_t>(ids.size());
}

// Where the candidates sit in the adapter's enclosures: the enclosure id's
// first four bytes and the slot; empty when none sits in one.
std::vector<uint8_t> CandidateLocations(Adapter& adapter, const std::vector<std::string>& serials) {
  std::vector<uint8_t> out(kLocationSize * serials.size(), 0);
  if (!FilterOf(adapter, 'D')) return {};
  CDrawers drawers;
  drawers.Discover(adapter);
  bool any = false;
  for (uint32_t e = 0; e < drawers.GetCount(); ++e) {
    CDrawerEnclosure* enclosure = drawers.GetEnclosure(e);
    for (size_t i = 0; i < serials.size(); ++i) {
      const uint32_t slot = enclosure->FindDrive(serials[i].c_str());
      if (slot == CDrawerEnclosure::kNoDrive) continue;
      uint8_t* at = &out[kLocationSize * i];
      std::memcpy(at, enclosure->GetEnclosureId(), 4);
      at[4] = 0;
      at[5] = static_cast<uint8_t>(slot);
      any = true;
    }
  }
  if (!any) out.clear();
  return out;
}

// Creates a resource from the candidates of the RDV block: count disks of one
// size when there are, else the first count readable ones (7002 when that
// succeeds).
int32_t CreateFromMatchingCandidates(Filter& filter, const char* name, uint32_t count, const uint8_t* block) {
  int16_t failing = 0;
  int32_t n = 0;
  if (int32_t rc = filter.GetCandidatesWithStatus(failing, block, n); rc != kStatusOk) return rc;
  if (n < 0 || static_cast<uint32_t>(n) < count) return kNotEnoughCandidates;
  struct Candidate {
    std::string serial;
    float size;
  };
  std::vector<Candidate> readable;
  for (int32_t i = 0; i < n; ++i) {
    Resource* r = nullptr;
    float size = 0;
    if (filter.GetCandidate(i, r) != kStatusOk || !r || r->GetSize(size) != kStatusOk) continue;
    readable.push_back({std::string(r->GetSerialNumber(), strnlen(r->GetSerialNumber(), 15)), size});
  }
  if (readable.size() < count) return kNotEnoughCandidates;
  std::vector<const Candidate*> chosen;
  std::vector<float> tried;
  for (size_t i = 0; i < readable.size() && chosen.size() < count; ++i) {
    const float size = readable[i].size;
    if (std::find(tried.begin(), tried.end(), size) != tried.end()) continue;
    tried.push_back(size);
    chosen.clear();
    for (size_t j = i; j < readable.size() && chosen.size() < count; ++j)
      if (readable[j].size == size) chosen.push_back(&readable[j]);
    if (chosen.size() < count) chosen.clear();
  }
  const bool mixed = chosen.size() < count;
  if (mixed) {
    chosen.clear();
    for (size_t i = 0; i < count; ++i) chosen.push_back(&readable[i]);
  }
  std::vector<std::array<char, 16>> texts(count);
  std::vector<const char*> serials;
  for (uint32_t i = 0; i < count; ++i) {
    texts[i].fill('\0');
    std::memcpy(texts[i].data(), chosen[i]->serial.data(), chosen[i]->serial.size());
    serials.push_back(texts[i].data());
  }
  const int32_t rc = filter.CreateResourceWithStatus(failing, name, block, count, serials.data());
  return rc == kStatusOk && mixed ? static_cast<int32_t>(kMixedSizes) : rc;
}

// The serials a filter lists now.
std::vector<std::string> ListedSerials(Filter& filter) {
  std::vector<std::string> out;
  const int32_t n = filter.RefreshResources(1);
  for (int32_t i = 0; i < n; ++i) {
    Resource* r = nullptr;
    if (filter.GetResource(i, r) == kStatusOk && r) out.emplace_back(r->GetSerialNumber(), strnlen(r->GetSerialNumber(), 15));
  }
  return out;
}

// Marks the fast-write resource over a resource as one whose data may be
// deleted with it.
int32_t SetFastWriteAttribute(Adapter& adapter, const char* serial) {
  Filter* cache = FilterOf(adapter, 'E');
  Resource* r = cache ? cache->FindResource(serial, 0) : nullptr;
  if (!r) return kReqNotFound;
  if (int32_t rc = cache->LoadResourceDetails(r); rc != kStatusOk) return rc;
  uint8_t block[kRdvBlockSize];
  r->GetAttributes(block);
  for (uint32_t i = 0; r->SdsTable() && i < r->SdsFieldCount(); ++i) {
    const SdsEntry& e = r->SdsTable()[i];
    if (e.id != kIdAllowDelete) continue;
    Resource::InsertBitField(block, e.offset, e.width, 1);
    break;
  }
  int16_t failing = 0;
  return r->ModifyAttributes(failing, block);
}

}  // namespace

// 150: the disks a new array could be built of, in the order they sit on the
// loops, with the pools of its network and where the disks are.
RequestStatus GetArrayCandidates(const RequestParams& p, ReplyFields& reply) {
  FilterRequest q;
  if (!q.Open(p, 3, -1)) return q.status;
  const std::vector<SdsEntry> entries = RequestEntries(p, 5, p.U32(4));
  uint8_t block[kRdvBlockSize];
  Filter::BuildDefaultRdvs(static_cast<uint32_t>(entries.size()), entries.data(), block);
  int16_t failing = 0;
  int32_t n = 0;
  if (int32_t rc = q.filter->GetCandidatesWithStatus(failing, block, n); rc != kStatusOk) return LibraryStatus(rc);
  const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0;
  int32_t portA = 0;
  if (count) q.filter->SortCandidatesByPosition(portA);
  std::vector<uint8_t> records(rec::kResourceRecord * count, 0);
  std::vector<std::string> serials;
  for (uint32_t i = 0; i < count; ++i) {
    Resource* r = nullptr;
    if (q.filter->GetCandidate(static_cast<int32_t>(i), r) != kStatusOk || !r) break;
    char serial[16] = {};
    uint8_t bytes[4] = {};
    r->GetIdentityFull(serial, bytes);
    if (!serial[0]) break;
    uint8_t* record = &records[rec::kResourceRecord * i];
    std::memcpy(record + rec::resource::kSerial, serial, 15);
    std::memcpy(record + rec::resource::kListBytes, bytes, 4);
    float size = 0;
    r->GetSize(size);
    std::memcpy(record + rec::resource::kSize, &size, 4);
    plat::StoreLE32(record + rec::resource::kUsage, r->UsageCode());
    serials.emplace_back(serial);
  }
  reply.AddU32(count);
  reply.AddU32(static_cast<uint32_t>(portA));
  // Without candidates the two counts are the whole reply.
  if (count == 0) return StatusOf(kReqOk);
  std::vector<uint8_t> ids;
  const uint32_t pools = PoolIdsOfNetwork(*q.adapter, entries, ids);
  const std::vector<uint8_t> locations = CandidateLocations(*q.adapter, serials);
  std::vector<uint8_t> list = ResourceListReply(records, count);
  reply.Add(list.data(), static_cast<uint32_t>(list.size()));
  reply.AddU32(pools);
  if (pools > 0 && pools != kNoPoolInformation) reply.Add(ids.data(), static_cast<uint32_t>(ids.size()));
  if (!locations.empty()) {
    std::vector<uint8_t> all(kLocationSize * count, 0);
    std::memcpy(all.data(), locations.data(), std::min(all.size(), locations.size()));
    reply.Add(all.data(), static_cast<uint32_t>(all.size()));
  }
  return StatusOf(kReqOk);
}

// 270: a new array, fast-write cache or other resource of the filter, with
// the order of its components when the request sends one.
RequestStatus CreateResource(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, -1)) return q.status;
  const bool cache = q.letter == 'E';
  const uint32_t first = cache ? 4 : 5;
  char name[16] = {};
  if (!cache) p.Block(4, name, 15);
  const SerialList serials(p, first + 1, p.U32(first));
  uint8_t block[kRdvBlockSize];
  RequestBlock(p, first + 2, block);
  int16_t failing = 0;
  if (int32_t rc = q.filter->ValidateRdvs(failing, block); rc != kStatusOk) return LibraryStatus(rc);
  const bool ordered = !cache && p.Count() > 8 && p.Size(8) > 0;
  const std::vector<std::string> before = ordered ? ListedSerials(*q.filter) : std::vector<std::string>{};
  const int32_t rc =
      q.filter->CreateResourceWithStatus(failing, cache ? nullptr : name, block, serials.size(), serials.data());
  if (rc == kStatusOk && ordered) {
    // The adapter gives the new resource its serial: the one the list did
    // not hold before.
    for (const std::string& serial : ListedSerials(*q.filter)) {
      if (std::find(before.begin(), before.end(), serial) != before.end()) continue;
      Resource::WriteComponentOrder(q.adapter.get(), serial.c_str(), static_cast<const uint8_t*>(p.Data(8)),
                                    p.Size(8), failing);
      break;
    }
  }
  return LibraryStatus(rc);
}

// 290 and 730: hot spares, one per disk; with an RDV block (730) they carry
// its attributes, which name their pool. The status is that of the last.
RequestStatus CreateHotspares(const RequestParams& p, ReplyFields&) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, 'Y', status);
  if (!adapter) return status;
  Filter* spares = adapter->GetFilter('Y');
  if (!spares) return StatusOf(kReqNoFilter);
  const SerialList serials(p, 4, p.U32(3));
  const bool withBlock = p.Count() > 5;
  uint8_t block[kRdvBlockSize];
  RequestBlock(p, 5, block);
  int32_t rc = kStatusOk;
  for (const char* serial : serials.pointers) {
    int16_t failing = 0;
    rc = withBlock ? spares->CreateResourceWithStatus(failing, serial, block, 1, &serial)
                   : spares->CreateHotSpareWithStatus(failing, serial);
  }
  return LibraryStatus(rc);
}

// 540: a new resource from candidates the adapter chooses.
RequestStatus AutoCreateResource(const RequestParams& p, ReplyFields&) {
  const char letter = RequestLetter(p, 3);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, letter, status);
  if (!adapter) return status;
  Filter* filter = adapter->GetFilter(letter);
  if (!filter) return StatusOf(kReqNoFilter);
  char name[16] = {};
  p.Block(4, name, 15);
  uint8_t block[kRdvBlockSize];
  RequestBlock(p, 6, block);
  return LibraryStatus(CreateFromMatchingCandidates(*filter, name, p.U32(5), block));
}

// 310: one component of an array replaced by another disk.
RequestStatus ExchangeComponent(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  char before[16], after[16];
  RequestSerial(p, 5, before);
  RequestSerial(p, 6, after);
  std::unique_ptr<Resource> resource(new (std::nothrow) Resource(q.filter, q.serial));
  if (!resource) return StatusOf(kReqNoMemory);
  if (!resource->AdapterAcceptsIacl()) return StatusOf(kReqNoIacl);
  int16_t failing = 0;
  return LibraryStatus(resource->ExchangeComponent(failing, before, after));
}

// 410 and 300: new attribute values for a resource; for the hot-spare
// filter the field names a pool, whose first hot spare takes them.
RequestStatus ModifyResourceAttributes(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  if (q.letter == 'Y') {
    char key[16];
    std::memcpy(key, q.serial, 16);
    if (!FindHotspareSerial(*q.adapter, key, q.serial)) return StatusOf(kReqNotFound);
  }
  std::unique_ptr<Resource> resource(new (std::nothrow) Resource(q.filter, q.serial));
  if (!resource) return StatusOf(kReqNoMemory);
  const std::vector<SdsEntry> entries = RequestEntries(p, 6, p.U32(5));
  uint8_t block[kRdvBlockSize];
  Filter::BuildDefaultRdvs(static_cast<uint32_t>(entries.size()), entries.data(), block);
  int16_t failing = 0;
  return LibraryStatus(resource->ModifyAttributes(failing, block));
}

// 260: deletes one resource; an array's cache goes first when the array is
// deleted, and a cache may be told first that its data may go with it.
RequestStatus DeleteResource(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, 4)) return q.status;
  const uint32_t action = p.U32(5), flag = p.U32(6);
  if (flag == 1) SetFastWriteAttribute(*q.adapter, q.serial);
  int16_t failing = 0;
  if (q.letter != 'E' && action == kActionDelete && SerialLetter(q.serial) == 'E')
    if (Filter* cache = FilterOf(*q.adapter, 'E')) cache->DeleteResource(q.serial, failing, 0);
  return LibraryStatus(q.filter->DeleteResource(q.serial, failing, 0));
}

// 320: deletes every resource of the adapter's 'B' list.
RequestStatus DeleteSystemResources(const RequestParams& p, ReplyFields&) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, 'B', status);
  if (!adapter) return status;
  Filter* listed = adapter->GetFilter('B');
  if (!listed) return StatusOf(kReqNoFilter);
  const int32_t n = listed->RefreshResources(0);
  listed->RewindResources();
  int32_t rc = kStatusOk;
  for (int32_t i = 0; i < n; ++i) {
    char serial[16] = {};
    uint8_t bytes[2] = {};
    if (listed->NextResourceEntry(serial, bytes) != kStatusOk) break;
    int16_t failing = 0;
    rc = listed->DeleteResource(serial, failing, 1);
  }
  return LibraryStatus(rc);
}

// 400: deletes every resource of a filter; of the NVRAM filter 'X' only the
// dormant entries ('G').
RequestStatus DeleteAllResources(const RequestParams& p, ReplyFields&) {
  FilterRequest q;
  if (!q.Open(p, 3, -1)) return q.status;
  const int32_t n = q.filter->RefreshResources(0);
  std::vector<std::string> doomed;
  int32_t rc = kStatusOk;
  for (int32_t i = 0; i < n; ++i) {
    Resource* r = nullptr;
    rc = q.filter->GetResource(i, r);
    if (rc != kStatusOk || !r) continue;
    char serial[16] = {};
    uint8_t bytes[4] = {};
    r->GetIdentityFull(serial, bytes);
    if (q.letter == 'X' && bytes[0] != 'G') continue;
    doomed.emplace_back(serial);
  }
  for (const std::string& serial : doomed) {
    int16_t failing = 0;
    rc = q.filter->DeleteResource(serial.c_str(), failing, 1);
  }
  return LibraryStatus(rc);
}
