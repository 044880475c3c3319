/*
 * Builds an adapter object from a local node number or a remote SSA UID, then reads and caches
 * what the adapter says about itself. Initialize clears every cached value and reads the level
 * from the VPD; the adapter is usable only when that read succeeds. The VPD comes in one IACL
 * answer that is kept in vpd_. Its length is stored in the answer head's bytes 4 to 7, where zero
 * means the VPD has not been read yet. Keyword lookups, the serial number and the level all walk
 * that block. Filters sit in one slot per letter, are created at construction or on first use, and
 * are walked with a shared cursor.
 */
#include "adapter.h"

#include <cstring>
#include <new>

#include "filter.h"
#include "iacl.h"
#include "platform/bytes.h"
#include "status.h"

namespace {

constexpr uint8_t kVpdOpcode = 19;
constexpr uint32_t kAnswerHead = 8;                       // the VPD starts behind it
// After the 8-byte answer head, 512 of the block's 520 bytes are left for the VPD, and ReadVpd
// caps the length field at this size.
constexpr uint32_t kVpdRoom = Adapter::kVpdBlockSize - kAnswerHead;
// This is the offset of the first keyword record, behind the head record, and ReadVpd adds these
// seven bytes to the head's word count.
constexpr uint32_t kVpdHeadRecord = 7;
constexpr uint32_t kVpdRecordHead = 4;                    // '*', two letters, length in words

// Without remoteUid the address keeps AdapterAddress's defaults apart from the node number; with
// one, its eight bytes become the SSA UID and the address is marked not local.
AdapterAddress LocalOrRemote(uint32_t nodeNumber, const uint8_t* remoteUid) {
  AdapterAddress a;
  a.nodeNumber = nodeNumber;
  if (remoteUid) {
    std::memcpy(a.ssaUid, remoteUid, 8);
    a.local = 0;
  }
  return a;
}

}  // namespace

bool IsRaidTypeLetter(char letter) {
  return (letter >= 'F' && letter <= 'K') || letter == 'O' || letter == 'P' || letter == 'T';
}

Adapter::Adapter(uint32_t nodeNumber, const uint8_t* remoteUid)
    : address_(LocalOrRemote(nodeNumber, remoteUid)), topology_(this) {
  LoadFilters(1, 0);
}

Adapter::Adapter(const AdapterAddress& address, int32_t loadFilters) : address_(address), topology_(this) {
  LoadFilters(loadFilters, 0);
}

Adapter::Adapter(const AdapterAddress& address, char letter) : address_(address), topology_(this) {
  LoadFilters(0, letter);
}

Adapter::Adapter(uint32_t nodeNumber, char letter, const uint8_t* remoteUid)
    : address_(LocalOrRemote(nodeNumber, remoteUid)), topology_(this) {
  LoadFilters(0, letter);
}

Adapter::~Adapter() { DeleteFilters(); }

// Initialize runs first and empties every slot, so an adapter whose level cannot be read stays
// unusable with no filters.
void Adapter::LoadFilters(int32_t loadFilters, char letter) {
  Initialize();
  if (unusable_) return;
  if (loadFilters == 1) {
    for (char l = 'A'; l <= 'Z'; ++l) CreateFilter(l);
  } else if (letter) {
    CreateFilter(letter);
  }
  CountValidFilters();
}

// Filters created on an adapter that then turned out unusable are freed too.
void Adapter::DeleteFilters() {
  for (Filter*& f : filters_) {
    delete f;
    f = nullptr;
  }
}

int32_t Adapter::Initialize() {
  // Zeroing vpd_ also zeroes the length field, so the GetLevelCode call below reads the VPD again
  // from the adapter.
  unusable_ = 1;
  priorityStale_ = 1;
  std::memset(vpd_, 0, sizeof vpd_);
  vpdCursor_ = 0;
  serial_[0] = '\0';
  validFilterCount_ = 0;
  filterCursor_ = 0;
  DeleteFilters();
  level_ = 0;
  uint32_t level = 0;
  int32_t rc = GetLevelCode(level);
  if (rc == kStatusOk) {
    unusable_ = 0;
    std::memset(sicPorts_, 0, sizeof sicPorts_);
  }
  return rc;
}

