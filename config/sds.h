// The attribute descriptors (SDS) of each filter of each adapter node, and
// the reading and writing of single fields of a 32-byte attribute block
// through them. The answers are kept per node and filter until the adapter
// list is built again.
#pragma once

#include <cstdint>
#include <string>

constexpr uint32_t kSdsFirstNode = 11;
constexpr uint32_t kSdsLastNode = 63;
constexpr uint32_t kSdsDescriptorSize = 24;
constexpr uint32_t kAttributeBlockSize = 32;
constexpr uint32_t kSdsPowerOfTwoFlag = 1u << 29;
// Descriptor flags the screens read.
enum : uint32_t {
  kSdsUnitMb = 1u << 0,
  kSdsUnitKb = 1u << 1,
  kSdsUnitPercent = 1u << 2,
  kSdsOnOff = 1u << 3,
  kSdsUnitBytes = 1u << 4,
  kSdsUnitSeconds = 1u << 5,
  kSdsUnitMinutes = 1u << 6,
  kSdsUnitHours = 1u << 7,
  kSdsNotOnCreate = 1u << 26,
  kSdsHidden = 1u << 27,
  kSdsNotOnView = 1u << 28,
  kSdsReadOnlyOnModify = 1u << 31,
};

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
// Keeps SDS data of `length` bytes as the filter's answer on the node, as
// if the adapter had sent it (node 11 to 63, letter 'A' to 'Z').
void KeepSds(char letter, uint32_t node, const uint8_t* data, uint32_t length);

// 0 and the value; -1 when the field is missing (logged), malformed
// ("SdsStructureError" shown) or outside its limits (the value is given).
int GetSdsField(char letter, uint8_t id, uint32_t node, uint32_t* value, const uint8_t block[32]);
// 0, or -1 when the field is missing or malformed.
int SetSdsField(char letter, uint8_t id, uint32_t node, uint32_t value, uint8_t block[32]);

// The number of descriptors m, or -1; the component limits (data bytes 0
// and 1), 0 or -1.
int SdsFieldCount(char letter, uint32_t node);
int SdsComponentLimits(char letter, uint32_t node, uint32_t* least, uint32_t* most);
// Descriptor `index` (1 to m): 0, or -1 after the screen or log line that
// says why (an index past m or past the answer, a malformed descriptor).
int SdsFieldByIndex(char letter, uint32_t index, uint32_t node, SdsField* field);
// Every field of the block at its default: 0, or -1 (logged).
int SetSdsDefaults(char letter, uint32_t node, uint8_t block[32]);
// The name of a field id, as the screens show it.
std::string SdsFieldName(uint8_t id);

// The limit check of one value: 0, or -4 with the reason in *message.
// A step of 0 is not checked; with the power-of-two flag the value must be
// the minimum times a power of two, up to the maximum (a minimum of 0
// allows only 0).
int CheckSdsValue(const SdsField& field, uint32_t value, std::string* message);
// The check of a value for field `id` of the filter: 0, -4 (not accepted;
// when `earlierErrors` is 0 *errorText gets the "EditError" text), or -1
// when the field is missing (logged).
int CheckFieldValue(char letter, uint32_t node, uint8_t id, uint32_t value, int earlierErrors,
                    std::string* errorText);

// The descriptor of field `id` in SDS data of `length` bytes; false when it
// has none (a descriptor count reaching past the data ends the search).
bool FindSdsField(const uint8_t* sds, uint32_t length, uint8_t id, SdsField* field);
// A field whose value would not lie inside the block, or whose size is
// neither 8, 16 or 32 bits at a byte boundary nor a bit field of 1 to 7.
bool SdsFieldMalformed(const SdsField& field);
// The value of a well-formed field, and its writing.
uint32_t ReadSdsValue(const SdsField& field, const uint8_t block[32]);
void WriteSdsValue(const SdsField& field, uint32_t value, uint8_t block[32]);
