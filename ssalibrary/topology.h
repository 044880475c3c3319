// The physical topology of one adapter: for each of its two SSA interface
// chips (SICs) the devices seen from each port. An adapter owns one; it is
// bound to the adapter's address and read on demand.
#pragma once

#include <cstdint>

#include "address.h"

class Adapter;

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
  uint8_t GetIndex() const { return index_; }
  const AdapterAddress* GetAddress() const { return address_; }
  // 0 not known, 1 string, 2 loop.
  uint32_t GetLoopStatus() const { return loopStatus_; }
  void SetLoopStatus(uint32_t status) { loopStatus_ = status; }

 private:
  int32_t state_ = 801;
  const AdapterAddress* address_ = nullptr;
  uint8_t index_ = 0;
  uint32_t loopStatus_ = 0;
  uint32_t entityCount_ = 0;  // resources found but not placed on a port
};

class PhysicalTopology {
 public:
  explicit PhysicalTopology(Adapter* owner);
  PhysicalTopology(const PhysicalTopology&) = delete;
  PhysicalTopology& operator=(const PhysicalTopology&) = delete;

  // Binds the owner; a non-null owner's address is given to both SICs.
  void SetAdapter(Adapter* owner);
  Adapter* GetOwner() const { return owner_; }

 private:
  Adapter* owner_ = nullptr;
  AdapterSic sic_[2];
};
