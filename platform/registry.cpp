#include "registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

#include "filelock.h"
#include "statedir.h"

namespace plat {

namespace {

std::string Lower(const std::string& s) {
  std::string r(s);
  for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

}  // namespace

struct RegValue {
  std::string name;
  uint32_t type = REG_SZ;
  std::string data;  // raw bytes; strings include their NUL
};

struct RegNode {
  std::string name;
  std::map<std::string, RegValue> values;                   // by lower-case name
  std::map<std::string, std::unique_ptr<RegNode>> subkeys;  // by lower-case name

  std::unique_ptr<RegNode> Clone() const {
    auto n = std::make_unique<RegNode>();
    n->name = name;
    n->values = values;
    for (auto& [k, v] : subkeys) n->subkeys[k] = v->Clone();
    return n;
  }
};

namespace {

std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : path) {
    if (c == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

RegNode* Find(RegNode* root, const std::vector<std::string>& parts) {
  RegNode* n = root;
  for (auto& p : parts) {
    auto it = n->subkeys.find(Lower(p));
    if (it == n->subkeys.end()) return nullptr;
    n = it->second.get();
  }
  return n;
}

RegNode* FindOrCreate(RegNode* root, const std::vector<std::string>& parts) {
  RegNode* n = root;
  for (auto& p : parts) {
    auto& slot = n->subkeys[Lower(p)];
    if (!slot) {
      slot = std::make_unique<RegNode>();
      slot->name = p;
    }
    n = slot.get();
  }
  return n;
}

// ---- file form ---------------------------------------------------------
//
//   [Path\To\Key]
//   "Name"=sz:"text"          (also expand_sz:, multi_sz: as hex)
//   "Name"=dword:0000000a
//   "Name"=hex(3):01,02,...    (any other type, by number)
//
// Texts escape \, " and bytes outside printable ASCII as \xHH.

std::string Quote(const std::string& s) {
  std::string r = "\"";
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      r += buf;
    } else {
      r += static_cast<char>(c);
    }
  }
  return r + "\"";
}

bool Unquote(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size() && s[pos] != '"') {
    if (s[pos] == '\\' && pos + 1 < s.size()) {
      if (s[pos + 1] == 'x' && pos + 3 < s.size()) {
        out += static_cast<char>(std::strtol(s.substr(pos + 2, 2).c_str(), nullptr, 16));
        pos += 4;
      } else {
        out += s[pos + 1];
        pos += 2;
      }
    } else {
      out += s[pos++];
    }
  }
  if (pos >= s.size()) return false;
  ++pos;
  return true;
}

std::string Hex(const std::string& bytes) {
  std::string r;
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(bytes[i]));
    if (i) r += ',';
    r += buf;
  }
  return r;
}

void WriteNode(std::ostream& os, const RegNode& n, const std::string& path) {
  if (!path.empty()) {
    os << '[' << path << "]\n";
    for (auto& [k, v] : n.values) {
      os << Quote(v.name) << '=';
      if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) {
        std::string text = v.data;
        if (!text.empty() && text.back() == '\0') text.pop_back();
        os << (v.type == REG_SZ ? "sz:" : "expand_sz:") << Quote(text);
      } else if (v.type == REG_DWORD && v.data.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08x", d);
        os << "dword:" << buf;
      } else {
        os << "hex(" << v.type << "):" << Hex(v.data);
      }
      os << '\n';
    }
    os << '\n';
  }
  for (auto& [k, child] : n.subkeys) {
    WriteNode(os, *child, path.empty() ? child->name : path + "\\" + child->name);
  }
}

