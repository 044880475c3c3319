#include "loops.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "engine.h"
#include "results.h"

namespace qvxsim {

namespace {

constexpr Triple kLoopPosition{2, 93, 7};
constexpr Triple kPortState{2, 99, 7};

// The faults that change a loop for as long as they are armed, and those
// that fire on a position query.
const char* const kLinkFaults[] = {"link-down", "loop-break", "slow-link"};
constexpr int kMiswireDevices = 49;  // devices on one loop that no adapter works with

long Arg(const Fault& f, const char* key, long def) {
  auto it = f.args.find(key);
  return it == f.args.end() ? def : std::strtol(it->second.c_str(), nullptr, 0);
}

std::string TextArg(const Fault& f, const char* key) {
  auto it = f.args.find(key);
  return it == f.args.end() ? "" : it->second;
}

// The adapter a fault names by node= or adapter=; -1 when none.
int FaultAdapter(const World& w, const Fault& f) {
  for (size_t i = 0; i < w.adapters.size(); ++i) {
    const SimAdapter& a = w.adapters[i];
    if (auto node = f.args.find("node"); node != f.args.end()) {
      if (a.IsLocal() && a.node == std::strtol(node->second.c_str(), nullptr, 0)) return static_cast<int>(i);
    } else if (auto name = f.args.find("adapter"); name != f.args.end() && a.name == name->second) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The loop on the SIC that a fault names (sic=, 0 by default); -1 when none.
int FaultLoop(const World& w, const Fault& f, int adapter) {
  const long sic = Arg(f, "sic", 0);
  if (adapter < 0 || sic < 0 || sic > 1) return -1;
  const SimSic& s = w.adapters[adapter].sic[sic];
  return s.fitted ? s.loop : -1;
}

int SicOnLoop(const SimAdapter& a, int loop) { return a.sic[0].fitted && a.sic[0].loop == loop ? 0 : 1; }

std::array<uint8_t, 8> AdapterUid(const SimAdapter& a, int sic) {
  std::array<uint8_t, 8> uid = a.uid;
  uid[7] = static_cast<uint8_t>((uid[7] & ~1u) | static_cast<unsigned>(sic));
  return uid;
}

// The nodes a miswire fault adds in front of the adapter it names, at the far
// end of that adapter's port-1 walk, so that the positions it sees of the
// cabled nodes stay as they were.
std::vector<LoopNode> MiswireNodes(const World& w, const LoopGraph& g, const Fault& f, int adapter) {
  std::vector<LoopNode> added;
  const std::string kind = TextArg(f, "kind");
  const int at = g.NodeOfAdapter(adapter);
  if (kind == "duplicate") {
    // The first other adapter of the walk, met once more.
    for (int i : g.Walk(at, 1)) {
      const LoopNode& n = g.nodes[i];
      if (n.kind == LoopNode::Kind::Adapter && n.index >= 0 && n.index != adapter && !n.copy) {
        LoopNode c = n;
        c.copy = true;
        added.push_back(c);
        break;
      }
    }
  } else if (kind == "remote") {
    int others = 0;
    for (const LoopNode& n : g.nodes) others += n.kind == LoopNode::Kind::Adapter && n.index != adapter;
    const int allowance = RemoteAdapterAllowance(w.adapters[adapter].level);
    for (int k = 1; k <= std::max(1, allowance + 1 - others); ++k) {
      LoopNode n;
      n.kind = LoopNode::Kind::Adapter;
      n.uid = {0x00, 0x04, 0xAC, 0xEE, static_cast<uint8_t>(g.loop), static_cast<uint8_t>(adapter),
               static_cast<uint8_t>(k), 0x00};
      char serial[16];
      std::snprintf(serial, sizeof serial, "QXR%02d%03d", g.loop % 100, k % 1000);
      n.serial = serial;
      added.push_back(n);
    }
  } else if (kind == "devices") {
    int devices = 0;
    for (const LoopNode& n : g.nodes) devices += n.kind != LoopNode::Kind::Adapter;
    for (int k = 1; k <= std::max(1, kMiswireDevices - devices); ++k) {
      LoopNode n;
      n.kind = LoopNode::Kind::Device;
      n.uid = {0x00, 0x04, 0xAC, 0xDD, static_cast<uint8_t>(g.loop), static_cast<uint8_t>(adapter),
               static_cast<uint8_t>(k), 0x00};
      added.push_back(n);
    }
  }
  return added;
}

// The link into the node at position `position` of the adapter's port-1
// walk over the cabling order; -1 when there is none. The last position is
// the adapter itself: the link into it comes from the last device, at its
// port 2.
int LinkIntoPosition(const LoopGraph& g, int adapter, long position) {
  const int at = g.NodeOfAdapter(adapter);
  const int n = static_cast<int>(g.nodes.size());
  if (at < 0 || position < 0 || position > n - 1) return -1;
  return (at + static_cast<int>(position)) % n;
}

}  // namespace

int LoopGraph::NodeOfAdapter(int adapter) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].kind == LoopNode::Kind::Adapter && nodes[i].index == adapter && !nodes[i].copy)
      return static_cast<int>(i);
  return -1;
}

