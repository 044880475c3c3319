// Configuration changes that end in a filter request: create a resource of
// the filter's kind from components, delete one, flash its identify light,
// give an existing disk to the host under a disk number, make a disk a hot
// spare; and the search for the next free disk number.
#include <algorithm>
#include <cstring>

#include "filter.h"
#include "iacl.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

// Sends the filter's configuration requests to the adapter. Create, delete and flash go straight
// out as IACL requests. Attaching a disk to the host and making a hot spare first derive an RDV
// block from the disk's current role, then create through the candidate list. PrepareRoleBlock
// reads the disk's details from the filter that holds it now and copies matching values into this
// filter's default block. Attaching also reads every listed disk's number into a sorted vector,
// picks or checks the new number against it, and writes that number into the block before the
// create.
constexpr uint8_t kCreateOpcode = 7;
constexpr uint8_t kDeleteOpcode = 8;
constexpr uint8_t kFlashOpcode = 14;
constexpr uint32_t kSerialField = 16;
// Create parameter layout: a 4-byte head, a 16-byte name at 4, the 32-byte RDV block at 20, the
// component count at 52, then one 16-byte serial field per component from 56.
constexpr uint32_t kCreateSize = 56 + Filter::kMostComponents * kSerialField;
constexpr uint32_t kViewAnswerSize = 52;
// When passed as number to AttachResourceWithStatus, asks for the next free disk number instead of
// a given one.
constexpr uint32_t kAnyNumber = 0xFFFFFFFF;
constexpr uint32_t kFirstDiskNumber = 5;
constexpr uint8_t kAccessNone = 2;

// A null text counts as short enough, and a text of exactly kLongestName characters is accepted.
bool TooLong(const char* text) { return text && std::strlen(text) > Filter::kLongestName; }

// Only application failures are mapped, by their failing value, to one of four statuses; other
// failing values and all other results pass through unchanged.
int32_t MapCreateRefusal(int32_t rc, int16_t failing) {
  if (rc != kTrxApplicationFailure) return rc;
  switch (failing) {
    case -497: return kStatusNameExists;
    case -496: return kStatusBadComponents;
    case -495: return kStatusNoSuchResource;
    case -492: return kStatusNumberInUse;
    default: return rc;
  }
}

}  // namespace

int32_t Filter::CreateResourceWithStatus(int16_t& failingValue, const char* name, const uint8_t block[32],
                                         uint32_t count, const char* const* serials) {
  failingValue = 0;
  // The request has room for 16 components and a name of 15 characters; a
  // caller that passes more is refused here rather than cut short.
  if (count > kMostComponents || (count > 0 && !serials)) return kStatusBadComponents;
  if (TooLong(name)) return kStatusSerialLength;
  for (uint32_t i = 0; i < count; ++i)
    if (!serials[i] || TooLong(serials[i])) return kStatusSerialLength;
  uint8_t parameter[kCreateSize] = {};
  IaclHead(parameter, kCreateOpcode, static_cast<char>(type_));
  // A fast-write resource is named after the resource it caches.
  const char* field = type_ == 'E' && count > 0 ? serials[0] : name;
  // A null name leaves the name field zeroed. Otherwise the copy stops at kLongestName characters
  // inside the zeroed 16-byte field.
  if (field) std::strncpy(reinterpret_cast<char*>(parameter + 4), field, kLongestName);
  // Without a block, the RDV area stays zero.
  if (block) std::memcpy(parameter + 20, block, kRdvBlockSize);
  plat::StoreLE32(parameter + 52, count);
  for (uint32_t i = 0; i < count; ++i)
    std::strncpy(reinterpret_cast<char*>(parameter + 56 + i * kSerialField), serials[i], kLongestName);
  uint8_t answer[8] = {};
  const int32_t rc = SendIacl(GetAdapterTarget(), parameter, sizeof parameter, answer, sizeof answer, failingValue);
  return MapCreateRefusal(rc, failingValue);
}

int32_t Filter::CreateResource(const char* name, const uint8_t block[32], uint32_t count,
                               const char* const* serials) {
  int16_t failing = 0;
  return CreateResourceWithStatus(failing, name, block, count, serials);
}

