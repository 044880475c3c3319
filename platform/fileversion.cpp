#include "fileversion.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <fstream>
#include <iterator>

#include "bytes.h"
#include "errors.h"

namespace plat {

namespace {

std::vector<uint8_t> Utf16(const std::string& s) {
  std::vector<uint8_t> r;
  for (unsigned char c : s) {
    r.push_back(c);
    r.push_back(0);
  }
  r.push_back(0);
  r.push_back(0);
  return r;
}

void Pad4(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// One node: header, key, value, children; its length word covers them all.
std::vector<uint8_t> Node(const std::string& key, uint16_t type, const std::vector<uint8_t>& value,
                          uint16_t valueLength, const std::vector<std::vector<uint8_t>>& children) {
  std::vector<uint8_t> b(6, 0);
  auto k = Utf16(key);
  b.insert(b.end(), k.begin(), k.end());
  Pad4(b);
  b.insert(b.end(), value.begin(), value.end());
  for (auto& c : children) {
    Pad4(b);
    b.insert(b.end(), c.begin(), c.end());
  }
  StoreLE16(&b[0], static_cast<uint16_t>(b.size()));
  StoreLE16(&b[2], valueLength);
  StoreLE16(&b[4], type);
  return b;
}

const char kRootKey[] = "VS_VERSION_INFO";

bool ReadFile(const char* file, std::vector<uint8_t>& bytes) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Offset of the root node in the file, or -1 with the last error set: 1813
// when there is none, 13 when its length runs past the end of the file (the
// block runs from the root to the end of the file, and every query trusts
// the root's length to stay inside it).
long FindRoot(const std::vector<uint8_t>& bytes) {
  auto key = Utf16(kRootKey);
  for (size_t i = 6; bytes.size() >= key.size() + 6 && i + key.size() <= bytes.size(); ++i) {
    if (std::memcmp(&bytes[i], key.data(), key.size()) != 0) continue;
    const size_t root = i - 6;
    if (LoadLE16(&bytes[root]) > bytes.size() - root) {
      SetLastError(kErrInvalidData);
      return -1;
    }
    return static_cast<long>(root);
  }
  SetLastError(kErrResourceTypeNotFound);
  return -1;
}

struct NodeView {
  const uint8_t* base;
  uint16_t length, valueLength, type;
  std::string key;
  const uint8_t* value;
  const uint8_t* children;
  const uint8_t* end;
};

// Reads the node at `p`, which may not reach beyond `limit`.
bool ReadNode(const uint8_t* p, const uint8_t* limit, NodeView& n) {
  if (limit - p < 6) return false;
  n.base = p;
  n.length = LoadLE16(p);
  n.valueLength = LoadLE16(p + 2);
  n.type = LoadLE16(p + 4);
  if (n.length < 6 || n.length > limit - p) return false;
  n.end = p + n.length;
  const uint8_t* q = p + 6;
  n.key.clear();
  for (;;) {
    if (n.end - q < 2) return false;
    uint16_t c = LoadLE16(q);
    q += 2;
    if (c == 0) break;
    n.key += static_cast<char>(c < 0x80 ? c : '?');
  }
  // Offsets from the node's start: the padding may end past the node.
  size_t at = (static_cast<size_t>(q - p) + 3) & ~size_t(3);
  size_t valueBytes = n.type == 1 ? size_t(n.valueLength) * 2 : n.valueLength;
  if (at > n.length || valueBytes > n.length - at) return false;
  n.value = p + at;
  at = (at + valueBytes + 3) & ~size_t(3);
  n.children = p + std::min<size_t>(at, n.length);
  return true;
}

}  // namespace

uint32_t GetFileVersionInfoSizeA(const char* file, uint32_t* handle) {
  if (handle) *handle = 0;
  std::vector<uint8_t> bytes;
  if (!file || !ReadFile(file, bytes)) {
    SetLastError(kErrFileNotFound);
    return 0;
  }
  long root = FindRoot(bytes);
  if (root < 0) return 0;
  return static_cast<uint32_t>(bytes.size() - static_cast<size_t>(root));
}

bool GetFileVersionInfoA(const char* file, uint32_t, uint32_t length, void* data) {
  std::vector<uint8_t> bytes;
  if (!file || !data || !ReadFile(file, bytes)) {
    SetLastError(kErrFileNotFound);
    return false;
  }
  long root = FindRoot(bytes);
  if (root < 0) return false;
  // A block cut short of its root's length would send the queries past the
  // caller's buffer.
  if (length < LoadLE16(&bytes[static_cast<size_t>(root)])) {
    SetLastError(kErrInsufficientBuffer);
    return false;
  }
  size_t n = bytes.size() - static_cast<size_t>(root);
  if (n > length) n = length;
  std::memcpy(data, &bytes[static_cast<size_t>(root)], n);
  return true;
}

bool VerQueryValueA(const void* block, const char* subBlock, void** value, uint32_t* length) {
  if (!block || !subBlock || !value || !length) return false;
  const auto* p = static_cast<const uint8_t*>(block);
  NodeView node;
  if (!ReadNode(p, p + LoadLE16(p), node)) return false;
  std::string path(subBlock);
  size_t pos = 0;
  while (pos < path.size()) {
    while (pos < path.size() && path[pos] == '\\') ++pos;
    if (pos >= path.size()) break;
    size_t end = path.find('\\', pos);
    std::string want = path.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? path.size() : end;
    // Children are walked by offset inside their parent, each one read
    // only when its whole length lies inside the parent.
    size_t at = static_cast<size_t>(node.children - node.base);
    bool found = false;
    NodeView child;
    while (at + 6 <= node.length && ReadNode(node.base + at, node.end, child)) {
      if (strcasecmp(child.key.c_str(), want.c_str()) == 0) {
        found = true;
        break;
      }
      at += (child.length + 3u) & ~3u;
    }
    if (!found) return false;
    node = child;
  }
  *value = const_cast<uint8_t*>(node.value);
  *length = node.valueLength;
  return true;
}

std::vector<uint8_t> BuildVersionInfo(const std::vector<std::pair<std::string, std::string>>& strings,
                                      const uint16_t version[4]) {
  std::vector<std::vector<uint8_t>> entries;
  for (auto& [key, text] : strings)
    entries.push_back(Node(key, 1, Utf16(text), static_cast<uint16_t>(text.size() + 1), {}));
  auto table = Node("040904B0", 1, {}, 0, entries);
  auto stringInfo = Node("StringFileInfo", 1, {}, 0, {table});
  std::vector<uint8_t> translation = {0x09, 0x04, 0xB0, 0x04};
  auto var = Node("Translation", 0, translation, 4, {});
  auto varInfo = Node("VarFileInfo", 1, {}, 0, {var});
  // VS_FIXEDFILEINFO: signature, structure version, file and product version
  // (most and least significant words), flags mask and flags, operating
  // system (NT, 32-bit), type (driver), subtype (system driver), date.
  static const uint16_t kNone[4] = {0, 0, 0, 0};
  const uint16_t* v = version ? version : kNone;
  const uint32_t ms = (uint32_t(v[0]) << 16) | v[1], ls = (uint32_t(v[2]) << 16) | v[3];
  const uint32_t words[13] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x00040004, 3, 7, 0, 0};
  std::vector<uint8_t> fixed(sizeof words);
  for (int i = 0; i < 13; ++i) StoreLE32(&fixed[4 * i], words[i]);
  return Node(kRootKey, 0, fixed, static_cast<uint16_t>(fixed.size()), {stringInfo, varInfo});
}

}  // namespace plat
