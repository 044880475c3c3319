// The checks the dispatcher makes before a handler runs: a count must fit the
// field that holds its entries, a create names at most 16 components and 24
// order bytes, a text field must end inside itself, and an array's name must
// be one the adapter can take.
#include <cstring>

#include "base/dispatcher.h"
#include "ssalibrary/resource.h"

namespace {

constexpr uint32_t kSerialWidth = 16;
constexpr uint32_t kSdsEntryWidth = 24;
constexpr uint32_t kMostComponents = 16;
constexpr uint32_t kMostOrderBytes = 24;

// The count in field `count` names that many entries of `width` bytes in
// field `entries`, which must hold them; at most `most` when given. A
// request without the count field, or with an empty one, has no entries; a
// count field shorter than its four bytes is no count.
bool CountFits(const RequestParams& p, uint32_t count, uint32_t entries, uint32_t width, uint32_t most = 0) {
  const uint32_t size = p.Size(count);
  if (size > 0 && size < 4) return false;
  if (size == 0) return p.Size(entries) == 0 || count >= p.Count();
  const uint64_t n = p.U32(count);
  if (most && n > most) return false;
  return n * width <= p.Size(entries);
}

// The text field ends with a NUL inside itself (an absent field is empty).
bool Terminated(const RequestParams& p, uint32_t field) {
  const uint32_t size = p.Size(field);
  if (field >= p.Count() || size == 0) return true;
  return std::memchr(p.Data(field), '\0', size) != nullptr;
}

uint32_t CheckCreate(const RequestParams& p) {
  const bool cache = (p.U32(3) & 0xFF) == 'E';
  const uint32_t count = cache ? 4 : 5;
  if (!CountFits(p, count, count + 1, kSerialWidth, kMostComponents)) return kReqMalformedRequest;
  if (cache) return kReqOk;
  if (p.Count() > 8 && p.Size(8) > kMostOrderBytes) return kReqMalformedRequest;
  // The name is a block of 16: its first 16 bytes, which must hold the 15
  // characters and their end.
  char name[17] = {};
  p.Block(4, name, kSerialWidth);
  const int32_t rc = Resource::ValidateSerialNumber(name);
  return rc == 0 ? kReqOk : static_cast<uint32_t>(rc);
}

}  // namespace

uint32_t CheckRequestFields(uint32_t code, const RequestParams& p) {
  bool fits = true;
  switch (code) {
    case REQ_ARRAY_CANDIDATES: fits = CountFits(p, 4, 5, kSdsEntryWidth); break;
    case REQ_CREATE_RESOURCE: return CheckCreate(p);
    case REQ_CREATE_HOTSPARES:
    case REQ_CREATE_POOL: fits = CountFits(p, 3, 4, kSerialWidth); break;
    case REQ_SET_ATTRIBUTES:
    case REQ_MODIFY_ATTRIBUTES: fits = CountFits(p, 5, 6, kSdsEntryWidth) && Terminated(p, 4); break;
    default: break;
  }
  return fits ? kReqOk : kReqMalformedRequest;
}
