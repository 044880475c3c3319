/*
 * Builds each filter letter's attribute descriptor table, serialises it as the op 12 answer, and
 * reads and writes attribute values inside 32-byte blocks at the bit offsets those same tables
 * give. Letters without their own entry fall back to a plain disk table. Insert and Extract share
 * one layout rule: widths that are multiples of 8 are little-endian bytes, and smaller widths are
 * bit fields inside a single byte.
 */
#include "sds.h"

#include <map>

#include "platform/bytes.h"

namespace qvxsim {

namespace {

// Units and display rules of the flags word: the low 12 bits name the unit,
// the high bits say where the pages show an attribute.
constexpr uint32_t kUnitBytes = 16, kUnitPercent = 4, kUnitSeconds = 32, kUnitOnOff = 8, kUnitNetwork = 0x200;
constexpr uint32_t kReadOnly = 0x80000000, kCreateOnly = 0x10000000, kNeverShown = 0x08000000,
                   kNotForCreation = 0x04000000;

// Field order is id, width, bit offset, minimum, maximum, default, step, flags. For example, the
// block size takes bytes 0 and 1 with a default of 512, and the size takes bytes 12 to 15.
constexpr SdsField kBlockSize{kIdBlockSize, 16, 0, 512, 524, 512, 12, kUnitBytes};
constexpr SdsField kDiskNumber{kIdDiskNumber, 16, 16, 0, 1023, 0, 1, kReadOnly};
constexpr SdsField kNetwork{kIdNetwork, 8, 32, 0, 1, 0, 1, kUnitNetwork};
constexpr SdsField kSize{kIdSize, 32, 96, 0, 0xFFFFFFFF, 0, 1, kReadOnly | kNotForCreation};
// Bits 40 and 41 both fall in byte 5. The fast write and allow delete fields never share a table,
// so they do not collide; the scrub rate takes bits 4 to 6 of the same byte.
constexpr SdsField kFastWrite{kIdFastWrite, 1, 40, 0, 1, 1, 1, kUnitOnOff};
constexpr SdsField kAllowDelete{kIdAllowDelete, 1, 41, 0, 1, 0, 1, kUnitOnOff};
constexpr SdsField kDataScrubRate{kIdDataScrubRate, 3, 44, 0, 7, 4, 1, 0};
// With the doubling flag, the values from 16 up to 64 are 16, 32 and 64.
constexpr SdsField kStripSize{kIdStripSize, 16, 48, 16, 64, 32, 16, kSdsDoubling | kCreateOnly};
constexpr SdsField kPool{kIdPool, 8, 56, 0, 15, 0, 1, 0};
constexpr SdsField kPoolSize{kIdPoolSize, 8, 64, 1, 16, 1, 1, 0};
constexpr SdsField kPoolMinimum{kIdPoolMinimum, 8, 72, 0, 16, 1, 1, 0};
// A RAID-5 array's delay before a rebuild starts: more values than a
// selection list holds.
constexpr SdsField kRebuildDelay{kIdRebuildDelay, 8, 80, 0, 60, 10, 1, kUnitSeconds};
constexpr SdsField kModeFlags{kIdModeFlags, 8, 88, 0, 255, 0, 1, kNeverShown};
constexpr SdsField kPoolSynchronised{kIdPoolSynchronised, 1, 128, 0, 1, 1, 1, kUnitOnOff | kReadOnly};
constexpr SdsField kPoolConfigured{kIdPoolConfigured, 8, 136, 0, 100, 0, 1, kUnitPercent | kNotForCreation};

// Every array letter begins with block size, network and size, then its extras in order. The order
// matters because OutOfLimits reports the first field that fails.
SdsTable Array(uint8_t min, uint8_t max, std::vector<SdsField> extra = {}) {
  SdsTable t{min, max, {kBlockSize, kNetwork, kSize}};
  t.fields.insert(t.fields.end(), extra.begin(), extra.end());
  return t;
}

const std::map<char, SdsTable>& Tables() {
  static const std::map<char, SdsTable> tables = {
      {'C', {0, 0, {kBlockSize, kDiskNumber}}},
      {'E', {1, 1, {kBlockSize, kAllowDelete}}},
      {'Y', {1, 1, {kBlockSize, kNetwork, kPoolSynchronised, kPool, kPoolSize, kPoolConfigured, kPoolMinimum}}},
      {'F', Array(2, 16)},
      {'G', Array(2, 2, {kFastWrite})},
      {'H', Array(2, 16)},
      {'I', Array(3, 16)},
      {'J', Array(3, 16)},
      {'K', Array(3, 16, {kDataScrubRate, kStripSize, kRebuildDelay, kModeFlags})},
      {'O', Array(4, 16, {kFastWrite})},
      {'P', Array(3, 16)},
      {'T', Array(2, 2)},
  };
  return tables;
}

void Insert(std::array<uint8_t, 32>& block, const SdsField& f, uint32_t value) {
  const uint32_t at = f.offset / 8;
  if (f.width % 8 == 0) {
    // A field reaching past byte 31 is cut off rather than written outside the block.
    for (uint32_t i = 0; i < f.width / 8 && at + i < block.size(); ++i) block[at + i] = static_cast<uint8_t>(value >> (8 * i));
    return;
  }
  // Only the field's bits change; the rest of the byte is kept. For the scrub rate at bit 44 with
  // value 4, the mask is 0x70 and the byte gets 0x40 in those bits.
  const uint8_t mask = static_cast<uint8_t>(((1u << f.width) - 1) << (f.offset % 8));
  block[at] = static_cast<uint8_t>((block[at] & ~mask) | ((value << (f.offset % 8)) & mask));
}

uint32_t Extract(const uint8_t* block, const SdsField& f) {
  const uint32_t at = f.offset / 8;
  if (f.width % 8 == 0) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < f.width / 8 && at + i < 32; ++i) v |= static_cast<uint32_t>(block[at + i]) << (8 * i);
    return v;
  }
  return (block[at] >> (f.offset % 8)) & ((1u << f.width) - 1);
}

}  // namespace

