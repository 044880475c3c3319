/*
 * Fetches, caches and interprets the table of attribute descriptors (SDS) that an adapter node
 * reports for each filter letter. It uses those descriptors to read, write and check single fields
 * of a 32-byte attribute block. GetSds asks the node twice over IACL: first for an 8-byte head
 * giving the length, then for the whole answer. It keeps the result in a per-node, per-letter
 * table until ClearSdsCache clears it or KeepSds replaces it. The data begins with a 4-byte head
 * (bytes 0 and 1 are the component limits, byte 3 the descriptor count), followed by 24-byte
 * descriptors. The lookups turn a letter and a field id or index into an SdsField, reject
 * malformed ones, and hand them to ReadSdsValue, WriteSdsValue or CheckSdsValue.
 */
#include "sds.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "nls.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgsds";
// Nodes 11 to 63 inclusive give 53 rows of the cache.
constexpr uint32_t kNodes = kSdsLastNode - kSdsFirstNode + 1;
constexpr uint32_t kLetters = 26;
// 4 + 255 * 24 = 6124 bytes, the largest table a one-byte descriptor count can describe.
constexpr uint32_t kSdsMaxLength = 4 + 255 * kSdsDescriptorSize;

// Each kept answer: its 8-byte head (length at 4) and the data.
uint8_t* Cache[kNodes][kLetters] = {};

// The length is copied out in host byte order; the data itself starts at byte 8.
uint32_t AnswerLength(const uint8_t* answer) {
  uint32_t n = 0;
  std::memcpy(&n, answer + 4, 4);
  return n;
}

// Builds an 8-byte IACL parameter for request 12 on the filter letter with no serial, and sets
// byte 4 to 1. On failure it shows the transaction error under the caller's request name and line,
// and returns the nonzero code.
int SendMetaData(uint32_t node, char letter, uint8_t* stat, uint32_t statLength, const char* name, int line) {
  uint8_t parm[8] = {};
  IaclHead(parm, 12, letter, nullptr);
  parm[4] = 1;
  TransactionRequest r;
  const int rc = SendIaclRequest(node, parm, sizeof parm, stat, statLength, &r);
  if (rc != 0) ShowTransactionError(kModule, line, name, r.ApplicationResult, r.NetworkResult, r.DsbResult);
  return rc;
}

// The comment is a format that takes the letter twice, once as a character and once as its number.
void ShowSoftware(int line, const char* comment, char letter) {
  const std::string text = FormatErrorItem("SoftwareError", comment, kModule, line, "", letter, int(letter));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

// 0 for a descriptor this program can use, else -1 after the
// "SdsStructureError" screen.
int Wellformed(const SdsField& field, int line) {
  if (!SdsFieldMalformed(field)) return 0;
  const std::string text = FormatErrorItem("SdsStructureError", nullptr, kModule, line, "ddd", int(field.id),
                                           int(field.size), int(field.offset));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
  return -1;
}

// The field, or -1 after the log line or error screen that says why not.
int Field(char letter, uint8_t id, uint32_t node, SdsField* field) {
  uint32_t length = 0;
  const uint8_t* sds = GetSds(letter, node, &length);
  if (sds == nullptr) return -1;
  // A missing field is only logged, whereas a malformed one gets an error screen in Wellformed.
  if (!FindSdsField(sds, length, id, field)) {
    LogErrorItem("SdsFieldMissing", nullptr, kModule, __LINE__, "dcd", int(id), letter, int(letter));
    return -1;
  }
  return Wellformed(*field, __LINE__);
}

std::string ScreenItem(const char* item) { return NLS_Text("Screen", item, 0); }

}  // namespace

// Descriptor layout: byte 0 is the id, byte 1 the size, bytes 2-3 the offset, then minimum,
// maximum, default, step and flags as 4-byte words at 4, 8, 12, 16 and 20, all read in host order.
// Descriptor i starts at 4 + i * 24, so the third (i = 2) starts at byte 52. With duplicate ids,
// the first one wins.
bool FindSdsField(const uint8_t* sds, uint32_t length, uint8_t id, SdsField* field) {
  // A table shorter than its 4-byte head has no count to read.
  if (length < 4) return false;
  const uint32_t m = sds[3];
  for (uint32_t i = 0; i < m; ++i) {
    const uint32_t at = 4 + i * kSdsDescriptorSize;
    // A count that reaches past the answer ends the search there.
    if (at + kSdsDescriptorSize > length) return false;
    if (sds[at] != id) continue;
    field->id = sds[at];
    field->size = sds[at + 1];
    std::memcpy(&field->offset, sds + at + 2, 2);
    std::memcpy(&field->minimum, sds + at + 4, 4);
    std::memcpy(&field->maximum, sds + at + 8, 4);
    std::memcpy(&field->defaultValue, sds + at + 12, 4);
    std::memcpy(&field->step, sds + at + 16, 4);
    std::memcpy(&field->flags, sds + at + 20, 4);
    return true;
  }
  return false;
}