// With exact 0, the serial is looked up in the cached list on its first 14 characters, and the
// full serial of the resource found is sent. Otherwise the given serial is sent as is. When no
// match is found, target stays empty and nothing is sent.
int32_t Filter::DeleteResource(const char* serial, int16_t& failingValue, uint32_t exact) {
  failingValue = 0;
  if (!serial) return kStatusNoSuchResource;
  char target[kSerialField] = {};
  if (exact == 0) {
    Resource* r = FindResource(serial, 0);
    if (r) std::memcpy(target, r->GetSerialNumber(), kLongestName);
  } else {
    std::strncpy(target, serial, kLongestName);
  }
  if (target[0] == '\0') return kStatusNoSuchResource;
  uint8_t parameter[4 + kSerialField] = {};
  IaclHead(parameter, kDeleteOpcode, static_cast<char>(type_));
  std::memcpy(parameter + 4, target, kSerialField);
  uint8_t answer[8] = {};
  return SendIacl(GetAdapterTarget(), parameter, sizeof parameter, answer, sizeof answer, failingValue);
}

int32_t Filter::FlashResource(const char* serial, uint32_t on) {
  if (!serial || serial[0] == '\0') return kStatusNoSuchResource;
  uint8_t parameter[8 + kSerialField] = {};
  IaclHead(parameter, kFlashOpcode, static_cast<char>(type_));
  std::strncpy(reinterpret_cast<char*>(parameter + 4), serial, kLongestName);
  // Any nonzero on is sent as 1, and zero as 0.
  plat::StoreLE32(parameter + 20, on ? 1 : 0);
  uint8_t answer[8] = {};
  int16_t failing = 0;
  return SendIacl(GetAdapterTarget(), parameter, sizeof parameter, answer, sizeof answer, failing);
}

// The source filter is the one whose letter the resource reports now. Its SDS is loaded before its
// details are asked for, and the details are stored in the resource. Then this filter's SDS is
// loaded, and its defaults fill the zeroed block before CopyMatchingRdvs carries values over from
// the source view.
int32_t Filter::PrepareRoleBlock(int16_t& failingValue, Resource& resource, uint8_t block[32]) {
  char letter = 0;
  resource.GetFilterType(letter);
  Filter* source = nullptr;
  int32_t rc = GetFilterOfType(letter, source);
  if (rc != kStatusOk) return rc;
  if ((rc = source->LoadSdsWithStatus(failingValue, 0)) != kStatusOk) return rc;
  uint8_t view[kViewAnswerSize] = {};
  rc = source->GetResourceDetailsWithStatus(failingValue, resource.GetSerialNumber(), view, sizeof view);
  if (rc != kStatusOk) return rc;
  resource.StoreViewData(view);
  if ((rc = LoadSdsWithStatus(failingValue, 0)) != kStatusOk) return rc;
  std::memset(block, 0, kRdvBlockSize);
  FillDefaultRdvs(block);
  return CopyMatchingRdvs(source, &resource, this, block);
}

// Creates a resource only if serial appears among the candidates for block; the create uses the
// serial as its name and has no components.
int32_t Filter::CreateFromCandidate(int16_t& failingValue, const char* serial, const uint8_t block[32]) {
  int32_t count = 0;
  int32_t rc = GetCandidatesWithStatus(failingValue, block, count);
  if (rc != kStatusOk) return rc;
  if (count == 0) return kStatusNoCandidates;
  // IsCandidate searches from the shared cursor and moves it, so the list is rewound before the
  // search and again afterwards for later walks.
  RewindCandidates();
  const uint32_t found = IsCandidate(serial);
  RewindCandidates();
  if (!found) return kStatusNotACandidate;
  return CreateResourceWithStatus(failingValue, serial, block, 0, nullptr);
}

int32_t Filter::AttachResourceWithStatus(int16_t& failingValue, const char* serial, uint32_t number, int32_t force,
                                         uint32_t setAccess) {
  failingValue = 0;
  // Number 0 is refused outright as in use, and only a 'C' filter attaches disks.
  if (number == 0) return kStatusNumberInUse;
  if (type_ != 'C') return kStatusNoSuchFilter;
  if (!serial || serial[0] == '\0') return kStatusNoSuchResource;
  Resource resource(this, serial);
  uint8_t block[kRdvBlockSize];
  int32_t rc = PrepareRoleBlock(failingValue, resource, block);
  if (rc != kStatusOk) return rc;

  // The disk-number entry gives the bit offset and width of the number, both inside each view and
  // inside the block.
  SdsEntry numberEntry;
  if (GetSdsEntry(kSdsIdDiskNumber, numberEntry) != kStatusOk) return kStatusNoList;
  std::vector<uint32_t> used;
  const int32_t listed = RefreshResources(force);
  for (int32_t i = 0; i < listed; ++i) {
    Resource* r = nullptr;
    if (GetResource(i, r) != kStatusOk || !r) continue;
    uint8_t view[kViewAnswerSize] = {};
    // Each listed disk's view is read fresh, and any failure stops the attach before anything is
    // created.
    if ((rc = GetResourceDetailsWithStatus(failingValue, r->GetSerialNumber(), view, sizeof view)) != kStatusOk)
      return rc;
    r->StoreViewData(view);
    // Numbers go into used in ascending order, so NextFreeNumber and IsNumberFree can each walk it
    // once.
    InsertSorted(used, r->GetAttributeField(numberEntry.offset, numberEntry.width, nullptr));
  }
  if (number == kAnyNumber)
    number = NextFreeNumber(used);
  else if (!IsNumberFree(used, number))
    return kStatusNumberInUse;
  // The chosen number is written into the role block, so the create carries it.
  if ((rc = Resource::InsertBitField(block, numberEntry.offset, numberEntry.width, number)) != kStatusOk) return rc;

  if ((rc = CreateFromCandidate(failingValue, serial, block)) != kStatusOk) return rc;
  if (setAccess) {
    // The disk is the host's now: its privacy record loses the ownership
    // tag. The list is read again so that the record is written to a disk
    // the host filter lists; a failure here does not undo the attach.
    RefreshResources(1);
    int16_t ignored = 0;
    resource.SetDiskAccess(ignored, kAccessNone);
  }
  return kStatusOk;
}

