// Request 550, the system snapshot of the explorer tree: the computer name
// and one packed tree of every adapter of the host with, on the branches the
// request opens, its resource types, their resources and their components.
// A closed branch is its record alone, with minus the number of children it
// would have.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/explorer.h"
#include "base/handlers.h"
#include "base/hotspare.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "platform/computername.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/ssa.h"
#include "ssalibrary/status.h"

namespace {

constexpr uint32_t kUnresolvedUsage = 1;
constexpr uint8_t kCacheOffline = 40;  // the state of the fast-write resources the tree shows

bool IsArrayLetter(uint32_t c) { return (c >= 'F' && c <= 'K') || c == 'O' || c == 'P' || c == 'T'; }

// The tree as it is written: records appended, links completed when a
// record's children are known.
class TreeWriter {
 public:
  uint32_t Append(uint32_t size) {
    const auto at = static_cast<uint32_t>(bytes.size());
    bytes.resize(bytes.size() + size, 0);
    return at;
  }
  uint8_t* At(uint32_t offset) { return bytes.data() + offset; }
  // Next = the distance from the record to the end of its last descendant.
  void Close(uint32_t record, uint32_t link, int32_t children) {
    plat::StoreLE32(At(record + link), static_cast<uint32_t>(bytes.size()) - record);
    plat::StoreLE32(At(record + link + 4), static_cast<uint32_t>(children));
  }
  void Drop(uint32_t record) { bytes.resize(record); }

  std::vector<uint8_t> bytes;
};

class Snapshot {
 public:
  Snapshot(const ExplorerTree& request, TreeWriter& tree) : request_(request), tree_(tree) {}

  void Node(::Node& node) {
    const uint32_t record = tree_.Append(explorer::kAdapterRecord);
    plat::StoreLE32(tree_.At(record + explorer::kAdapterNodeNumber), node.GetNodeNumber());
    Adapter* adapter = node.GetAdapter(0);
    if (adapter == nullptr) {
      tree_.Close(record, explorer::kAdapterLink, 0);
      return;
    }
    const char* serial = adapter->GetSerialNumber();
    if (serial != nullptr) std::memcpy(tree_.At(record + rec::kSerialNumber), serial, strnlen(serial, 8));
    plat::StoreLE32(tree_.At(record + rec::kLocalInfo), 1);
    const Adapter* master = node.GetMaster();
    tree_.At(record)[rec::kMaster] = master == nullptr ? 0 : master == adapter ? 1 : 2;
    uint32_t level = 0;
    if (adapter->GetLevelCode(level) == kStatusOk) plat::StoreLE32(tree_.At(record + rec::kLevelCode), level);

    const uint32_t filterCount = adapter->GetValidFilterCount();
    char key[8] = {};
    if (serial != nullptr) std::memcpy(key, serial, strnlen(serial, sizeof key));
    const ExplorerAdapterEntry* entry = request_.FindAdapter(key);
    if (filterCount == 0 || entry == nullptr) {
      tree_.Close(record, explorer::kAdapterLink, -static_cast<int32_t>(filterCount));
      return;
    }
    int32_t children = 0;
    const HotspareCfg pools(adapter);
    pools_ = &pools;
    for (Filter* f = adapter->FirstFilter(); f != nullptr; f = adapter->NextFilter()) {
      const char letter = f->GetType();
      // Arrays are reached through their disks' usage.
      if (IsArrayLetter(static_cast<uint8_t>(letter)) || letter == 'U' || letter == 'M') continue;
      if (letter == 'Y') {
        if (!pools.Usable()) continue;
        const uint32_t at = tree_.Append(explorer::kFilterRecord);
        tree_.At(at)[0] = static_cast<uint8_t>(letter);
        tree_.Close(at, explorer::kFilterLink, Pools(*adapter, *f, FindFilter(*entry, letter)));
        ++children;
        continue;
      }
      const uint32_t at = tree_.Append(explorer::kFilterRecord);
      tree_.At(at)[0] = static_cast<uint8_t>(letter);
      const int32_t count = Resources(*adapter, *f, FindFilter(*entry, letter));
      tree_.Close(at, explorer::kFilterLink, count);
      if (letter == 'E' && count == 0) {
        tree_.Drop(at);
        continue;
      }
      ++children;
    }
    if (node.GetAdapterCount() > 1) {
      const uint32_t at = tree_.Append(explorer::kFilterRecord);
      tree_.At(at)[0] = static_cast<uint8_t>(explorer::kRemoteAdapters);
      const auto remotes = static_cast<int32_t>(node.GetAdapterCount() - 1);
      if (FindFilter(*entry, explorer::kRemoteAdapters) != nullptr) {
        for (uint32_t i = 1; i < node.GetAdapterCount(); ++i) RemoteAdapter(node, i);
        tree_.Close(at, explorer::kFilterLink, remotes);
      } else {
        tree_.Close(at, explorer::kFilterLink, -remotes);
      }
      ++children;
    }
    tree_.Close(record, explorer::kAdapterLink, children);
    pools_ = nullptr;
  }

