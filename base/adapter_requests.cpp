// The requests that show what is there: the adapter list (100), one node's
// adapters (110) and an adapter's VPD (230).
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/handlers.h"
#include "base/records.h"
#include "base/version.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/status.h"
#include "ssalibrary/transport.h"

namespace {

// Writes the node record and its adapter records at `out`; false (status in
// `fail`) when an adapter is missing or unusable.
bool FillNode(Node& node, uint8_t* out, uint32_t fail, bool detail, RequestStatus& status, uint32_t* written) {
  const uint32_t count = node.GetAdapterCount();
  plat::StoreLE32(out + rec::kNodeNumber, node.GetNodeNumber());
  const Adapter* master = node.GetMaster();
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    Adapter* a = node.GetAdapter(i);
    if (!a || a->IsUnavailable()) {
      status = StatusOf(fail);
      return false;
    }
    FillAdapterRecord(*a, master, out, out + rec::kNodeRecord + rec::kAdapterRecord * i, detail);
    ++n;
  }
  plat::StoreLE32(out + rec::kAdapterCount, n);
  if (written) *written = n;
  return true;
}

// Adds the driver version text (with its NUL) when it can be read.
void AddDriverVersion(ReplyFields& reply) {
  char* version = nullptr;
  if (GetDriverVersion(&version) == 0 && version) reply.Adopt(version, static_cast<uint32_t>(std::strlen(version) + 1));
  else std::free(version);
}

}  // namespace

// 100: the nodes and their adapters, the sick adapters, the driver version.
// The reply is built here in full: on failure the status record takes the
// place of the list and the other fields still follow.
RequestStatus GetAdapterList(const RequestParams&, ReplyFields& reply) {
  std::unique_ptr<SSA> root(NewSsaRoot(0));
  if (!root) {
    reply.AddStatus(StatusOf(kReqNoMemory));
    reply.AddU32(0);
    AddDriverVersion(reply);
    return StatusOf(kReqNoMemory);
  }
  const uint32_t sickCount = root->GetSickAdapterCount();
  std::vector<uint8_t> sick(sickCount * sizeof(IPNResult));
  for (uint32_t i = 0; i < sickCount; ++i) std::memcpy(&sick[i * sizeof(IPNResult)], root->GetSickAdapter(i), sizeof(IPNResult));

  uint32_t size = 116;
  for (uint32_t i = 0; i < root->GetNodeCount(); ++i) {
    Node* node = root->GetNode(i);
    uint32_t n = node ? node->GetAdapterCount() : 0;
    size += n ? rec::kNodeRecord + rec::kAdapterRecord * n : 112;
  }
  std::vector<uint8_t> list(size, 0);
  plat::StoreLE32(&list[0], root->GetNodeCount());
  RequestStatus status = StatusOf(kReqAdapterMissing);
  // No node because the driver of the ports opened at start answers no more
  // (it has stopped) is a failure to get the list; a host without any port
  // of the driver has no adapters.
  bool complete = root->GetNodeCount() > 0 || !AnyAdapterPortOpen() || AdapterDriverAnswers();
  uint32_t at = 4;
  for (uint32_t i = 0; i < root->GetNodeCount() && complete; ++i) {
    Node* node = root->GetNode(i);
    if (!node) {
      complete = false;
      break;
    }
    complete = FillNode(*node, &list[at], kReqAdapterMissing, false, status, nullptr);
    at += rec::kNodeRecord + rec::kAdapterRecord * node->GetAdapterCount();
  }
  root.reset();

  if (complete) {
    status = StatusOf(kReqOk);
    reply.Add(list.data(), size);
  } else {
    reply.AddStatus(status);
  }
  reply.AddU32(sickCount);
  if (sickCount) reply.Add(sick.data(), static_cast<uint32_t>(sick.size()));
  if (complete) AddDriverVersion(reply);
  return status;
}

// 110: one node's adapters with their link states.
RequestStatus GetAdapterView(const RequestParams& p, ReplyFields& reply) {
  const uint32_t nodeNumber = p.U32(0);
  std::unique_ptr<Node> node(new (std::nothrow) Node(nodeNumber, 0));
  if (!node) return StatusOf(kReqNoMemory);
  if (node->GetState() != Node::kUsable) return GetNodeFailureStatus(nodeNumber);
  const uint32_t count = node->GetAdapterCount();
  std::vector<uint8_t> block(rec::kNodeRecord + rec::kAdapterRecord * (count > 1 ? count : 1), 0);
  RequestStatus status;
  uint32_t written = 0;
  if (!FillNode(*node, block.data(), kReqUnusable, true, status, &written)) return status;
  reply.AddU32(written);
  reply.Add(block.data(), static_cast<uint32_t>(block.size()));
  return StatusOf(kReqOk);
}

// 230: the adapter's VPD records and a NUL.
RequestStatus GetAdapterVpd(const RequestParams& p, ReplyFields& reply) {
  uint8_t uid[8];
  p.Block(2, uid, sizeof uid);
  AdapterAddress address;
  MakeAdapterAddress(p.U32(0), p.U32(1), uid, address);
  std::unique_ptr<Adapter> adapter(new (std::nothrow) Adapter(address, 0));
  if (!adapter) return StatusOf(kReqNoMemory);
  if (adapter->IsUnavailable()) return GetAdapterFailureStatus(*adapter);
  const uint32_t length = adapter->GetVpdLength();
  reply.AddU32(length);
  if (length > 0) {
    auto* bytes = static_cast<uint8_t*>(std::malloc(length + 1));
    if (!bytes) {
      reply.Clear();
      return StatusOf(kReqNoMemory);
    }
    std::memcpy(bytes, adapter->GetVpdData(), length);
    bytes[length] = 0;
    reply.Adopt(bytes, length + 1);
  }
  return StatusOf(kReqOk);
}
