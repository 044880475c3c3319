// A filter's list of resources: read from the adapter in pages of 16, read
// a second time when the adapter's count changes under the reading, walked
// with cursors and searched.
#include <cstring>
#include <new>

#include "filter.h"
#include "iacl.h"
#include "listpage.h"
#include "platform/bytes.h"
#include "resource.h"
#include "status.h"
#include "transaction.h"

namespace {

// Keeps the filter's array of Resource objects filled from the adapter. RefreshResources asks for
// the count, allocates that many slots and reads the list page by page, appending each entry
// through AddResource; it reuses the cached list unless forced or not yet loaded. Two counters
// govern the array: expectedResourceCount_ is the number of slots and loadedResourceCount_ the
// number of entries actually filled, with -1 meaning no list. Filled entries are contiguous from
// index 0. Cursor walks, kind filters, searches and the usage sort all read this array, and most
// refresh it first.
constexpr uint8_t kCountOpcode = 2;
constexpr uint8_t kListOpcode = 3;
constexpr uint8_t kBulkOpcode = 45;
constexpr uint32_t kBulkEntries = 24;
// The count value for a list the adapter has not loaded; QueryResourceCount passes it on, and
// RefreshResources then leaves the filter with no list.
constexpr uint32_t kNotLoaded = 0xFFFFFFFF;

}  // namespace

int32_t Filter::RefreshResources(int32_t force) {
  // On the reuse path only the cursors are reset, and the array and counts stay. force must equal
  // exactly 1 to reread; any other nonzero value counts as not forced.
  if (loadedResourceCount_ != -1 && force != 1) {
    resourceCursor_ = arrayCursor_ = nonArrayCursor_ = 0;
    return loadedResourceCount_;
  }
  Transaction t(GetAdapterTarget(), 2, 101, 6);
  const uint32_t count = QueryResourceCount(t);
  // A failed count request also returns 0, so it reads as an empty list rather than as an error.
  if (count == 0 || count == kNotLoaded) {
    FreeResources();
    expectedResourceCount_ = 0;
    loadedResourceCount_ = count == 0 ? 0 : -1;
    return loadedResourceCount_;
  }
  // A read that fills fewer entries than counted, as when a page fails, is freed and read once
  // more with the same count. A second shortfall leaves no list and returns -1.
  for (int pass = 0; pass < 2; ++pass) {
    if (AllocateResources(static_cast<int32_t>(count)) != kStatusOk) return -1;
    expectedResourceCount_ = static_cast<int32_t>(count);
    ReadList(t, count);
    resourceCursor_ = arrayCursor_ = nonArrayCursor_ = 0;
    if (loadedResourceCount_ == static_cast<int32_t>(count)) break;
    FreeResources();
  }
  if (loadedResourceCount_ == -1) return -1;
  // A usage filter's own letter is its resources' usage, known at once. Any
  // other list has its usage resolved when a usage is first asked for:
  // resolving reads the six usage filters' lists, which a caller that
  // wants only serials, views or components (a search, a look-up, a fast-
  // write check) never uses.
  if (IsDiskUsageType(static_cast<char>(type_)))
    AssignResourceUsage(expectedResourceCount_, resources_);
  else if (type_ != 'X')
    usagePending_ = true;
  return loadedResourceCount_;
}

// Pages of 16 from index 0; a failing page is left out.
int32_t Filter::ReadList(Transaction& t, uint32_t count) {
  loadedResourceCount_ = 0;
  // A count of 40 gives 3 pages: 16 entries from 0, 16 from 16 and 8 from 32.
  const uint32_t pages = (count + kPageEntries - 1) / kPageEntries;
  for (uint32_t p = 0; p < pages; ++p) {
    const uint32_t first = p * kPageEntries;
    QueryResourcePage(t, first, std::min(kPageEntries, count - first));
  }
  return kStatusOk;
}

uint32_t Filter::QueryResourceCount(Transaction& t) {
  uint8_t parameter[4];
  IaclHead(parameter, kCountOpcode, static_cast<char>(type_));
  uint8_t answer[12] = {};
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(answer, sizeof answer);
  if (t.Execute() != kTrxOk) return 0;
  const uint32_t count = plat::LoadLE32(answer + 8);
  // A count above kMostResources is taken as damaged and becomes 0, except the not-loaded value,
  // which is passed on.
  return count > kMostResources && count != kNotLoaded ? 0 : count;
}