std::unique_ptr<RegNode> Parse(std::istream& in) {
  auto root = std::make_unique<RegNode>();
  RegNode* cur = nullptr;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      auto end = line.rfind(']');
      if (end == std::string::npos) continue;
      cur = FindOrCreate(root.get(), SplitPath(line.substr(1, end - 1)));
      continue;
    }
    if (!cur) continue;
    size_t pos = 0;
    RegValue v;
    if (!Unquote(line, pos, v.name) || pos >= line.size() || line[pos] != '=') continue;
    std::string rest = line.substr(pos + 1);
    if (rest.rfind("sz:", 0) == 0 || rest.rfind("expand_sz:", 0) == 0) {
      v.type = rest[0] == 's' ? REG_SZ : REG_EXPAND_SZ;
      size_t p = rest.find(':') + 1;
      if (!Unquote(rest, p, v.data)) continue;
      v.data.push_back('\0');
    } else if (rest.rfind("dword:", 0) == 0) {
      v.type = REG_DWORD;
      uint32_t d = static_cast<uint32_t>(std::strtoul(rest.c_str() + 6, nullptr, 16));
      v.data.assign(reinterpret_cast<const char*>(&d), 4);
    } else if (rest.rfind("hex(", 0) == 0) {
      auto close = rest.find("):");
      if (close == std::string::npos) continue;
      v.type = static_cast<uint32_t>(std::strtoul(rest.c_str() + 4, nullptr, 10));
      std::string hex = rest.substr(close + 2);
      std::stringstream ss(hex);
      std::string byte;
      while (std::getline(ss, byte, ',')) {
        if (!byte.empty()) v.data.push_back(static_cast<char>(std::strtol(byte.c_str(), nullptr, 16)));
      }
    } else {
      continue;
    }
    cur->values[Lower(v.name)] = v;
  }
  return root;
}

std::unique_ptr<RegNode> Load() {
  std::ifstream in(RegistryFile());
  if (!in) return std::make_unique<RegNode>();
  return Parse(in);
}

// Runs `change` on the whole tree under the registry lock and writes the
// result back atomically. `change` returns an error number; 0 commits.
template <typename F>
long Modify(F change) {
  if (!EnsureStateDir()) return kErrAccessDenied;
  std::string file = RegistryFile();
  FileLock lock(file + ".lock");
  if (!lock.Locked()) return kErrAccessDenied;
  auto root = Load();
  long rc = change(*root);
  if (rc == kOk) {
    std::string tmp = file + ".tmp." + std::to_string(getpid());
    {
      std::ofstream out(tmp, std::ios::trunc);
      WriteNode(out, *root, "");
      out.flush();
      if (!out) rc = kErrAccessDenied;
    }
    if (rc == kOk) {
      int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) {
        fsync(fd);
        ::close(fd);
      }
      if (std::rename(tmp.c_str(), file.c_str()) != 0) rc = kErrAccessDenied;
    }
    if (rc != kOk) std::remove(tmp.c_str());
  }
  return rc;
}

}  // namespace

std::string RegistryFile() { return StatePath("registry/HKLM.reg"); }

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

long RegKey::Open(const std::string& path, RegKey& out) {
  out.node_.reset();
  if (StateDir().empty()) return kErrFileNotFound;
  auto root = Load();
  RegNode* n = Find(root.get(), SplitPath(path));
  if (!n) return kErrFileNotFound;
  out.path_ = path;
  out.node_ = n->Clone();
  return kOk;
}

long RegKey::Create(const std::string& path, RegKey& out) {
  out.node_.reset();
  std::unique_ptr<RegNode> copy;
  long rc = Modify([&](RegNode& root) {
    copy = FindOrCreate(&root, SplitPath(path))->Clone();
    return kOk;
  });
  if (rc != kOk) return rc;
  out.path_ = path;
  out.node_ = std::move(copy);
  return kOk;
}

long RegKey::DeleteTree(const std::string& path) {
  auto parts = SplitPath(path);
  if (parts.empty()) return kErrInvalidParameter;
  return Modify([&](RegNode& root) {
    std::vector<std::string> parent(parts.begin(), parts.end() - 1);
    RegNode* p = Find(&root, parent);
    if (!p || p->subkeys.erase(Lower(parts.back())) == 0) return kErrFileNotFound;
    return kOk;
  });
}

