// The hot-spare pools, derived on each request from the domain's hot spares
// (their network, pool id, configured size and minimum) and from the order
// bytes of the arrays' members (the pool that protects a member; 255 none):
// the status byte (32), the pool list (33) and one pool's view (34). The
// `pool-out-of-sync` fault marks pools out of step with their spares.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "engine.h"
#include "iacl.h"
#include "results.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr uint8_t kNoPool = 255;
// Pool flags, and the status byte that ORs them over every pool.
constexpr uint8_t kFlagUnprotected = 0x01;   // an assigned member no spare of the pool can replace
constexpr uint8_t kFlagBelowSize = 0x02;     // fewer spares than configured
constexpr uint8_t kFlagBelowMinimum = 0x04;  // fewer spares than the minimum
constexpr uint8_t kFlagOutOfSync = 0x08;     // out of step (injected)
constexpr uint8_t kFlagNoComponents = 0x10;  // the pool protects nothing
constexpr uint8_t kFlagForeignSpare = 0x20;  // a member was replaced by a spare of another pool
// Entry flags of the pool view, and the state of a component in its high
// four bits.
constexpr uint8_t kEntrySpare = 0x01, kEntryArray = 0x02, kEntryComponent = 0x04;
constexpr uint8_t kComponentTooBig = 0x10, kComponentForeign = 0x20;
constexpr uint32_t kMostPoolEntries = (264 - 8) / 4;
constexpr uint32_t kMostViewEntries = (2320 - 16) / 16;

struct Pool {
  uint8_t id = 0;
  uint8_t list = 0;
  uint8_t size = 0;
  uint8_t minimum = 0;
  std::vector<int> spares;                                // disks that are usable spares
  std::vector<std::pair<int, std::vector<int>>> arrays;  // array index, its assigned member slots
  bool outOfSync = false;
  uint8_t Flags(const World& w, const SimDomain& dom) const;
  // Whether a spare of the pool can stand in for the disk.
  bool Covers(const World& w, int disk) const {
    return std::any_of(spares.begin(), spares.end(), [&](int s) { return w.disks[s].blocks >= w.disks[disk].blocks; });
  }
};

using PoolKey = std::pair<uint8_t, uint8_t>;  // list, pool id

uint8_t Pool::Flags(const World& w, const SimDomain& dom) const {
  uint8_t flags = 0;
  if (spares.size() < size) flags |= kFlagBelowSize;
  if (spares.size() < minimum) flags |= kFlagBelowMinimum;
  if (arrays.empty()) flags |= kFlagNoComponents;
  if (outOfSync) flags |= kFlagOutOfSync;
  for (const auto& [array, slots] : arrays) {
    for (int slot : slots) {
      const SimComponent& c = dom.arrays[array].members[slot];
      if (c.foreignSpare) flags |= kFlagForeignSpare;
      if (c.disk >= 0 && !Covers(w, c.disk)) flags |= kFlagUnprotected;
    }
  }
  return flags;
}

// Whether the fault names the adapter's domain (by node= or adapter=) and the
// pool (list=, pool=; any when not given).
bool NamesPool(const World& w, const SimAdapter& a, const Fault& f, const PoolKey& key) {
  auto number = [&](const char* k, long def) {
    auto it = f.args.find(k);
    return it == f.args.end() ? def : std::strtol(it->second.c_str(), nullptr, 0);
  };
  bool adapter = false;
  for (const SimAdapter& x : w.adapters) {
    if (x.domain != a.domain) continue;
    if (auto node = f.args.find("node"); node != f.args.end())
      adapter = adapter || (x.IsLocal() && x.node == std::strtol(node->second.c_str(), nullptr, 0));
    else if (auto name = f.args.find("adapter"); name != f.args.end())
      adapter = adapter || x.name == name->second;
    else
      adapter = true;
  }
  return adapter && number("list", key.first) == key.first && number("pool", key.second) == key.second;
}

// Every pool of the adapter's domain, by list and id.
std::map<PoolKey, Pool> Pools(Engine& e, const World& w, const SimAdapter& a) {
  std::map<PoolKey, Pool> pools;
  const SimDomain& dom = w.domains[a.domain];
  auto at = [&](int network, uint8_t id) -> Pool& {
    Pool& p = pools[{static_cast<uint8_t>(network), id}];
    p.id = id;
    p.list = static_cast<uint8_t>(network);
    return p;
  };
  for (const SimHotSpare& s : dom.spares) {
    const int network = Network(w, a, w.disks[s.disk]);
    if (network < 0) continue;
    Pool& p = at(network, s.pool);
    p.size = std::max(p.size, s.size);
    p.minimum = std::max(p.minimum, s.minimum);
    if (!w.disks[s.disk].Failed()) p.spares.push_back(s.disk);
  }
  for (size_t i = 0; i < dom.arrays.size(); ++i) {
    const SimArray& arr = dom.arrays[i];
    for (size_t m = 0; m < arr.members.size(); ++m) {
      const SimComponent& c = arr.members[m];
      if (c.order == kNoPool || c.disk < 0) continue;
      const int network = Network(w, a, w.disks[c.disk]);
      if (network < 0) continue;
      Pool& p = at(network, c.order);
      if (p.arrays.empty() || p.arrays.back().first != static_cast<int>(i)) p.arrays.push_back({static_cast<int>(i), {}});
      p.arrays.back().second.push_back(static_cast<int>(m));
    }
  }
  for (const Fault& f : e.Armed("pool-out-of-sync"))
    for (auto& [key, pool] : pools) pool.outOfSync = pool.outOfSync || NamesPool(w, a, f, key);
  return pools;
}

