/*
 * Packs resources into the 104-byte reply records laid out in rec::resource and builds
 * resource-list replies. It also supplies the shared preamble that turns request fields into a
 * usable Adapter, one of its filters and a serial. PackResourceRecords does most of the work: it
 * reads identity, size, type, usage, disk number, access, parent and fast-write state from a
 * Resource and from its Adapter's 'E' and 'D' filters. It can create the 'D' filter through
 * FilterOf when a type needs it. RequestAdapter and NodeAdapter both pass the adapter they build
 * through Usable, which takes ownership and turns null or an unusable adapter into a status.
 */
#include "base/resource_records.h"

#include <cstring>
#include <new>

#include "base/hotspare.h"
#include "base/records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"

namespace {

// 'D' when the adapter's disk filter lists the serial, else 1.
uint32_t DiskOrPlain(Adapter& adapter, const char* serial) {
  // FilterOf creates the 'D' filter on an adapter built without it, so this lookup can add a
  // filter to the adapter.
  Filter* d = FilterOf(adapter, 'D');
  return d && d->FindResource(serial, 0) ? 'D' : 1;
}

uint32_t TypeCodeOf(char letter, const char* serial, Adapter& adapter) {
  // The order of the tests decides the type. A 'D' letter or a serial ending in 'D' or 'Z' gives
  // 'D'. Next comes the request letter if it is a RAID type, then the serial's last letter. The
  // letters A, B, C, U, W and Y become 'D' or 1 according to the disk filter, and anything else
  // becomes 'V'.
  const char last = SerialLetter(serial);
  if (letter == 'D' || last == 'D' || last == 'Z') return 'D';
  if (IsRaidTypeLetter(letter)) return static_cast<uint8_t>(letter);
  if (IsRaidTypeLetter(last)) return static_cast<uint8_t>(last);
  // The `letter` test is needed because strchr also finds the terminating NUL, so a letter of 0
  // would otherwise match.
  if (std::strchr("ABCUWY", letter) && letter) return DiskOrPlain(adapter, serial);
  return 'V';
}

void ReadAccess(Resource& resource, uint8_t* record) {
  Resource::AccessResult access{};
  // When the read fails, the record keeps what the caller stored: kAccessUnknown for the access
  // field and zeros for the owner.
  if (resource.ReadDiskAccess(access) != kStatusOk) return;
  plat::StoreLE32(record + rec::resource::kDiskAccess, access.state);
  std::memcpy(record + rec::resource::kOwnerSerial, access.owner, 8);
}

}  // namespace

// The disk number a record shows: the number the resource keeps. A disk in
// host use whose number was not read yet has it read here, once, through
// the host filter (Resource::GetDiskNumber keeps it): left unknown, every
// such disk would show the number of no disk, and the all-resources list no
// drive letters for it.
int32_t HostDiskNumber(Resource& resource, uint32_t usage) {
  int32_t number = resource.DiskNumber();
  // -1 means the number was not read yet. Only usage 'C' triggers the read, and the failing code
  // it hands back is ignored.
  if (number == -1 && usage == 'C') {
    int16_t failing = 0;
    resource.GetDiskNumber(failing, number);
  }
  return number;
}

