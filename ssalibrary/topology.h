// The physical topology of one adapter: for each of its two SSA interface
// chips (SICs) the devices seen from each port, each at its hop position,
// and the checks of the network for what no adapter works with (an adapter
// met twice, too many adapters or devices on a loop). An adapter owns one;
// it is bound to the adapter's address and read on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "address.h"

class Adapter;
class Resource;

// Entity types.
enum : uint32_t {
  kEntityAdapter = 1,
  kEntityDisk = 2,
  kEntityDevice = 3,        // another device, or one that did not answer
  kEntityPort1Marker = 4,   // the place of port 1 at the head of its list
  kEntityPort2Marker = 5,
};

// Loop status of a SIC.
enum : uint32_t { kLoopUnknown = 0, kLoopString = 1, kLoopClosed = 2 };

// The resource that uses a disk.
struct PhysParentData {
  char serial[16] = {};
  uint32_t usage = 0;
};

// One device at one hop position of a port.
class TopologyEntity {
 public:
  TopologyEntity();
  TopologyEntity(float capacity, int16_t position, const uint8_t attributes[3], int8_t state, uint32_t usage,
                 uint32_t type, const char* serial, const PhysParentData* parent, uint8_t flags,
                 const uint8_t level[4]);
  TopologyEntity(const TopologyEntity& other);
  TopologyEntity& operator=(const TopologyEntity& other);

  void Set(uint32_t type, int16_t position, const uint8_t attributes[3], uint32_t usage, float capacity,
           const char* parentSerial, const char* serial, int8_t state, uint8_t flags, const uint8_t level[4]);
  // A disk from its resource: size, identity bytes, usage, fast-write test,
  // serial and the resource that uses it.
  void SetFromResource(uint32_t type, int16_t position, uint8_t attribute0, Resource& resource, uint8_t flags,
                       const uint8_t level[4]);
  // A device from a loop-position answer; an adapter's serial and level are
  // read from its VPD through the gateway of the owner's node.
  void SetFromLoopRecord(const AdapterAddress& owner, int16_t position, const uint8_t status[32],
                         const uint8_t attributes[3]);

  bool HasSerial(const char* text) const;
  bool operator<(const TopologyEntity& other) const { return position_ < other.position_; }

  float GetCapacity() const { return capacity_; }
  int16_t GetPosition() const { return position_; }
  const uint8_t* GetAttributes() const { return attributes_; }
  int8_t GetResourceState() const { return state_; }
  uint32_t GetUsage() const { return usage_; }
  uint32_t GetType() const { return type_; }
  const char* GetSerial() const { return serial_; }
  const PhysParentData* GetParent() const { return parent_.get(); }
  uint8_t GetFlags() const { return flags_; }
  const uint8_t* GetLevelField() const { return level_; }
  // An adapter's level code; byte 3 set to 1 marks an adapter met twice.
  uint32_t GetAdapterLevel() const;
  void SetAdapterLevel(uint32_t level);

 private:
  float capacity_ = 0;
  int16_t position_ = 0;
  uint8_t attributes_[3] = {};
  int8_t state_ = -1;
  uint32_t usage_ = 0;
  uint32_t type_ = kEntityDevice;
  char serial_[16] = {};
  std::unique_ptr<PhysParentData> parent_;
  uint8_t flags_ = 0;
  uint8_t level_[5] = {};
};

using EntityList = std::vector<TopologyEntity>;

// Inserts before the first entity whose position is greater (equal
// positions keep their arrival order); gives 1.
int32_t InsertEntitySorted(EntityList& list, const TopologyEntity& entity);

class AdapterSic {
 public:
  AdapterSic() = default;

  // 503 when there is no address; otherwise the SIC is bound, emptied and
  // marked not read (801).
  int32_t Init(const AdapterAddress* address, uint8_t index);
  // A null address marks the SIC not read and gives 503.
  int32_t SetAddress(const AdapterAddress* address);
  void Clear();

