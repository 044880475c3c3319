// Configuration records of request 530 built by the back-end's layout, for
// the dump text and page tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bytes.h"

namespace dumprecord {

using Bytes = std::vector<uint8_t>;

// Appends v little-endian, low byte first, so 0x01020304 becomes 04 03 02 01.
inline void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One resource entry: the 172 fixed bytes, attributes and components.
struct Entry {
  // The builders use these offsets: a float size at 0, kind at 16, type at 20, serial from 32,
  // state at 48 and the four location bytes at 168 to 171. All other bytes stay zero.
  uint8_t fixed[172] = {};
  struct Attribute {
    uint8_t id;
    uint32_t value, unit;
  };
  std::vector<Attribute> attributes;
  std::vector<Entry> components;

  // The serial is copied without its terminating zero. Byte 168 holds 255 until Location
  // overwrites all four location bytes.
  Entry(const char* serial, uint32_t kind, uint32_t type, char state = ')') {
    std::memcpy(fixed + 32, serial, std::strlen(serial));
    plat::StoreLE32(fixed + 16, kind);
    plat::StoreLE32(fixed + 20, type);
    fixed[48] = static_cast<uint8_t>(state);
    fixed[168] = 255;
  }
  // Size writes at offset 0, the same place as U32At(0, ...), so whichever call comes later wins.
  Entry& Size(float bytes) {
    plat::StoreLEFloat(fixed, bytes);
    return *this;
  }
  Entry& U32At(uint32_t at, uint32_t v) {
    plat::StoreLE32(fixed + at, v);
    return *this;
  }
  Entry& TextAt(uint32_t at, const char* text) {
    std::memcpy(fixed + at, text, std::strlen(text));
    return *this;
  }
  Entry& Location(uint8_t side, uint8_t a, uint8_t b, uint8_t state) {
    fixed[168] = side;
    fixed[169] = a;
    fixed[170] = b;
    fixed[171] = state;
    return *this;
  }
  Entry& Attr(uint8_t id, uint32_t value, uint32_t unit) {
    attributes.push_back({id, value, unit});
    return *this;
  }
  Entry& Component(const Entry& e) {
    components.push_back(e);
    return *this;
  }
  // Writes the 172 fixed bytes, a 32-bit attribute count, 9 bytes per attribute (id, value, unit)
  // and a 32-bit component count, then packs each component by the same rule. One attribute and no
  // components give 172 + 4 + 9 + 4 = 189 bytes.
  void Pack(Bytes& b) const {
    b.insert(b.end(), fixed, fixed + sizeof fixed);
    PutU32(b, static_cast<uint32_t>(attributes.size()));
    for (const Attribute& a : attributes) {
      b.push_back(a.id);
      PutU32(b, a.value);
      PutU32(b, a.unit);
    }
    PutU32(b, static_cast<uint32_t>(components.size()));
    for (const Entry& c : components) c.Pack(b);
  }
};

struct Filter {
  char letter;
  std::vector<Entry> entries;
};

// The whole record: adapter part, filter section and an empty enclosure list.
struct Record {
  Bytes adapter = Bytes(546, 0);
  std::vector<Filter> filters;
  Bytes enclosures = {0, 0, 0, 0};

  // Fills the 546-byte adapter part: serial at 0, 11 at 9, `local` at 21, `access` at 25 and a
  // fixed 32-bit value at 26.
  Record(uint32_t local = 1, uint8_t access = 0) {
    std::memcpy(adapter.data(), "S0712011", 8);
    plat::StoreLE32(&adapter[9], 11);
    plat::StoreLE32(&adapter[21], local);
    adapter[25] = access;
    plat::StoreLE32(&adapter[26], 0x3130);
  }
  Record& Serial(const char* serial) {
    // Clears all 9 serial bytes first, so a shorter serial leaves no old characters behind. A
    // longer serial is cut to 9.
    std::memset(adapter.data(), 0, 9);
    std::memcpy(adapter.data(), serial, std::min<size_t>(std::strlen(serial), 9));
    return *this;
  }
  // Items of keyword, length byte and value; the count says how many.
  Record& Vpd(uint32_t count, const Bytes& items) {
    // The count is stored as given, even past the items. The items start at 34 and take at most
    // 512 bytes, which ends exactly at 546, the end of the adapter part.
    plat::StoreLE32(&adapter[30], count);
    if (!items.empty()) std::memcpy(&adapter[34], items.data(), std::min<size_t>(items.size(), 512));
    return *this;
  }
  // After the adapter part: the filter count, then each filter's letter byte, entry count and
  // packed entries, then the enclosure bytes as stored (by default four zeros).
  Bytes Pack() const {
    Bytes b = adapter;
    PutU32(b, static_cast<uint32_t>(filters.size()));
    for (const Filter& f : filters) {
      b.push_back(static_cast<uint8_t>(f.letter));
      PutU32(b, static_cast<uint32_t>(f.entries.size()));
      for (const Entry& e : f.entries) e.Pack(b);
    }
    b.insert(b.end(), enclosures.begin(), enclosures.end());
    return b;
  }
};

}  // namespace dumprecord
