// The attribute descriptors (SDS) of each filter of each adapter node, and
// the reading and writing of single fields of a 32-byte attribute block
// through them. The answers are kept per node and filter until the adapter
// list is built again.
#pragma once

#include <cstdint>

constexpr uint32_t kSdsFirstNode = 11;
constexpr uint32_t kSdsLastNode = 63;
constexpr uint32_t kSdsDescriptorSize = 24;
constexpr uint32_t kAttributeBlockSize = 32;
constexpr uint32_t kSdsPowerOfTwoFlag = 1u << 29;

enum : uint8_t { SdsBlockSize = 1, SdsDiskNumber = 2 };

struct SdsField {
  uint8_t id;
  uint8_t size;     // bits: 32, 16, 8, or 1 to 7
  uint16_t offset;  // bit offset in the attribute block
  uint32_t minimum;
  uint32_t maximum;
  uint32_t defaultValue;
  uint32_t step;
  uint32_t flags;
};

// The SDS data of the filter on the node (from the cache, else asked for),
// its length in *length; null after a failure (shown).
const uint8_t* GetSds(char letter, uint32_t node, uint32_t* length);
// Frees every kept answer.
void ClearSdsCache();

// 0 and the value; -1 when the field is missing (logged), malformed
// ("SdsStructureError" shown) or outside its limits (the value is given).
int GetSdsField(char letter, uint8_t id, uint32_t node, uint32_t* value, const uint8_t block[32]);
// 0, or -1 when the field is missing or malformed.
int SetSdsField(char letter, uint8_t id, uint32_t node, uint32_t value, uint8_t block[32]);
