// One resource kind of one adapter, named by its type letter: the library's
// view of the adapter's filter. A filter knows whether the adapter has this
// kind at all; every question about its resources goes to the adapter as an
// IACL filter request.
#pragma once

#include <cstdint>
#include <vector>

#include "address.h"
#include "sds.h"

class Adapter;
class Pfa;
class Resource;
class Transaction;

class Filter {
 public:
  // Asks the adapter whether it has the filter (IACL opcode 1). The first
  // present 'D' filter of the process opens the shared predictive-failure
  // file; the last one to go closes it.
  Filter(Adapter* adapter, char type, const char* name);
  Filter(Adapter* adapter, char type);
  ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // IACL opcode 1: the transaction's result; value = the answer's data word
  // on success, else 0.
  int32_t CheckPresenceWithStatus(uint32_t& value, int16_t& failingValue);
  int32_t CheckPresence(uint32_t& value);
  uint32_t IsPresent() const { return present_; }

  // IACL opcode 4: the view of a resource into the caller's buffer (52
  // bytes). 102 for an empty serial (nothing sent) or an unknown one (-495),
  // 110 for an offline resource (-24), 109 while the configuration is in
  // transition (-17); other results as the transaction gives them.
  int32_t GetResourceDetailsWithStatus(int16_t& failingValue, const char* serial, void* buffer, uint32_t length);
  int32_t GetResourceDetails(const char* serial, void* buffer, uint32_t length);

  Adapter* GetAdapter() const { return adapter_; }
  // Every request of this filter and its resources goes there.
  const AdapterAddress& GetAdapterTarget() const;
  // This filter for its own letter, else the adapter's filter of the letter;
  // 101 when the adapter has none.
  int32_t GetFilterOfType(char letter, Filter*& filter);
  // The adapter's level code ("10" reads 0x3130); the adapter's status.
  int32_t GetAdapterType(uint32_t& code);
  // The adapter's 8-character serial number, or null.
  const char* GetAdapterSerialNumber();
  uint32_t GetAdapterNodeNumber() const;
  char GetType() const { return static_cast<char>(type_); }
  uint8_t GetTypeByte() const { return type_; }
  const char* GetName() const { return name_; }
  bool IsArrayFilter() const;
  static bool IsDiskUsageType(char letter);

  // The shared predictive-failure file: 101 on a filter other than 'D', 2
  // when there is none or it reports an error.
  int32_t GetPfaFile(Pfa*& pfa) const;

  // The resource list, read in pages of 16 (filter_list.cpp).
  // Loads the list unless it is loaded and force is not 1; the loaded count,
  // -1 when two readings of the list disagree.
  int32_t RefreshResources(int32_t force);
  uint32_t QueryResourceCount(Transaction& t);
  int32_t QueryResourcePage(Transaction& t, uint32_t first, uint32_t count);
  int32_t AllocateResources(int32_t n);
  void SetResourceCount(int32_t n) { expectedResourceCount_ = n; }
  int32_t GetLoadedCount() const { return loadedResourceCount_; }
  int32_t GetResourceCount() const { return expectedResourceCount_; }
  int32_t AddResource(const char* serial, const uint8_t bytes[4]);
  int32_t AddResourceEntry(const char* serial, const uint8_t bytes[2]);
  void FreeResources();
  void RewindResources() { resourceCursor_ = 0; }
  // 9 at the end, 2 without a list.
  int32_t NextResource(Resource*& resource);
  int32_t NextResourceEntryFull(char* serial, uint8_t bytes[4]);
  int32_t NextResourceEntry(char* serial, uint8_t bytes[2]);
  // 107 for an index outside the list, 2 without a list.
  int32_t GetResource(int32_t index, Resource*& resource);
  void RewindArrays() { arrayCursor_ = 0; }
  int32_t NextArray(Resource*& resource);
  int32_t CountArrays(int32_t& count);
  void RewindNonArrays() { nonArrayCursor_ = 0; }
  int32_t NextNonArray(Resource*& resource);
  int32_t CountNonArrays(int32_t& count);
  int32_t SortResourcesByUsage(int32_t force);
  int32_t CountFastWriteResources(int32_t force);