bool GetAttribute(const uint8_t* block, char letter, uint8_t id, uint32_t& value) {
  for (const SdsField& f : SdsFor(letter).fields)
    if (f.id == id) {
      value = Extract(block, f);
      return true;
    }
  return false;
}

// An all-zero block for 'C' fails at once: block size 0 is below 512, so the answer is id 1.
uint8_t OutOfLimits(const uint8_t* block, char letter) {
  for (const SdsField& f : SdsFor(letter).fields) {
    const uint32_t v = Extract(block, f);
    if (v < f.minimum || v > f.maximum) return f.id;
  }
  return 0;
}

const SdsTable& SdsFor(char letter) {
  // A disk's attributes: its block size and the network it is on (which a
  // hot spare made of it takes over).
  static const SdsTable plain{0, 0, {kBlockSize, kNetwork}};
  auto it = Tables().find(letter);
  return it == Tables().end() ? plain : it->second;
}

std::vector<uint8_t> SdsAnswer(char letter) {
  const SdsTable& t = SdsFor(letter);
  // The head is 4 bytes and byte 2 stays 0. 'K' has 7 fields, so its answer is 4 + 7×24 = 172
  // bytes.
  std::vector<uint8_t> out(4 + 24 * t.fields.size(), 0);
  out[0] = t.minComponents;
  out[1] = t.maxComponents;
  out[3] = static_cast<uint8_t>(t.fields.size());
  uint8_t* e = out.data() + 4;
  for (const SdsField& f : t.fields) {
    e[0] = f.id;
    e[1] = f.width;
    plat::StoreLE16(e + 2, f.offset);
    plat::StoreLE32(e + 4, f.minimum);
    plat::StoreLE32(e + 8, f.maximum);
    plat::StoreLE32(e + 12, f.def);
    plat::StoreLE32(e + 16, f.step);
    plat::StoreLE32(e + 20, f.flags);
    e += 24;
  }
  return out;
}

void PutAttribute(std::array<uint8_t, 32>& block, char letter, uint8_t id, uint32_t value) {
  for (const SdsField& f : SdsFor(letter).fields)
    if (f.id == id) Insert(block, f, value);
}

std::array<uint8_t, 32> DefaultAttributes(char letter) {
  std::array<uint8_t, 32> block{};
  // Bytes that no field names stay zero.
  for (const SdsField& f : SdsFor(letter).fields) Insert(block, f, f.def);
  return block;
}

}  // namespace qvxsim