 private:
  // The hot-spare pools of both lists; the child count of the 'Y' record.
  int32_t Pools(Adapter& adapter, Filter& spares, const ExplorerFilterEntry* open) {
    const auto count = static_cast<int32_t>(pools_->PoolCount());
    if (count == 0) return 0;
    if (open == nullptr) return -count;
    for (uint32_t list = 0; list < 2; ++list)
      for (uint32_t i = 0; i < pools_->PoolCount(list); ++i)
        if (const HotsparePool* pool = pools_->GetPool(list, i)) Pool(adapter, spares, list, *pool, open->items);
    return count;
  }

  // A pool item and, when the request opens it, its hot spares.
  void Pool(Adapter& adapter, Filter& spares, uint32_t list, const HotsparePool& pool,
            const std::vector<ExplorerItemEntry>& siblings) {
    namespace res = rec::resource;
    const uint32_t at = tree_.Append(explorer::kItemRecord);
    uint8_t* out = tree_.At(at);
    plat::StoreLE32(out + res::kTypeCode, 'U');
    out[res::kPoolLetter] = static_cast<uint8_t>(list);
    out[res::kPoolNumber] = pool.PoolId;
    out[res::kPoolFlags] = pool.Flags;
    plat::StoreLE32(out + res::kPoolMinimum, pool.PoolSetting);
    plat::StoreLE32(out + res::kPoolConfigured, pool.ConfiguredSize);
    plat::StoreLE32(out + res::kPoolHotspares, static_cast<uint32_t>(pool.Hotspares.size()));
    const auto count = static_cast<int32_t>(pool.Hotspares.size());
    char key[8];
    std::snprintf(key, sizeof key, "%c%u", 'A' + static_cast<char>(list), pool.PoolId);
    const ExplorerItemEntry* open = count > 0 ? FindItem(siblings, key) : nullptr;
    int32_t children = -count;
    if (open != nullptr) {
      spares.RefreshResources(1);
      children = 0;
      for (const RsrcSerialNumber& serial : pool.Hotspares) {
        Resource* r = spares.FindResourceExact(serial.text);
        if (r == nullptr) continue;
        Item(adapter, 'Y', *r, open->children);
        ++children;
      }
    }
    tree_.Close(at, explorer::kItemLink, children);
  }

  // A filter's resources; the child count of its record.
  int32_t Resources(Adapter& adapter, Filter& filter, const ExplorerFilterEntry* open) {
    const char letter = filter.GetType();
    filter.SortResourcesByUsage(0);
    std::vector<Resource*> list;
    filter.RewindResources();
    for (Resource* r = nullptr; filter.NextResource(r) == kStatusOk && r != nullptr;) list.push_back(r);
    if (letter == 'E') {
      std::vector<Resource*> shown;
      for (Resource* r : list)
        if (r->GetStateBytes()[0] == kCacheOffline) shown.push_back(r);
      list.swap(shown);
    }
    if (list.empty()) return 0;
    if (open == nullptr) return -static_cast<int32_t>(list.size());
    int32_t written = 0;
    for (Resource* r : list) {
      if (letter == 'D') {
        const uint32_t usage = r->GetUsage();
        // Disks in arrays are shown under their arrays, hot spares under
        // their pools.
        if (usage != 'E' && usage != kUnresolvedUsage && !Filter::IsDiskUsageType(static_cast<char>(usage))) continue;
        if (usage == 'Y' && pools_ != nullptr && pools_->Usable()) continue;
      }
      Item(adapter, letter, *r, open->items);
      ++written;
    }
    return written;
  }

