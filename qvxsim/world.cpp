/*
 * Builds the simulated World from parsed hardware records and gives it lookups, per-level adapter
 * rules, and text helpers for SRNs, hex bytes and ids. BuildWorld holds back enclosure and storage
 * records and feeds the rest to Builder::Add in input order, so a port, host or loop must appear
 * before any adapter or host disk that names it. Builder keeps sets of nodes, uids, serials and
 * drive letters across records to reject duplicates, then Finish checks adapter counts per loop.
 * Storage and enclosures are built on the builder's world last, and the caller's World is replaced
 * only when every step succeeds.
 */
#include "world.h"

#include "hwfields.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "queue.h"

namespace qvxsim {

// Considers only adapters for which IsLocal() holds and whose node is nonzero, and returns the
// first one with that node.
SimAdapter* World::AdapterAtNode(uint32_t node) {
  for (auto& a : adapters)
    if (a.IsLocal() && static_cast<uint32_t>(a.node) == node && a.node != 0) return &a;
  return nullptr;
}

int World::DiskIndex(const std::string& name) const {
  for (size_t i = 0; i < disks.size(); ++i)
    if (disks[i].name == name) return static_cast<int>(i);
  return -1;
}

SimAdapter* World::AdapterByName(const std::string& name) {
  for (auto& a : adapters)
    if (a.name == name) return &a;
  return nullptr;
}

// Returns a pointer into the ports vector; a later push_back on ports can invalidate it.
SimPort* World::Port(int number) {
  for (auto& p : ports)
    if (p.number == number) return &p;
  return nullptr;
}

int World::LoopIndex(const std::string& name) const {
  for (size_t i = 0; i < loops.size(); ++i)
    if (loops[i].name == name) return static_cast<int>(i);
  return -1;
}

// Collects every other adapter that has a fitted SIC on a loop reached by one of a's fitted SICs.
// Each adapter is listed once, in order of first discovery. The pointers point into the adapters
// vector.
std::vector<SimAdapter*> World::Peers(const SimAdapter& a) {
  std::vector<SimAdapter*> peers;
  for (const SimSic& s : a.sic) {
    if (!s.fitted || s.loop < 0) continue;
    for (auto& other : adapters) {
      if (&other == &a) continue;
      bool onLoop = false;
      for (const SimSic& o : other.sic) onLoop = onLoop || (o.fitted && o.loop == s.loop);
      if (onLoop && std::find(peers.begin(), peers.end(), &other) == peers.end()) peers.push_back(&other);
    }
  }
  return peers;
}

// The adapter's own uid is compared first, without a HasUid test; peers match only when HasUid
// holds. uid must point at 8 readable bytes.
SimAdapter* World::Reachable(SimAdapter& a, const uint8_t* uid) {
  if (std::memcmp(a.uid.data(), uid, 8) == 0) return &a;
  for (SimAdapter* p : Peers(a))
    if (p->HasUid() && std::memcmp(p->uid.data(), uid, 8) == 0) return p;
  return nullptr;
}

bool SimAdapter::HasFilter(char letter) const {
  // Only capital letters count, and only those present in the adapter's filter string.
  return letter >= 'A' && letter <= 'Z' && filters.find(letter) != std::string::npos;
}

int RemoteAdapterAllowance(const std::string& level) {
  // Levels 03, 04, 10 and 11 work with one other adapter on a loop, and every other level with
  // seven; Finish enforces this.
  return level == "03" || level == "04" || level == "10" || level == "11" ? 1 : 7;
}

std::string DefaultFilters(const std::string& level, bool cache) {
  // Every level sorts disks into the usage lists; the RAID adapters add
  // their array kinds, and the cache card its fast-write list.
  if (level == "03" || level == "11") return "ABCDKWY";
  // The cache card adds 'E' to the RAID set.
  return cache ? "ABCDEFGKOPTUWXYZ" : "ABCDFGKOPTUWXYZ";
}

bool ParseSrn(const std::string& text, Srn& srn) {
  // Any length other than five, or a non-hex character, fails and leaves srn unchanged.
  if (text.size() != 5) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  // The digits split 1 + 2 + 2, so "1A2B3" becomes {0x1, 0xA2, 0xB3}.
  srn[0] = static_cast<uint8_t>(std::strtoul(text.substr(0, 1).c_str(), nullptr, 16));
  srn[1] = static_cast<uint8_t>(std::strtoul(text.substr(1, 2).c_str(), nullptr, 16));
  srn[2] = static_cast<uint8_t>(std::strtoul(text.substr(3, 2).c_str(), nullptr, 16));
  return true;
}

std::string SrnText(const Srn& srn) {
  char buf[8];
  // Masks the first byte to its low nibble, so the text is always 5 digits: {0x1, 0xA2, 0xB3}
  // gives back "1A2B3".
  std::snprintf(buf, sizeof buf, "%.1X%.2X%.2X", srn[0] & 0x0F, srn[1], srn[2]);
  return buf;
}

std::string HexBytes(const uint8_t* p, size_t n) {
  std::string r;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    // Lowercase, two characters per byte; b holds the two digits and the terminator.
    std::snprintf(b, sizeof b, "%02x", p[i]);
    r += b;
  }
  return r;
}

