/*
 * Reads an adapter's hot-spare configuration through SendIacl requests to the 'Y' filter, and
 * changes it through resource attributes and component orders. HotspareCfg::Load asks for the
 * status byte and the pool list, and files each pool into list 0 or 1 sorted by id. Each
 * HotsparePool then sends its own pool view request and Parse turns the answer into hot spares and
 * assigned arrays with their components. The lookups only walk the two lists in memory. DeletePool
 * writes each hot spare back to pool 0, rewrites the component order of each assigned array, and
 * reads the affected pools again through Reload.
 */
#include "base/hotspare.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "base/requests.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/iacl.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"
#include "ssalibrary/transaction.h"

namespace {

constexpr uint16_t kOpStatus = 32, kOpPoolList = 33, kOpPoolView = 34, kOpOrderRead = 35;
constexpr char kHotspareLetter = 'Y';
constexpr uint32_t kPoolListAnswer = 264, kOrderAnswer = 108, kMostOrderBytes = 24;
constexpr uint8_t kIdPool = 44, kIdPoolSetting = 47;
constexpr int32_t kPoolViewShort = 702, kTooManySpares = 707, kTooManyComponents = 708, kPoolStays = 800;
constexpr uint8_t kEntryArray = 0x02, kEntrySpare = 0x01, kEntryComponent = 0x04;

int32_t Ask(const Adapter& adapter, const uint8_t* parameter, uint32_t parameterLength, uint8_t* answer,
            uint32_t answerLength, int16_t& failingValue) {
  return SendIacl(adapter.GetAddress(), parameter, parameterLength, answer, answerLength, failingValue);
}

// The data length an answer announces, within the area that holds it.
uint32_t DataLength(const uint8_t* answer, uint32_t size) {
  const uint32_t length = plat::LoadLE32(answer + 4);
  // Answers start with an 8-byte head whose bytes 4 to 7 announce the data length. Capping at size
  // - 8 keeps a larger announcement inside the buffer: 400 announced in a 264-byte area gives 256.
  return std::min(length, size - 8);
}

}  // namespace

void RsrcSerialNumber::Set(const char* serial) {
  // Clearing first keeps text[15] a NUL whatever is copied. A null serial leaves the serial empty.
  std::memset(text, 0, sizeof text);
  if (serial) std::strncpy(text, serial, 15);
}

bool RsrcSerialNumber::Equals(const char* serial) const {
  // strncmp stops at a NUL, so the first 15 characters decide, or fewer when both strings end
  // sooner. A null argument or an empty own serial never matches.
  return serial && !Empty() && std::strncmp(text, serial, 15) == 0;
}

HPoolComponent* PoolAssArray::FindComponent(const char* serial) {
  for (HPoolComponent& c : Components)
    if (c.Serial.Equals(serial)) return &c;
  return nullptr;
}

int32_t HotsparePool::Load(const Adapter& adapter, uint8_t* area) {
  uint8_t parameter[8] = {};
  IaclHead(parameter, kOpPoolView, kHotspareLetter);
  parameter[4] = PoolId;
  parameter[5] = List;
  // The area is cleared so Parse never sees bytes left over from an earlier pool's answer in the
  // shared buffer.
  std::memset(area, 0, kViewAnswer);
  int16_t failing = 0;
  const int32_t rc = Ask(adapter, parameter, sizeof parameter, area, kViewAnswer, failing);
  if (rc != kTrxOk) return rc;
  return Parse(area, kViewAnswer);
}

int32_t HotsparePool::Parse(const uint8_t* answer, uint32_t size) {
  // The 16-byte head holds the counts and the pool fields at bytes 8 to 12, so both the area and
  // the announced length must cover it.
  if (size < 16 || plat::LoadLE32(answer + 4) < 16) return kPoolViewShort;
  const uint32_t length = DataLength(answer, size);
  uint32_t spares = answer[8], components = answer[9];
  ConfiguredSize = answer[10];
  PoolSetting = answer[11];
  Flags = answer[12];
  Hotspares.clear();
  Arrays.clear();
  PoolAssArray current;
  int32_t rc = kStatusOk;
  // Entries are 16 bytes from offset 16, and one is read only while it starts inside the announced
  // data. With a length of 40, the entries at 16 and 32 are read (8 and 24 are below 40), and the
  // one at 48 is not.
  for (uint32_t at = 16; (spares > 0 || components > 0) && at - 8 < length && at + 16 <= size; at += 16) {
    const uint8_t* e = answer + at;
    char serial[16] = {};
    std::memcpy(serial, e, 15);
    const uint8_t flag = e[15];
    // The array bit is tested before the spare and component bits, so an entry with several bits
    // takes the first of them. An entry with none of the three bits is skipped without using up a
    // count.
    if (flag & kEntryArray) {
      // Each array entry closes the array before it. Components that come before the first array
      // go into an array with no serial, which is never stored.
      if (current.HasSerial()) Arrays.push_back(current);
      current = PoolAssArray();
      current.Serial.Set(serial);
    } else if (flag & kEntrySpare) {
      // The counts from bytes 8 and 9 bound the entries of each kind. One entry beyond a count
      // stops the parse.
      if (spares == 0) {
        rc = kTooManySpares;
        break;
      }
      --spares;
      Hotspares.emplace_back(serial);
    } else if (flag & kEntryComponent) {
      if (components == 0) {
        rc = kTooManyComponents;
        break;
      }
      --components;
      HPoolComponent c;
      c.Serial.Set(serial);
      // The low bits of the flag byte hold the entry kind, so only the high four bits are kept as
      // the status.
      c.Status = flag & 0xF0;
      current.Components.push_back(c);
    }
  }
  // On an error the array being read is dropped, but earlier arrays and all hot spares read so far
  // stay.
  if (rc == kStatusOk && current.HasSerial()) Arrays.push_back(current);
  return rc;
}

