// The root of the hardware model: every adapter position of the host (node
// numbers 11 to 62) whose local adapter answers, the sick adapters met on
// the way, and the host's drive-letter map.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drvmap.h"
#include "node.h"

class SSA {
 public:
  static constexpr uint32_t kFirstNodeNumber = 11;
  static constexpr uint32_t kLastNodeNumber = 62;

  // Which adapters a scan lists: every adapter each node sees, or each
  // node's own adapter alone, for a caller that asks about this host's
  // adapters only (and so needs no node's list of the others).
  enum class Reach { kAll, kLocal };

  explicit SSA(int32_t loadFilters, Reach reach = Reach::kAll);
  ~SSA();
  SSA(const SSA&) = delete;
  SSA& operator=(const SSA&) = delete;

  // Always 0.
  int32_t ScanNodes(int32_t loadFilters);
  void ClearNodes();

  uint32_t GetNodeCount() const { return static_cast<uint32_t>(nodes_.size()); }
  // Null outside 0 to count - 1 (for both).
  Node* GetNode(uint32_t index) const { return GetNodeAt(index); }
  Node* GetNodeAt(uint32_t index) const;
  Node* FindNode(uint32_t nodeNumber) const;
  // The local adapter with that serial number, first node first.
  Adapter* FindAdapterBySerial(const char* serial) const;

  uint32_t GetSickAdapterCount() const { return static_cast<uint32_t>(sick_.size()); }
  // Null outside 0 to count - 1.
  const IPNResult* GetSickAdapter(uint32_t index) const;

  Drvmap& GetDriveMap() { return driveMap_; }

 private:
  Reach reach_;
  Drvmap driveMap_;
  std::vector<std::unique_ptr<Node>> nodes_;
  std::vector<IPNResult> sick_;
};
