// The attribute descriptors (SDS) of each filter, as op 12 answers them, and
// the component limits of a new resource. The attribute blocks of the views
// are laid out by the same tables, so a value always sits where the filter's
// descriptor says.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qvxsim {

struct SdsField {
  uint8_t id;
  uint8_t width;    // 8, 16 or 32; 1 to 7 for a bit field inside one byte
  uint16_t offset;  // in bits from the start of the 32-byte block
  uint32_t minimum, maximum, def, step, flags;
};

constexpr uint32_t kSdsDoubling = 0x20000000;  // the value is the minimum times a power of two

// Ids the simulator itself acts on.
enum SdsId : uint8_t {
  kIdBlockSize = 1,
  kIdDiskNumber = 2,
  kIdStripSize = 3,
  kIdDataScrubRate = 12,
  kIdSize = 13,
  kIdFastWrite = 17,
  kIdNetwork = 21,
  kIdAllowDelete = 31,
  kIdRebuildDelay = 16,
  kIdModeFlags = 5,
  kIdPoolSynchronised = 43,
  kIdPool = 44,
  kIdPoolSize = 45,
  kIdPoolConfigured = 46,
  kIdPoolMinimum = 47,
};

struct SdsTable {
  uint8_t minComponents = 0;
  uint8_t maxComponents = 0;
  std::vector<SdsField> fields;
};

// The table of a filter letter; every letter has at least the block size.
const SdsTable& SdsFor(char letter);

// The op 12 answer data: component limits, a byte 0, the entry count, then
// 24 bytes per entry.
std::vector<uint8_t> SdsAnswer(char letter);

// Writes `value` into `block` where the letter's table puts the id; nothing
// when the table has no such id.
void PutAttribute(std::array<uint8_t, 32>& block, char letter, uint8_t id, uint32_t value);

// The value of the id in `block` where the letter's table puts it; false
// when the table has no such id.
bool GetAttribute(const uint8_t* block, char letter, uint8_t id, uint32_t& value);

// The first id of the letter whose value in `block` lies outside its
// limits, or 0 when every value is within them.
uint8_t OutOfLimits(const uint8_t* block, char letter);

// A block with every field of the letter at its default.
std::array<uint8_t, 32> DefaultAttributes(char letter);

}  // namespace qvxsim
