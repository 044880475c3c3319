#include "registry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "atomicfile.h"
#include "filecache.h"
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

  // What an open key holds: the values and the subkeys' names.
  std::unique_ptr<RegNode> Snapshot() const {
    auto n = std::make_unique<RegNode>();
    n->name = name;
    n->values = values;
    for (auto& [k, v] : subkeys) {
      auto& sub = n->subkeys[k];
      sub = std::make_unique<RegNode>();
      sub->name = v->name;
    }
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

template <typename Node>
Node* Find(Node* root, const std::vector<std::string>& parts) {
  Node* n = root;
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text as Quote writes it, from s[pos]; pos ends behind the closing
// quote. Only the escapes Quote makes are taken.
bool Unquote(const std::string& s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size() && s[pos] != '"') {
    if (s[pos] != '\\') {
      out += s[pos++];
      continue;
    }
    if (pos + 1 >= s.size()) return false;
    const char e = s[pos + 1];
    if (e == '\\' || e == '"') {
      out += e;
      pos += 2;
    } else if (e == 'x' && pos + 3 < s.size() && HexDigit(s[pos + 2]) >= 0 && HexDigit(s[pos + 3]) >= 0) {
      out += static_cast<char>(HexDigit(s[pos + 2]) * 16 + HexDigit(s[pos + 3]));
      pos += 4;
    } else {
      return false;
    }
  }
  if (pos >= s.size()) return false;
  ++pos;
  return true;
}

// Unsigned hexadecimal (at most `maxDigits` digits) or decimal number, the
// whole text.
bool ParseNumber(const std::string& text, int base, size_t maxDigits, uint32_t& out) {
  if (text.empty() || text.size() > maxDigits) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d = base == 16 ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (d < 0) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (v > UINT32_MAX) return false;
  }
  out = static_cast<uint32_t>(v);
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

// A string value is written as a text when that gives back exactly its
// bytes: a text is read back with one NUL behind it. Anything else (no NUL
// at the end, or empty) is written as bytes.
bool WritesAsText(const RegValue& v) {
  return (v.type == REG_SZ || v.type == REG_EXPAND_SZ) && !v.data.empty() && v.data.back() == '\0';
}

void WriteValues(std::ostream& os, const RegNode& n) {
  for (auto& [k, v] : n.values) {
    os << Quote(v.name) << '=';
    if (WritesAsText(v)) {
      os << (v.type == REG_SZ ? "sz:" : "expand_sz:") << Quote(v.data.substr(0, v.data.size() - 1));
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

void WriteNode(std::ostream& os, const RegNode& n, const std::string& path) {
  if (!path.empty()) {
    os << '[' << path << "]\n";
    WriteValues(os, n);
  } else if (!n.values.empty()) {
    os << "[\\]\n";  // the root key's own values
    WriteValues(os, n);
  }
  for (auto& [k, child] : n.subkeys) {
    WriteNode(os, *child, path.empty() ? child->name : path + "\\" + child->name);
  }
}

// One value line; empty when it reads, else why not.
std::string ParseValue(const std::string& line, RegValue& v) {
  size_t pos = 0;
  if (!Unquote(line, pos, v.name)) return "a value name is not a quoted text";
  if (pos >= line.size() || line[pos] != '=') return "'=' is missing after the value name";
  const std::string rest = line.substr(pos + 1);
  if (rest.rfind("sz:", 0) == 0 || rest.rfind("expand_sz:", 0) == 0) {
    v.type = rest[0] == 's' ? REG_SZ : REG_EXPAND_SZ;
    size_t p = rest.find(':') + 1;
    if (!Unquote(rest, p, v.data)) return "the text of a string value is not a quoted text";
    if (p != rest.size()) return "text follows the string value";
    v.data.push_back('\0');
  } else if (rest.rfind("dword:", 0) == 0) {
    v.type = REG_DWORD;
    uint32_t d = 0;
    if (!ParseNumber(rest.substr(6), 16, 8, d)) return "a dword is not a hexadecimal number of at most 8 digits";
    v.data.assign(reinterpret_cast<const char*>(&d), 4);
  } else if (rest.rfind("hex(", 0) == 0) {
    auto close = rest.find("):");
    if (close == std::string::npos || !ParseNumber(rest.substr(4, close - 4), 10, 10, v.type))
      return "the type of a hex value is not a number in parentheses";
    const std::string hex = rest.substr(close + 2);
    for (size_t i = 0; i < hex.size();) {
      size_t comma = hex.find(',', i);
      if (comma == std::string::npos) comma = hex.size();
      uint32_t byte = 0;
      if (!ParseNumber(hex.substr(i, comma - i), 16, 2, byte)) return "a byte of a hex value is not two hexadecimal digits";
      v.data.push_back(static_cast<char>(byte));
      i = comma + 1;
      if (comma + 1 == hex.size()) return "a hex value ends with a comma";
    }
  } else {
    return "unknown value type";
  }
  return "";
}

// Reads the whole file form; a line that does not read refuses the file
// (`line` and `why` say where and what), so that nothing in it is lost by
// the next write.
std::unique_ptr<RegNode> Parse(const std::string& bytes, int& line, std::string& why) {
  auto root = std::make_unique<RegNode>();
  RegNode* cur = nullptr;
  std::string text;
  line = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    text.assign(bytes, start, end - start);
    start = end + 1;
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (text.find_first_not_of(" \t") == std::string::npos || text[0] == ';' || text[0] == '#') continue;
    if (text[0] == '[') {
      if (text.back() != ']') {
        why = "a key header does not end with ']'";
        return nullptr;
      }
      cur = FindOrCreate(root.get(), SplitPath(text.substr(1, text.size() - 2)));
      continue;
    }
    if (!cur) {
      why = "a value comes before any key header";
      return nullptr;
    }
    RegValue v;
    why = ParseValue(text, v);
    if (!why.empty()) return nullptr;
    cur->values[Lower(v.name)] = v;
  }
  return root;
}

thread_local std::string t_problem;

// The registry file's bytes (none when there is no file). A file that
// exists and cannot be read gives kErrBadDb, and RegistryProblem() says so.
long ReadBytes(const std::string& file, std::string& bytes) {
  bool opened = false;
  if (ReadWholeFile(file, bytes, &opened) || (!opened && errno == ENOENT)) return kOk;
  t_problem = file + ": the file cannot be read";
  return kErrBadDb;
}

// The tree of `bytes`, read from `file`. A file that does not read
// completely gives kErrBadDb, and RegistryProblem() says why.
long ParseFile(const std::string& file, const std::string& bytes, std::unique_ptr<RegNode>& root) {
  int line = 0;
  std::string why;
  root = Parse(bytes, line, why);
  if (root) return kOk;
  t_problem = file + ", line " + std::to_string(line) + ": " + why;
  return kErrBadDb;
}

// The tree of the registry file as it is now, for reading. The tree of the
// last bytes read is kept and given again while the file holds exactly the
// same bytes, so that opening key after key reads the file but parses it once.
struct ParsedFile {
  std::string bytes;
  std::unique_ptr<const RegNode> root;
};
std::mutex g_parsedMutex;
std::shared_ptr<const ParsedFile> g_parsed;

long LoadForReading(std::shared_ptr<const ParsedFile>& out) {
  const std::string file = RegistryFile();
  std::string bytes;
  if (long rc = ReadBytes(file, bytes); rc != kOk) return rc;
  {
    std::lock_guard<std::mutex> lock(g_parsedMutex);
    if (g_parsed && g_parsed->bytes == bytes) {
      out = g_parsed;
      return kOk;
    }
  }
  std::unique_ptr<RegNode> root;
  if (long rc = ParseFile(file, bytes, root); rc != kOk) return rc;
  auto parsed = std::make_shared<ParsedFile>();
  parsed->bytes = std::move(bytes);
  parsed->root = std::move(root);
  std::lock_guard<std::mutex> lock(g_parsedMutex);
  g_parsed = parsed;
  out = std::move(parsed);
  return kOk;
}

// Runs `change` on the whole tree under the registry lock and writes the
// result back atomically. `change` returns an error number; 0 commits. A
// file that cannot be written gives the error number of the system's reason
// (112 on a full disk).
template <typename F>
long Modify(F change) {
  if (!EnsureStateDir()) return ErrorFromErrno(errno);
  std::string file = RegistryFile();
  FileLock lock(file + ".lock");
  if (!lock.Locked()) return ErrorFromErrno(lock.Error());
  std::string bytes;
  std::unique_ptr<RegNode> root;
  long rc = ReadBytes(file, bytes);
  if (rc == kOk) rc = ParseFile(file, bytes, root);
  if (rc != kOk) return rc;  // a damaged file is never rewritten
  rc = change(*root);
  if (rc != kOk) return rc;
  std::ostringstream text;
  WriteNode(text, *root, "");
  std::string why;
  if (!WriteFileAtomic(file, text.str(), why, 0666)) return ErrorFromErrno(errno);
  return kOk;
}

}  // namespace

std::string RegistryFile() { return StatePath("registry/HKLM.reg"); }

std::string RegistryProblem() {
  if (StateDir().empty()) return "";
  std::shared_ptr<const ParsedFile> parsed;
  return LoadForReading(parsed) == kOk ? "" : t_problem;
}

void ExitIfRegistryDamaged(const char* program) {
  const std::string problem = RegistryProblem();
  if (problem.empty()) return;
  std::fprintf(stderr, "%s: the registry file cannot be read: %s\n", program, problem.c_str());
  std::exit(1);
}

RegKey::RegKey() = default;
RegKey::~RegKey() = default;
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;

long RegKey::Open(const std::string& path, RegKey& out) {
  out.node_.reset();
  if (StateDir().empty()) return kErrFileNotFound;
  std::shared_ptr<const ParsedFile> parsed;
  if (long rc = LoadForReading(parsed); rc != kOk) return rc;
  const RegNode* n = Find(parsed->root.get(), SplitPath(path));
  if (!n) return kErrFileNotFound;
  out.path_ = path;
  out.node_ = n->Snapshot();
  return kOk;
}

long RegKey::Create(const std::string& path, RegKey& out) {
  out.node_.reset();
  // A key name is written as it stands on a line of its own.
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return kErrInvalidParameter;
  std::unique_ptr<RegNode> copy;
  long rc = Modify([&](RegNode& root) {
    copy = FindOrCreate(&root, SplitPath(path))->Snapshot();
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