// Appends to out without clearing it. An odd length fails before anything is appended, but a bad
// pair fails after earlier pairs were already pushed.
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i])) || !std::isxdigit(static_cast<unsigned char>(hex[i + 1])))
      return false;
    out.push_back(static_cast<uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  }
  return true;
}

std::string HexId(const std::array<uint8_t, 8>& id) {
  char buf[17];
  // Uppercase. Each snprintf writes two digits plus a terminator, which the next byte overwrites;
  // the last terminator lands in buf[16], so exactly 16 characters are kept.
  for (int i = 0; i < 8; ++i) std::snprintf(buf + 2 * i, 3, "%02X", id[i]);
  return std::string(buf, 16);
}

namespace {

bool ValidLevel(const std::string& level) {
  return level == "03" || level == "04" || level == "05" || level == "10" || level == "11";
}

// Builds the world record by record; every reference must name something
// declared on an earlier line.
class Builder {
 public:
  // Holds a reference to the caller's error string, so that string must outlive the Builder;
  // Finish writes its message straight into it.
  explicit Builder(std::string& error) : error_(error) {}

  // Dispatches on the record kind; an unknown kind fails the whole build.
  bool Add(const HwRecord& r) {
    Fields f(r, error_);
    if (r.kind == "port") return AddPort(r, f);
    if (r.kind == "host") return AddHost(r, f);
    if (r.kind == "loop") return AddLoop(r, f);
    if (r.kind == "adapter") return AddAdapter(r, f);
    if (r.kind == "hostdisk") return AddHostDisk(r, f);
    if (r.kind == "driver") return AddDriver(r, f);
    f.Fail("unknown kind '" + r.kind + "'");
    return false;
  }

  World& world() { return w_; }

 private:
  bool AddPort(const HwRecord& r, Fields& f) {
    SimPort p;
    char* end = nullptr;
    long n = std::strtol(r.name.c_str(), &end, 10);
    // The whole name must be a decimal number: end must stop at the terminator, so "3a" fails.
    if (r.name.empty() || *end != '\0' || n < 0 || n > 15) f.Fail("port number must be 0 to 15");
    p.number = static_cast<int>(n);
    p.driver = f.Text("driver", "qvxssa");
    p.node = static_cast<int>(f.Int("node", 0, -128, 127));
    // Validation continues after a failure, so the record is rejected only once f.Ok() is checked.
    if (w_.Port(p.number)) f.Fail("port " + r.name + " declared twice");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    w_.ports.push_back(p);
    return true;
  }

  bool AddHost(const HwRecord& r, Fields& f) {
    if (HostDeclared(r.name)) f.Fail("host " + r.name + " declared twice");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    w_.hosts.push_back(SimHost{r.name});
    return true;
  }

  bool AddLoop(const HwRecord& r, Fields& f) {
    if (w_.LoopIndex(r.name) >= 0) f.Fail("loop " + r.name + " declared twice");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    SimLoop loop;
    loop.name = r.name;
    w_.loops.push_back(loop);
    return true;
  }

  SimSic Sic(Fields& f, const std::string& key) {
    SimSic s;
    std::string v = f.Text(key, "none");
    // "none", the default, returns a default SimSic; "absent" marks the SIC unfitted; any other
    // value must name a loop already declared.
    if (v == "none") return s;
    if (v == "absent") {
      s.fitted = false;
      return s;
    }
    s.loop = w_.LoopIndex(v);
    if (s.loop < 0) f.Fail(key + " names no declared loop: '" + v + "'");
    return s;
  }

