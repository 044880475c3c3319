// The candidates for a new resource: the existing resources the adapter
// would accept for the attribute values of an RDV block, read in pages of
// 16, walked, searched and ordered by their place on the loops.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "filter.h"
#include "iacl.h"
#include "listpage.h"
#include "physicalposition.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

// Fetches from the adapter the resources it would accept as candidates for an RDV block, keeps
// them as Resource objects owned by the filter, and lets callers walk, index, search and reorder
// them. GetCandidatesWithStatus drives the flow. It asks for the total with one request, sizes the
// candidate array to that total, then asks for pages of up to kPageEntries entries and appends
// each entry through AddCandidate. A single cursor, candidateCursor_, is shared by NextCandidate
// and IsCandidate, so a search uses up the walk and callers must rewind around it. FreeCandidates
// runs at the start of each allocation; it deletes the stored candidates and marks the count
// unknown with -1.
constexpr uint8_t kCandidateCountOpcode = 5;
constexpr uint8_t kCandidateListOpcode = 6;
constexpr uint8_t kHardwareInquiryOpcode = 16;
// No adapter offers more candidates than it has resources; a larger total
// is a damaged answer.
constexpr int32_t kMostCandidates = 4096;
constexpr int16_t kConflicts = -492;
constexpr int16_t kOutOfLimits = -485;
constexpr int16_t kNotOnLoop = -14;

}  // namespace

// Builds the parameter as the IACL head, then the 32-byte block at offset 4. For the list opcode
// it adds the first index and the entry count as little-endian words at 36 and 40, so the
// parameter grows from 36 to 44 bytes. An application failure whose failing value is one of the
// two known refusals becomes a filter status. Every other result, including other application
// failures, is returned unchanged, with failingValue left for the caller to read.
int32_t Filter::CandidateRequest(int16_t& failingValue, uint8_t opcode, const uint8_t block[32], uint32_t first,
                                 uint32_t count, void* answer, uint32_t length, Transaction& t) {
  uint8_t parameter[44] = {};
  IaclHead(parameter, opcode, static_cast<char>(type_));
  std::memcpy(parameter + 4, block, kRdvBlockSize);
  uint32_t size = 36;
  if (opcode == kCandidateListOpcode) {
    plat::StoreLE32(parameter + 36, first);
    plat::StoreLE32(parameter + 40, count);
    size = 44;
  }
  t.SetParameterDdr(parameter, size);
  t.SetStatusDdr(answer, length);
  const int32_t rc = t.Execute(failingValue);
  if (rc != kTrxApplicationFailure) return rc;
  if (failingValue == kConflicts) return kStatusRdvConflict;
  if (failingValue == kOutOfLimits) return kStatusNotACandidate;
  return rc;
}

int32_t Filter::GetCandidateTotalWithStatus(int16_t& failingValue, const uint8_t block[32], int32_t& total) {
  Transaction t(GetAdapterTarget(), 2, 101, 6);
  uint8_t answer[12] = {};
  const int32_t rc = CandidateRequest(failingValue, kCandidateCountOpcode, block, 0, 0, answer, sizeof answer, t);
  // The total is the little-endian word at offset 8 of the answer, and it is read only when the
  // request succeeded; a refusal yields 0.
  total = rc == kStatusOk ? static_cast<int32_t>(plat::LoadLE32(answer + 8)) : 0;
  // A negative or oversized total, such as 5000, is treated as no candidates rather than used to
  // size an allocation.
  if (total < 0 || total > kMostCandidates) total = 0;
  // candidateCount_ holds the total until a list is allocated; AllocateCandidates and
  // GetCandidatesWithStatus overwrite it later.
  candidateCount_ = total;
  return rc;
}

int32_t Filter::GetCandidateTotal(const uint8_t block[32], int32_t& total) {
  int16_t failing = 0;
  return GetCandidateTotalWithStatus(failing, block, total);
}

int32_t Filter::GetCandidatePageWithStatus(int16_t& failingValue, const uint8_t block[32], uint32_t first,
                                           int32_t count) {
  failingValue = 0;
  // A zero or negative count asks nothing of the adapter and succeeds.
  if (count <= 0) return kStatusOk;
  count = std::min<int32_t>(count, kMostCandidates);
  // The answer is an 8-byte header followed by one kSnsSize entry per requested candidate; the
  // clamp above bounds this allocation.
  const uint32_t length = 8 + kSnsSize * static_cast<uint32_t>(count);
  uint8_t* answer = new (std::nothrow) uint8_t[length]();
  if (!answer) return kStatusOutOfMemory;
  Transaction t(GetAdapterTarget(), 2, 101, 6);
  const int32_t rc = CandidateRequest(failingValue, kCandidateListOpcode, block, first,
                                      static_cast<uint32_t>(count), answer, length, t);
  if (rc == kStatusOk) {
    // Entries the answer leaves unfilled are added empty, as the page was
    // asked for; a full list refuses them and that is not a failure.
    for (int32_t i = 0; i < count; ++i) {
      // Each entry holds a 15-byte serial, copied into a zeroed 16-byte buffer so it is always
      // terminated. At offset 16 it holds two identity bytes, which AddCandidateEntry widens to
      // four with zeros.
      const uint8_t* e = answer + 8 + i * kSnsSize;
      char serial[16] = {};
      std::memcpy(serial, e, 15);
      AddCandidateEntry(serial, e + 16);
    }
  }
  delete[] answer;
  return rc;
}

