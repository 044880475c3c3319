/*
 * Discovers and keeps the adapters of one node number. Discover builds the local adapter first.
 * Unless its level is old or the node is local-only, it then asks that adapter for the SSA UIDs it
 * sees and builds a remote adapter for each listed after the first. adapters_ owns them, with the
 * local adapter at index 0, and state_ gates most lookups. GetMaster and SetMaster work only on a
 * pair-level node: they pick the master by priority and lift the partner above it through a fixed
 * sequence of transactions.
 */
#include "node.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "status.h"

namespace {

constexpr uint32_t kMaxListedAdapters = 32;
constexpr uint8_t kTopPriority = 7;
constexpr uint32_t kSetMasterPauseMs = 1000;
// Network results of a priority change that the adapters report although
// the change took effect.
constexpr int8_t kNetworkSwitching = -26;
constexpr int8_t kNetworkPeerBusy = -31;

bool IsOldLevel(uint32_t level) { return level == kLevelOldNoUid || level == kLevelOldest; }

}  // namespace

Node::Node(uint32_t nodeNumber, int32_t loadFilters, bool localOnly) : nodeNumber_(nodeNumber), localOnly_(localOnly) {
  // Discovery runs at construction, and its result code is dropped; callers learn the outcome from
  // GetState.
  Rediscover(loadFilters);
}

Node::~Node() = default;

void Node::ClearAdapters() { adapters_.clear(); }

int32_t Node::Rediscover(int32_t loadFilters) {
  ClearAdapters();
  return Discover(loadFilters);
}

int32_t Node::Discover(int32_t loadFilters) {
  // Every early return leaves the node unusable until the local adapter is accepted. A later level
  // or list failure returns its code but leaves the node usable.
  state_ = kDiscoveryFailed;
  AdapterAddress address;
  address.nodeNumber = nodeNumber_;
  std::unique_ptr<Adapter> local(new (std::nothrow) Adapter(address, loadFilters));
  if (!local) return kStatusOutOfMemory;
  if (local->IsUnavailable()) return kStatusLocalAdapterUnusable;
  int32_t busSlot[5] = {};
  // An unreadable bus and slot does not block discovery; only a readable one whose fifth element
  // is 0 rejects it.
  if (local->GetBusSlot(busSlot) == kStatusOk && busSlot[4] == 0) return kStatusRejectedByBusSlot;
  adapters_.push_back(std::move(local));
  state_ = kUsable;

  uint32_t level = 0;
  int32_t rc = adapters_[0]->GetLevelCode(level);
  if (rc != kStatusOk) return rc;
  // On old levels, or when the node is local-only, the node holds the local adapter alone.
  if (IsOldLevel(level) || localOnly_) return kStatusOk;

  // The buffer has 8 bytes per UID, for up to kMaxListedAdapters adapters.
  uint8_t ids[8 * kMaxListedAdapters] = {};
  uint32_t count = 0;
  Transaction peers(adapters_[0]->GetAddress(), 2, 153, 9);
  peers.SetRecvDdr(ids, sizeof ids);
  peers.SetStatusDdr(&count, sizeof count);
  rc = peers.Execute();
  if (rc != kTrxOk) return rc;
  // The count is clamped so that the loop below never reads past ids.
  if (count > kMaxListedAdapters) count = kMaxListedAdapters;
  // The first UID in the list is given to the local adapter, so remote adapters start at index 1.
  if (count > 0) adapters_[0]->SetSsaUid(ids);
  for (uint32_t i = 1; i < count; ++i) {
    AdapterAddress remote;
    remote.nodeNumber = nodeNumber_;
    std::memcpy(remote.ssaUid, ids + 8 * i, 8);
    remote.local = 0;
    std::unique_ptr<Adapter> a(new (std::nothrow) Adapter(remote, 1));
    // Adapters that fail to allocate or report themselves unavailable are skipped, so positions in
    // adapters_ need not match positions in the list.
    if (a && !a->IsUnavailable()) adapters_.push_back(std::move(a));
  }
  return kStatusOk;
}

Adapter* Node::GetAdapter(uint32_t index) const {
  if (state_ != kUsable || index >= adapters_.size()) return nullptr;
  return adapters_[index].get();
}

int32_t Node::GetLevel(uint32_t& level) {
  if (state_ != kUsable || adapters_.empty()) return kStatusNodeUnusable;
  return adapters_[0]->GetLevelCode(level);
}