  bool AddAdapter(const HwRecord& r, Fields& f) {
    SimAdapter a;
    a.name = r.name;
    // Every field is read before validation starts, so CheckAllUsed can flag unknown keys even
    // when earlier checks already failed.
    a.port = static_cast<int>(f.Int("port", -1, 0, 15));
    a.node = static_cast<int>(f.Int("node", 0, 1, 127));
    a.host = f.Text("host", "");
    a.level = f.Text("level", "05");
    a.serial = f.Text("serial", "");
    a.uid = f.Id("uid");
    a.sic[0] = Sic(f, "sic0");
    a.sic[1] = Sic(f, "sic1");
    a.bus = static_cast<int>(f.Int("bus", 0, 0, 255));
    // The slot defaults to the port number when a port is given, else 0.
    a.slot = static_cast<int>(f.Int("slot", a.port >= 0 ? a.port : 0, 0, 254));
    a.partner = f.Int("partner", 0, 0, 1) == 1;
    a.priority = static_cast<uint8_t>(f.Int("priority", 0, 0, 255));
    a.cache = f.Int("cache", 0, 0, 1) == 1;
    a.resetMs = static_cast<uint32_t>(f.Int("resetms", 5000, 0, 600000));
    a.batteryCount = static_cast<uint32_t>(f.Int("battery", 0, 0, 65535));
    if (!ValidLevel(a.level)) f.Fail("level must be 03, 04, 05, 10 or 11");
    if (a.serial.size() != 8) f.Fail("serial must be 8 characters");
    // An adapter of this host has both port and node and no host=; an adapter of another host has
    // host= and neither port nor node.
    if (!a.host.empty() && (a.port >= 0 || a.node != 0))
      f.Fail("an adapter of another host (host=" + a.host + ") has no port or node of this host");
    if (a.host.empty() && (a.port >= 0) != (a.node != 0)) f.Fail("an adapter of this host needs both port and node");
    if (a.port < 0 && a.node == 0 && a.host.empty()) f.Fail("an adapter of another host needs host=");
    if (!a.host.empty() && !HostDeclared(a.host)) f.Fail("host names no declared host: '" + a.host + "'");
    if (a.node == static_cast<int>(kQueueNode))
      f.Fail("node " + std::to_string(kQueueNode) + " is the driver's event queue, not an adapter");
    // Node 0 marks an adapter of another host and is not recorded; any other node may be used
    // once.
    if (a.node && !nodes_.insert(a.node).second) f.Fail("node " + std::to_string(a.node) + " used twice");
    if (w_.AdapterByName(a.name)) f.Fail("adapter " + a.name + " declared twice");
    if (a.serial.size() == 8 && !serials_.insert(a.serial).second) f.Fail("serial " + a.serial + " used twice");
    // The uid's last bit must be clear.
    if (a.uid[7] & 1) f.Fail("uid must end in an even byte: its last bit names the SIC");
    if (a.HasUid() && a.uid == std::array<uint8_t, 8>{})
      f.Fail("a level " + a.level + " adapter needs its SSA uid=");
    if (a.uid != std::array<uint8_t, 8>{} && !uids_.insert(a.uid).second) f.Fail("uid used twice");
    if (a.cache && !a.HasUid())
      f.Fail("a level " + a.level + " adapter takes no cache card");
    if (a.batteryCount != 0 && !a.cache) f.Fail("battery= counts the cache card's battery: it needs cache=1");
    // An explicit filter string is valid only if each character is A to Z and its first occurrence
    // is at its own index, so "ABA" fails at the second A.
    a.filters = f.Text("filters", DefaultFilters(a.level, a.cache));
    for (size_t i = 0; i < a.filters.size(); ++i)
      if (a.filters[i] < 'A' || a.filters[i] > 'Z' || a.filters.find(a.filters[i]) != i)
        f.Fail("filters must be distinct letters A to Z");
    // The default ROS level is "0" + level + "0", "0050" for level 05. The 12-character limit
    // matches the 12 data bytes of the VPD's RL record.
    a.ros = f.Text("ros", "0" + a.level + "0");
    if (a.ros.size() > 12) f.Fail("ros takes at most 12 characters");
    a.builtRos = a.ros;
    a.kind = static_cast<uint8_t>(f.Int("kind", 0, 0, 255));
    if (f.Has("sick")) {
      a.sick = true;
      if (!ParseSrn(f.Text("sick"), a.srn)) f.Fail("sick must be an SRN of 5 hexadecimal digits");
    }
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    // Port linking runs only after validation succeeds. An existing port must be an SSA port with
    // node 0, meaning it is unclaimed; a missing one is created. Setting its node claims it, so a
    // second adapter on the same port fails as taken.
    if (a.port >= 0) {
      SimPort* p = w_.Port(a.port);
      if (p && (p->driver != "qvxssa" || p->node != 0)) {
        f.Fail("port " + std::to_string(a.port) + " is taken");
        return false;
      }
      if (!p) {
        w_.ports.push_back(SimPort{a.port, "qvxssa", 0});
        p = &w_.ports.back();
      }
      p->node = a.node;
    }
    w_.adapters.push_back(a);
    // adapterLines_ is kept parallel to w_.adapters so Finish can report the adapter's line.
    adapterLines_.push_back(r.line);
    return true;
  }