bool HotspareFilter(const SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (r.letter != 'Y') {
    cmd.application = result::kBadRequest;
    return false;
  }
  return HasNamedFilter(a, cmd, r);
}

// 32: the status byte.
void PoolStatus(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HotspareFilter(a, cmd, r)) return;
  uint8_t status = 0;
  for (const auto& [key, pool] : Pools(e, w, a)) status |= pool.Flags(w, w.DomainOf(a));
  const uint8_t data[4] = {status, 0, 0, 0};
  IaclAnswer(cmd, r.opcode, data, sizeof data);
}

// 33: {pool id, list, 0, 0} per pool.
void PoolList(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HotspareFilter(a, cmd, r)) return;
  std::vector<uint8_t> data;
  for (const auto& [key, pool] : Pools(e, w, a)) {
    if (data.size() / 4 >= kMostPoolEntries) break;
    data.insert(data.end(), {pool.id, pool.list, 0, 0});
  }
  IaclAnswer(cmd, r.opcode, data.data(), static_cast<uint32_t>(data.size()));
}

// 34: one pool: its head, then its spares, then each assigned array with its
// assigned members, 16 bytes each.
void PoolView(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HotspareFilter(a, cmd, r)) return;
  if (cmd.parm.size < 8) {
    cmd.application = result::kBadRequest;
    return;
  }
  const PoolKey key{cmd.parm.Get8(5), cmd.parm.Get8(4)};
  const auto pools = Pools(e, w, a);
  auto it = pools.find(key);
  if (it == pools.end()) {
    cmd.application = result::kNoSuchResource;
    return;
  }
  const Pool& pool = it->second;
  const SimDomain& dom = w.DomainOf(a);
  std::vector<uint8_t> data(8, 0);
  auto entry = [&](const std::string& serial, uint8_t flag) {
    if ((data.size() - 8) / 16 >= kMostViewEntries) return false;
    uint8_t e[16] = {};
    std::memcpy(e, serial.data(), std::min<size_t>(serial.size(), 15));
    e[15] = flag;
    data.insert(data.end(), e, e + 16);
    return true;
  };
  uint32_t spares = 0, components = 0;
  for (int s : pool.spares) spares += entry(w.disks[s].serial, kEntrySpare);
  for (const auto& [array, slots] : pool.arrays) {
    if (!entry(dom.arrays[array].serial, kEntryArray)) break;
    for (int slot : slots) {
      const SimComponent& c = dom.arrays[array].members[slot];
      // Too big only for spares there are: a pool without any protects
      // nothing, and says so by the order read's protection byte.
      const bool tooBig = !pool.spares.empty() && !pool.Covers(w, c.disk);
      const uint8_t state = (c.foreignSpare ? kComponentForeign : 0) | (tooBig ? kComponentTooBig : 0);
      components += entry(w.disks[c.disk].serial, kEntryComponent | state);
    }
  }
  data[0] = static_cast<uint8_t>(spares);
  data[1] = static_cast<uint8_t>(components);
  data[2] = pool.size;
  data[3] = pool.minimum;
  data[4] = pool.Flags(w, dom);
  IaclAnswer(cmd, r.opcode, data.data(), static_cast<uint32_t>(data.size()));
}

}  // namespace

std::string PoolListing(Engine& e, const World& w) {
  std::ostringstream out;
  for (const SimAdapter& a : w.adapters) {
    if (!a.IsLocal()) continue;
    const std::map<PoolKey, Pool> pools = Pools(e, w, a);
    uint8_t status = 0;
    for (const auto& [key, pool] : pools) status |= pool.Flags(w, w.domains[a.domain]);
    out << "adapter " << a.name << " node=" << a.node << " status=0x" << std::hex << std::setw(2) << std::setfill('0')
        << unsigned(status) << std::dec << "\n";
    for (const auto& [key, pool] : pools) {
      out << "  pool " << char('A' + pool.list) << unsigned(pool.id) << " spares=" << pool.spares.size()
          << " size=" << unsigned(pool.size) << " minimum=" << unsigned(pool.minimum) << " flags=0x" << std::hex
          << std::setw(2) << std::setfill('0') << unsigned(pool.Flags(w, w.domains[a.domain])) << std::dec
          << " arrays=" << pool.arrays.size() << "\n";
    }
  }
  return out.str();
}

bool PoolProtects(const World& w, const SimAdapter& a, const SimComponent& member) {
  if (member.order == kNoPool || member.disk < 0) return false;
  const SimDisk& disk = w.disks[member.disk];
  const int network = Network(w, a, disk);
  for (const SimHotSpare& s : w.domains[a.domain].spares) {
    const SimDisk& spare = w.disks[s.disk];
    if (s.pool == member.order && !spare.Failed() && Network(w, a, spare) == network && spare.blocks >= disk.blocks)
      return true;
  }
  return false;
}

const std::map<uint16_t, IaclHandler>& PoolOpcodes() {
  static const std::map<uint16_t, IaclHandler> table = {{32, PoolStatus}, {33, PoolList}, {34, PoolView}};
  return table;
}

}  // namespace qvxsim