  // Searches; each refreshes first with the force flag unless said.
  Resource* FindResource(const char* serial, int32_t force);
  Resource* FindResourceExact(const char* serial);  // no refresh
  uint32_t ContainsResource(const char* serial, uint32_t whole, int32_t force);
  Resource* FindResourceContaining(const char* serial, int32_t force);
  uint32_t MatchResource(const char* pattern, int32_t force);
  static uint32_t WildcardMatch(const char* a, const char* b, uint32_t n);
  int32_t LoadResourceComponents(Resource* resource, uint32_t& total);
  // IACL opcode 45: up to 24 components in one answer.
  int32_t ReadBulkComponents(Transaction& t, Resource* resource, uint32_t& count);

  // Usage resolution (filter_usage.cpp).
  struct StateStructure_t {
    uint8_t letter = 0;
    uint32_t usage = 0;
    std::vector<Resource*> resources;  // borrowed from the letter's filter
  };
  int32_t AssignResourceUsage(int32_t count, Resource* const* list);
  int32_t CollectStateResources(StateStructure_t& state, int32_t force);
  static uint32_t IsInState(const StateStructure_t& state, const char* serial);
  static void ClearState(StateStructure_t& state) { state.resources.clear(); }
  uint32_t ResolveDiskParent(Resource* disk, int32_t force);
  // Gives the listed resources their usage when a reading of the list left
  // it to be asked for: the first resource whose usage is wanted has the
  // whole list resolved, as the reading itself would have.
  void ResolvePendingUsage();

  // Attribute descriptors and RDV blocks (filter_sds.cpp).
  int32_t LoadSdsWithStatus(int16_t& failingValue, int32_t force);
  int32_t LoadSds(int32_t force);
  // Keeps a copy of a Get MetaData answer (head and data). An answer whose
  // entries reach past its data, or whose entry would place a value outside
  // the 32-byte block or has a width the blocks cannot hold, is refused
  // (118) and the old table stays.
  int32_t StoreSds(const uint8_t* answer, uint32_t length);
  int32_t GetSdsEntryCount() const { return sdsEntryCount_; }
  int32_t GetComponentLimits(uint32_t& smallest, uint32_t& largest) const;
  const SdsEntry* FirstSdsEntry();
  const SdsEntry* NextSdsEntry();
  // The entry at `index` in SDS order; null when the index is not below
  // GetSdsEntryCount (or no table was read). The cursor does not move.
  const SdsEntry* SdsEntryAt(int32_t index) const;
  int32_t GetSdsEntry(uint8_t id, SdsEntry& entry) const;
  static bool HasSdsEntry(const Filter* filter, uint8_t id);
  int32_t FillDefaultRdvs(uint8_t block[32]) const;
  static int32_t BuildDefaultRdvs(uint32_t n, const SdsEntry* entries, uint8_t block[32]);
  // 0, 350 (a value outside its limits, off its step or not in its
  // doubling series) or the SDS read's code.
  int32_t ValidateRdvs(int16_t& failingValue, const uint8_t block[32]);
  static uint32_t IsInDoublingSeries(uint32_t minimum, uint32_t maximum, uint32_t value);
  int32_t CopySdsToResource(Resource* resource) const;
  static int32_t CopyMatchingRdvs(const Filter* source, const Resource* resource, const Filter* target,
                                  uint8_t block[32]);
  int32_t LoadResourceDetails(Resource* resource);

  // Candidates for a new resource with the values of an RDV block
  // (filter_candidates.cpp). The list is owned by the filter and replaced by
  // each read; 107 and 108 are the adapter's refusals of the values.
  int32_t GetCandidatesWithStatus(int16_t& failingValue, const uint8_t block[32], int32_t& count);
  int32_t GetCandidates(const uint8_t block[32], int32_t& count);
  int32_t GetCandidateTotalWithStatus(int16_t& failingValue, const uint8_t block[32], int32_t& total);
  int32_t GetCandidateTotal(const uint8_t block[32], int32_t& total);
  int32_t GetCandidatePageWithStatus(int16_t& failingValue, const uint8_t block[32], uint32_t first, int32_t count);
  int32_t GetCandidatePage(const uint8_t block[32], uint32_t first, int32_t count);
  int32_t AllocateCandidates(int32_t n);
  // 701 without a list, 700 when it is full.
  int32_t AddCandidate(const char* serial, const uint8_t bytes[4]);
  int32_t AddCandidateEntry(const char* serial, const uint8_t bytes[2]);
  void RewindCandidates() { candidateCursor_ = 0; }
  // 700 at the end, 701 without a list.
  int32_t NextCandidate(Resource*& resource);
  int32_t NextCandidateEntryFull(char* serial, uint8_t bytes[4]);
  int32_t NextCandidateEntry(char* serial, uint8_t bytes[2]);
  int32_t GetCandidate(int32_t index, Resource*& resource);
  void SetCandidateCount(int32_t n) { candidateCount_ = n; }
  int32_t GetCandidateCount() const { return candidateCount_; }
  void FreeCandidates();
  // 1 when a candidate from the cursor on has exactly this serial; the
  // cursor moves over the candidates looked at.
  uint32_t IsCandidate(const char* serial);
  // Would the resource, with its own block size, be a candidate of this
  // filter: the candidate, or null with 0.
  int32_t FindResourceInCandidates(Resource* resource, Resource*& candidate);
  // Orders the candidates by where they sit on the loops (stable); 505
  // without a list.
  int32_t SortCandidatesByPosition(int32_t& portACount);

