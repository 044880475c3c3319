// The default system with the pool requests' replies decoded, and hot spares
// created into a pool the way the pool pages create them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/tests/storbase_fixture.h"

// One pool's entry in the pool list reply. `list` is not read from the bytes: the constructor of
// Pools sets it from the entry's position.
struct PoolSummary {
  uint32_t spares = 0, setting = 0, configured = 0;
  uint8_t id = 0, flags = 0, list = 0;
};

// Reads the pool list field. The count is at 0, count0 at 4 and the status byte at 8, then 14-byte
// entries start at 9. A field under 9 bytes leaves every member zero. The loop stops at the last
// whole entry, so a short field gives fewer pools than `count` (two entries need 9 + 28 = 37
// bytes).
struct Pools {
  uint32_t count = 0, count0 = 0;
  uint8_t status = 0;
  std::vector<PoolSummary> pools;
  explicit Pools(const std::string& f) {
    if (f.size() < 9) return;
    count = plat::LoadLE32(f.data());
    count0 = plat::LoadLE32(f.data() + 4);
    status = static_cast<uint8_t>(f[8]);
    for (uint32_t i = 0; i < count && 9 + 14 * (i + 1) <= f.size(); ++i) {
      const char* p = f.data() + 9 + 14 * i;
      PoolSummary s;
      s.spares = plat::LoadLE32(p);
      s.setting = plat::LoadLE32(p + 4);
      s.configured = plat::LoadLE32(p + 8);
      s.id = static_cast<uint8_t>(p[12]);
      s.flags = static_cast<uint8_t>(p[13]);
      // The first count0 entries belong to list 0 and the rest to list 1. With count 3 and count0
      // 2, entries 0 and 1 are list 0 and entry 2 is list 1.
      s.list = i < count0 ? 0 : 1;
      pools.push_back(s);
    }
  }
  // Gives the first match as a pointer into `pools`, valid only while this object and its vector
  // are unchanged; nullptr when none matches.
  const PoolSummary* Find(uint8_t list, uint8_t id) const {
    for (const PoolSummary& s : pools)
      if (s.list == list && s.id == id) return &s;
    return nullptr;
  }
};

// Reads a pool view field. A 22-byte head holds the spare and array counts. Then come 16-byte
// spare serials, then per array a 20-byte head (component count, serial) and its 21-byte
// components (serial, status, protected byte). Two spares and one four-component array take 22 +
// 32 + 20 + 84 = 158 bytes.
struct PoolView {
  struct Component {
    std::string serial;
    uint32_t status = 0;
    uint8_t isProtected = 0;
  };
  struct Array {
    std::string serial;
    std::vector<Component> components;
  };
  uint32_t setting = 0, configured = 0, componentCount = 0;
  uint8_t id = 0, flags = 0;
  std::vector<std::string> spares;
  std::vector<Array> arrays;
  explicit PoolView(const std::string& f) {
    if (f.size() < 22) return;
    const char* p = f.data();
    setting = plat::LoadLE32(p);
    configured = plat::LoadLE32(p + 4);
    const uint32_t h = plat::LoadLE32(p + 8), a = plat::LoadLE32(p + 12);
    componentCount = plat::LoadLE32(p + 16);
    id = static_cast<uint8_t>(p[20]);
    flags = static_cast<uint8_t>(p[21]);
    size_t at = 22;
    for (uint32_t i = 0; i < h && at + 16 <= f.size(); ++i, at += 16) spares.emplace_back(Text(p + at, 16));
    // Each loop checks the bytes left, so a truncated field yields fewer spares, arrays or
    // components rather than reading past the end.
    for (uint32_t i = 0; i < a && at + 20 <= f.size(); ++i) {
      Array arr;
      const uint32_t n = plat::LoadLE32(p + at);
      arr.serial = Text(p + at + 4, 16);
      at += 20;
      for (uint32_t c = 0; c < n && at + 21 <= f.size(); ++c, at += 21)
        arr.components.push_back({Text(p + at, 16), plat::LoadLE32(p + at + 16), static_cast<uint8_t>(p[at + 20])});
      arrays.push_back(arr);
    }
  }
  // Stops at the first NUL within n bytes, so padded serials come back without their padding.
  static std::string Text(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }
};

// The values of SDS entries by id.
inline std::map<uint8_t, uint32_t> EntryValues(const std::string& field, uint32_t count) {
  std::map<uint8_t, uint32_t> out;
  // Descriptors are 24 bytes each, with the id at byte 0 and the value at 12. A repeated id keeps
  // the last value.
  for (uint32_t i = 0; i < count && 24 * (i + 1) <= field.size(); ++i)
    out[static_cast<uint8_t>(field[24 * i])] = plat::LoadLE32(field.data() + 24 * i + 12);
  return out;
}

// An attribute block with each entry's value where its descriptor puts it
// (whole bytes only; the simulator's fields are).
inline std::string BlockOf(const std::string& entries, uint32_t count, const std::map<uint8_t, uint32_t>& values) {
  // Width (byte 1) and offset (bytes 2–3, little-endian) are in bits. A value from `values`
  // replaces the descriptor's own, and entries that are not whole bytes or pass byte 32 are
  // skipped. Width 16 at offset 24 with value 0x0102 writes 0x02 to byte 3 and 0x01 to byte 4.
  std::string block(32, '\0');
  for (uint32_t i = 0; i < count && 24 * (i + 1) <= entries.size(); ++i) {
    const char* e = entries.data() + 24 * i;
    const uint8_t id = static_cast<uint8_t>(e[0]), width = static_cast<uint8_t>(e[1]);
    const uint16_t offset = static_cast<uint16_t>(static_cast<uint8_t>(e[2]) | static_cast<uint8_t>(e[3]) << 8);
    uint32_t v = plat::LoadLE32(e + 12);
    if (auto it = values.find(id); it != values.end()) v = it->second;
    if (width % 8 != 0 || offset % 8 != 0 || offset / 8 + width / 8 > 32) continue;
    for (uint32_t b = 0; b < width / 8u; ++b) block[offset / 8 + b] = static_cast<char>(v >> (8 * b));
  }
  return block;
}

class PoolTest : public DefaultSystemTest {
 protected:
  Pools PoolList(uint32_t node = 11) {
    Reply r = Ask(REQ_POOL_LIST, Node(node, {}));
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.fields.size(), 1u);
    // A reply without fields gives an all-zero Pools instead of indexing an empty vector.
    return Pools(r.fields.empty() ? std::string() : r.fields[0]);
  }
  // Hot spares made of the disks into a pool of a network, with its
  // configured size and minimum: the status of 730.
  uint32_t CreatePool(uint32_t list, uint32_t id, const std::vector<std::string>& disks, uint32_t size,
                      uint32_t minimum) {
    Reply form = Ask(REQ_CREATE_ATTRIBUTES, Node11({Letter('Y')}));
    EXPECT_EQ(form.status, 0u);
    // Field 3 holds the form's descriptors and U32(0) their count. Ids 21, 44, 45 and 47 take the
    // list, pool id, size and minimum.
    const std::string block = BlockOf(form.fields[3], form.U32(0), {{21, list}, {44, id}, {45, size}, {47, minimum}});
    std::string serials;
    for (const std::string& d : disks) serials += Serial16(DiskSerial(d));
    return Ask(REQ_CREATE_POOL, Node11({U32(static_cast<uint32_t>(disks.size())), serials, block})).status;
  }
};