int32_t Filter::GetCandidatePage(const uint8_t block[32], uint32_t first, int32_t count) {
  int16_t failing = 0;
  return GetCandidatePageWithStatus(failing, block, first, count);
}

int32_t Filter::GetCandidatesWithStatus(int16_t& failingValue, const uint8_t block[32], int32_t& count) {
  count = 0;
  int32_t total = 0;
  int32_t rc = GetCandidateTotalWithStatus(failingValue, block, total);
  // A refusal or no candidate leaves an empty list, not none.
  if (rc != kStatusOk || total < 1) {
    const int32_t allocated = AllocateCandidates(0);
    // A refusal returns the adapter's status. An empty total returns the allocation result, so
    // running out of memory is still reported.
    return rc != kStatusOk ? rc : allocated;
  }
  if ((rc = AllocateCandidates(total)) != kStatusOk) return rc;
  // A page that fails is asked again by the next request, but never more
  // requests than the pages the total needs.
  const int32_t pages = (total + static_cast<int32_t>(kPageEntries) - 1) / static_cast<int32_t>(kPageEntries);
  int32_t first = 0;
  for (int32_t p = 0; p < pages && first < total; ++p) {
    const int32_t page = std::min<int32_t>(kPageEntries, total - first);
    rc = GetCandidatePageWithStatus(failingValue, block, static_cast<uint32_t>(first), page);
    // first moves on only after a page succeeds, so a failed page shifts the remaining requests
    // back. The rc returned is that of the final request.
    if (rc == kStatusOk) first += page;
  }
  // The count reported is what was actually stored, which can be below the total when pages failed
  // or came back short.
  candidateCount_ = candidatesStored_;
  candidateCursor_ = 0;
  count = candidatesStored_;
  return rc;
}

int32_t Filter::GetCandidates(const uint8_t block[32], int32_t& count) {
  int16_t failing = 0;
  return GetCandidatesWithStatus(failing, block, count);
}

// Always frees the previous list first. A zero count still allocates one null slot, so candidates_
// is non-null and an empty list stays distinct from no list, which reports kStatusNoCandidateList.
int32_t Filter::AllocateCandidates(int32_t n) {
  FreeCandidates();
  if (n < 0) n = 0;
  candidates_ = new (std::nothrow) Resource*[n > 0 ? n : 1]();
  if (!candidates_) return kStatusOutOfMemory;
  candidateSlots_ = n;
  candidateCount_ = n;
  return kStatusOk;
}

// Appends at candidatesStored_. Once every slot is used, further entries are refused with
// kStatusCandidateEnd, which page reading ignores.
int32_t Filter::AddCandidate(const char* serial, const uint8_t bytes[4]) {
  if (!candidates_) return kStatusNoCandidateList;
  if (candidatesStored_ >= candidateSlots_) return kStatusCandidateEnd;
  Resource* r = new (std::nothrow) Resource(this);
  if (!r) return kStatusOutOfMemory;
  r->SetIdentityFull(serial, bytes);
  candidates_[candidatesStored_++] = r;
  return kStatusOk;
}

int32_t Filter::AddCandidateEntry(const char* serial, const uint8_t bytes[2]) {
  const uint8_t full[4] = {bytes[0], bytes[1], 0, 0};
  return AddCandidate(serial, full);
}

// Walks the stored candidates with the shared cursor, and resource is null on every failure.
// Returned pointers stay owned by the filter and are deleted by the next FreeCandidates.
int32_t Filter::NextCandidate(Resource*& resource) {
  resource = nullptr;
  if (!candidates_) return kStatusNoCandidateList;
  if (candidateCursor_ >= candidatesStored_) return kStatusCandidateEnd;
  resource = candidates_[candidateCursor_++];
  return kStatusOk;
}

// Copies the next candidate's identity out in four-byte form; nothing is written when the walk
// fails.
int32_t Filter::NextCandidateEntryFull(char* serial, uint8_t bytes[4]) {
  Resource* r = nullptr;
  const int32_t rc = NextCandidate(r);
  if (rc == kStatusOk) r->GetIdentityFull(serial, bytes);
  return rc;
}

// The same walk as above, but copying the identity out in two-byte form.
int32_t Filter::NextCandidateEntry(char* serial, uint8_t bytes[2]) {
  Resource* r = nullptr;
  const int32_t rc = NextCandidate(r);
  if (rc == kStatusOk) r->GetIdentity(serial, bytes);
  return rc;
}

int32_t Filter::GetCandidate(int32_t index, Resource*& resource) {
  resource = nullptr;
  if (!candidates_) return kStatusNoCandidateList;
  // The index must be below both the announced count and the number actually stored, so slots left
  // empty by failed pages are never returned.
  if (index < 0 || index >= candidateCount_ || index >= candidatesStored_) return kStatusCandidateEnd;
  resource = candidates_[index];
  return kStatusOk;
}