void Adapter::SetAddress(const AdapterAddress& address) {
  address_ = address;
  // A zero length field makes the next VPD access read from the new address, while filters and
  // usability are left as they were.
  SetVpdLengthField(0);
  serial_[0] = '\0';
  level_ = 0;
}

uint32_t Adapter::VpdLengthField() const { return plat::LoadLE32(vpd_ + 4); }
void Adapter::SetVpdLengthField(uint32_t length) { plat::StoreLE32(vpd_ + 4, length); }

int32_t Adapter::GetLevelCode(uint32_t& level) {
  // Initialize sets unusable_ before calling this, so its call always reads "*LL" rather than the
  // cached level.
  if (!unusable_ && level_ != 0) {
    level = level_;
    return kStatusOk;
  }
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  int32_t rc = FindVpdKeyword("*LL", length, data);
  if (rc == kStatusOk && length < 2) rc = kStatusVpdKeywordMissing;
  if (rc != kStatusOk) {
    level_ = 0;
    level = 0;
    return rc;
  }
  // The characters "10" give 0x31 << 8 | 0x30, the value of kLevelPair.
  level_ = (uint32_t(data[0]) << 8) | data[1];
  level = level_;
  return kStatusOk;
}

const char* Adapter::GetSerialNumber() {
  if (serial_[0] == '\0') {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    if (FindVpdKeyword("*SN", length, data) == kStatusOk) {
      // At most eight bytes are kept so that the serial and its terminator fit serial_; when "*SN"
      // is missing, serial_ stays empty and the next call looks again.
      const uint32_t n = length < 8 ? length : 8;
      std::memcpy(serial_, data, n);
      serial_[n] = '\0';
    }
  }
  return serial_;
}

bool Adapter::SerialNumberEquals(const char* serial) {
  return serial && std::strncmp(GetSerialNumber(), serial, 8) == 0;
}

int32_t Adapter::GetAdapterUid() {
  int32_t rc = kStatusOk;
  uint32_t level = level_;
  if (level == 0) rc = GetLevelCode(level);
  // A level of 0 means the level read failed, and rc is that failure; for the two old levels rc is
  // 0 and the UID is all zero.
  if (level == 0 || level == kLevelOldNoUid || level == kLevelOldest) {
    std::memset(address_.ssaUid, 0, 8);
    return rc;
  }
  const uint8_t zero[4] = {};
  Transaction t(address_, 2, 94, 7);
  t.SetParameterDdr(zero, sizeof zero);
  t.SetStatusDdr(address_.ssaUid, 8);
  rc = t.Execute();
  // A failed read zeroes the UID, so no bytes from an earlier or partial answer remain.
  if (rc != kTrxOk) std::memset(address_.ssaUid, 0, 8);
  return rc;
}

int32_t Adapter::ReadVpd() {
  uint8_t parameter[4];
  IaclHead(parameter, kVpdOpcode, kIaclAdapterLetter);
  int16_t failing = 0;
  // The whole answer, head included, lands in vpd_, and the length field in its bytes 4 to 7 is
  // overwritten below.
  int32_t rc = SendIacl(address_, parameter, sizeof parameter, vpd_, sizeof vpd_, failing);
  vpdCursor_ = 0;
  if (rc != kTrxOk) {
    SetVpdLengthField(0);
    return kStatusVpdUnreadable;
  }
  // The head gives the length; a head that claims more than the block holds
  // is cut to the block, so that no walk leaves it.
  uint32_t length = vpd_[kAnswerHead + 4] * 2u + kVpdHeadRecord;
  // For example, a head byte of 100 gives 207 bytes, and 255 gives 517, which is cut to 512.
  if (length > kVpdRoom) length = kVpdRoom;
  SetVpdLengthField(length);
  return kStatusOk;
}