int32_t Filter::AttachResource(const char* serial, uint32_t number, int32_t force) {
  int16_t failing = 0;
  return AttachResourceWithStatus(failing, serial, number, force, 1);
}

// Only a 'Y' filter makes hot spares; the disk's role block goes straight to the candidate create,
// with no number inserted.
int32_t Filter::CreateHotSpareWithStatus(int16_t& failingValue, const char* serial) {
  failingValue = 0;
  if (type_ != 'Y') return kStatusNoSuchFilter;
  if (!serial || serial[0] == '\0') return kStatusNoSuchResource;
  Resource resource(this, serial);
  uint8_t block[kRdvBlockSize];
  const int32_t rc = PrepareRoleBlock(failingValue, resource, block);
  if (rc != kStatusOk) return rc;
  return CreateFromCandidate(failingValue, serial, block);
}

int32_t Filter::CreateHotSpare(const char* serial) {
  int16_t failing = 0;
  return CreateHotSpareWithStatus(failing, serial);
}

// With no listed disks, or a failed list read, the first disk number is returned. Otherwise each
// disk's number is read; a negative or unreadable number adds nothing to used, and NextFreeNumber
// picks from the rest.
int32_t Filter::GetFreeDeviceNumberWithStatus(int16_t& failingValue, uint32_t& number, int32_t force) {
  failingValue = 0;
  if (type_ != 'C') return kStatusNoSuchFilter;
  const int32_t listed = RefreshResources(force);
  if (listed <= 0) {
    number = kFirstDiskNumber;
    return kStatusOk;
  }
  std::vector<uint32_t> used;
  int32_t rc = kStatusOk;
  for (int32_t i = 0; i < listed; ++i) {
    Resource* r = nullptr;
    if (GetResource(i, r) != kStatusOk || !r) continue;
    int32_t n = -1;
    rc = r->GetDiskNumber(failingValue, n);
    if (rc == kStatusOk && n >= 0) InsertSorted(used, static_cast<uint32_t>(n));
  }
  if (rc != kStatusOk) return rc;
  number = NextFreeNumber(used);
  return kStatusOk;
}

int32_t Filter::GetFreeDeviceNumber(uint32_t& number, int32_t force) {
  int16_t failing = 0;
  return GetFreeDeviceNumberWithStatus(failing, number, force);
}

void Filter::InsertSorted(std::vector<uint32_t>& used, uint32_t value) {
  // upper_bound puts a duplicate after its equals and keeps the vector ascending: inserting 6 into
  // {5,6,8} gives {5,6,6,8}.
  used.insert(std::upper_bound(used.begin(), used.end(), value), value);
}

// Relies on used being ascending, since the walk stops at the first value above the one asked for.
// For {5,7}, asking 6 returns 1 when it reaches 7, while asking 7 returns 0.
uint32_t Filter::IsNumberFree(const std::vector<uint32_t>& used, uint32_t value) {
  for (uint32_t v : used) {
    if (v == value) return 0;
    if (v > value) return 1;
  }
  return 1;
}

// Returns one past the first used value that is followed by a gap, else one past the largest.
// {5,6,8} gives 7, {5,6} gives 7, {7,8} gives 9, and an empty list gives kFirstDiskNumber.
// Duplicates open no gap, because a 6 after a 6 is not greater than 7.
uint32_t Filter::NextFreeNumber(const std::vector<uint32_t>& used) {
  if (used.empty()) return kFirstDiskNumber;
  for (size_t i = 0; i + 1 < used.size(); ++i)
    if (used[i + 1] > used[i] + 1) return used[i] + 1;
  return used.back() + 1;
}