  // Creating, deleting and attaching (filter_create.cpp). A create with more
  // than 16 components (104) or a name longer than 15 characters (412) is
  // refused before anything is sent.
  static constexpr uint32_t kMostComponents = 16;
  static constexpr uint32_t kLongestName = 15;
  int32_t CreateResourceWithStatus(int16_t& failingValue, const char* name, const uint8_t block[32],
                                   uint32_t count, const char* const* serials);
  int32_t CreateResource(const char* name, const uint8_t block[32], uint32_t count, const char* const* serials);
  int32_t DeleteResource(const char* serial, int16_t& failingValue, uint32_t exact);
  int32_t FlashResource(const char* serial, uint32_t on);
  int32_t AttachResourceWithStatus(int16_t& failingValue, const char* serial, uint32_t number, int32_t force,
                                   uint32_t setAccess);
  int32_t AttachResource(const char* serial, uint32_t number, int32_t force);
  int32_t CreateHotSpareWithStatus(int16_t& failingValue, const char* serial);
  int32_t CreateHotSpare(const char* serial);
  int32_t GetFreeDeviceNumberWithStatus(int16_t& failingValue, uint32_t& number, int32_t force);
  int32_t GetFreeDeviceNumber(uint32_t& number, int32_t force);
  static void InsertSorted(std::vector<uint32_t>& used, uint32_t value);
  static uint32_t IsNumberFree(const std::vector<uint32_t>& used, uint32_t value);
  static uint32_t NextFreeNumber(const std::vector<uint32_t>& used);

 private:
  // Steps 2 to 4 of an attach: the resource of its own filter with its view,
  // and the RDV block of this filter with its values.
  int32_t PrepareRoleBlock(int16_t& failingValue, Resource& resource, uint8_t block[32]);
  // Steps 8 and 9: the resource must be a candidate, then it is created.
  int32_t CreateFromCandidate(int16_t& failingValue, const char* serial, const uint8_t block[32]);
  int32_t CandidateRequest(int16_t& failingValue, uint8_t opcode, const uint8_t block[32], uint32_t first,
                           uint32_t count, void* answer, uint32_t length, Transaction& t);

  void Construct(Adapter* adapter, char type, const char* name);
  int32_t ReadList(Transaction& t, uint32_t count);
  const SdsEntry* SdsEntries() const { return reinterpret_cast<const SdsEntry*>(sds_ + 8 + sizeof(SdsHeader)); }

  Adapter* adapter_ = nullptr;
  uint8_t type_ = 0;
  char name_[20] = {};
  int32_t expectedResourceCount_ = -1;
  int32_t loadedResourceCount_ = -1;
  Resource** resources_ = nullptr;
  // The list was read and its usage not yet resolved (filter_usage.cpp).
  bool usagePending_ = false;
  int32_t resourceCursor_ = 0;
  int32_t arrayCursor_ = 0;
  int32_t nonArrayCursor_ = 0;
  uint32_t present_ = 0;
  uint8_t* sds_ = nullptr;  // the whole answer: 8-byte head, SdsHeader, entries
  int32_t sdsEntryCount_ = -1;
  int32_t sdsCursor_ = 0;
  int32_t candidateCount_ = -1;
  Resource** candidates_ = nullptr;
  int32_t candidateSlots_ = 0;
  int32_t candidateCursor_ = 0;
  int32_t candidatesStored_ = 0;
};
