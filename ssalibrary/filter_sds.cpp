// The filter's attribute descriptors (SDS): read once from the adapter
// (first for the length, then whole), looked up by id, and applied to RDV
// blocks: defaults filled in, values checked against limits and steps.
#include <cstring>
#include <new>

#include "filter.h"
#include "iacl.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

// Opcode of the metadata request; as iacl.h lays out the answer, the data length sits at offset 4
// and the data starts at kAnswerHead.
constexpr uint8_t kMetaDataOpcode = 12;
constexpr uint32_t kAnswerHead = 8;
constexpr uint32_t kViewAnswerSize = 52;

// A width the blocks can hold: a bit field inside one byte, or whole bytes
// up to 32 bits.
bool ValidWidth(uint8_t width) { return width < 8 || width == 8 || width == 16 || width == 24 || width == 32; }

}  // namespace

int32_t Filter::LoadSdsWithStatus(int16_t& failingValue, int32_t force) {
  failingValue = 0;
  // A loaded table is reused unless force is exactly 1; 0 or any other value keeps it.
  if (sds_ && force != 1) return kStatusOk;
  uint8_t parameter[8];
  IaclHead(parameter, kMetaDataOpcode, static_cast<char>(type_));
  plat::StoreLE32(parameter + 4, 1);
  // The first request reads only the 8-byte answer head, to learn the data length; the second
  // request is sized from it.
  uint8_t head[kAnswerHead] = {};
  int32_t rc = SendIacl(GetAdapterTarget(), parameter, sizeof parameter, head, sizeof head, failingValue);
  if (rc != kTrxOk) return rc;
  const uint32_t length = plat::LoadLE32(head + 4);
  // The entry count is one byte: no table is longer than 255 entries.
  if (length > sizeof(SdsHeader) + 255 * sizeof(SdsEntry)) return kStatusMalformedAnswer;
  // The buffer is zero-filled, so any bytes the adapter leaves unwritten read as 0 in StoreSds.
  // The check above bounds length, so the sum cannot wrap.
  uint8_t* answer = new (std::nothrow) uint8_t[kAnswerHead + length]();
  if (!answer) return kStatusOutOfMemory;
  rc = SendIacl(GetAdapterTarget(), parameter, sizeof parameter, answer, kAnswerHead + length, failingValue);
  // The buffer is freed on every path after this; StoreSds keeps its own copy.
  if (rc == kTrxOk) rc = StoreSds(answer, kAnswerHead + length);
  delete[] answer;
  return rc;
}

int32_t Filter::LoadSds(int32_t force) {
  int16_t failing = 0;
  return LoadSdsWithStatus(failing, force);
}

int32_t Filter::StoreSds(const uint8_t* answer, uint32_t length) {
  if (!answer || length < kAnswerHead + sizeof(SdsHeader)) return kStatusMalformedAnswer;
  // The declared length counts only as far as the buffer reaches. With a declared 500 and a
  // 100-byte buffer, data is 92.
  const uint32_t data = std::min(plat::LoadLE32(answer + 4), length - kAnswerHead);
  SdsHeader header;
  std::memcpy(&header, answer + kAnswerHead, sizeof header);
  // The uint64_t keeps the product from wrapping. If the data cannot hold every counted entry, the
  // whole answer is refused.
  if (sizeof(SdsHeader) + uint64_t(header.entryCount) * sizeof(SdsEntry) > data) return kStatusMalformedAnswer;
  const uint8_t* entries = answer + kAnswerHead + sizeof(SdsHeader);
  for (uint32_t i = 0; i < header.entryCount; ++i) {
    SdsEntry e;
    std::memcpy(&e, entries + i * sizeof(SdsEntry), sizeof e);
    // Offset plus width is counted in bits and may equal the block's bit count but never pass it.
    // One bad entry refuses the answer and leaves the old table as it was.
    if (!ValidWidth(e.width) || uint32_t(e.offset) + e.width > kRdvBlockSize * 8) return kStatusMalformedAnswer;
  }
  // Only the head, the header and the entries are kept; any bytes after the last entry are
  // dropped.
  const uint32_t keep = kAnswerHead + sizeof(SdsHeader) + header.entryCount * sizeof(SdsEntry);
  uint8_t* copy = new (std::nothrow) uint8_t[keep];
  if (!copy) return kStatusOutOfMemory;
  std::memcpy(copy, answer, keep);
  // The old table is freed only once the new copy exists, so a memory failure leaves it in place.
  // The iteration cursor restarts at 0.
  delete[] sds_;
  sds_ = copy;
  sdsEntryCount_ = header.entryCount;
  sdsCursor_ = 0;
  return kStatusOk;
}

