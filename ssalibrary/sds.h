// Attribute descriptors: the adapter's table (SDS) that says where each
// attribute of a resource kind lies in the 32-byte attribute and RDV blocks,
// with its limits, default and step.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct SdsEntry {
  uint8_t id;        // 1 block size in bytes, 2 disk number of a 'C' resource, ...
  uint8_t width;     // 8, 16 or 32 for whole fields, 1 to 7 for a bit field
  uint16_t offset;   // in bits from the start of the block
  uint32_t minimum;
  uint32_t maximum;
  uint32_t def;      // a resource's copy holds its current value here
  uint32_t step;
  uint32_t flags;
};

// The data of a Get MetaData answer, ahead of its entries.
struct SdsHeader {
  uint8_t minComponents;
  uint8_t maxComponents;
  uint8_t unused;
  uint8_t entryCount;
};
#pragma pack(pop)
static_assert(sizeof(SdsEntry) == 24);
static_assert(sizeof(SdsHeader) == 4);

constexpr uint32_t kSdsDoublingFlag = 0x20000000;  // the value is the minimum times a power of two
constexpr uint32_t kRdvBlockSize = 32;
constexpr uint8_t kSdsIdBlockSize = 1;
constexpr uint8_t kSdsIdDiskNumber = 2;
