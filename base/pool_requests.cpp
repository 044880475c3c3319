// The hot-spare pool requests of the pool pages: an adapter's pools (680),
// one pool with its hot spares, assigned arrays and attribute form (690),
// assigning an array to a pool (720) and deleting a pool (740).
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/handlers.h"
#include "base/hotspare.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"

namespace {

constexpr uint8_t kIdNetwork = 21;
constexpr uint8_t kIdPoolInSync = 43;
constexpr uint8_t kIdPoolId = 44;
constexpr uint8_t kIdPoolSize = 45;
constexpr uint8_t kIdPoolReserved = 46;
constexpr uint8_t kFlagOutOfSync = 0x08;

}  // namespace

// The pool list record: the counts, the status byte, then one summary per
// pool, list 0 first.
std::vector<uint8_t> PackPoolList(const HotspareCfg& cfg) {
  std::vector<const HotsparePool*> pools;
  uint32_t first = 0;
  for (uint32_t list = 0; list < 2; ++list)
    for (uint32_t i = 0; i < cfg.PoolCount(list); ++i)
      if (const HotsparePool* pool = cfg.GetPool(list, i)) {
        pools.push_back(pool);
        first += list == 0;
      }
  std::vector<uint8_t> out(rec::kPoolListHead + rec::kPoolSummary * pools.size(), 0);
  plat::StoreLE32(&out[0], static_cast<uint32_t>(pools.size()));
  plat::StoreLE32(&out[4], first);
  out[8] = cfg.Status();
  uint8_t* at = &out[rec::kPoolListHead];
  for (const HotsparePool* pool : pools) {
    plat::StoreLE32(at, static_cast<uint32_t>(pool->Hotspares.size()));
    plat::StoreLE32(at + 4, pool->PoolSetting);
    plat::StoreLE32(at + 8, pool->ConfiguredSize);
    at[12] = pool->PoolId;
    at[13] = pool->Flags;
    at += rec::kPoolSummary;
  }
  return out;
}

// The pool view record: the pool's words, its hot spares, then each assigned
// array with its components (an array without any keeps one zeroed
// component's room).
std::vector<uint8_t> PackPoolView(const HotsparePool& pool) {
  size_t size = rec::kPoolViewHead + 16 * pool.Hotspares.size();
  for (const PoolAssArray& array : pool.Arrays)
    size += rec::kPoolArrayHead + rec::kPoolComponent * std::max<size_t>(array.Components.size(), 1);
  std::vector<uint8_t> out(size, 0);
  plat::StoreLE32(&out[0], pool.PoolSetting);
  plat::StoreLE32(&out[4], pool.ConfiguredSize);
  plat::StoreLE32(&out[8], static_cast<uint32_t>(pool.Hotspares.size()));
  plat::StoreLE32(&out[12], static_cast<uint32_t>(pool.Arrays.size()));
  plat::StoreLE32(&out[16], pool.GetComponentCount());
  out[20] = pool.PoolId;
  out[21] = pool.Flags;
  uint8_t* at = &out[rec::kPoolViewHead];
  for (const RsrcSerialNumber& spare : pool.Hotspares) {
    std::memcpy(at, spare.text, 16);
    at += 16;
  }
  for (const PoolAssArray& array : pool.Arrays) {
    plat::StoreLE32(at, static_cast<uint32_t>(array.Components.size()));
    std::memcpy(at + 4, array.Serial.text, 16);
    at += rec::kPoolArrayHead;
    for (const HPoolComponent& c : array.Components) {
      std::memcpy(at, c.Serial.text, 16);
      plat::StoreLE32(at + 16, c.Status);
      at[20] = c.Protected;
      at += rec::kPoolComponent;
    }
  }
  return out;
}

// 680: the adapter's pools.
RequestStatus GetPoolList(const RequestParams& p, ReplyFields& reply) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, '*', status);
  if (!adapter) return status;
  std::unique_ptr<HotspareCfg> cfg(new (std::nothrow) HotspareCfg(adapter.get()));
  if (!cfg) return StatusOf(kReqNoMemory);
  const std::vector<uint8_t> record = PackPoolList(*cfg);
  if (!reply.Add(record.data(), static_cast<uint32_t>(record.size()))) return StatusOf(kReqNoMemory);
  return StatusOf(kReqOk);
}

