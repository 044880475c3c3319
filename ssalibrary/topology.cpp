#include "topology.h"

#include "adapter.h"
#include "status.h"

int32_t AdapterSic::Init(const AdapterAddress* address, uint8_t index) {
  if (!address) return kStatusNoAddress;
  index_ = index;
  address_ = address;
  state_ = kStatusSicNotRead;
  Clear();
  return kStatusOk;
}

int32_t AdapterSic::SetAddress(const AdapterAddress* address) {
  address_ = address;
  if (address) return kStatusOk;
  state_ = kStatusSicNotRead;
  return kStatusNoAddress;
}

void AdapterSic::Clear() { entityCount_ = 0; }

PhysicalTopology::PhysicalTopology(Adapter* owner) { SetAdapter(owner); }

void PhysicalTopology::SetAdapter(Adapter* owner) {
  owner_ = owner;
  if (!owner) return;
  sic_[0].Init(&owner->GetAddress(), 0);
  sic_[1].Init(&owner->GetAddress(), 1);
}
