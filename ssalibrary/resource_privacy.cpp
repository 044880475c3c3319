// The privacy record that the adapters keep on a disk in host use: it names
// the adapter that owns the disk, or marks it public. Read with Read Data
// (opcode 27) and written with Write Initialised Data (opcode 28) on filter
// 'C'; older adapter types keep none.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "adapter.h"
#include "filter.h"
#include "iacl.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

constexpr uint8_t kReadDataOpcode = 27;
constexpr uint8_t kWriteDataOpcode = 28;
constexpr uint32_t kRequestHead = 28;
constexpr uint32_t kAnswerHead = 8;
constexpr uint8_t kAreaForDisplay[4] = {0x80, 0x42, 0x00, 0x10};
constexpr uint8_t kAreaForWrite[4] = {0x80, 0x40, 0x00, 0x00};
// A privacy area longer than this is no privacy area: the answer is not
// believed rather than a buffer of its claimed size allocated.
constexpr uint32_t kLongestArea = 4096;
const char kSignature[8] = {'I', 'S', 'A', 'L', 'S', 'I', 'G', 'N'};
const char kTag[8] = {'P', 'R', 'I', 'V', 'D', 'I', 'S', 'K'};

// The results of a read that mean the disk's record area cannot be read.
bool AreaUnreadable(int16_t result) {
  return result == -18 || result == -479 || result == -480 || result == -481 || result == -4 || result == -3;
}

bool AdapterKeepsNoRecord(uint32_t level) { return level == kLevelOldNoUid || level == kLevelOldest; }

}  // namespace

void Resource::InitPrivacyRecord(PrivacyRecord& record) {
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.signature, kSignature, 8);
}

// One Read Data request for the record area into `answer`, `length` bytes
// of room. What the room holds beyond the area's length as the answer gives
// it is not the area's, and reads as zero.
int32_t Resource::ReadPrivacyArea(int16_t& failingValue, const uint8_t area[4], std::vector<uint8_t>& answer,
                                  uint32_t length) {
  uint8_t parameter[kRequestHead] = {};
  IaclHead(parameter, kReadDataOpcode, 'C');
  RequestSerial(reinterpret_cast<char*>(parameter + 4));
  std::memcpy(parameter + 24, area, 4);
  answer.assign(length, 0);
  const int32_t rc =
      SendIacl(owner_->GetAdapterTarget(), parameter, sizeof parameter, answer.data(), length, failingValue);
  if (rc == kStatusOk && length >= kAnswerHead) {
    const uint64_t end = uint64_t{kAnswerHead} + plat::LoadLE32(answer.data() + 4);
    if (end < length) std::fill(answer.begin() + static_cast<std::ptrdiff_t>(end), answer.end(), 0);
  }
  return rc;
}

int32_t Resource::ReadPrivacy(int16_t& failingValue, char owner[9]) {
  failingValue = 0;
  if (owner) owner[0] = '\0';
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  uint32_t level = 0;
  int32_t rc = owner_->GetAdapterType(level);
  if (rc != kStatusOk || AdapterKeepsNoRecord(level)) {
    access_ = kAccessNone;
    return rc;
  }
  // The area's length first, then the area itself.
  std::vector<uint8_t> answer;
  rc = ReadPrivacyArea(failingValue, kAreaForDisplay, answer, kAnswerHead);
  if (rc != kStatusOk)
    return rc == kTrxApplicationFailure && AreaUnreadable(failingValue) ? kStatusPrivacyUnreadable : kStatusOk;
  const uint32_t length = plat::LoadLE32(answer.data() + 4);
  if (length > kLongestArea) return kStatusPrivacyUnreadable;
  // Room for a whole record also when the area is shorter: its missing
  // bytes read as zero.
  const uint32_t room = kAnswerHead + std::max<uint32_t>(length, sizeof(PrivacyRecord));
  if (ReadPrivacyArea(failingValue, kAreaForDisplay, answer, room) != kStatusOk) return kStatusPrivacyUnreadable;
  PrivacyRecord record;
  std::memcpy(&record, answer.data() + kAnswerHead, sizeof record);
  // The signature is not checked: the tag alone decides.
  static const char zero[8] = {};
  if (std::memcmp(record.tag, kTag, 8) != 0) {
    access_ = kAccessNone;
  } else if (std::memcmp(record.owner, zero, 8) == 0) {
    access_ = kAccessPublic;
  } else {
    const char* mine = owner_->GetAdapterSerialNumber();
    if (!mine) return kStatusAdapterSerialUnknown;
    if (owner) {
      std::memcpy(owner, record.owner, 8);
      owner[8] = '\0';
    }
    access_ = std::strncmp(record.owner, mine, 8) == 0 ? kAccessOwned : kAccessOther;
  }
  return kStatusOk;
}