int32_t Filter::QueryResourcePage(Transaction& t, uint32_t first, uint32_t count) {
  // The signed test also stops counts above INT32_MAX.
  if (static_cast<int32_t>(count) <= 0) return kStatusOk;
  if (count > kMostResources) count = kMostResources;
  uint8_t* answer = new (std::nothrow) uint8_t[8 + kSnsSize * count]();
  if (!answer) return kStatusOutOfMemory;
  uint8_t parameter[12];
  IaclHead(parameter, kListOpcode, static_cast<char>(type_));
  plat::StoreLE32(parameter + 4, first);
  plat::StoreLE32(parameter + 8, count);
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(answer, 8 + kSnsSize * count);
  const int32_t rc = t.Execute();
  if (rc == kTrxOk) {
    // The word at offset 4 is read as the byte length of the entries. Entries are taken up to the
    // smaller of that and the count asked for, so a short answer adds fewer.
    const uint32_t n = std::min(count, plat::LoadLE32(answer + 4) / kSnsSize);
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = answer + 8 + i * kSnsSize;
      char serial[16] = {};
      std::memcpy(serial, e, 15);
      AddResource(serial, e + 16);
    }
  }
  delete[] answer;
  return rc;
}

int32_t Filter::AllocateResources(int32_t n) {
  FreeResources();
  if (n <= 0) return kStatusOk;
  resources_ = new (std::nothrow) Resource*[n]();
  if (!resources_) return kStatusOutOfMemory;
  expectedResourceCount_ = n;
  return kStatusOk;
}

int32_t Filter::AddResource(const char* serial, const uint8_t bytes[4]) {
  // When there is no array, or every slot is filled, the entry is dropped and kStatusOk is still
  // returned.
  if (!resources_ || loadedResourceCount_ >= expectedResourceCount_) return kStatusOk;
  Resource* r = new (std::nothrow) Resource(this);
  if (!r) return kStatusOutOfMemory;
  r->SetIdentityFull(serial, bytes);
  if (loadedResourceCount_ < 0) loadedResourceCount_ = 0;
  resources_[loadedResourceCount_++] = r;
  return kStatusOk;
}

int32_t Filter::AddResourceEntry(const char* serial, const uint8_t bytes[2]) {
  const uint8_t four[4] = {bytes[0], bytes[1], 0, 0};
  return AddResource(serial, four);
}

void Filter::FreeResources() {
  if (resources_) {
    // Deletes across all slots. Unfilled slots are null from the zeroing new, and deleting them
    // does nothing.
    for (int32_t i = 0; i < expectedResourceCount_; ++i) delete resources_[i];
    delete[] resources_;
  }
  resources_ = nullptr;
  usagePending_ = false;
  // Both counts at -1 mean no list, so NextResource and GetResource report kStatusNoList.
  expectedResourceCount_ = -1;
  loadedResourceCount_ = -1;
  resourceCursor_ = 0;
}

int32_t Filter::NextResource(Resource*& resource) {
  resource = nullptr;
  if (loadedResourceCount_ == -1) return kStatusNoList;
  // Walks every slot, not only the filled ones, so a slot left empty by a short read yields
  // kStatusOk with a null resource; NextResourceEntryFull turns that null into kStatusNoList.
  if (resourceCursor_ >= expectedResourceCount_) return kStatusEndOfList;
  resource = resources_[resourceCursor_++];
  return kStatusOk;
}

int32_t Filter::NextResourceEntryFull(char* serial, uint8_t bytes[4]) {
  Resource* r = nullptr;
  if (NextResource(r) != kStatusOk || !r) {
    // At the end of the walk or on an empty slot, the outputs are zeroed: 16 serial bytes and 4
    // identity bytes.
    if (serial) std::memset(serial, 0, 16);
    if (bytes) std::memset(bytes, 0, 4);
    return kStatusNoList;
  }
  r->GetIdentityFull(serial, bytes);
  return kStatusOk;
}

