// The hot-spare pools of one adapter: groups of hot-spare disks that protect
// the arrays assigned to them. A configuration is read from the adapter
// whole, through the hot-spare filter 'Y', each time a request needs it;
// nothing is kept between requests.
#pragma once

#include <cstdint>
#include <vector>

class Adapter;

// A 15-character resource serial and a NUL. Two serials are equal when their
// first 15 characters are; an empty one equals nothing.
struct RsrcSerialNumber {
  char text[16] = {};
  RsrcSerialNumber() = default;
  explicit RsrcSerialNumber(const char* serial) { Set(serial); }
  void Set(const char* serial);
  bool Empty() const { return text[0] == '\0'; }
  bool Equals(const char* serial) const;
};

// One component of an assigned array. Status: the high four bits of its
// answer byte; Protected: 255 until the components are resolved.
struct HPoolComponent {
  RsrcSerialNumber Serial;
  uint32_t Status = 0;
  uint8_t Protected = 255;
};

struct PoolAssArray {
  RsrcSerialNumber Serial;
  std::vector<HPoolComponent> Components;
  bool HasSerial() const { return !Serial.Empty(); }
  HPoolComponent* FindComponent(const char* serial);
  const HPoolComponent* FindComponent(const char* serial) const {
    return const_cast<PoolAssArray*>(this)->FindComponent(serial);
  }
};

class HotsparePool {
 public:
  static constexpr uint32_t kViewAnswer = 2320;
  static constexpr uint8_t kFlagsNotLoaded = 128;

  uint8_t PoolId = 0;
  uint8_t List = 0;
  uint8_t Flags = kFlagsNotLoaded;
  uint32_t PoolSetting = 0;     // the attribute 47 of the pool's hot spares
  uint32_t ConfiguredSize = 0;
  std::vector<RsrcSerialNumber> Hotspares;
  std::vector<PoolAssArray> Arrays;

  // The pool view request for this pool's id and list, then Parse.
  int32_t Load(const Adapter& adapter, uint8_t* area);
  // A pool view answer of `size` bytes: 0, 702 (shorter than its head), 707
  // (more hot spares than announced) or 708 (more components); the pool
  // keeps what was read before an error.
  int32_t Parse(const uint8_t* answer, uint32_t size);
  // Reads each assigned array's component order and marks its components
  // protected or not.
  void ResolveComponents(Adapter& adapter);
  uint32_t GetComponentCount() const;
  // PoolId when one of the pool's arrays has that component, else 255.
  uint8_t FindComponentPoolId(const char* serial) const;
};

class HotspareCfg {
 public:
  static constexpr uint8_t kUnusable = 255;
  static constexpr uint8_t kNone = 255;

  // Status 255 and no pools; with an adapter, read from it.
  explicit HotspareCfg(Adapter* adapter = nullptr);

  // The adapter's hot-spare status byte; 255 when it cannot be read.
  static uint8_t QueryStatus(const Adapter& adapter);
  // Status, pool list and every pool; the status of the first request that
  // failed (the pools are not checked).
  int32_t Load(Adapter& adapter, int16_t& failingValue);
  void LoadPools(const Adapter& adapter);

  uint8_t Status() const { return status_; }
  bool Usable() const { return status_ < kUnusable; }
  const std::vector<HotsparePool>* GetList(uint32_t list) const;
  const HotsparePool* GetPool(uint32_t list, uint32_t index) const;
  // The pool of that id in the list, and its index there; null when the
  // list has none (or there is no such list), the index then unchanged.
  const HotsparePool* FindPool(uint32_t list, uint32_t poolId, uint32_t* index = nullptr) const;
  const HotsparePool* LookupPool(uint32_t list, uint32_t poolId, uint32_t& index) const {
    return FindPool(list, poolId, &index);
  }
  const HotsparePool* HasPool(uint32_t list, uint32_t poolId) const { return FindPool(list, poolId); }
  uint32_t PoolCount() const { return static_cast<uint32_t>(lists_[0].size() + lists_[1].size()); }
  uint32_t PoolCount(uint32_t list) const { return list < 2 ? static_cast<uint32_t>(lists_[list].size()) : 0; }
  // The first id from 0 on that the list's pools do not continue; 255 when
  // the configuration is not usable or there is no such list.
  uint8_t NextFreePoolId(uint32_t list) const;
  // The pool (lists 0 then 1) one of whose arrays has that component: its id,
  // and its list in `list`; 255 and list 2 when none.
  uint8_t FindPoolOfComponent(const char* serial, uint8_t& list) const;
  uint8_t FindPoolOfComponentInList(const char* serial, uint32_t list) const;

  // Writes the pool id (44) and pool setting (47) of a hot spare: 208 without
  // a 'Y' filter, 114 when the disk is not in it, else the write's status.
  static int32_t SetHotspareAttributes(Adapter& adapter, const char* serial, uint32_t value44, uint32_t value47);
  // Releases the pool's hot spares to pool 0, unassigns its arrays and
  // removes it: 114 when there is no such pool, 800 when its arrays could not
  // all be unassigned (the pool is read again and stays), or a step's status.
  int32_t DeletePool(Adapter& adapter, uint32_t list, uint32_t poolId, int16_t& failingValue);

 private:
  void Insert(HotsparePool pool);
  int32_t UnassignArray(Adapter& adapter, const HotsparePool& pool, const PoolAssArray& array, int16_t& failingValue);
  void Reload(const Adapter& adapter, uint32_t list, uint32_t poolId);

  uint8_t status_ = kUnusable;
  std::vector<HotsparePool> lists_[2];
};
