/*
 * Reads and writes a disk's privacy record and boot area through IACL requests sent to the disk's
 * node. Each request starts with a 28-byte parameter whose bytes 24 to 27 pick the area; a write
 * appends its data, and a read answer starts with an 8-byte head whose second word gives the data
 * length. ReadWholeArea reads an area twice, first for its length and then for its data, and
 * serves both the privacy read and the boot record checks. WritePrivacy reads the record before
 * rewriting it, so its count goes on.
 */
#include "privacy.h"

#include <cstring>
#include <string>

#include "dialogs.h"
#include "errorlog.h"
#include "memory.h"
#include "nls.h"
#include "raidactions.h"
#include "resources.h"
#include "transaction.h"

namespace {

constexpr const char* kModule = "cfgpriv";
constexpr uint16_t kReadData = 27;
constexpr uint16_t kWriteData = 28;
constexpr uint32_t kAreaHead = 28;  // parameter bytes before the data of a write
constexpr uint32_t kAnswerHead = 8;  // value and length before the data of a read

// The area bytes at parameter offset 24.
constexpr uint8_t kPrivacyDisplayRead[4] = {0x80, 0x42, 0x00, 0x10};
constexpr uint8_t kPrivacyUpdate[4] = {0x80, 0x40, 0x00, 0x00};
constexpr uint8_t kBootArea[4] = {0, 0, 0, 0};

constexpr char kSignature[] = "ISALSIGN";
constexpr char kPrivateMark[] = "PRIVDISK";

struct Area {
  char letter;
  const uint8_t* bytes;
  uint32_t size;  // the most a read may announce
};
constexpr Area kPrivacyRead{'C', kPrivacyDisplayRead, kPrivacyRecordSize};
constexpr Area kPrivacyWrite{'C', kPrivacyUpdate, kPrivacyRecordSize};
constexpr Area kBoot{'A', kBootArea, kBootAreaSize};

// Reads a 4-byte word in host byte order through memcpy, so the answer needs no alignment.
uint32_t Word(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// The zeroing and the area bytes come after IaclHead, so they take precedence over anything
// IaclHead put at those offsets.
void Parameter(uint8_t* parm, uint16_t op, const Area& area, const char* serial) {
  IaclHead(parm, op, area.letter, serial);
  parm[3] = 0;
  std::memset(parm + 20, 0, 4);
  std::memcpy(parm + 24, area.bytes, 4);
}

int ReadArea(const Area& area, const char* serial, uint32_t node, uint8_t* stat, uint32_t statLength,
             TransactionRequest* r) {
  uint8_t parm[kAreaHead];
  Parameter(parm, kReadData, area, serial);
  std::memset(stat, 0, statLength);
  return SendIaclRequest(node, parm, sizeof parm, stat, statLength, r);
}

// Parameter and data go out as one block of 28 + length bytes with no status buffer; -2 means the
// block could not be allocated, and any other value is SendIaclRequest's result.
int WriteArea(const Area& area, const char* serial, uint32_t node, const uint8_t* data, uint32_t length,
              TransactionRequest* r) {
  auto* parm = static_cast<uint8_t*>(MemAlloc(kAreaHead + length, kModule, __LINE__));
  if (parm == nullptr) return -2;
  Parameter(parm, kWriteData, area, serial);
  std::memcpy(parm + kAreaHead, data, length);
  const int rc = SendIaclRequest(node, parm, kAreaHead + length, nullptr, 0, r);
  MemFree(parm);
  return rc;
}

void ShowMemoryError(int line, uint32_t size) {
  const std::string text = FormatErrorItem("MemoryError", nullptr, kModule, line, "d", static_cast<int>(size));
  if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, line);
}

void ShowFailure(const TransactionRequest& r, const char* name, int line) {
  ShowTransactionError(kModule, line, name, r.ApplicationResult, r.NetworkResult, r.DsbResult);
}

// The results of a privacy read that are errors; any other failure means
// the disk has no record.
bool PrivacyReadError(int16_t result) {
  switch (result) {
    case -481: case -480: case -479: case -18: case -4: case -3: return true;
    default: return false;
  }
}

// An area read twice, for its length and then for its data: the length the
// first answer announces, cut to the area, sizes the second. 0 with the
// data (*data allocated, *length its bytes), or the first read failed (-1,
// results in *first) or the second (-2, shown with `name`), or no memory
// (-3, shown).
int ReadWholeArea(const Area& area, const char* serial, uint32_t node, const char* name, uint8_t** data,
                  uint32_t* length, TransactionRequest* first) {
  *data = nullptr;
  *length = 0;
  uint8_t head[kAnswerHead];
  if (ReadArea(area, serial, node, head, sizeof head, first) != 0) return -1;
  // An area of 512 bytes announcing 600 is read with a 520-byte buffer; if the second answer then
  // holds 400, *length is 400.
  const uint32_t n = AreaReadLength(Word(head + 4), area.size);
  // The block keeps the 8-byte head, so callers find the data at kAnswerHead and free the whole
  // block.
  auto* answer = static_cast<uint8_t*>(MemAlloc(n + kAnswerHead, kModule, __LINE__));
  if (answer == nullptr) {
    ShowMemoryError(__LINE__, n + kAnswerHead);
    return -3;
  }
  TransactionRequest r;
  if (ReadArea(area, serial, node, answer, n + kAnswerHead, &r) != 0) {
    MemFree(answer);
    ShowFailure(r, name, __LINE__);
    return -2;
  }
  // What the second answer holds: never more than was asked for.
  const uint32_t held = Word(answer + 4);
  *length = held < n ? held : n;
  *data = answer;
  return 0;
}

}  // namespace

