#include "sds.h"

#include <cstring>
#include <string>

#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgsds";
constexpr uint32_t kNodes = kSdsLastNode - kSdsFirstNode + 1;
constexpr uint32_t kLetters = 26;
constexpr uint32_t kSdsMaxLength = 4 + 255 * kSdsDescriptorSize;

// Each kept answer: its 8-byte head (length at 4) and the data.
uint8_t* Cache[kNodes][kLetters] = {};

uint32_t AnswerLength(const uint8_t* answer) {
  uint32_t n = 0;
  std::memcpy(&n, answer + 4, 4);
  return n;
}

int SendMetaData(uint32_t node, char letter, uint8_t* stat, uint32_t statLength, const char* name, int line) {
  uint8_t parm[8] = {};
  IaclHead(parm, 12, letter, nullptr);
  parm[4] = 1;
  TransactionRequest r;
  const int rc = SendIaclRequest(node, parm, sizeof parm, stat, statLength, &r);
  if (rc != 0) ShowTransactionError(kModule, line, name, r.ApplicationResult, r.NetworkResult, r.DsbResult);
  return rc;
}

void ShowSoftware(int line, const char* comment, char letter) {
  const std::string text = FormatErrorItem("SoftwareError", comment, kModule, line, "", letter, int(letter));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

// The field, or -1 after the log line or error screen that says why not.
int Field(char letter, uint8_t id, uint32_t node, SdsField* field) {
  uint32_t length = 0;
  const uint8_t* sds = GetSds(letter, node, &length);
  if (sds == nullptr) return -1;
  if (!FindSdsField(sds, length, id, field)) {
    LogErrorWithComment(kModule, __LINE__, "SdsFieldMissing %d %c %d", int(id), letter, int(letter));
    return -1;
  }
  if (SdsFieldMalformed(*field)) {
    const std::string text = FormatErrorItem("SdsStructureError", nullptr, kModule, __LINE__, "ddd", int(id),
                                             int(field->size), int(field->offset));
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return -1;
  }
  return 0;
}

}  // namespace

bool FindSdsField(const uint8_t* sds, uint32_t length, uint8_t id, SdsField* field) {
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
  if (f.size == 0 || f.size > 32) return true;
  if (f.size > 8 && f.size != 16 && f.size != 32) return true;
  if (f.size >= 8 && f.offset % 8 != 0) return true;
  return static_cast<uint32_t>(f.offset) + f.size > kAttributeBlockSize * 8;
}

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
  if (node < kSdsFirstNode || node > kSdsLastNode) return nullptr;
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
    const uint32_t size = AnswerLength(head) + 8;
    auto* answer = static_cast<uint8_t*>(MemAlloc(size, kModule, __LINE__));
    if (answer == nullptr) {
      const std::string text = FormatErrorItem("MemoryError", nullptr, kModule, __LINE__, "d", int(size));
      if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
      return nullptr;
    }
    std::memset(answer, 0, size);
    if (SendMetaData(node, letter, answer, size, "IACL - Get MetaData", __LINE__) != 0) {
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
  return kept + 8;
}

void ClearSdsCache() {
  for (auto& node : Cache)
    for (uint8_t*& kept : node) {
      if (kept != nullptr) MemFree(kept);
      kept = nullptr;
    }
}

int GetSdsField(char letter, uint8_t id, uint32_t node, uint32_t* value, const uint8_t block[32]) {
  SdsField f{};
  if (Field(letter, id, node, &f) != 0) return -1;
  const uint32_t v = ReadSdsValue(f, block);
  *value = v;
  return (v < f.minimum || v > f.maximum) ? -1 : 0;
}

int SetSdsField(char letter, uint8_t id, uint32_t node, uint32_t value, uint8_t block[32]) {
  SdsField f{};
  if (Field(letter, id, node, &f) != 0) return -1;
  WriteSdsValue(f, value, block);
  return 0;
}