int32_t Resource::WritePrivacy(int16_t& failingValue, uint32_t state) {
  failingValue = 0;
  if (state == kAccessOther || state >= kAccessUnknown) return kStatusStateNotWritable;
  if (!owner_ || !owner_->GetAdapter()) return kStatusNoAdapter;
  uint32_t level = 0;
  int32_t rc = owner_->GetAdapterType(level);
  if (rc != kStatusOk) return rc;
  if (AdapterKeepsNoRecord(level)) return kStatusOk;

  PrivacyRecord record;
  std::vector<uint8_t> answer;
  int16_t readFailure = 0;
  if (ReadPrivacyArea(readFailure, kAreaForWrite, answer, kAnswerHead + sizeof record) != kStatusOk) {
    InitPrivacyRecord(record);
  } else {
    std::memcpy(&record, answer.data() + kAnswerHead, sizeof record);
    std::memcpy(record.signature, kSignature, 8);
    plat::StoreLE32(record.updateCount, plat::LoadLE32(record.updateCount) + 1);
  }
  if (state == kAccessOwned) {
    const char* mine = owner_->GetAdapterSerialNumber();
    if (!mine) return kStatusAdapterSerialUnknown;
    std::memcpy(record.tag, kTag, 8);
    std::memset(record.owner, 0, 8);
    std::memcpy(record.owner, mine, std::min<size_t>(8, std::strlen(mine)));
  } else if (state == kAccessPublic) {
    std::memcpy(record.tag, kTag, 8);
    std::memset(record.owner, 0, 8);
  } else {
    std::memset(record.tag, 0, 8);
  }

  uint8_t parameter[kRequestHead + sizeof record] = {};
  IaclHead(parameter, kWriteDataOpcode, 'C');
  RequestSerial(reinterpret_cast<char*>(parameter + 4));
  std::memcpy(parameter + 24, kAreaForWrite, 4);
  std::memcpy(parameter + kRequestHead, &record, sizeof record);
  rc = SendIacl(owner_->GetAdapterTarget(), parameter, sizeof parameter, nullptr, 0, failingValue);
  if (rc == kStatusOk) access_ = state;
  return rc;
}

uint32_t Resource::GetDiskAccess() {
  if (KeptUsage() == 'C') {
    int16_t failing = 0;
    ReadPrivacy(failing, nullptr);
  }
  return access_;
}

int32_t Resource::ReadDiskAccess(int16_t& failingValue, AccessResult& result) {
  failingValue = 0;
  std::memset(&result, 0, sizeof result);
  if (KeptUsage() != 'C') return kStatusNotInHostUse;
  const int32_t rc = ReadPrivacy(failingValue, result.owner);
  result.state = access_;
  return rc;
}

int32_t Resource::ReadDiskAccess(AccessResult& result) {
  int16_t failing = 0;
  return ReadDiskAccess(failing, result);
}

int32_t Resource::SetDiskAccess(int16_t& failingValue, uint32_t state) {
  failingValue = 0;
  Filter* host = owner_ && owner_->GetAdapter() ? owner_->GetAdapter()->GetFilter('C') : nullptr;
  // A forced refresh deletes the resources of the list, so a resource of
  // the 'C' filter itself is checked against the list that holds it.
  const int32_t force = host == owner_ ? 0 : 1;
  if (host && host->RefreshResources(force) > 0 && !host->ContainsResource(serial_, 1, 0))
    return kStatusNotInHostUse;
  return WritePrivacy(failingValue, state);
}

int32_t Resource::SetDiskAccess(uint32_t state) {
  int16_t failing = 0;
  return SetDiskAccess(failing, state);
}