int32_t Filter::NextResourceEntry(char* serial, uint8_t bytes[2]) {
  uint8_t four[4] = {};
  const int32_t rc = NextResourceEntryFull(serial, four);
  // Only the first two identity bytes are copied out, and they are zeros once the walk has ended.
  if (bytes) std::memcpy(bytes, four, 2);
  return rc;
}

int32_t Filter::GetResource(int32_t index, Resource*& resource) {
  resource = nullptr;
  if (loadedResourceCount_ == -1) return kStatusNoList;
  // Bounded by the slot count, so an index in range can still give null.
  if (index < 0 || index >= expectedResourceCount_) return kStatusBadIndex;
  resource = resources_[index];
  return kStatusOk;
}

namespace {

// The next listed resource from `cursor` whose array flag is `wanted`.
int32_t NextOfKind(Filter& f, int32_t& cursor, uint32_t wanted, Resource*& resource) {
  resource = nullptr;
  if (f.GetLoadedCount() == -1) return kStatusNoList;
  while (cursor < f.GetResourceCount()) {
    Resource* r = nullptr;
    f.GetResource(cursor, r);
    if (!r) {
      ++cursor;
      continue;
    }
    uint32_t flag = 0;
    const int32_t rc = r->IsArray(flag);
    // An IsArray failure returns before the cursor moves, so the next call asks the same resource
    // again.
    if (rc != kStatusOk) return rc;
    ++cursor;
    if (flag == wanted) {
      resource = r;
      return kStatusOk;
    }
  }
  return kStatusEndOfList;
}

// Counts with its own cursor, so the filter's array and non-array walks are not disturbed. Any
// failure other than reaching the end resets the count to 0 and is returned.
int32_t CountOfKind(Filter& f, uint32_t wanted, int32_t& count) {
  count = 0;
  int32_t cursor = 0;
  Resource* r = nullptr;
  int32_t rc;
  while ((rc = NextOfKind(f, cursor, wanted, r)) == kStatusOk) ++count;
  if (rc == kStatusEndOfList) return kStatusOk;
  count = 0;
  return rc;
}

}  // namespace

// Each kind keeps its own cursor, which RefreshResources resets to 0.
int32_t Filter::NextArray(Resource*& resource) { return NextOfKind(*this, arrayCursor_, 1, resource); }
int32_t Filter::CountArrays(int32_t& count) { return CountOfKind(*this, 1, count); }
int32_t Filter::NextNonArray(Resource*& resource) { return NextOfKind(*this, nonArrayCursor_, 0, resource); }
int32_t Filter::CountNonArrays(int32_t& count) { return CountOfKind(*this, 0, count); }

int32_t Filter::SortResourcesByUsage(int32_t force) {
  const int32_t count = RefreshResources(force);
  // Insertion sort: stable, each entry behind those of equal or smaller code.
  for (int32_t i = 1; i < loadedResourceCount_; ++i) {
    Resource* r = resources_[i];
    int32_t j = i;
    // Only filled entries are sorted, and these are all non-null.
    while (j > 0 && resources_[j - 1]->UsageCode() > r->UsageCode()) {
      resources_[j] = resources_[j - 1];
      --j;
    }
    resources_[j] = r;
  }
  return count;
}

int32_t Filter::CountFastWriteResources(int32_t force) {
  RefreshResources(force);
  if (loadedResourceCount_ == -1) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < loadedResourceCount_; ++i)
    if (resources_[i] && resources_[i]->HasFastWrite() == 1) ++n;
  return n;
}

Resource* Filter::FindResource(const char* serial, int32_t force) {
  RefreshResources(force);
  if (!serial || loadedResourceCount_ <= 0) return nullptr;
  // Matches on the first 14 characters, and the first match in list order wins.
  for (int32_t i = 0; i < loadedResourceCount_; ++i)
    if (resources_[i] && std::strncmp(resources_[i]->GetSerialNumber(), serial, 14) == 0) return resources_[i];
  return nullptr;
}