  // A resource item and, when the request opens it, its components.
  void Item(Adapter& adapter, char letter, Resource& r, const std::vector<ExplorerItemEntry>& siblings) {
    const uint32_t at = tree_.Append(explorer::kItemRecord);
    PackResourceRecords(letter, r, adapter, tree_.At(at), nullptr);
    int32_t children = 0;
    if (letter != 'E' && letter != 'Y') {
      uint32_t total = 0;
      if (!CountIsInItsView(r)) r.LoadComponents(total, 0);
      const auto count = static_cast<int32_t>(r.GetComponentCount());
      const ExplorerItemEntry* open = FindItem(siblings, r.GetSerialNumber());
      if (count > 0 && open != nullptr) {
        for (int32_t i = 0; i < count; ++i) {
          Resource* c = ResourceOfItsType(adapter, r.ComponentAt(i));
          if (c == nullptr) continue;
          if (c->UsageCode() == kUnresolvedUsage) {
            const char* cs = c->GetSerialNumber();
            c->SetUsage(IsArrayLetter(static_cast<uint8_t>(cs[14])) ? static_cast<uint8_t>(letter) : 2);
          }
          Item(adapter, letter, *c, open->children);
          ++children;
        }
      } else {
        children = -count;
      }
    }
    tree_.Close(at, explorer::kItemLink, children);
  }

  // Whether a disk's component count is already known from the view its
  // record was packed from (read through the disk filter) and asking the
  // view of the filter that holds it would add nothing: the free-disk and
  // disk filters list the disk itself, and an array's filter lists arrays
  // only, so it refuses a member disk's view. (A host or hot-spare entry of
  // a disk is a resource of its own, with the disk as its component.)
  static bool CountIsInItsView(Resource& r) {
    if (SerialLetter(r.GetSerialNumber()) != 'D' || r.GetFilter() == nullptr) return false;
    const char holder = r.GetFilter()->GetType();
    return holder == 'A' || holder == 'D' || IsArrayLetter(static_cast<uint8_t>(holder));
  }

  // A component that is itself an array is read through its own type's
  // filter, which knows its members.
  static Resource* ResourceOfItsType(Adapter& adapter, Resource* component) {
    if (component == nullptr) return nullptr;
    const char letter = component->GetSerialNumber()[14];
    if (!IsArrayLetter(static_cast<uint8_t>(letter))) return component;
    Filter* own = adapter.GetFilter(letter);
    Resource* found = own != nullptr ? own->FindResource(component->GetSerialNumber(), 0) : nullptr;
    return found != nullptr ? found : component;
  }

  void RemoteAdapter(::Node& node, uint32_t index) {
    const uint32_t at = tree_.Append(explorer::kItemRecord);
    Adapter* a = node.GetAdapter(index);
    if (a != nullptr) {
      uint8_t nodeRecord[rec::kNodeRecord] = {};
      FillAdapterRecord(*a, node.GetMaster(), nodeRecord, tree_.At(at), false);
      uint8_t* out = tree_.At(at);
      uint32_t level = 0;
      a->GetLevelCode(level);
      if (level != kLevelPair) out[rec::kMaster] = 0;
      out[rec::kHasFastWrite] = a->GetFilter('E') != nullptr ? 1 : 0;
    }
  }

  const ExplorerTree& request_;
  TreeWriter& tree_;
  const HotspareCfg* pools_ = nullptr;  // the adapter's, while its filters are walked
};

}  // namespace

// The tree for a request; 0, or 111 without memory.
uint32_t BuildSystemSnapshot(const ExplorerTree& request, std::vector<uint8_t>& tree) {
  std::unique_ptr<SSA> root(NewSsaRoot(1));
  if (!root) return kReqNoMemory;
  TreeWriter writer;
  try {
    const uint32_t at = writer.Append(4);
    plat::StoreLE32(writer.At(at), root->GetNodeCount());
    Snapshot snapshot(request, writer);
    for (uint32_t i = 0; i < root->GetNodeCount(); ++i)
      if (Node* node = root->GetNode(i)) snapshot.Node(*node);
  } catch (const std::bad_alloc&) {
    return kReqNoMemory;
  }
  tree.swap(writer.bytes);
  return kReqOk;
}

// 550: an empty body expands nothing; any other is refused before anything
// is read from the adapters when it is not a whole, consistent explorer
// request.
RequestStatus GetSystemSnapshot(const RequestParams& params, ReplyFields& reply) {
  ExplorerTree request;
  if (params.Size(0) != 0 &&
      !ParseExplorerRequest(static_cast<const uint8_t*>(params.Data(0)), params.Size(0), request))
    return StatusOf(kReqMalformedRequest);
  std::vector<uint8_t> tree;
  const uint32_t status = BuildSystemSnapshot(request, tree);
  if (status != kReqOk) return StatusOf(status);
  const char* name = LocalComputerName();
  if (!reply.Add(name, static_cast<uint32_t>(std::strlen(name) + 1)) ||
      !reply.Add(tree.data(), static_cast<uint32_t>(tree.size())))
    return StatusOf(kReqNoMemory);
  return StatusOf(kReqOk);
}