void HotsparePool::ResolveComponents(Adapter& adapter) {
  for (PoolAssArray& array : Arrays) {
    // The fifteenth serial character selects the filter, and it is used both for the request and
    // for the resource lookup.
    const char letter = array.Serial.text[14];
    uint8_t parameter[20] = {};
    IaclHead(parameter, kOpOrderRead, letter);
    std::memcpy(parameter + 4, array.Serial.text, 15);
    uint8_t answer[kOrderAnswer] = {};
    int16_t failing = 0;
    if (Ask(adapter, parameter, sizeof parameter, answer, sizeof answer, failing) != kTrxOk) continue;
    const uint32_t length = DataLength(answer, sizeof answer);
    // The answer needs 4 bytes plus at least one entry byte. Entries of 4 bytes follow from byte
    // 12, and the second byte of entry k is component k's protected value.
    if (length < 5) continue;
    Filter* filter = adapter.GetFilter(letter);
    Resource* resource = filter ? filter->FindResource(array.Serial.text, 0) : nullptr;
    uint32_t total = 0;
    if (!resource || resource->LoadComponents(total, 0) != kStatusOk) continue;
    // With length 12, remaining starts at 8, so only components 0 and 1 are read, however many the
    // resource has.
    uint32_t remaining = length - 4;
    for (uint32_t k = 0; k < resource->GetComponentCount() && remaining >= 4; ++k, remaining -= 4) {
      Resource* component = resource->ComponentAt(static_cast<int32_t>(k));
      if (!component) continue;
      // Components are matched by serial. A resource component the pool does not list is skipped,
      // and a pool component not matched keeps 255.
      if (HPoolComponent* c = array.FindComponent(component->GetSerialNumber())) c->Protected = answer[12 + 4 * k + 1];
    }
  }
}

uint32_t HotsparePool::GetComponentCount() const {
  uint32_t n = 0;
  for (const PoolAssArray& a : Arrays) n += static_cast<uint32_t>(a.Components.size());
  return n;
}

uint8_t HotsparePool::FindComponentPoolId(const char* serial) const {
  for (const PoolAssArray& a : Arrays)
    for (const HPoolComponent& c : a.Components)
      if (c.Serial.Equals(serial)) return PoolId;
  return HotspareCfg::kNone;
}

HotspareCfg::HotspareCfg(Adapter* adapter) {
  if (!adapter) return;
  int16_t failing = 0;
  // The failing value is dropped here; Status() shows whether the read worked.
  Load(*adapter, failing);
}

uint8_t HotspareCfg::QueryStatus(const Adapter& adapter) {
  uint8_t parameter[4];
  IaclHead(parameter, kOpStatus, kHotspareLetter);
  uint8_t answer[12] = {};
  int16_t failing = 0;
  if (Ask(adapter, parameter, sizeof parameter, answer, sizeof answer, failing) != kTrxOk) return kUnusable;
  return answer[8];
}