int32_t Filter::GetComponentLimits(uint32_t& smallest, uint32_t& largest) const {
  if (!sds_) return kStatusNoList;
  // These are the first two bytes of the data after the answer head.
  smallest = sds_[kAnswerHead];
  largest = sds_[kAnswerHead + 1];
  return kStatusOk;
}

const SdsEntry* Filter::FirstSdsEntry() {
  sdsCursor_ = 0;
  // Null when no table is loaded or it has no entries.
  return sds_ && sdsEntryCount_ > 0 ? SdsEntries() : nullptr;
}

const SdsEntry* Filter::NextSdsEntry() {
  if (!sds_) return nullptr;
  // The cursor keeps growing past the end, so later calls return null until FirstSdsEntry resets
  // it.
  ++sdsCursor_;
  return sdsCursor_ < sdsEntryCount_ ? SdsEntries() + sdsCursor_ : nullptr;
}

const SdsEntry* Filter::SdsEntryAt(int32_t index) const {
  // This lookup does not move the iteration cursor.
  if (!sds_ || index < 0 || index >= sdsEntryCount_) return nullptr;
  return SdsEntries() + index;
}

int32_t Filter::GetSdsEntry(uint8_t id, SdsEntry& entry) const {
  if (!sds_ || sdsEntryCount_ < 1) return kStatusNoList;
  for (int32_t i = 0; i < sdsEntryCount_; ++i) {
    // This is a linear search; when ids repeat, the first entry wins.
    if (SdsEntries()[i].id == id) {
      std::memcpy(&entry, SdsEntries() + i, sizeof entry);
      return kStatusOk;
    }
  }
  return kStatusNoList;
}

bool Filter::HasSdsEntry(const Filter* filter, uint8_t id) {
  SdsEntry e;
  return filter && filter->GetSdsEntry(id, e) == kStatusOk;
}

int32_t Filter::FillDefaultRdvs(uint8_t block[32]) const {
  for (int32_t i = 0; sds_ && i < sdsEntryCount_; ++i) {
    const SdsEntry& e = SdsEntries()[i];
    // Entries are written in table order, so a later overlapping entry overwrites an earlier one.
    // Bits that no entry covers keep what the block held.
    Resource::InsertBitField(block, e.offset, e.width, e.def);
  }
  return kStatusOk;
}

int32_t Filter::BuildDefaultRdvs(uint32_t n, const SdsEntry* entries, uint8_t block[32]) {
  // Unlike FillDefaultRdvs, the block is zeroed first. With null entries the result is an all-zero
  // block.
  std::memset(block, 0, kRdvBlockSize);
  for (uint32_t i = 0; entries && i < n; ++i) Resource::InsertBitField(block, entries[i].offset, entries[i].width, entries[i].def);
  return kStatusOk;
}