uint32_t Adapter::LoadVpd() {
  if (VpdLengthField() == 0) ReadVpd();
  return VpdLengthField();
}

uint32_t Adapter::GetVpdLength() { return LoadVpd(); }

int32_t Adapter::FindVpdKeyword(const char* keyword, uint32_t& length, const uint8_t*& data) {
  if (VpdLengthField() == 0 && ReadVpd() != kStatusOk) return kStatusVpdUnreadable;
  const uint32_t end = VpdLengthField();
  const uint8_t* vpd = vpd_ + kAnswerHead;
  // A record's fourth byte counts its words, head included: a 5 at offset 7 makes a 10-byte record
  // whose 6 data bytes start at 11, with the next record at 17.
  uint32_t at = kVpdHeadRecord;
  // A record must lie wholly inside the VPD and be at least its own head
  // long; anything else is malformed, and a walk never goes round in place.
  while (at + kVpdRecordHead <= end) {
    if (vpd[at] != '*') return kStatusVpdKeywordMissing;
    const uint32_t size = vpd[at + 3] * 2u;
    if (size < kVpdRecordHead || at + size > end) return kStatusVpdKeywordMissing;
    // Three characters are compared, so a keyword is passed with its '*', as in "*LL".
    if (std::memcmp(vpd + at, keyword, 3) == 0) {
      data = vpd + at + kVpdRecordHead;
      length = size - kVpdRecordHead;
      return kStatusOk;
    }
    at += size;
  }
  return kStatusVpdKeywordMissing;
}

uint32_t Adapter::GetVpdKeywordCount() {
  const uint32_t end = LoadVpd();
  if (end == 0) return 0;
  const uint8_t* vpd = vpd_ + kAnswerHead;
  // The head record counts as one, and a record too short to step over is still counted before the
  // walk stops.
  uint32_t count = 1;
  uint32_t at = kVpdHeadRecord;
  while (at < end && vpd[at] == '*') {
    ++count;
    const uint32_t size = at + 3 < end ? vpd[at + 3] * 2u : 0;
    if (size < kVpdRecordHead) break;
    at += size;
  }
  return count;
}

int32_t Adapter::FilterIndex(char letter) { return letter >= 'A' && letter <= 'Z' ? letter - 'A' : -1; }

int32_t Adapter::CreateFilter(char letter) {
  const int32_t index = FilterIndex(letter);
  if (index < 0) return kStatusBadLetter;
  // The count is not updated here, so LoadFilters and GetFilter recount after creating.
  if (filters_[index]) return kStatusOk;
  Filter* f = new (std::nothrow) Filter(this, letter);
  if (!f) return kStatusOutOfMemory;
  if (!f->IsPresent()) {
    delete f;
    return kStatusNoSuchFilter;
  }
  filters_[index] = f;
  return kStatusOk;
}

Filter* Adapter::GetFilter(char letter) {
  const int32_t index = FilterIndex(letter);
  if (index < 0) return nullptr;
  // A letter the adapter lacks is asked for again on every call.
  if (!filters_[index]) {
    if (CreateFilter(letter) != kStatusOk) return nullptr;
    CountValidFilters();
  }
  return filters_[index];
}

uint32_t Adapter::CountValidFilters() {
  validFilterCount_ = 0;
  for (Filter* f : filters_)
    if (f && f->IsPresent()) ++validFilterCount_;
  return validFilterCount_;
}

Filter* Adapter::FirstFilter() {
  // FirstFilter and NextFilter share filterCursor_, so only one walk at a time works per adapter;
  // empty slots are skipped, and filters come in letter order.
  filterCursor_ = 0;
  return NextFilter();
}

Filter* Adapter::NextFilter() {
  while (filterCursor_ < kFilterSlots) {
    Filter* f = filters_[filterCursor_++];
    if (f) return f;
  }
  return nullptr;
}
