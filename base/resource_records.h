// Packing the resource records of the replies (their layout is in
// base/records.h): one record per resource, lists of them, the detail
// record with the component counts, and the common preamble of the adapter
// requests that name a filter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/dispatcher.h"
#include "base/records.h"
#include "base/requests.h"

class Adapter;
class Filter;
class HotspareCfg;
class HotsparePool;
class Resource;
struct SdsEntry;

namespace rec {
constexpr uint32_t kSdsEntry = 24;
// The pool list (its head, then a summary per pool) and the pool view (its
// head, the hot-spare serials, then each assigned array with its
// components).
constexpr uint32_t kPoolListHead = 9, kPoolSummary = 14;
constexpr uint32_t kPoolViewHead = 22, kPoolArrayHead = 20, kPoolComponent = 21;
}  // namespace rec

// Fills one zeroed resource record; `hotspares` (or null) gives the pool that
// protects the resource's array. Gives 0 or the status of reading the
// resource's identity.
int32_t PackResourceRecords(char letter, Resource& resource, Adapter& adapter, uint8_t* record,
                            const HotspareCfg* hotspares);
// The extra words of a detail record after its resource record.
void PackComponentCounts(Resource& resource, uint8_t* detail);

// The pool list record of a configuration and the view record of one pool.
std::vector<uint8_t> PackPoolList(const HotspareCfg& cfg);
std::vector<uint8_t> PackPoolView(const HotsparePool& pool);

// A resource list reply: the count, then the records; at least one record's
// room.
std::vector<uint8_t> ResourceListReply(const std::vector<uint8_t>& records, uint32_t count);

// The 15th character of a serial.
inline char SerialLetter(const char* serial) { return serial[14]; }

// The adapter a request names with node, Local and SSA UID in fields
// `first` to `first` + 2, with the filters asked for (one letter, none (0) or
// all ('*')). Null with the status when it cannot be had or used.
std::unique_ptr<Adapter> RequestAdapter(const RequestParams& p, uint32_t first, char filters, RequestStatus& status);
// The adapter built from node number and UID (the UID only when Local is 0
// or below), with the filter of one letter or all ('*').
std::unique_ptr<Adapter> NodeAdapter(const RequestParams& p, uint32_t first, char letter, RequestStatus& status);
// The common preamble of a request that names a filter of an adapter (and
// often a resource of it): the adapter, its filter of the request's letter
// and the serial the request names.
struct FilterRequest {
  char letter = 0;
  char serial[16] = {};
  std::unique_ptr<Adapter> adapter;
  Filter* filter = nullptr;
  RequestStatus status;
  // The letter from field `letterField`, the serial from `serialField` (none
  // when negative) and the adapter from fields 0 to 2 with only that filter;
  // false with `status` set when the adapter cannot be used or, unless
  // `noFilter` is 0, has no such filter (`noFilter` the status).
  bool Open(const RequestParams& p, uint32_t letterField, int serialField, uint32_t noFilter = kReqNoFilter);
};

// A library result as the request's status.
inline RequestStatus LibraryStatus(int32_t rc) { return StatusOf(static_cast<uint32_t>(rc)); }
// The adapter's filter of a letter, created when the adapter was built
// without it; null when the adapter has none.
Filter* FilterOf(Adapter& adapter, char letter);

// The disk number a record shows: the one the resource keeps, read first
// for a resource in host use (usage 'C') that does not know it yet; -1 when
// there is none.
int32_t HostDiskNumber(Resource& resource, uint32_t usage);
// The serial a request names in a 16-byte field: 15 characters and a NUL.
void RequestSerial(const RequestParams& p, uint32_t index, char serial[16]);
// The filter letter a request names in a u32 field.
inline char RequestLetter(const RequestParams& p, uint32_t index) { return static_cast<char>(p.U32(index) & 0xFF); }
// The serial of the first hot spare of the pool a key names ("A3": list 0,
// pool 3); false without such a pool or spare.
bool FindHotspareSerial(Adapter& adapter, const char* key, char serial[16]);
// The list and pool id a key names; false when it names none.
bool ParsePoolKey(const char* key, uint32_t& list, uint32_t& poolId);

// An adapter's level code, 0 when unreadable; and whether it is "03" or "11".
uint32_t LevelCodeOf(Adapter& adapter);
bool IsOldLevel(uint32_t level);

// The SDS entries of a resource of the filter `letter` with its values:
// `notFound` when the filter does not list it, 7 when the adapter takes no
// IACL requests; `found` (or null) receives the resource.
uint32_t ResourceAttributes(Adapter& adapter, char letter, const char* serial, uint32_t notFound,
                            std::vector<SdsEntry>& entries, Resource** found = nullptr);