int32_t Filter::ValidateRdvs(int16_t& failingValue, const uint8_t block[32]) {
  // The table is loaded here if it is missing; a load failure is returned with its failing value.
  const int32_t rc = LoadSdsWithStatus(failingValue, 0);
  if (rc != kStatusOk) return rc;
  for (int32_t i = 0; i < sdsEntryCount_; ++i) {
    const SdsEntry& e = SdsEntries()[i];
    const uint32_t v = Resource::ExtractBitField(e.offset, e.width, block);
    // Limits are inclusive. With minimum 2 and step 4, the value 10 passes ((10-2)%4 = 0) and 12
    // fails (10%4 = 2); the subtraction cannot wrap, since v >= minimum by now.
    if (v < e.minimum || v > e.maximum) return kStatusRdvRejected;
    // A step of 0 puts no condition on the value.
    if (e.step != 0 && (v - e.minimum) % e.step != 0) return kStatusRdvRejected;
    if ((e.flags & kSdsDoublingFlag) && !IsInDoublingSeries(e.minimum, e.maximum, v)) return kStatusRdvRejected;
  }
  return kStatusOk;
}

uint32_t Filter::IsInDoublingSeries(uint32_t minimum, uint32_t maximum, uint32_t value) {
  // The series doubles from minimum: with minimum 4 and maximum 32 it accepts 4, 8, 16 and 32 and
  // rejects 24. With minimum 3 and maximum 10 the value 10 is never accepted, because s goes from
  // 6 to 12. The uint64_t lets s pass 2^31 without wrapping.
  uint64_t s = minimum;
  do {
    if (value == s) return 1;
    if (s != maximum) s *= 2;
    // A series from 0 never grows.
  } while (s < maximum && s != 0);
  // The loop stops as soon as s reaches maximum, before comparing it, so that last step is tested
  // here.
  return s == maximum && value == s ? 1 : 0;
}

int32_t Filter::CopySdsToResource(Resource* resource) const {
  if (!resource) return kStatusNoSuchEntry;
  const uint32_t n = sds_ && sdsEntryCount_ > 0 ? static_cast<uint32_t>(sdsEntryCount_) : 0;
  SdsEntry* table = nullptr;
  if (n) {
    table = new (std::nothrow) SdsEntry[n];
    if (!table) return kStatusOutOfMemory;
    std::memcpy(table, SdsEntries(), n * sizeof(SdsEntry));
    // In the copied table, each def field holds the resource's current value for that field
    // instead of the adapter's default.
    for (uint32_t i = 0; i < n; ++i) table[i].def = resource->GetAttributeField(table[i].offset, table[i].width, nullptr);
  }
  // With no table loaded, the resource gets a null table and zero sizes.
  resource->SetSdsTable(table, n * sizeof(SdsEntry), n);
  return kStatusOk;
}

int32_t Filter::CopyMatchingRdvs(const Filter* source, const Resource* resource, const Filter* target,
                                 uint8_t block[32]) {
  if (!source || !resource || !source->sds_) return kStatusOk;
  for (int32_t i = 0; i < source->sdsEntryCount_; ++i) {
    const SdsEntry& e = source->SdsEntries()[i];
    // With a null target, HasSdsEntry is false for every id, so nothing is copied.
    if (!HasSdsEntry(target, e.id)) continue;
    const uint32_t v = resource->GetAttributeField(e.offset, e.width, nullptr);
    // The first failed insertion stops the copy; fields already written stay in the block.
    const int32_t rc = Resource::InsertBitField(block, e.offset, e.width, v);
    if (rc != kStatusOk) return rc;
  }
  return kStatusOk;
}

int32_t Filter::LoadResourceDetails(Resource* resource) {
  if (!resource) return kStatusNoSuchEntry;
  uint8_t view[kViewAnswerSize] = {};
  int32_t rc = GetResourceDetails(resource->GetSerialNumber(), view, sizeof view);
  if (rc != kStatusOk) return rc;
  resource->StoreViewData(view);
  // The view data is stored before the table is loaded, so a load failure leaves the view in the
  // resource without an attribute table.
  if ((rc = LoadSds(0)) != kStatusOk) return rc;
  return CopySdsToResource(resource);
}
