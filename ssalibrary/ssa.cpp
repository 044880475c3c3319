#include "ssa.h"

#include <cstring>
#include <new>

#include "status.h"

SSA::SSA(int32_t loadFilters, Reach reach) : reach_(reach) { ScanNodes(loadFilters); }

SSA::~SSA() { ClearNodes(); }

void SSA::ClearNodes() { nodes_.clear(); }

int32_t SSA::ScanNodes(int32_t loadFilters) {
  ClearNodes();
  sick_.clear();  // a second scan lists each sick adapter once, not twice
  for (uint32_t n = kFirstNodeNumber; n <= kLastNodeNumber; ++n) {
    std::unique_ptr<Node> node(new (std::nothrow) Node(n, loadFilters, reach_ == Reach::kLocal));
    if (!node) continue;
    if (node->GetState() == Node::kDiscoveryFailed) {
      IPNResult record{};
      record.report.nodeNumber = n;
      if (node->QuerySickAdapter(record) == kStatusAdapterSick) sick_.push_back(record);
      continue;
    }
    nodes_.push_back(std::move(node));
  }
  // An adapter of this host is listed under its own node only, not also as
  // a remote adapter of another node that shares a loop with it.
  for (auto& node : nodes_) {
    uint32_t level = 0;
    if (node->GetLevel(level) != kStatusOk || level == 0 || level == kLevelOldNoUid || level == kLevelOldest)
      continue;
    uint8_t uid[8];
    std::memcpy(uid, node->GetAdapter(0)->GetAddress().ssaUid, 8);
    for (auto& other : nodes_) other->RemoveRemoteAdapter(uid);
  }
  return kStatusOk;
}

Node* SSA::GetNodeAt(uint32_t index) const { return index < nodes_.size() ? nodes_[index].get() : nullptr; }

Node* SSA::FindNode(uint32_t nodeNumber) const {
  for (auto& n : nodes_)
    if (n->GetNodeNumber() == nodeNumber) return n.get();
  return nullptr;
}

Adapter* SSA::FindAdapterBySerial(const char* serial) const {
  for (auto& n : nodes_)
    if (Adapter* a = n->FindAdapterBySerial(serial, 1)) return a;
  return nullptr;
}

const IPNResult* SSA::GetSickAdapter(uint32_t index) const {
  return index < sick_.size() ? &sick_[index] : nullptr;
}