// Searches the list as it stands, with no refresh, and compares whole serials through
// SerialEquals.
Resource* Filter::FindResourceExact(const char* serial) {
  if (!serial || loadedResourceCount_ <= 0) return nullptr;
  for (int32_t i = 0; i < loadedResourceCount_; ++i)
    if (resources_[i] && resources_[i]->SerialEquals(serial)) return resources_[i];
  return nullptr;
}

uint32_t Filter::ContainsResource(const char* serial, uint32_t whole, int32_t force) {
  RefreshResources(force);
  if (!serial || loadedResourceCount_ <= 0) return 0;
  // whole equal to 1 compares 15 characters; any other value compares 14.
  const size_t n = whole == 1 ? 15 : 14;
  for (int32_t i = 0; i < loadedResourceCount_; ++i)
    if (resources_[i] && std::strncmp(resources_[i]->GetSerialNumber(), serial, n) == 0) return 1;
  // A fast-write filter also counts a serial that appears as a component of one of its resources.
  if (type_ == 'E')
    for (int32_t i = 0; i < loadedResourceCount_; ++i)
      if (resources_[i] && resources_[i]->HasComponent(serial, 0)) return 1;
  return 0;
}

Resource* Filter::FindResourceContaining(const char* serial, int32_t force) {
  RefreshResources(force);
  if (!serial || loadedResourceCount_ <= 0) return nullptr;
  for (int32_t i = 0; i < loadedResourceCount_; ++i)
    if (resources_[i] && resources_[i]->HasComponent(serial, 0)) return resources_[i];
  return nullptr;
}

uint32_t Filter::MatchResource(const char* pattern, int32_t force) {
  if (!pattern) return 0;
  RefreshResources(force);
  for (int32_t i = 0; i < loadedResourceCount_; ++i)
    if (resources_[i] && WildcardMatch(resources_[i]->GetSerialNumber(), pattern, 14)) return 1;
  return 0;
}

// Symmetric, so either side may hold the wildcards. The comparison ends as a match at the first
// terminator or '*' on either side, or after n characters, and '?' on either side matches any
// character. 'AB?D' against 'ABCD' matches, 'AB*' against 'ABXYZ' matches at index 2, 'AB' against
// 'ABCD' matches at the terminator, and 'ABC' against 'ABD' fails at index 2.
uint32_t Filter::WildcardMatch(const char* a, const char* b, uint32_t n) {
  if (!a || !b) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (a[i] == '\0' || b[i] == '\0') return 1;
    if (a[i] == '*' || b[i] == '*') return 1;
    if (a[i] != b[i] && a[i] != '?' && b[i] != '?') return 0;
  }
  return 1;
}

int32_t Filter::LoadResourceComponents(Resource* resource, uint32_t& total) {
  if (!resource) return kStatusNoSuchEntry;
  return resource->LoadComponents(total, 0);
}

int32_t Filter::ReadBulkComponents(Transaction& t, Resource* resource, uint32_t& count) {
  count = 0;
  if (!resource) return kStatusNoSuchEntry;
  uint8_t parameter[28] = {};
  // The parameter is the head, the 15-byte serial at 4 in a zeroed field, and the most entries
  // wanted, 24, at 24.
  IaclHead(parameter, kBulkOpcode, static_cast<char>(type_));
  std::memcpy(parameter + 4, resource->GetSerialNumber(), 15);
  plat::StoreLE32(parameter + 24, kBulkEntries);
  uint8_t* answer = new (std::nothrow) uint8_t[8 + kBulkEntries * kSnsSize]();
  if (!answer) return kStatusOutOfMemory;
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(answer, 8 + kBulkEntries * kSnsSize);
  int32_t rc = t.Execute();
  if (rc == kTrxOk) {
    // The answer holds at most 24 entries, whatever its length word says.
    count = std::min(kBulkEntries, plat::LoadLE32(answer + 4) / kSnsSize);
    for (uint32_t i = 0; i < count && rc == kTrxOk; ++i) {
      const uint8_t* e = answer + 8 + i * kSnsSize;
      char serial[16] = {};
      std::memcpy(serial, e, 15);
      // Adding stops at the first entry AddComponent refuses, and that status is returned.
      rc = resource->AddComponent(serial, e + 16);
    }
  }
  delete[] answer;
  return rc;
}