int32_t HotspareCfg::Load(Adapter& adapter, int16_t& failingValue) {
  status_ |= 0x80;
  lists_[0].clear();
  lists_[1].clear();
  uint8_t parameter[4];
  IaclHead(parameter, kOpStatus, kHotspareLetter);
  uint8_t answer[kPoolListAnswer] = {};
  // Only the 12-byte status answer is asked for here, and its byte 8 is the status.
  int32_t rc = Ask(adapter, parameter, sizeof parameter, answer, 12, failingValue);
  if (rc != kTrxOk) {
    status_ = kUnusable;
    return rc;
  }
  status_ = answer[8];
  IaclHead(parameter, kOpPoolList, kHotspareLetter);
  std::memset(answer, 0, sizeof answer);
  rc = Ask(adapter, parameter, sizeof parameter, answer, sizeof answer, failingValue);
  // A failed pool list leaves the status from the first request, so the configuration can be
  // usable and still have no pools.
  if (rc != kTrxOk) return rc;
  const uint32_t length = DataLength(answer, sizeof answer);
  for (uint32_t at = 0; at + 4 <= length; at += 4) {
    const uint8_t* e = answer + 8 + at;
    // Each 4-byte entry holds a pool id and a list. Skipping lists above 1 keeps Insert's list
    // index in range.
    if (e[1] > 1) continue;
    HotsparePool pool;
    pool.PoolId = e[0];
    pool.List = e[1];
    Insert(pool);
  }
  // Pool view failures are not passed on. A pool whose request fails or whose answer is short
  // keeps Flags at kFlagsNotLoaded.
  LoadPools(adapter);
  return kStatusOk;
}

void HotspareCfg::LoadPools(const Adapter& adapter) {
  // One area of kViewAnswer bytes is shared by every pool's read. If it cannot be allocated, no
  // pool is read.
  std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[HotsparePool::kViewAnswer]);
  if (!area) return;
  for (auto& list : lists_)
    for (HotsparePool& pool : list) pool.Load(adapter, area.get());
}

void HotspareCfg::Insert(HotsparePool pool) {
  auto& list = lists_[pool.List];
  // Inserting before the first greater id keeps each list sorted by PoolId, and a duplicate id
  // goes after the existing one. NextFreePoolId depends on this order.
  auto at = std::find_if(list.begin(), list.end(), [&](const HotsparePool& p) { return p.PoolId > pool.PoolId; });
  list.insert(at, std::move(pool));
}

const std::vector<HotsparePool>* HotspareCfg::GetList(uint32_t list) const {
  return list < 2 ? &lists_[list] : nullptr;
}

const HotsparePool* HotspareCfg::GetPool(uint32_t list, uint32_t index) const {
  return list < 2 && index < lists_[list].size() ? &lists_[list][index] : nullptr;
}

const HotsparePool* HotspareCfg::FindPool(uint32_t list, uint32_t poolId, uint32_t* index) const {
  if (list >= 2) return nullptr;
  for (size_t i = 0; i < lists_[list].size(); ++i) {
    if (lists_[list][i].PoolId != poolId) continue;
    if (index) *index = static_cast<uint32_t>(i);
    return &lists_[list][i];
  }
  return nullptr;
}

uint8_t HotspareCfg::NextFreePoolId(uint32_t list) const {
  if (!Usable() || list >= 2) return kNone;
  uint32_t next = 0;
  for (const HotsparePool& p : lists_[list]) {
    // This relies on the sorted order: ids 0, 1, 3 give 2; ids 0, 1, 2 give 3; an empty list gives
    // 0.
    if (p.PoolId != next) break;
    ++next;
  }
  return static_cast<uint8_t>(next);
}

uint8_t HotspareCfg::FindPoolOfComponent(const char* serial, uint8_t& list) const {
  for (uint8_t l = 0; l < 2; ++l) {
    const uint8_t id = FindPoolOfComponentInList(serial, l);
    if (id != kNone) {
      list = l;
      return id;
    }
  }
  list = 2;
  return kNone;
}

uint8_t HotspareCfg::FindPoolOfComponentInList(const char* serial, uint32_t list) const {
  if (list >= 2) return kNone;
  for (const HotsparePool& p : lists_[list]) {
    const uint8_t id = p.FindComponentPoolId(serial);
    if (id != kNone) return id;
  }
  return kNone;
}

int32_t HotspareCfg::SetHotspareAttributes(Adapter& adapter, const char* serial, uint32_t value44, uint32_t value47) {
  Filter* y = adapter.GetFilter(kHotspareLetter);
  if (!y) return kReqNoFilter;
  Resource* disk = y->FindResource(serial, 0);
  if (!disk) return kReqNotFound;
  int32_t rc = y->LoadResourceDetails(disk);
  if (rc != kStatusOk) return rc;
  uint8_t block[32];
  disk->GetAttributes(block);
  bool set44 = false, set47 = false;
  // The walk ends as soon as both fields are written. A field missing from the table keeps the
  // value GetAttributes returned.
  for (uint32_t i = 0; i < disk->SdsFieldCount() && !(set44 && set47); ++i) {
    const SdsEntry& e = disk->SdsTable()[i];
    if (e.id == kIdPool) {
      // A failed insert of field 44 ends the walk, and the block is then written with whatever was
      // inserted before.
      if (Resource::InsertBitField(block, e.offset, e.width, value44) != kStatusOk) break;
      set44 = true;
    } else if (e.id == kIdPoolSetting) {
      Resource::InsertBitField(block, e.offset, e.width, value47);
      set47 = true;
    }
  }
  return disk->ModifyAttributes(block);
}