int32_t PackResourceRecords(char letter, Resource& resource, Adapter& adapter, uint8_t* record,
                            const HotspareCfg* hotspares) {
  char serial[16] = {};
  uint8_t bytes[4] = {};
  // Only 15 serial bytes go into the record, so the 16th stays the zero of the zeroed record and
  // acts as its NUL.
  resource.GetIdentityFull(serial, bytes);
  std::memcpy(record + rec::resource::kSerial, serial, 15);
  std::memcpy(record + rec::resource::kListBytes, bytes, 4);

  uint8_t poolList = 2, poolId = HotspareCfg::kNone;
  if (hotspares && hotspares->Usable()) poolId = hotspares->FindPoolOfComponent(serial, poolList);
  // Without a usable config, or when no pool claims the serial, the id stays kNone and the list
  // number is forced to 2, whatever FindPoolOfComponent left in poolList.
  if (poolId == HotspareCfg::kNone) poolList = 2;
  record[rec::resource::kPoolId] = poolId;
  record[rec::resource::kPoolListNumber] = poolList;

  uint32_t blockSize = 0;
  // The results of GetBlockSize and GetSize are not checked, so a failed read leaves 0 in the
  // record.
  resource.GetBlockSize(blockSize);
  plat::StoreLE32(record + rec::resource::kBlockSize, blockSize);
  float size = 0;
  resource.GetSize(size);
  plat::StoreLEFloat(record + rec::resource::kSize, size);

  // A resource under a fast-write cache takes its type from the cache's
  // first component below; the disk filter's list that TypeCodeOf may read
  // for it is read only when that component cannot be had.
  const bool underCache = SerialLetter(serial) == 'E';
  // A resource under a cache gets its type further down, from its cache's first component.
  if (!underCache) plat::StoreLE32(record + rec::resource::kTypeCode, TypeCodeOf(letter, serial, adapter));
  const uint32_t usage = resource.GetUsage();
  plat::StoreLE32(record + rec::resource::kUsage, usage);
  // The cast stores a disk number of -1 as 0xFFFFFFFF.
  plat::StoreLE32(record + rec::resource::kDiskNumber, static_cast<uint32_t>(HostDiskNumber(resource, usage)));
  // For the hot-spare letter 'Y', the pool list byte set above is replaced by the device state.
  if (letter == 'Y') record[rec::resource::kPoolListNumber] = resource.QueryDeviceState();

  const bool oldLevel = IsOldLevel(LevelCodeOf(adapter));
  // Unknown is written first so the field holds a value whenever access is not read: for usages
  // other than 'C', on the old levels, or when the read fails.
  plat::StoreLE32(record + rec::resource::kDiskAccess, Resource::kAccessUnknown);
  if (usage == 'C' && !oldLevel) ReadAccess(resource, record);

  Filter* cache = adapter.GetFilter('E');
  const uint32_t parentUsage = resource.GetParentUsage();
  // A resource with a parent records the parent's serial and usage. A cache component (usage 'E')
  // on an adapter with a cache filter then takes its list bytes, disk number and access from the
  // cache resource.
  if (parentUsage != 0) {
    std::memcpy(record + rec::resource::kParentSerial, resource.GetParentSerial(), 15);
    plat::StoreLE32(record + rec::resource::kParentUsage, parentUsage);
    if (usage == 'E' && cache) {
      if (Resource* fw = cache->FindResource(resource.GetParentSerial(), 0)) {
        char fwSerial[16] = {};
        uint8_t fwBytes[4] = {};
        fw->GetIdentityFull(fwSerial, fwBytes);
        // Only the first two list bytes come from the cache. Bytes 2 and 3 keep the resource's own
        // values.
        std::memcpy(record + rec::resource::kListBytes, fwBytes, 2);
        plat::StoreLE32(record + rec::resource::kDiskNumber, static_cast<uint32_t>(HostDiskNumber(*fw, parentUsage)));
        if (parentUsage == 'C' && !oldLevel) ReadAccess(*fw, record);
      }
    }
  }

  uint32_t fastWrite = 0;
  // Usages 'U', 'V' and 'Z' always show 0. Otherwise 2 means the resource has a cache, and 1 means
  // the cache filter lists it among its candidates.
  if (usage != 'U' && usage != 'V' && usage != 'Z') {
    if (resource.HasFastWrite() > 0) {
      fastWrite = 2;
    } else if (cache) {
      Resource* candidate = nullptr;
      if (cache->FindResourceInCandidates(&resource, candidate) == kStatusOk && candidate) fastWrite = 1;
    }
  }
  plat::StoreLE32(record + rec::resource::kFastWriteState, fastWrite);

  if (underCache) {
    // A fast-write resource shows the resource under its cache.
    std::memcpy(record + rec::resource::kParentSerial, serial, 15);
    // The kParentSerial written just above replaces any parent serial written earlier. Without a
    // cache filter, or when its components cannot be loaded, the fallback below is taken.
    Resource* fw = cache ? cache->FindResource(serial, 0) : nullptr;
    uint32_t total = 0;
    Resource* component = nullptr;
    if (fw && fw->LoadComponents(total, 0) == kStatusOk && fw->GetComponent(0, component) == kStatusOk && component) {
      const char* under = component->GetSerialNumber();
      // When the first component's serial differs from the cache's in its first 14 characters, the
      // resource's usage moves to kParentUsage and its usage becomes 'E'.
      if (std::strncmp(under, serial, 14) != 0) {
        plat::StoreLE32(record + rec::resource::kParentUsage, usage);
        plat::StoreLE32(record + rec::resource::kUsage, 'E');
      }
      const char last = SerialLetter(under);
      // The type is the component's last letter when that is 'D' or a RAID letter, and 'V'
      // otherwise.
      plat::StoreLE32(record + rec::resource::kTypeCode, last == 'D' ? 'D' : IsRaidTypeLetter(last) ? last : 'V');
      // Outside the 'E' list, the record shows the component's serial in place of the cache's.
      if (letter != 'E') std::memcpy(record + rec::resource::kSerial, under, 15);
    } else {
      // Without a component, the type is chosen as for any other resource, which may read the disk
      // filter.
      plat::StoreLE32(record + rec::resource::kTypeCode, TypeCodeOf(letter, serial, adapter));
    }
  }

  uint32_t boot = 0;
  // The boot record is not read for resources in host use, so theirs stays 0.
  if (usage != 'C') resource.HasMasterBootRecord(boot);
  plat::StoreLE32(record + rec::resource::kHasBootRecord, boot);
  return kStatusOk;
}