bool SdsFieldMalformed(const SdsField& f) {
  // The size and offset are in bits, and the block holds 32 * 8 = 256 bits. For example, a 16-bit
  // field at offset 24 passes (24 is byte-aligned and 24 + 16 = 40), a size of 12 is refused, and
  // a 5-bit field at offset 253 is refused because 253 + 5 = 258 > 256.
  if (f.size == 0 || f.size > 32) return true;
  if (f.size > 8 && f.size != 16 && f.size != 32) return true;
  if (f.size >= 8 && f.offset % 8 != 0) return true;
  return static_cast<uint32_t>(f.offset) + f.size > kAttributeBlockSize * 8;
}

// Byte-sized fields index byte offset / 8, and 16- and 32-bit fields are copied in host order. A
// bit field is assembled least significant bit first: value bit k is block bit offset + k,
// counting from bit 0 of each byte. A 3-bit field at offset 6 therefore takes bits 6 and 7 of byte
// 0 and bit 0 of byte 1.
uint32_t ReadSdsValue(const SdsField& f, const uint8_t block[32]) {
  uint32_t v = 0;
  if (f.size == 8) {
    v = block[f.offset / 8];
  } else if (f.size == 16) {
    uint16_t w;
    std::memcpy(&w, block + f.offset / 8, 2);
    v = w;
  } else if (f.size == 32) {
    std::memcpy(&v, block + f.offset / 8, 4);
  } else {
    for (uint32_t k = 0; k < f.size; ++k) {
      const uint32_t bit = f.offset + k;
      if (block[bit / 8] & (1u << (bit % 8))) v |= 1u << k;
    }
  }
  return v;
}

// Mirrors ReadSdsValue. Value bits above the field's size are dropped, and a bit field changes
// only its own bits, leaving its neighbours in the same bytes untouched.
void WriteSdsValue(const SdsField& f, uint32_t value, uint8_t block[32]) {
  if (f.size == 8) {
    block[f.offset / 8] = static_cast<uint8_t>(value);
  } else if (f.size == 16) {
    const uint16_t w = static_cast<uint16_t>(value);
    std::memcpy(block + f.offset / 8, &w, 2);
  } else if (f.size == 32) {
    std::memcpy(block + f.offset / 8, &value, 4);
  } else {
    for (uint32_t k = 0; k < f.size; ++k) {
      const uint32_t bit = f.offset + k;
      const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
      if (value & (1u << k))
        block[bit / 8] |= mask;
      else
        block[bit / 8] &= static_cast<uint8_t>(~mask);
    }
  }
}

const uint8_t* GetSds(char letter, uint32_t node, uint32_t* length) {
  if (letter < 'A' || letter > 'Z') {
    ShowSoftware(__LINE__, "Filter type %c (%d) out of range.", letter);
    return nullptr;
  }
  // A node outside 11 to 63 returns null without any screen or log.
  if (node < kSdsFirstNode || node > kSdsLastNode) return nullptr;
  // A reference into the cache slot, so assigning to kept below fills the cache for later calls.
  uint8_t*& kept = Cache[node - kSdsFirstNode][letter - 'A'];
  if (kept == nullptr) {
    uint8_t head[8] = {};
    if (SendMetaData(node, letter, head, sizeof head, "IACL - Get MetaData Length", __LINE__) != 0) return nullptr;
    // At most 255 descriptors follow the 4-byte head; a longer length is
    // not an SDS and is not allocated for.
    if (AnswerLength(head) > kSdsMaxLength) {
      LogErrorWithComment(kModule, __LINE__, "SDS length %u of filter %c", AnswerLength(head), letter);
      return nullptr;
    }
    // The 8 bytes of answer head come on top of the data; a head announcing 52 bytes (two
    // descriptors) gives a 60-byte buffer.
    const uint32_t size = AnswerLength(head) + 8;
    auto* answer = static_cast<uint8_t*>(MemAlloc(size, kModule, __LINE__));
    if (answer == nullptr) {
      const std::string text = FormatErrorItem("MemoryError", nullptr, kModule, __LINE__, "d", int(size));
      if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
      return nullptr;
    }
    // Zeroed so that any part the adapter leaves unwritten reads as zero.
    std::memset(answer, 0, size);
    if (SendMetaData(node, letter, answer, size, "IACL - Get MetaData", __LINE__) != 0) {
      // The slot stays null, so the next call asks the adapter again.
      MemFree(answer);
      return nullptr;
    }
    // The second answer may announce more than the first; only what was
    // asked for is there.
    const uint32_t n = AnswerLength(answer);
    if (n > size - 8) {
      const uint32_t cut = size - 8;
      std::memcpy(answer + 4, &cut, 4);
    }
    kept = answer;
  }
  *length = AnswerLength(kept);
  // Callers see only the data behind the 8-byte head, with the length taken from the kept head.
  return kept + 8;
}