Adapter* Node::FindAdapterByUid(const uint8_t uid[8]) const {
  if (state_ != kUsable) return nullptr;
  for (auto& a : adapters_)
    if (std::memcmp(a->GetAddress().ssaUid, uid, 8) == 0) return a.get();
  return nullptr;
}

Adapter* Node::FindAdapterBySerial(const char* serial, int32_t mode) const {
  // Mode 1 checks at most index 0; an empty list checks nothing.
  const size_t n = mode == 1 ? std::min<size_t>(1, adapters_.size()) : adapters_.size();
  for (size_t i = 0; i < n; ++i)
    if (adapters_[i]->SerialNumberEquals(serial)) return adapters_[i].get();
  return nullptr;
}

void Node::RemoveRemoteAdapter(const uint8_t uid[8]) {
  // The loop walks backwards and stops before index 0, so an erase never shifts an unvisited entry
  // and the local adapter is never checked.
  for (size_t i = adapters_.size(); i-- > 1;)
    if (std::memcmp(adapters_[i]->GetAddress().ssaUid, uid, 8) == 0) adapters_.erase(adapters_.begin() + i);
}

Adapter* Node::GetMaster() {
  const size_t n = adapters_.size();
  if (state_ != kUsable || n < 1 || n > 2) return nullptr;
  uint32_t level = 0;
  if (GetLevel(level) != kStatusOk || level != kLevelPair) return nullptr;
  Adapter* a = adapters_[0].get();
  if (n == 1) return a;
  Adapter* b = adapters_[1].get();
  uint8_t pa = 0, pb = 0;
  if (a->GetMasterPriority(pa) != kStatusOk || b->GetMasterPriority(pb) != kStatusOk) return nullptr;
  // The higher priority wins: with priorities 3 and 5, b is the master. On equal priorities, the
  // adapter whose UID compares greater byte by byte wins.
  if (pa != pb) return pa > pb ? a : b;
  return std::memcmp(a->GetAddress().ssaUid, b->GetAddress().ssaUid, 8) > 0 ? a : b;
}

int32_t Node::SetMaster(int16_t& failingValue) {
  failingValue = 0;
  if (state_ != kUsable) return kStatusNodeUnusable;
  uint32_t level = 0;
  if (GetLevel(level) != kStatusOk) return kStatusLevelUnreadable;
  if (level != kLevelPair) return kStatusNotPairLevel;
  if (adapters_.size() != 2) return kStatusNotTwoAdapters;
  Adapter* master = GetMaster();
  if (!master) return kStatusNoMaster;
  Adapter* partner = master == adapters_[0].get() ? adapters_[1].get() : adapters_[0].get();
  uint8_t p = 0;
  int32_t rc = master->GetMasterPriority(p);
  if (rc != kStatusOk) return rc;

  struct Step {
    Adapter* adapter;
    uint8_t priority;
  };
  // Below the top priority one step lifts the partner above the master;
  // at the top, the order of the three keeps either from ever being above
  // the other by more than one step.
  std::vector<Step> plan;
  if (p < kTopPriority)
    plan = {{partner, static_cast<uint8_t>(p + 1)}};
  else
    plan = {{partner, 1}, {master, 2}, {partner, 3}};
  for (const Step& s : plan) {
    const uint8_t parameter[4] = {0, s.priority, 0, 0};
    Transaction t(nodeNumber_, nullptr, 2, 96, 7);
    t.SetTarget(s.adapter->GetAddress());
    t.SetParameterDdr(parameter, sizeof parameter);
    rc = t.Execute(failingValue);
    // A failure with any other network result stops the plan. Both adapters' priorities are
    // invalidated, since earlier steps may already have changed them.
    if (rc != kTrxOk && t.GetNetworkResult() != kNetworkSwitching && t.GetNetworkResult() != kNetworkPeerBusy) {
      master->InvalidateMasterPriority();
      partner->InvalidateMasterPriority();
      return rc;
    }
    // The 1000 ms pause follows every step, the last one included.
    plat::Sleep(kSetMasterPauseMs);
  }
  master->InvalidateMasterPriority();
  partner->InvalidateMasterPriority();
  // The value is reset because a tolerated network result may have left one behind.
  failingValue = 0;
  return kStatusOk;
}

int32_t Node::SetMasterIgnoreStatus() {
  int16_t failing = 0;
  return SetMaster(failing);
}

int32_t Node::QuerySickAdapter(IPNResult& record) {
  AdapterAddress address;
  address.nodeNumber = nodeNumber_;
  // The address carries only the node number, so this query depends neither on state_ nor on the
  // discovered list.
  return Adapter::ReadErrorRegisters(record, address);
}