int32_t HotspareCfg::UnassignArray(Adapter& adapter, const HotsparePool& pool, const PoolAssArray& array,
                                   int16_t& failingValue) {
  Filter* filter = adapter.GetFilter(array.Serial.text[14]);
  Resource* resource = filter ? filter->FindResource(array.Serial.text, 0) : nullptr;
  if (!resource) return kStatusOk;  // nothing left to unassign
  uint32_t total = 0;
  int32_t rc = resource->LoadComponents(total, 0);
  if (rc == kStatusOk) rc = resource->LoadComponentOrder(failingValue);
  if (rc != kStatusOk) return rc;
  uint8_t order[kMostOrderBytes] = {};
  // One order byte goes to each component in the resource's order, at most 24 of them.
  const uint32_t count = std::min(resource->GetComponentCount(), kMostOrderBytes);
  for (uint32_t k = 0; k < count; ++k) {
    Resource* c = resource->ComponentAt(static_cast<int32_t>(k));
    const char* serial = c ? c->GetSerialNumber() : nullptr;
    // A component of this array gets 0; any other gets the id of its pool in the same list, or
    // 255. Three components, the first two in the array and the third in pool 3, give 0, 0, 3.
    order[k] = array.FindComponent(serial) ? 0 : FindPoolOfComponentInList(serial, pool.List);
  }
  return Resource::WriteComponentOrder(&adapter, array.Serial.text, order, count, failingValue);
}

void HotspareCfg::Reload(const Adapter& adapter, uint32_t list, uint32_t poolId) {
  std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[HotsparePool::kViewAnswer]);
  if (!area) return;
  uint32_t index = 0;
  // A pool that is still listed is read again in place.
  if (FindPool(list, poolId, &index)) {
    lists_[list][index].Load(adapter, area.get());
    return;
  }
  // An id not in the list, such as one just deleted, refreshes pool 0 instead, since pool 0
  // receives released hot spares. That pool is stored only when it loads and has hot spares or
  // arrays.
  HotsparePool zero;
  zero.List = static_cast<uint8_t>(list);
  if (zero.Load(adapter, area.get()) != kStatusOk || (zero.Hotspares.empty() && zero.Arrays.empty())) return;
  uint32_t at = 0;
  if (FindPool(list, 0, &at)) lists_[list][at] = zero;
  else Insert(zero);
}

int32_t HotspareCfg::DeletePool(Adapter& adapter, uint32_t list, uint32_t poolId, int16_t& failingValue) {
  failingValue = 0;
  uint32_t index = 0;
  if (!LookupPool(list, poolId, index)) return kReqNotFound;
  const HotsparePool* zero = FindPool(list, 0);
  // Released hot spares take the low byte of pool 0's setting. They take 1 when there is no pool 0
  // or that byte is 0.
  const uint32_t release = zero && (zero->PoolSetting & 0xFF) ? (zero->PoolSetting & 0xFF) : 1;
  HotsparePool& pool = lists_[list][index];
  int32_t rc = kStatusOk;
  while (!pool.Hotspares.empty()) {
    rc = SetHotspareAttributes(adapter, pool.Hotspares.front().text, 0, release);
    if (rc != kStatusOk) break;
    // A hot spare leaves the pool only after its write succeeds. A failure keeps the spares not
    // yet released, leaves the arrays untouched and returns that status.
    pool.Hotspares.erase(pool.Hotspares.begin());
  }
  if (rc == kStatusOk) {
    while (!pool.Arrays.empty()) {
      rc = UnassignArray(adapter, pool, pool.Arrays.front(), failingValue);
      if (rc != kStatusOk) break;
      pool.Arrays.erase(pool.Arrays.begin());
    }
    if (rc == kStatusOk) {
      // The pool reference is not used after this erase. The Reload below then finds no such id
      // and refreshes pool 0.
      lists_[list].erase(lists_[list].begin() + index);
    } else {
      std::unique_ptr<uint8_t[]> area(new (std::nothrow) uint8_t[HotsparePool::kViewAnswer]);
      if (area) pool.Load(adapter, area.get());
      rc = kPoolStays;
    }
  }
  // Reload runs on every path past the lookup, so the pool left in place or pool 0 matches the
  // adapter again.
  Reload(adapter, list, poolId);
  return rc;
}