// The stored copy has the same layout as an adapter answer: a zero head with the length at byte 4,
// then the data. Any previous answer is freed first. If allocation fails, the slot is left null
// and the next GetSds asks the adapter.
void KeepSds(char letter, uint32_t node, const uint8_t* data, uint32_t length) {
  if (letter < 'A' || letter > 'Z' || node < kSdsFirstNode || node > kSdsLastNode) return;
  uint8_t*& kept = Cache[node - kSdsFirstNode][letter - 'A'];
  if (kept != nullptr) MemFree(kept);
  kept = static_cast<uint8_t*>(MemAlloc(length + 8, kModule, __LINE__));
  if (kept == nullptr) return;
  std::memset(kept, 0, 8);
  std::memcpy(kept + 4, &length, 4);
  std::memcpy(kept + 8, data, length);
}

// Slots are reset to null, so the next GetSds for each filter asks its node again.
void ClearSdsCache() {
  for (auto& node : Cache)
    for (uint8_t*& kept : node) {
      if (kept != nullptr) MemFree(kept);
      kept = nullptr;
    }
}

// The value is stored even when it lies outside the limits. With minimum 1 and maximum 8, a field
// holding 9 gives *value = 9 and -1.
int GetSdsField(char letter, uint8_t id, uint32_t node, uint32_t* value, const uint8_t block[32]) {
  SdsField f{};
  if (Field(letter, id, node, &f) != 0) return -1;
  const uint32_t v = ReadSdsValue(f, block);
  *value = v;
  return (v < f.minimum || v > f.maximum) ? -1 : 0;
}

// No limit check is done here; CheckSdsValue does that.
int SetSdsField(char letter, uint8_t id, uint32_t node, uint32_t value, uint8_t block[32]) {
  SdsField f{};
  if (Field(letter, id, node, &f) != 0) return -1;
  WriteSdsValue(f, value, block);
  return 0;
}

int SdsFieldCount(char letter, uint32_t node) {
  uint32_t length = 0;
  const uint8_t* sds = GetSds(letter, node, &length);
  if (sds == nullptr || length < 4) return -1;
  return sds[3];
}

int SdsComponentLimits(char letter, uint32_t node, uint32_t* least, uint32_t* most) {
  uint32_t length = 0;
  const uint8_t* sds = GetSds(letter, node, &length);
  if (sds == nullptr || length < 4) return -1;
  *least = sds[0];
  *most = sds[1];
  return 0;
}

// The index counts from 1. Index 3 needs 4 + 3 * 24 = 76 bytes of data, even when the count byte
// says 3 or more.
int SdsFieldByIndex(char letter, uint32_t index, uint32_t node, SdsField* field) {
  uint32_t length = 0;
  const uint8_t* sds = GetSds(letter, node, &length);
  if (sds == nullptr) return -1;
  const uint32_t m = length >= 4 ? sds[3] : 0;
  // A descriptor that the count names but the answer does not hold is
  // refused like one past the count.
  if (index < 1 || index > m || 4 + index * kSdsDescriptorSize > length) {
    const std::string text =
        FormatErrorItem("SoftwareError", "Filter Type: %c (%d)\nField %d requested from Sds with only %d", kModule,
                        __LINE__, "", letter, int(letter), int(index), int(m));
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return -1;
  }
  // The one descriptor, as a table of one.
  uint8_t one[4 + kSdsDescriptorSize] = {0, 0, 0, 1};
  std::memcpy(one + 4, sds + 4 + (index - 1) * kSdsDescriptorSize, kSdsDescriptorSize);
  FindSdsField(one, sizeof one, one[4], field);
  return Wellformed(*field, __LINE__);
}

// A bad descriptor is logged and skipped so that the rest still get their defaults; the result is
// -1 if any failed. Fields are written in index order, so a later field overlapping an earlier one
// wins.
int SetSdsDefaults(char letter, uint32_t node, uint8_t block[32]) {
  const int m = SdsFieldCount(letter, node);
  if (m < 0) return -1;
  int rc = 0;
  for (int i = 1; i <= m; ++i) {
    SdsField f{};
    if (SdsFieldByIndex(letter, static_cast<uint32_t>(i), node, &f) != 0) {
      LogErrorWithComment(kModule, __LINE__, " field %d", i);
      rc = -1;
      continue;
    }
    WriteSdsValue(f, f.defaultValue, block);
  }
  return rc;
}