void Filter::FreeCandidates() {
  // Stored entries are deleted before the array, and the loop tests candidates_, so a call with no
  // list does nothing.
  for (int32_t i = 0; candidates_ && i < candidatesStored_; ++i) delete candidates_[i];
  delete[] candidates_;
  candidates_ = nullptr;
  candidateSlots_ = candidatesStored_ = candidateCursor_ = 0;
  // -1 marks the count as unknown, distinct from the 0 of an empty list.
  candidateCount_ = -1;
}

// Searches from the current cursor onward and leaves the cursor just past the match, or at the
// end; callers rewind before and after, as CreateFromCandidate does.
uint32_t Filter::IsCandidate(const char* serial) {
  if (!serial) return 0;
  while (candidates_ && candidateCursor_ < candidatesStored_)
    if (candidates_[candidateCursor_++]->SerialEquals(serial)) return 1;
  return 0;
}

// Builds a block of default RDVs from this filter's SDS, with the block-size default replaced by
// the resource's own block size. It asks for that block's candidates and returns the first whose
// serial matches on 14 characters. Finding none still returns kStatusOk, with candidate null.
int32_t Filter::FindResourceInCandidates(Resource* resource, Resource*& candidate) {
  candidate = nullptr;
  if (!resource) return kStatusNoSuchEntry;
  uint32_t blockSize = 0;
  int32_t rc = resource->GetBlockSize(blockSize);
  if (rc != kStatusOk) return rc;
  // The SDS is loaded only if it never has been; a negative entry count marks it as unloaded.
  if (sdsEntryCount_ < 0 && (rc = LoadSds(0)) != kStatusOk) return rc;
  const uint32_t n = sdsEntryCount_ > 0 ? static_cast<uint32_t>(sdsEntryCount_) : 0;
  // The edit is made on a copy, so the filter's stored SDS defaults stay unchanged.
  std::vector<SdsEntry> entries(SdsEntries(), SdsEntries() + n);
  for (SdsEntry& e : entries)
    if (e.id == kSdsIdBlockSize) {
      e.def = blockSize;
      break;
    }
  uint8_t block[kRdvBlockSize];
  BuildDefaultRdvs(n, entries.data(), block);
  int32_t count = 0;
  if ((rc = GetCandidates(block, count)) != kStatusOk) return rc;
  for (int32_t i = 0; i < candidatesStored_; ++i)
    if (std::strncmp(candidates_[i]->GetSerialNumber(), resource->GetSerialNumber(), 14) == 0) {
      candidate = candidates_[i];
      break;
    }
  return kStatusOk;
}

// Asks the adapter for each candidate's physical position, reusing one transaction, and
// insertion-sorts candidates_ and positions together while counting candidates on port A.
int32_t Filter::SortCandidatesByPosition(int32_t& portACount) {
  portACount = 0;
  if (!candidates_) return kStatusNoCandidateListToSort;
  const int32_t n = candidatesStored_;
  if (n == 0) return kStatusOk;
  std::vector<PhysicalPosition> positions;
  try {
    positions.resize(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return kStatusOutOfMemory;
  }
  Transaction t(GetAdapterTarget(), 2, 101, 6);
  for (int32_t i = 0; i < n; ++i) {
    Resource* c = candidates_[i];
    uint8_t parameter[20] = {};
    IaclHead(parameter, kHardwareInquiryOpcode, 'D');
    std::memcpy(parameter + 4, c->GetSerialNumber(), 15);
    uint8_t answer[16] = {};
    t.SetParameterDdr(parameter, sizeof parameter);
    t.SetStatusDdr(answer, sizeof answer);
    int16_t failing = 0;
    const int32_t rc = t.Execute(failing);
    PhysicalPosition pos;
    // A resource off the loop, or a network or DSB failure, gets an unknown position with 255 in
    // both fields instead of ending the sort. Any other result, including other failures, is read
    // from the answer at offset 8.
    if ((rc == kTrxApplicationFailure && failing == kNotOnLoop) || rc == kTrxNetworkFailure ||
        rc == kTrxDsbFailure)
      pos.Set(PhysicalPosition::kUnknown, 255, 255);
    else
      pos.SetFromReply(answer + 8);
    if (pos.GetPort() == 'A') ++portACount;
    // Insertion in front of the first earlier candidate that sits further
    // along: equal positions keep their list order.
    int32_t at = i;
    // With positions already ordered p1, p3 and a new p2, the search stops at p3, so p3 and its
    // candidate move up one slot and p2 takes p3's old place.
    for (int32_t j = 0; j < i; ++j)
      if (positions[j].IsAfter(pos)) {
        at = j;
        break;
      }
    for (int32_t j = i; j > at; --j) {
      positions[j] = positions[j - 1];
      candidates_[j] = candidates_[j - 1];
    }
    positions[at] = pos;
    candidates_[at] = c;
  }
  return kStatusOk;
}