int LoopGraph::NodeOfDisk(int disk) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].kind == LoopNode::Kind::Disk && nodes[i].index == disk) return static_cast<int>(i);
  return -1;
}

std::vector<int> LoopGraph::Walk(int from, int port) const {
  std::vector<int> out;
  const int n = static_cast<int>(nodes.size());
  if (from < 0 || n < 2) return out;
  int cur = from;
  for (int k = 0; k < n; ++k) {
    const LoopLink& link = port == 1 ? LinkAfter(cur) : LinkBefore(cur);
    if (!link.up) break;
    cur = (cur + (port == 1 ? 1 : n - 1)) % n;
    out.push_back(cur);
    if (cur == from) break;
  }
  return out;
}

LoopGraph BuildLoopGraph(Engine& e, const World& w, int loop) {
  LoopGraph g;
  g.loop = loop;
  for (const SimLoop::Node& c : w.loops[loop].ring) {
    if (!c.adapter && w.disks[c.index].removed) continue;  // its slot is bypassed
    LoopNode n;
    n.index = c.index;
    if (c.adapter) {
      n.kind = LoopNode::Kind::Adapter;
      const SimAdapter& a = w.adapters[c.index];
      n.uid = AdapterUid(a, SicOnLoop(a, loop));
      n.serial = a.serial;
    } else {
      n.uid = w.disks[c.index].uid;
    }
    g.nodes.push_back(n);
  }
  g.links.assign(g.nodes.size(), LoopLink{});
  // A wrapped disk opens the loop behind it.
  for (size_t i = 0; i < g.nodes.size(); ++i)
    if (g.nodes[i].kind == LoopNode::Kind::Disk && w.disks[g.nodes[i].index].wrapped) g.links[i].up = false;
  for (const char* name : kLinkFaults) {
    for (const Fault& f : e.Armed(name)) {
      const int adapter = FaultAdapter(w, f);
      if (FaultLoop(w, f, adapter) != loop) continue;
      const int link = LinkIntoPosition(g, adapter, Arg(f, "position", 0));
      if (link < 0) continue;
      if (f.name == "slow-link") {
        g.links[link].current = kLinkSpeedSlow;
      } else {
        g.links[link].up = false;
        if (f.name == "loop-break") g.links[(link + 1) % g.links.size()].up = false;
      }
    }
  }
  for (const Fault& f : e.Armed("miswire")) {
    const int adapter = FaultAdapter(w, f);
    if (FaultLoop(w, f, adapter) != loop) continue;
    if (TextArg(f, "kind") == "sic-to-sic") {
      g.crossed.push_back(adapter);
      continue;
    }
    const std::vector<LoopNode> added = MiswireNodes(w, g, f, adapter);
    const int at = g.NodeOfAdapter(adapter);
    g.nodes.insert(g.nodes.begin() + at, added.begin(), added.end());
    g.links.insert(g.links.begin() + at, added.size(), LoopLink{});
  }
  return g;
}

