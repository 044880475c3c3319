#include "world.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace qvxsim {

SimAdapter* World::AdapterAtNode(uint32_t node) {
  for (auto& a : adapters)
    if (a.IsLocal() && static_cast<uint32_t>(a.node) == node && a.node != 0) return &a;
  return nullptr;
}

SimAdapter* World::AdapterByName(const std::string& name) {
  for (auto& a : adapters)
    if (a.name == name) return &a;
  return nullptr;
}

SimPort* World::Port(int number) {
  for (auto& p : ports)
    if (p.number == number) return &p;
  return nullptr;
}

std::string HexId(const std::array<uint8_t, 8>& id) {
  char buf[17];
  for (int i = 0; i < 8; ++i) std::snprintf(buf + 2 * i, 3, "%02X", id[i]);
  return std::string(buf, 16);
}

namespace {

// Reads the attributes of one record, remembering the first problem.
class Fields {
 public:
  Fields(const HwRecord& r, std::string& error) : r_(r), error_(error) {}

  bool Ok() const { return ok_; }

  bool Has(const std::string& key) const { return r_.attrs.count(key) != 0; }

  std::string Text(const std::string& key, const std::string& def = "") {
    used_.insert(key);
    auto it = r_.attrs.find(key);
    return it == r_.attrs.end() ? def : it->second;
  }

  long Int(const std::string& key, long def, long min, long max) {
    used_.insert(key);
    auto it = r_.attrs.find(key);
    if (it == r_.attrs.end()) return def;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 0);
    if (it->second.empty() || *end != '\0' || v < min || v > max) {
      Fail(key + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
      return def;
    }
    return v;
  }

  std::array<uint8_t, 8> Id(const std::string& key) {
    used_.insert(key);
    std::array<uint8_t, 8> id{};
    auto it = r_.attrs.find(key);
    if (it == r_.attrs.end()) return id;
    const std::string& s = it->second;
    if (s.size() != 16) {
      Fail(key + " must be 16 hexadecimal digits");
      return id;
    }
    for (int i = 0; i < 8; ++i) {
      char* end = nullptr;
      std::string byte = s.substr(2 * i, 2);
      id[i] = static_cast<uint8_t>(std::strtoul(byte.c_str(), &end, 16));
      if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(byte[0]))) {
        Fail(key + " must be 16 hexadecimal digits");
        return id;
      }
    }
    return id;
  }

  // Every key must have been read.
  void CheckAllUsed() {
    for (auto& key : r_.order)
      if (!used_.count(key)) Fail("unknown key '" + key + "' for " + r_.kind);
  }

  void Fail(const std::string& why) {
    if (!ok_) return;
    ok_ = false;
    error_ = "line " + std::to_string(r_.line) + ": " + r_.kind + " " + r_.name + ": " + why;
  }

 private:
  const HwRecord& r_;
  std::string& error_;
  std::set<std::string> used_;
  bool ok_ = true;
};

bool ValidLevel(const std::string& level) {
  return level == "03" || level == "04" || level == "05" || level == "10" || level == "11";
}

}  // namespace

bool BuildWorld(const std::vector<HwRecord>& records, World& world, std::string& error) {
  World w;
  std::set<int> nodes;
  for (const auto& r : records) {
    Fields f(r, error);
    if (r.kind == "port") {
      SimPort p;
      char* end = nullptr;
      long n = std::strtol(r.name.c_str(), &end, 10);
      if (r.name.empty() || *end != '\0' || n < 0 || n > 15) f.Fail("port number must be 0 to 15");
      p.number = static_cast<int>(n);
      p.driver = f.Text("driver", "qvxssa");
      p.node = static_cast<int>(f.Int("node", 0, -128, 127));
      if (w.Port(p.number)) f.Fail("port " + r.name + " declared twice");
      f.CheckAllUsed();
      if (!f.Ok()) return false;
      w.ports.push_back(p);
    } else if (r.kind == "adapter") {
      SimAdapter a;
      a.name = r.name;
      a.port = static_cast<int>(f.Int("port", -1, 0, 15));
      a.node = static_cast<int>(f.Int("node", 0, 1, 127));
      a.level = f.Text("level", "05");
      a.serial = f.Text("serial", "");
      a.uid = f.Id("uid");
      if (!ValidLevel(a.level)) f.Fail("level must be 03, 04, 05, 10 or 11");
      if (a.serial.size() != 8) f.Fail("serial must be 8 characters");
      if ((a.port >= 0) != (a.node != 0)) f.Fail("an adapter of this host needs both port and node");
      if (a.node && !nodes.insert(a.node).second) f.Fail("node " + std::to_string(a.node) + " used twice");
      if (w.AdapterByName(a.name)) f.Fail("adapter " + a.name + " declared twice");
      f.CheckAllUsed();
      if (!f.Ok()) return false;
      if (a.port >= 0) {
        SimPort* p = w.Port(a.port);
        if (p && (p->driver != "qvxssa" || p->node != 0)) {
          f.Fail("port " + std::to_string(a.port) + " is taken");
          return false;
        }
        if (!p) {
          w.ports.push_back(SimPort{a.port, "qvxssa", 0});
          p = &w.ports.back();
        }
        p->node = a.node;
      }
      w.adapters.push_back(a);
    } else {
      f.Fail("unknown kind '" + r.kind + "'");
      return false;
    }
  }
  world = std::move(w);
  return true;
}

}  // namespace qvxsim
