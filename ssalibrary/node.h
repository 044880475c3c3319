// One adapter position of the host (a node number): the adapter there (the
// local adapter, at index 0) and the remote adapters that it sees on its SSA
// loops, in the order it lists them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "adapter.h"

class Node {
 public:
  enum : uint32_t { kUsable = 0, kDiscoveryFailed = 1 };

  // Discovers the node at once; with localOnly its own adapter alone,
  // without asking it for the others it sees.
  Node(uint32_t nodeNumber, int32_t loadFilters, bool localOnly = false);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // 0, 111, 300 (local adapter not usable), 306 (rejected by its bus and
  // slot), the level's status, or the result code of the adapter list.
  int32_t Discover(int32_t loadFilters);
  int32_t Rediscover(int32_t loadFilters);
  void ClearAdapters();

  uint32_t GetState() const { return state_; }
  uint32_t GetNodeNumber() const { return nodeNumber_; }
  uint32_t GetAdapterCount() const { return static_cast<uint32_t>(adapters_.size()); }
  // Null when the node is not usable or the index is outside the list.
  Adapter* GetAdapter(uint32_t index) const;
  Adapter* AdapterAt(uint32_t index) const { return GetAdapter(index); }
  // 302 when the node is not usable, else the local adapter's level.
  int32_t GetLevel(uint32_t& level);
  Adapter* FindAdapterByUid(const uint8_t uid[8]) const;
  // Mode 1: the local adapter only; else every adapter in order.
  Adapter* FindAdapterBySerial(const char* serial, int32_t mode) const;
  // Deletes every remote adapter with that SSA UID; the local one stays.
  void RemoveRemoteAdapter(const uint8_t uid[8]);

  // The master of a node whose local adapter has level "10": the only
  // adapter, or of two the one with the higher priority (on equal
  // priorities the greater SSA UID). Null otherwise.
  Adapter* GetMaster();
  // Makes the partner the master. 302, 304, 203, 305 (not two adapters),
  // 303 (no master), the priority's status, or a step's result code.
  int32_t SetMaster(int16_t& failingValue);
  int32_t SetMasterIgnoreStatus();

  // Reads the error registers of the adapter at this node number; 210 when
  // it reported itself sick.
  int32_t QuerySickAdapter(IPNResult& record);

 private:
  uint32_t nodeNumber_;
  bool localOnly_;
  uint32_t state_ = kDiscoveryFailed;
  std::vector<std::unique_ptr<Adapter>> adapters_;
};