std::array<uint8_t, 4> HopPositions(Engine& e, const World& w, const SimAdapter& a, int disk) {
  std::array<uint8_t, 4> hops = {255, 255, 255, 255};
  const int self = static_cast<int>(&a - w.adapters.data());
  for (int s = 0; s < 2; ++s) {
    if (!a.sic[s].fitted || a.sic[s].loop < 0 || a.sic[s].loop != w.disks[disk].loop) continue;
    const LoopGraph g = BuildLoopGraph(e, w, a.sic[s].loop);
    const int target = g.NodeOfDisk(disk);
    for (int port = 1; port <= 2; ++port) {
      const std::vector<int> walk = g.Walk(g.NodeOfAdapter(self), port);
      auto it = std::find(walk.begin(), walk.end(), target);
      if (it == walk.end()) continue;
      // SIC 1 first, port 2 before port 1.
      hops[(s == 1 ? 0 : 2) + (port == 1 ? 1 : 0)] = static_cast<uint8_t>(std::min<long>(254, it - walk.begin()));
    }
  }
  return hops;
}

bool FindAddedAdapter(Engine& e, const World& w, const SimAdapter& local, const uint8_t* uid, SimAdapter& out) {
  for (int s = 0; s < 2; ++s) {
    if (!local.sic[s].fitted || local.sic[s].loop < 0) continue;
    const LoopGraph g = BuildLoopGraph(e, w, local.sic[s].loop);
    for (const LoopNode& n : g.nodes) {
      if (n.kind != LoopNode::Kind::Adapter || n.index >= 0) continue;
      if (std::memcmp(n.uid.data(), uid, 7) != 0 || (n.uid[7] & ~1u) != (uid[7] & ~1u)) continue;
      out = SimAdapter{};
      out.name = "(" + n.serial + ")";
      out.host = "(miswired)";
      out.serial = n.serial;
      out.uid = n.uid;
      out.sic[0].loop = g.loop;
      out.filters = DefaultFilters(out.level, false);
      out.domain = local.domain;
      return true;
    }
  }
  return false;
}

int LoopOfFault(const World& w, const Fault& f) { return FaultLoop(w, f, FaultAdapter(w, f)); }

std::string LoopFaultProblem(World& w, const Fault& f) {
  const bool linkFault = std::find(std::begin(kLinkFaults), std::end(kLinkFaults), f.name) != std::end(kLinkFaults);
  if (!linkFault && f.name != "miswire" && f.name != "position-fails") return "";
  if (!f.args.count("node") && !f.args.count("adapter")) return "needs node= or adapter=";
  const int adapter = FaultAdapter(w, f);
  const int loop = FaultLoop(w, f, adapter);
  if (loop < 0) return "SIC " + std::to_string(Arg(f, "sic", 0)) + " of that adapter is on no loop";
  if (linkFault || f.name == "position-fails") {
    if (!f.args.count("position")) return "needs position=";
    // A link fault may name the link back into the adapter, the last one of
    // the walk; a position query only the devices before it.
    const long last = static_cast<long>(w.loops[loop].ring.size()) - (linkFault ? 1 : 2);
    if (Arg(f, "position", 0) > last)
      return "position must be 0 to " + std::to_string(last) + " on loop " + w.loops[loop].name;
    return "";
  }
  const std::string kind = TextArg(f, "kind");
  if (kind != "sic-to-sic" && kind != "duplicate" && kind != "remote" && kind != "devices")
    return "kind must be sic-to-sic, duplicate, remote or devices";
  if (kind == "duplicate") {
    int others = 0;
    for (const SimLoop::Node& n : w.loops[loop].ring) others += n.adapter && n.index != adapter;
    if (others == 0) return "a duplicate needs another adapter on loop " + w.loops[loop].name;
  }
  return "";
}