void PackComponentCounts(Resource& resource, uint8_t* detail) {
  plat::StoreLE32(detail + rec::resource_detail::kComponentCount, resource.GetComponentCount());
  plat::StoreLE32(detail + rec::resource_detail::kComponentBase, resource.GetComponentBase());
  plat::StoreLE32(detail + rec::resource_detail::kComponentTotal, resource.GetComponentTotal());
}

std::vector<uint8_t> ResourceListReply(const std::vector<uint8_t>& records, uint32_t count) {
  // There is always room for at least one record. A count of 0 gives 4 + 104 = 108 bytes holding
  // the count 0 and one zeroed record, and a count of 3 gives 316.
  std::vector<uint8_t> reply(4 + rec::kResourceRecord * (count > 1 ? count : 1), 0);
  plat::StoreLE32(reply.data(), count);
  // The copy is capped by the reply's room: bytes beyond `count` records are dropped, and fewer
  // bytes leave the rest zero.
  if (!records.empty()) std::memcpy(reply.data() + 4, records.data(), std::min<size_t>(records.size(), reply.size() - 4));
  return reply;
}

namespace {

// The adapter once built: null with the status when there was no memory for
// it or it cannot be used.
std::unique_ptr<Adapter> Usable(Adapter* built, RequestStatus& status) {
  std::unique_ptr<Adapter> adapter(built);
  // Usable owns the built adapter. Returning null destroys it, so the caller gets either a usable
  // adapter or a status, never both.
  if (!adapter) status = StatusOf(kReqNoMemory);
  else if (adapter->IsUnavailable()) status = GetAdapterFailureStatus(*adapter);
  else return adapter;
  return nullptr;
}

}  // namespace

std::unique_ptr<Adapter> RequestAdapter(const RequestParams& p, uint32_t first, char filters, RequestStatus& status) {
  uint8_t uid[8];
  p.Block(first + 2, uid, sizeof uid);
  AdapterAddress address;
  MakeAdapterAddress(p.U32(first), p.U32(first + 1), uid, address);
  // '*' builds the adapter with 1 as its second argument and 0 builds it with 0. Any other letter
  // is passed through as the filter letter.
  if (filters == '*') return Usable(new (std::nothrow) Adapter(address, 1), status);
  if (filters == 0) return Usable(new (std::nothrow) Adapter(address, 0), status);
  return Usable(new (std::nothrow) Adapter(address, filters), status);
}

std::unique_ptr<Adapter> NodeAdapter(const RequestParams& p, uint32_t first, char letter, RequestStatus& status) {
  uint8_t uid[8];
  p.Block(first + 2, uid, sizeof uid);
  const int32_t local = static_cast<int32_t>(p.U32(first + 1));
  // Local is read as signed: 0 or below passes the UID, and a positive value passes null.
  const uint8_t* remote = local <= 0 ? uid : nullptr;
  if (letter == '*') return Usable(new (std::nothrow) Adapter(p.U32(first), remote), status);
  return Usable(new (std::nothrow) Adapter(p.U32(first), letter, remote), status);
}

bool FilterRequest::Open(const RequestParams& p, uint32_t letterField, int serialField, uint32_t noFilter) {
  letter = RequestLetter(p, letterField);
  if (serialField >= 0) RequestSerial(p, static_cast<uint32_t>(serialField), serial);
  adapter = RequestAdapter(p, 0, letter, status);
  if (!adapter) return false;
  filter = adapter->GetFilter(letter);
  // A `noFilter` of 0 lets the handler go on with a null `filter`, so such handlers must check it
  // themselves.
  if (filter || noFilter == 0) return true;
  status = StatusOf(noFilter);
  return false;
}

Filter* FilterOf(Adapter& adapter, char letter) {
  if (Filter* f = adapter.GetFilter(letter)) return f;
  // The filter is created only when it is missing, and a failed create gives null.
  return adapter.CreateFilter(letter) == kStatusOk ? adapter.GetFilter(letter) : nullptr;
}

void RequestSerial(const RequestParams& p, uint32_t index, char serial[16]) {
  p.Block(index, serial, 16);
  // The 16th byte is forced to NUL whatever the field held, so `serial` always ends inside its 16
  // bytes.
  serial[15] = '\0';
}

uint32_t LevelCodeOf(Adapter& adapter) {
  uint32_t level = 0;
  // A failed read gives 0.
  return adapter.GetLevelCode(level) == kStatusOk ? level : 0;
}

bool IsOldLevel(uint32_t level) { return level == kLevelOldNoUid || level == kLevelOldest; }