long RegKey::QueryValue(const std::string& name, uint32_t* type, void* data, uint32_t* length) const {
  if (!node_) return kErrInvalidHandle;
  auto it = node_->values.find(Lower(name));
  if (it == node_->values.end()) return kErrFileNotFound;
  const RegValue& v = it->second;
  if (type) *type = v.type;
  if (!length) return data ? kErrInvalidParameter : kOk;
  uint32_t need = static_cast<uint32_t>(v.data.size());
  if (!data) {
    *length = need;
    return kOk;
  }
  if (*length < need) {
    *length = need;
    return kErrMoreData;
  }
  std::memcpy(data, v.data.data(), need);
  *length = need;
  return kOk;
}

long RegKey::QueryString(const std::string& name, std::string& out, uint32_t* type) const {
  if (!node_) return kErrInvalidHandle;
  auto it = node_->values.find(Lower(name));
  if (it == node_->values.end()) return kErrFileNotFound;
  const RegValue& v = it->second;
  if (type) *type = v.type;
  out = v.data;
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !out.empty() && out.back() == '\0') out.pop_back();
  return kOk;
}

long RegKey::QueryDword(const std::string& name, uint32_t& out) const {
  uint32_t type = 0, len = 4, d = 0;
  long rc = QueryValue(name, &type, &d, &len);
  if (rc != kOk) return rc;
  if (type != REG_DWORD || len != 4) return kErrInvalidData;
  out = d;
  return kOk;
}

long RegKey::EnumSubkey(uint32_t index, std::string& name) const {
  if (!node_) return kErrInvalidHandle;
  if (index >= node_->subkeys.size()) return kErrNoMoreItems;
  auto it = node_->subkeys.begin();
  std::advance(it, index);
  name = it->second->name;
  return kOk;
}

long RegKey::EnumSubkey(uint32_t index, char* name, uint32_t* length) const {
  std::string s;
  long rc = EnumSubkey(index, s);
  if (rc != kOk) return rc;
  if (!length || s.size() + 1 > *length) return kErrMoreData;
  std::memcpy(name, s.c_str(), s.size() + 1);
  *length = static_cast<uint32_t>(s.size());
  return kOk;
}

std::vector<std::string> RegKey::Subkeys() const {
  std::vector<std::string> r;
  if (node_)
    for (auto& [k, v] : node_->subkeys) r.push_back(v->name);
  return r;
}

std::vector<std::string> RegKey::ValueNames() const {
  std::vector<std::string> r;
  if (node_)
    for (auto& [k, v] : node_->values) r.push_back(v.name);
  return r;
}

long RegKey::SetValue(const std::string& name, uint32_t type, const void* data, uint32_t length) {
  if (!node_) return kErrInvalidHandle;
  RegValue v;
  v.name = name;
  v.type = type;
  v.data.assign(static_cast<const char*>(data), length);
  auto parts = SplitPath(path_);
  long rc = Modify([&](RegNode& root) {
    FindOrCreate(&root, parts)->values[Lower(name)] = v;
    return kOk;
  });
  if (rc == kOk) node_->values[Lower(name)] = v;
  return rc;
}

long RegKey::SetString(const std::string& name, const std::string& value, uint32_t type) {
  std::string data = value;
  data.push_back('\0');
  return SetValue(name, type, data.data(), static_cast<uint32_t>(data.size()));
}

long RegKey::SetDword(const std::string& name, uint32_t value) { return SetValue(name, REG_DWORD, &value, 4); }

long RegKey::DeleteValue(const std::string& name) {
  if (!node_) return kErrInvalidHandle;
  auto parts = SplitPath(path_);
  long rc = Modify([&](RegNode& root) {
    RegNode* n = Find(&root, parts);
    if (!n || n->values.erase(Lower(name)) == 0) return kErrFileNotFound;
    return kOk;
  });
  if (rc == kOk) node_->values.erase(Lower(name));
  return rc;
}

}  // namespace plat