std::string LoopListing(Engine& e, const World& w) {
  std::ostringstream out;
  for (size_t l = 0; l < w.loops.size(); ++l) {
    const LoopGraph g = BuildLoopGraph(e, w, static_cast<int>(l));
    int down = 0;
    for (const LoopLink& k : g.links) down += !k.up;
    out << "loop " << w.loops[l].name << " " << (g.nodes.size() < 2 ? "empty" : down ? "string" : "closed") << ":";
    auto label = [&](const LoopNode& n) -> std::string {
      switch (n.kind) {
        case LoopNode::Kind::Disk: return w.disks[n.index].name + (w.disks[n.index].wrapped ? "(wrapped)" : "");
        case LoopNode::Kind::Device: return "device?";
        case LoopNode::Kind::Adapter: break;
      }
      if (n.index < 0) return "adapter?" + n.serial;
      const std::string name = w.adapters[n.index].name + "." + std::to_string(n.uid[7] & 1);
      return n.copy ? name + "(again)" : name;
    };
    for (size_t i = 0; i < g.nodes.size(); ++i) {
      out << " " << label(g.nodes[i]);
      if (g.nodes.size() < 2) break;
      const LoopLink& k = g.links[i];
      out << (k.up ? (k.current < k.best ? " ~" : " -") : " x");
      if (i + 1 == g.nodes.size()) out << " " << label(g.nodes[0]);
    }
    out << "\n";
  }
  return out.str();
}