uint32_t AreaReadLength(uint32_t announced, uint32_t area) { return announced < area ? announced : area; }

// Needs a full record with the private mark at bytes 16 to 23; the owner is bytes 24 to 31,
// NUL-terminated into the 9-byte buffer.
bool PrivacyOwner(const uint8_t* record, uint32_t length, char owner[9]) {
  if (length < kPrivacyRecordSize || std::memcmp(record + 16, kPrivateMark, 8) != 0) return false;
  std::memcpy(owner, record + 24, 8);
  owner[8] = '\0';
  return true;
}

// Looks only at the last two data bytes; fewer than two bytes never count as a record.
bool BootRecordPresent(const uint8_t* area, uint32_t length) {
  return length >= 2 && area[length - 2] == 0x55 && area[length - 1] == 0xAA;
}

// Returns 0 with *owner null when there is no mark, or when the first read failed with a result
// PrivacyReadError does not list. It returns -1 after a shown read failure, and 2 when memory runs
// out. A found owner goes to the caller in a new 9-byte block.
int ReadPrivacy(const char* serial, uint32_t node, char** owner) {
  *owner = nullptr;
  uint8_t* answer = nullptr;
  uint32_t length = 0;
  TransactionRequest first{};
  const int rc = ReadWholeArea(kPrivacyRead, serial, node, "IACL - Read privacy", &answer, &length, &first);
  if (rc == -1) {
    if (!PrivacyReadError(first.ApplicationResult)) return 0;
    ShowFailure(first, "IACL - Read privacy", __LINE__);
    return -1;
  }
  if (rc == -2) return -1;
  if (rc == -3) return 2;
  char found[9];
  const bool owned = PrivacyOwner(answer + kAnswerHead, length, found);
  MemFree(answer);
  if (!owned) return 0;
  auto* text = static_cast<char*>(MemAlloc(sizeof found, kModule, __LINE__));
  if (text == nullptr) {
    ShowMemoryError(__LINE__, sizeof found);
    return 2;
  }
  std::memcpy(text, found, sizeof found);
  *owner = text;
  return 0;
}

int WritePrivacy(const char* serial, uint32_t node, const uint8_t* owner, int report) {
  uint8_t stat[kAnswerHead + kPrivacyRecordSize];
  uint8_t record[kPrivacyRecordSize] = {};
  TransactionRequest r;
  uint32_t count = 0;
  // When this read fails, the count starts at 0 and every byte not set below stays zero; otherwise
  // those bytes keep what the area held, and a stored count of 4 becomes 5.
  if (ReadArea(kPrivacyWrite, serial, node, stat, sizeof stat, &r) == 0) {
    // The count goes on from whatever the area held.
    std::memcpy(record, stat + kAnswerHead, sizeof record);
    count = Word(record + 8) + 1;
  }
  std::memcpy(record, kSignature, 8);
  std::memcpy(record + 8, &count, 4);
  std::memset(record + 12, 0, 4);
  // Without an owner, bytes 16 to 31 are zeroed, so PrivacyOwner finds no mark afterwards.
  if (owner != nullptr) {
    std::memcpy(record + 16, kPrivateMark, 8);
    std::memcpy(record + 24, owner, 8);
  } else {
    std::memset(record + 16, 0, 16);
  }
  const int rc = WriteArea(kPrivacyWrite, serial, node, record, sizeof record, &r);
  if (rc == -2) {
    ShowMemoryError(__LINE__, kAreaHead + kPrivacyRecordSize);
    return 2;
  }
  if (rc != 0) {
    // Only report 1 shows the failure; with any other value it fails quietly with 2.
    if (report == 1) ShowFailure(r, "IACL - Write privacy", __LINE__);
    return 2;
  }
  return 0;
}