  bool IsInvalid() const { return state_ != 0; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  uint8_t GetIndex() const { return index_; }
  const AdapterAddress* GetAddress() const { return address_; }
  uint32_t GetLoopStatus() const { return loopStatus_; }
  void SetLoopStatus(uint32_t status) { loopStatus_ = status; }

  // Port 0 (port 1) or 1 (port 2): the entity goes into that list in
  // position order and the SIC becomes valid; 500 for another port.
  int32_t AddEntity(const TopologyEntity& entity, uint32_t port);
  // 0 the port 1 list, any other value the port 2 list.
  const EntityList& GetPortList(uint32_t port) const { return port == 0 ? port1_ : port2_; }
  EntityList& GetPortList(uint32_t port) { return port == 0 ? port1_ : port2_; }
  uint32_t GetEntityCount(uint32_t port) const { return static_cast<uint32_t>(GetPortList(port).size()); }
  int32_t QueryEntityCount(uint32_t port, uint32_t& count) const;
  void GetEntityCounts(uint32_t& port1, uint32_t& port2) const;
  uint32_t GetTotalEntityCount() const { return static_cast<uint32_t>(port1_.size() + port2_.size()); }
  // The resources found that were not placed on a port (wrapped disks).
  uint32_t GetUnplacedCount() const { return countWord_; }
  void CountUnplaced() { ++countWord_; }

  // Port 1 list, then port 2 list; 700 and null after the last.
  int32_t GetFirstEntity(const TopologyEntity*& entity);
  int32_t GetNextEntity(const TopologyEntity*& entity);
  // 0 with the first entity of that serial (port 1 list first), 114 none.
  int32_t FindEntityBySerial(const char* serial, uint32_t& port, uint32_t& index) const;

  // Asks the adapter for the devices at the positions that the disks leave
  // open, and for those behind the last disk of each port.
  int32_t FillLoopGaps(uint32_t& adapterCount);
  int32_t ReadLoopPosition(EntityList& list, uint8_t port, int32_t start, int32_t end, int32_t& goOn,
                           const uint8_t ownUid[8], uint32_t& adapterCount, uint32_t& deviceCount);
  // 711 + SIC index when an entity of the list has that (non-empty) serial;
  // an adapter found so is marked met twice.
  int32_t CheckIfAlreadyExistIn(EntityList& list, const char* serial);

 private:
  int32_t state_ = 801;
  const AdapterAddress* address_ = nullptr;
  uint8_t index_ = 0;
  uint32_t loopStatus_ = kLoopUnknown;
  EntityList port1_, port2_;
  uint32_t cursor_ = 0;
  uint32_t cursorList_ = 0;
  uint32_t countWord_ = 0;
};

class PhysicalTopology {
 public:
  explicit PhysicalTopology(Adapter* owner);
  PhysicalTopology(const PhysicalTopology&) = delete;
  PhysicalTopology& operator=(const PhysicalTopology&) = delete;

  // Binds the owner; a non-null owner's address is given to both SICs.
  void SetAdapter(Adapter* owner);
  Adapter* GetOwner() const { return owner_; }

  // SIC 0 or 1, read first when it is not valid; null for other indexes.
  AdapterSic* GetSic(uint32_t index);
  // 0 with the SIC, port and list index of the entity of that serial; 114.
  int32_t FindEntity(const char* serial, uint32_t& sic, uint32_t& port, uint32_t& index);
  // Rebuilds both SICs from the disks' positions and the loop walks.
  int32_t Read();

 private:
  Adapter* owner_ = nullptr;
  AdapterSic sic_[2];
};

// Walks every port of the adapter's SICs and checks the network; with
// `sics` (the adapter's pair) the errors are also kept as their states.
// The last error found, 0 when none.
int32_t CheckNetwork(Adapter* adapter, AdapterSic* sics);
// 713 + SIC index when `remote` adapters are more than the adapter's level
// works with on one loop, else 0.
int32_t CheckAdpNumRemoteAdps(Adapter* adapter, uint32_t sicIndex, uint32_t remote);
