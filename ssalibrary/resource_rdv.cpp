// The 32-byte attribute and RDV blocks: values at bit positions that the
// filter's descriptors give, least significant byte first; and the
// resource's own copy of the descriptors with its current values.
#include <cstring>

#include "platform/bytes.h"
#include "resource.h"
#include "status.h"

namespace {

// A field must lie inside the block: the positions come from adapter
// answers and from requests.
bool InsideBlock(uint32_t offset, uint32_t width) {
  return static_cast<uint64_t>(offset) + width <= kRdvBlockSize * 8;
}

}  // namespace

uint32_t Resource::ExtractBitField(uint32_t offset, uint32_t width, const uint8_t* block) {
  if (!block || !InsideBlock(offset, width)) return 0;
  const uint8_t* p = block + offset / 8;
  switch (width) {
    case 32: return plat::LoadLE32(p);
    case 16: return plat::LoadLE16(p);
    case 8: return p[0];
    default:
      if (width >= 1 && width <= 7) return (p[0] >> (offset % 8)) & ((1u << width) - 1);
      return 0;
  }
}

int32_t Resource::InsertBitField(uint8_t* block, uint32_t offset, uint32_t width, uint32_t value) {
  if (!block || !InsideBlock(offset, width)) return kStatusBadFieldWidth;
  uint8_t* p = block + offset / 8;
  if (width % 8 == 0) {
    for (uint32_t i = 0; i < width / 8; ++i) p[i] = i < 4 ? static_cast<uint8_t>(value >> (8 * i)) : 0;
    return kStatusOk;
  }
  if (width > 8) return kStatusBadFieldWidth;
  const uint32_t shift = offset % 8;
  p[0] |= static_cast<uint8_t>(value << shift);
  if (shift + width > 8) p[1] |= static_cast<uint8_t>(value >> (8 - shift));
  return kStatusOk;
}

uint32_t Resource::GetAttributeField(uint32_t offset, uint32_t width, const uint8_t* viewAnswer) const {
  return ExtractBitField(offset, width, viewAnswer ? viewAnswer + 16 : attributes_);
}

void Resource::SetSdsTable(SdsEntry* table, uint32_t size, uint32_t count) {
  delete[] sdsTable_;
  sdsTable_ = table;
  sdsSize_ = size;
  sdsCount_ = count;
}

int32_t Resource::GetSdsTable(SdsEntry* destination) const {
  if (!sdsTable_) return kStatusNoList;
  std::memcpy(destination, sdsTable_, sdsSize_);
  return kStatusOk;
}

void Resource::SetAttributes(const uint8_t block[32]) { std::memcpy(attributes_, block, sizeof attributes_); }

void Resource::GetAttributes(uint8_t destination[32]) const { std::memcpy(destination, attributes_, sizeof attributes_); }
