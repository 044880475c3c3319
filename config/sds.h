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

// The descriptor of field `id` in SDS data of `length` bytes; false when it
// has none (a descriptor count reaching past the data ends the search).
bool FindSdsField(const uint8_t* sds, uint32_t length, uint8_t id, SdsField* field);
// A field whose value would not lie inside the block, or whose size is
// neither 8, 16 or 32 bits at a byte boundary nor a bit field of 1 to 7.
bool SdsFieldMalformed(const SdsField& field);
// The value of a well-formed field, and its writing.
uint32_t ReadSdsValue(const SdsField& field, const uint8_t block[32]);
void WriteSdsValue(const SdsField& field, uint32_t value, uint8_t block[32]);