 public:
  // Checks what only the whole system shows: no loop carries more other
  // adapters than the level of each adapter on it can work with.
  bool Finish() {
    // For each loop, lists every adapter with at least one fitted SIC on it, each adapter once
    // because of the break. Each adapter on the loop is held to its own level's allowance. With
    // three adapters on a loop, one of them at level 03, others is 2 > 1 and the build fails at
    // the first offender in adapter order.
    for (size_t loop = 0; loop < w_.loops.size(); ++loop) {
      std::vector<size_t> on;
      for (size_t i = 0; i < w_.adapters.size(); ++i)
        for (const SimSic& s : w_.adapters[i].sic)
          if (s.fitted && s.loop == static_cast<int>(loop)) {
            on.push_back(i);
            break;
          }
      for (size_t i : on) {
        const SimAdapter& a = w_.adapters[i];
        const size_t others = on.size() - 1;
        if (others > static_cast<size_t>(RemoteAdapterAllowance(a.level))) {
          error_ = "line " + std::to_string(adapterLines_[i]) + ": adapter " + a.name + ": loop " +
                   w_.loops[loop].name + " carries " + std::to_string(others) + " other adapters; a level " +
                   a.level + " adapter works with at most " + std::to_string(RemoteAdapterAllowance(a.level));
          return false;
        }
      }
    }
    return true;
  }

 private:

  bool AddHostDisk(const HwRecord& r, Fields& f) {
    SimHostDisk d;
    d.name = r.name;
    d.port = static_cast<int>(f.Int("port", -1, 0, 15));
    d.bus = static_cast<int>(f.Int("bus", 0, 0, 7));
    d.target = static_cast<int>(f.Int("target", 0, 0, 127));
    std::string type = f.Text("type", "disk");
    std::string letters = f.Text("letters", "");
    // Only "disk" and "cdrom" are accepted, mapped to the peripheral type names.
    if (type == "disk")
      d.type = "DiskPeripheral";
    else if (type == "cdrom")
      d.type = "CdRomPeripheral";
    else
      f.Fail("type must be disk or cdrom");
    // Without port=, the port is -1, which no declared port has, so port= is in effect required.
    const SimPort* p = w_.Port(d.port);
    if (!p) f.Fail("port names no declared port");
    if (p && p->driver == "qvxssa") f.Fail("the disks of an SSA port are the adapters' own");
    for (auto& o : w_.hostDisks)
      if (o.name == d.name || (o.port == d.port && o.bus == d.bus && o.target == d.target))
        f.Fail("host disk " + d.name + " declared twice or at a taken position");
    // Commas are skipped, so "C,D" and "CD" both give "CD". Letters must be unused across all host
    // disks, and the loop stops at the first bad letter.
    for (size_t i = 0; i < letters.size(); ++i) {
      char c = letters[i];
      if (c == ',') continue;
      if (c < 'A' || c > 'Z' || !usedLetters_.insert(c).second) {
        f.Fail("letters must be distinct drive letters A to Z, as in C,D");
        break;
      }
      d.letters += c;
    }
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    w_.hostDisks.push_back(d);
    return true;
  }

  // Accepts a single driver record named qvxssa, with a version of 1 to 60 characters.
  bool AddDriver(const HwRecord& r, Fields& f) {
    if (r.name != "qvxssa") f.Fail("the only driver is qvxssa");
    if (driverSeen_) f.Fail("driver declared twice");
    std::string v = f.Text("version", "");
    if (v.empty() || v.size() > 60) f.Fail("version must be a text of 1 to 60 characters");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    driverSeen_ = true;
    w_.driverVersion = v;
    return true;
  }

  bool HostDeclared(const std::string& name) const {
    for (auto& h : w_.hosts)
      if (h.name == name) return true;
    return false;
  }

  std::string& error_;
  World w_;
  std::set<int> nodes_;
  std::set<std::array<uint8_t, 8>> uids_;
  std::set<std::string> serials_;
  std::vector<int> adapterLines_;  // the line of each adapter, in w_.adapters' order
  std::set<char> usedLetters_;
  bool driverSeen_ = false;
};

}  // namespace

bool BuildWorld(const std::vector<HwRecord>& records, World& world, std::string& error) {
  Builder b(error);
  std::vector<HwRecord> storage, enclosures;
  // Enclosure and storage records are only collected here; every other record is added at once,
  // and the first failing one ends the build.
  for (const auto& r : records) {
    if (r.kind == "enclosure")
      enclosures.push_back(r);
    else if (IsStorageRecord(r.kind))
      storage.push_back(r);
    else if (!b.Add(r))
      return false;
  }
  // Loop capacity is checked before storage is built, and storage before enclosures, on the
  // builder's own world.
  if (!b.Finish()) return false;
  if (!BuildStorage(storage, b.world(), error)) return false;
  if (!BuildEnclosures(enclosures, b.world(), error)) return false;
  // The caller's world is replaced only after every step succeeded; on failure it is left
  // untouched and error holds the message.
  world = std::move(b.world());
  return true;
}

}  // namespace qvxsim