// 690: one pool with its hot spares and assigned arrays, and the attribute
// form of its hot spares: the values of its first hot spare, or for a pool
// without any the creation form with the pool's values preset (its size the
// least the adapter takes).
RequestStatus GetPoolView(const RequestParams& p, ReplyFields& reply) {
  const uint32_t list = p.U32(3), poolId = p.U32(4);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, '*', status);
  if (!adapter) return status;
  HotspareCfg cfg(adapter.get());
  const HotsparePool* found = cfg.HasPool(list, poolId);
  if (!found) return StatusOf(kReqNotFound);
  HotsparePool pool = *found;
  std::vector<SdsEntry> entries;
  std::vector<uint8_t> spares;
  uint32_t packed = 0;
  bool sparesRead = false, resolve = false;
  Filter* y = adapter->GetFilter('Y');
  if (y && pool.Hotspares.empty()) {
    int16_t failing = 0;
    resolve = true;
    if (y->LoadSdsWithStatus(failing, 0) == kStatusOk) {
      const int32_t count = y->GetSdsEntryCount();
      for (const SdsEntry* e = y->FirstSdsEntry(); e && entries.size() < static_cast<size_t>(count);
           e = y->NextSdsEntry()) {
        SdsEntry entry = *e;
        switch (entry.id) {
          case kIdNetwork: entry.def = list; break;
          case kIdPoolInSync: entry.def = (pool.Flags & kFlagOutOfSync) ? 0 : 1; break;
          case kIdPoolId: entry.def = poolId; break;
          // The form must pass its own check: a pool is at least as large
          // as the adapter allows ("Add hot-spare" carries these values).
          case kIdPoolSize: entry.def = entry.minimum; break;
          case kIdPoolReserved: entry.def = 0; break;
          default: break;
        }
        entries.push_back(entry);
      }
    }
  } else if (y) {
    Resource* first = y->FindResource(pool.Hotspares.front().text, 0);
    if (first) {
      if (y->LoadResourceDetails(first) == kStatusOk && first->SdsTable())
        entries.assign(first->SdsTable(), first->SdsTable() + first->SdsFieldCount());
      spares.assign(rec::kResourceRecord * pool.Hotspares.size(), 0);
      for (const RsrcSerialNumber& serial : pool.Hotspares) {
        Resource* r = y->FindResource(serial.text, 0);
        if (!r || PackResourceRecords('Y', *r, *adapter, &spares[rec::kResourceRecord * packed], nullptr) != kStatusOk)
          break;
        ++packed;
      }
      spares.resize(rec::kResourceRecord * packed);
      sparesRead = resolve = true;
    }
  }
  // Without a hot-spare filter, or when the first hot spare is gone, the
  // pool is shown as the configuration has it.
  if (resolve && !pool.Arrays.empty()) pool.ResolveComponents(*adapter);
  reply.AddU32(static_cast<uint32_t>(entries.size()));
  const std::vector<uint8_t> view = PackPoolView(pool);
  reply.Add(view.data(), static_cast<uint32_t>(view.size()));
  if (!entries.empty()) reply.Add(entries.data(), static_cast<uint32_t>(entries.size() * sizeof(SdsEntry)));
  if (sparesRead) {
    const std::vector<uint8_t> listReply = ResourceListReply(spares, packed);
    reply.Add(listReply.data(), static_cast<uint32_t>(listReply.size()));
  }
  return StatusOf(kReqOk);
}

// 720: an array, or one component of it, assigned to a pool: the pool id
// goes into the components' order bytes.
RequestStatus AssignPoolToResource(const RequestParams& p, ReplyFields&) {
  const char letter = RequestLetter(p, 3);
  char serial[16], component[16];
  RequestSerial(p, 4, serial);
  RequestSerial(p, 5, component);
  const uint8_t poolId = static_cast<uint8_t>(p.U32(6) & 0xFF);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, '*', status);
  if (!adapter) return status;
  Filter* filter = adapter->GetFilter(letter);
  if (!filter) return StatusOf(kReqNoFilter);
  Resource* array = filter->FindResource(serial, 0);
  if (!array) return StatusOf(kReqNotFound);
  const char* one = component;
  int16_t failing = 0;
  return LibraryStatus(array->SetComponentOrder(component[0] ? &one : nullptr, &poolId, 1, failing));
}

// 740: deletes a pool: its hot spares go back to pool 0 of its list and its
// arrays are unassigned.
RequestStatus DeleteHotsparePool(const RequestParams& p, ReplyFields&) {
  char key[16];
  RequestSerial(p, 3, key);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, '*', status);
  if (!adapter) return status;
  uint32_t list = 0, poolId = 0;
  if (!ParsePoolKey(key, list, poolId)) return StatusOf(kReqNotFound);
  HotspareCfg cfg(adapter.get());
  int16_t failing = 0;
  return LibraryStatus(cfg.DeletePool(*adapter, list, poolId, failing));
}