namespace {

// Where a loop command starts: the adapter's SIC on its loop, or why not.
struct Start {
  LoopGraph graph;
  int at = -1;
};

// The parameter starts {SIC, port 1 or 2}; `parmSize` is the least it takes.
bool StartOnSic(Engine& e, World& w, SimAdapter& a, Command& cmd, uint32_t parmSize, Start& s) {
  const uint8_t sic = cmd.parm.Get8(0), port = cmd.parm.Get8(1);
  if (cmd.parm.size < parmSize || sic > 1 || port < 1 || port > 2) {
    cmd.application = result::kBadRequest;
    return false;
  }
  if (!a.sic[sic].fitted) {
    cmd.application = result::kPortNotPresent;
    return false;
  }
  if (a.sic[sic].loop >= 0) {
    s.graph = BuildLoopGraph(e, w, a.sic[sic].loop);
    s.at = s.graph.NodeOfAdapter(static_cast<int>(&a - w.adapters.data()));
  }
  return true;
}

// 2/93/7: the device at one position of a port's walk, or (mode 1) whether
// the port has devices at all. Parameter {SIC, port 1 or 2, mode, 0, the
// position in byte 7}. Status: +3 bit 0 the last device of an open string,
// +8 the port the walk arrives at, +10 the node type, +12 bits 0x70 an
// adapter other than the asking one, +16..23 the node's UID, +24 the links:
// bit 7 and bit 5 its port 1, bit 6 its port 2 (a probe: 0xC0 for port 1,
// 0x60 for port 2 when the port has devices).
void LoopPosition(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  Start s;
  if (!StartOnSic(e, w, a, cmd, 8, s)) return;
  const uint8_t sic = cmd.parm.Get8(0), port = cmd.parm.Get8(1), mode = cmd.parm.Get8(2);
  const uint8_t position = cmd.parm.Get8(7);
  if (e.FaultFires("configuring", &cmd, nullptr, &a)) {
    cmd.application = kLoopConfiguring;
    return;
  }
  const std::vector<int> walk = s.graph.Walk(s.at, port);
  cmd.stat.Clear();
  if (mode == 1) {
    cmd.stat.Put8(8, port);
    cmd.stat.Put8(10, kNodeAskingAdapter);
    cmd.stat.Write(16, AdapterUid(a, sic).data(), 8);
    cmd.stat.Put8(24, walk.empty() ? 0 : port == 1 ? 0xC0 : 0x60);
    return;
  }
  if (position >= walk.size()) {
    cmd.application = kNoDeviceAtHop;
    return;
  }
  if (e.FaultFires("position-fails", &cmd, nullptr, &a, {{"sic", sic}, {"position", position}})) {
    cmd.application = kHopNotAnswering;
    return;
  }
  const LoopGraph& g = s.graph;
  const int i = walk[position];
  const LoopNode& n = g.nodes[i];
  const bool self = i == s.at;
  const LoopLink& onward = port == 1 ? g.LinkAfter(i) : g.LinkBefore(i);
  std::array<uint8_t, 8> uid = n.uid;
  if (self) {
    const bool crossed = std::count(g.crossed.begin(), g.crossed.end(), n.index) != 0;
    uid = AdapterUid(a, crossed ? 1 - sic : sic);
  }
  cmd.stat.Put8(3, !self && !onward.up ? 1 : 0);
  cmd.stat.Put8(8, port);
  switch (n.kind) {
    case LoopNode::Kind::Adapter: cmd.stat.Put8(10, self ? kNodeAskingAdapter : kNodeOtherAdapter); break;
    case LoopNode::Kind::Disk: cmd.stat.Put8(10, kNodeDisk); break;
    case LoopNode::Kind::Device: cmd.stat.Put8(10, kNodeDevice); break;
  }
  cmd.stat.Put8(12, n.kind == LoopNode::Kind::Adapter && !self ? 0x70 : 0);
  cmd.stat.Write(16, uid.data(), 8);
  cmd.stat.Put8(24, static_cast<uint8_t>((g.LinkBefore(i).up ? 0xA0 : 0) | (g.LinkAfter(i).up ? 0x40 : 0)));
}

// 2/99/7: one port's state. Parameter {SIC, port 1 or 2, first-query flag,
// the device's port, hop}: with the flag, the adapter's own port; without it
// the given port of the device at that position of the port's walk. The hop
// is taken from byte 7, or from byte 4 when bytes 5 to 7 are 0. Status: +4 a
// count above 20 (both speed words valid), +14 a byte, +16 the best speed,
// +18 the current speed (0: no link); speeds in units of 20 MB/s.
void PortState(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  Start s;
  if (!StartOnSic(e, w, a, cmd, 4, s)) return;
  const uint8_t port = cmd.parm.Get8(1), first = cmd.parm.Get8(2), devicePort = cmd.parm.Get8(3);
  uint8_t hop = cmd.parm.Get8(7);
  if (hop == 0 && cmd.parm.Get8(5) == 0 && cmd.parm.Get8(6) == 0) hop = cmd.parm.Get8(4);
  LoopLink link;
  link.up = false;
  const LoopGraph& g = s.graph;
  if (first == 1) {
    if (g.nodes.size() >= 2) link = port == 1 ? g.LinkAfter(s.at) : g.LinkBefore(s.at);
  } else {
    const std::vector<int> walk = g.Walk(s.at, port);
    if (hop >= walk.size() || devicePort < 1 || devicePort > 2) {
      cmd.application = kNoDeviceAtHop;
      return;
    }
    link = devicePort == 1 ? g.LinkBefore(walk[hop]) : g.LinkAfter(walk[hop]);
  }
  constexpr uint32_t kPortRecordCount = 24;
  cmd.stat.Clear();
  cmd.stat.Put32(4, kPortRecordCount);
  cmd.stat.Put8(14, 0);
  cmd.stat.Put16(16, kLinkSpeedFull);
  cmd.stat.Put16(18, link.up ? link.current : 0);
}

}  // namespace

void RegisterLoopCommands(HandlerTable& table) {
  table[kLoopPosition] = LoopPosition;
  table[kPortState] = PortState;
}

}  // namespace qvxsim