// Gives WritePrivacy's 0 or 2, or 1 without writing when Private has no usable adapter or the
// access value is none of the three.
int SetDiskAccess(const ResourceItem* disk, DiskAccess access) {
  static const uint8_t kNobody[8] = {};
  switch (access) {
    case DiskAccess::Public:
      return WritePrivacy(disk->SerialNumber, disk->node, nullptr, 1);
    case DiskAccess::NoAccess:
      return WritePrivacy(disk->SerialNumber, disk->node, kNobody, 1);
    case DiskAccess::Private: {
      // Private needs a current adapter with a type bit and a serial; its first eight characters,
      // zero-padded, become the owner, so "AB12" gives A, B, 1, 2 and four zero bytes.
      const AdapterEntry* adapter = CurrentAdapter;
      if (adapter == nullptr || (adapter->flags & AdapterTypeMask) == 0 || adapter->serial[0] == '\0') return 1;
      uint8_t owner[8] = {};
      std::memcpy(owner, adapter->serial, std::strlen(adapter->serial) < 8 ? std::strlen(adapter->serial) : 8);
      return WritePrivacy(disk->SerialNumber, disk->node, owner, 1);
    }
  }
  return 1;
}

int ProbeBootRecord(const char* serial, uint32_t node) {
  uint8_t* area = nullptr;
  uint32_t length = 0;
  TransactionRequest first{};
  const int rc = ReadWholeArea(kBoot, serial, node, "IACL - Read Data", &area, &length, &first);
  // Both read failures give kBootReadFailed, though only a failed second read was shown to the
  // user.
  if (rc == -1 || rc == -2) return kBootReadFailed;
  if (rc == -3) return kBootNoMemory;
  const bool present = BootRecordPresent(area + kAnswerHead, length);
  MemFree(area);
  return present ? kBootRecordFound : kNoBootRecord;
}

// Takes node before serial, unlike ProbeBootRecord, and folds the results to 1 found, 0 absent and
// -1 any failure.
int ProbeMasterBootRecord(uint32_t node, const char* serial) {
  switch (ProbeBootRecord(serial, node)) {
    case kBootRecordFound: return 1;
    case kNoBootRecord: return 0;
    default: return -1;
  }
}

// Returns 7 when the first read fails, 2 on other failures, and 1 otherwise: no record, the user
// declined, or the area was zeroed.
int ClearBootRecord(const ResourceItem* disk) {
  uint8_t* area = nullptr;
  uint32_t length = 0;
  TransactionRequest first{};
  const int rc = ReadWholeArea(kBoot, disk->SerialNumber, disk->node, "IACL - Read Data", &area, &length, &first);
  if (rc == -1) return 7;
  if (rc != 0) return 2;
  const bool present = BootRecordPresent(area + kAnswerHead, length);
  MemFree(area);
  if (!present) return 1;
  // Each NLS_Text result is copied into a string, because the next call reuses the shared buffer.
  const std::string heading = NLS_Text("Screen", "ConfirmZapMbr", 0);
  const std::string comment = NLS_Text("Screen", "ConfirmZapMbrComments", 1, disk->displayName);
  int answer = 0;
  // A dialog failure is only logged; answer stays 0 and counts as no.
  if (AskYesNo(heading.c_str(), comment.c_str(), 1, &answer) != 0) LogError(kModule, __LINE__);
  if (answer != 1) return 1;
  auto* zeros = static_cast<uint8_t*>(MemAlloc(length > 0 ? length : 1, kModule, __LINE__));
  if (zeros == nullptr) {
    ShowMemoryError(__LINE__, length);
    return 2;
  }
  // The zeros cover exactly the length read, so only what the area held is overwritten.
  std::memset(zeros, 0, length);
  TransactionRequest r;
  const int written = WriteArea(kBoot, disk->SerialNumber, disk->node, zeros, length, &r);
  MemFree(zeros);
  if (written == -2) {
    ShowMemoryError(__LINE__, kAreaHead + length);
    return 2;
  }
  if (written != 0) {
    ShowFailure(r, "IACL - Write Initialised Data", __LINE__);
    return 2;
  }
  return 1;
}