// Ids 1 to 50 index the table, so kNames[id - 1] is the NLS item for that id, and the
// static_assert keeps the table and the range the same size. Id 0 and ids above 50 get the
// "SdsFieldNumber" text with the number inserted.
std::string SdsFieldName(uint8_t id) {
  static const char* const kNames[] = {
      "SdsBlockSize", "SdsDiskNumber", "SdsStripeSize", "SdsStretchSize", "SdsModeFlags", "SdsStrideSize",
      "SdsHotSpareEnabled", "SdsHotSpareExact", "SdsRebuildPriority", "SdsSpeculativeParityRead",
      "SdsDataScrubEnabled", "SdsDataScrubRate", "SdsSize", "SdsCacheSize", "SdsInitialise", "SdsDelay",
      "SdsSplitResolution", "SdsReadOnlyWhenExposed", "SdsLazyParityWrite", "SdsPageAlignedSplits", "SdsNetworkId",
      "SdsNetworkHint", "SdsReadCacheDisable", "SdsReadAheadEnable", "SdsBadParityStride", "SdsBadComponentStride",
      "SdsBadStripe", "SdsMinLba", "SdsMaxLba", "SdsMaxWriteLengthCached", "SdsAllowDelete", "SdsMirrorEnable",
      "SdsSkipWrRebuild", "SdsSplitConfirm", "SdsFastDeconfigure", "SdsCacheFsw", "SdsBlockLrc", "SdsSegmentSize",
      "SdsNoInitialRebuild", "SdsCompressionUnitSize", "SdsNoShutdownWhenIDle", "SdsBypassOneWay",
      "SdsPoolSynchronised", "SdsHotsparePoolNum", "SdsHotsparesInPool", "SdsHotsparesCfgInPool",
      "SdsHotsparesMinimum", "SdsHotspareSplits", "SdsHostsparePreferred", "SdsDefinedHostsparePoolOnly",
  };
  static_assert(sizeof kNames / sizeof kNames[0] == 50);
  if (id >= 1 && id <= 50) return ScreenItem(kNames[id - 1]);
  char number[8];
  std::snprintf(number, sizeof number, "%d", int(id));
  return NLS_Text("Screen", "SdsFieldNumber", 1, number);
}

// The checks run in order (minimum, maximum, step, power of two), and only the first failing
// reason is reported. With minimum 4 and step 4, the value 10 fails because (10 - 4) % 4 = 2. With
// minimum 4 and maximum 64, the power-of-two check allows 4, 8, 16, 32 and 64, so 12 fails.
int CheckSdsValue(const SdsField& f, uint32_t value, std::string* message) {
  const char* why = nullptr;
  if (value < f.minimum) {
    why = "Value is less than allowed minimum";
  } else if (value > f.maximum) {
    why = "Value is more than allowed maximum";
  } else if (f.step != 0 && (value - f.minimum) % f.step != 0) {
    // A step of 0 names no step: nothing to check.
    why = "Value violates step value";
  } else if (f.flags & kSdsPowerOfTwoFlag) {
    // minimum, 2 x minimum, 4 x minimum ... up to the maximum; a minimum
    // of 0 never grows, so it allows 0 alone.
    bool found = value == f.minimum;
    // The 64-bit counter lets the doubling pass 2^32 without wrapping, so the loop ends once v
    // exceeds the maximum.
    for (uint64_t v = f.minimum; !found && v != 0 && v <= f.maximum; v *= 2) found = v == value;
    if (!found) why = "Value violates PowerOfTwo check";
  }
  if (why == nullptr) return 0;
  *message = why;
  return -4;
}

// A null SDS and a missing id both end in the "NotFound" log line and -1. The edit text is only
// built for the first error (earlierErrors == 0), so the first message is kept. It is formatted as
// "LsLLL": the value, the reason, the minimum, the maximum and the step.
int CheckFieldValue(char letter, uint32_t node, uint8_t id, uint32_t value, int earlierErrors,
                    std::string* errorText) {
  uint32_t length = 0;
  const uint8_t* sds = GetSds(letter, node, &length);
  SdsField f{};
  if (sds == nullptr || !FindSdsField(sds, length, id, &f)) {
    LogErrorItem("NotFound", "Field Type %d", kModule, __LINE__, "", int(id));
    return -1;
  }
  std::string message;
  if (CheckSdsValue(f, value, &message) == 0) return 0;
  if (earlierErrors == 0) {
    const std::string name = SdsFieldName(id);
    *errorText = FormatErrorItem("EditError", name.c_str(), nullptr, 0, "LsLLL", static_cast<unsigned long>(value),
                                 message.c_str(), static_cast<unsigned long>(f.minimum),
                                 static_cast<unsigned long>(f.maximum), static_cast<unsigned long>(f.step));
  }
  return -4;
}
