// The requests about where the disks sit on an adapter's loops: both loops
// of an adapter with every device on them (210), one disk with its inquiry
// texts and its fast-write attributes (220), and a disk put into service
// mode (370), which is allowed only where it does not split a loop in two.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/handlers.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/sds.h"
#include "ssalibrary/status.h"
#include "ssalibrary/topology.h"

namespace {

constexpr uint32_t kNotFoundForDisk = 4642;
constexpr uint32_t kSplitsTheLoop = 416;

// LoopRecord: its head, then one record per entity.
constexpr uint32_t kLoopHead = 20, kLoopEntity = 63;
constexpr uint32_t kSicState = 0, kLoopStatus = 4, kEntityTotal = 8, kPort1Count = 12, kPort2Count = 16;
constexpr uint32_t kShownString = 960, kShownClosed = 950, kShownUnknown = 970;
// LoopEntityRecord.
constexpr uint32_t kPosition = 0, kKind = 4, kPfaFlag = 5, kCapacity = 6, kUsage = 10, kStateFlag = 14, kFlags = 18,
                   kInfo = 19, kSerial = 24, kParentSerial = 40, kParentUsage = 56, kAttr0 = 60, kAttr1 = 61,
                   kAttr2 = 62;
constexpr uint32_t kLevelWidth = 4;
constexpr uint32_t kVpdItemArea = 256;

uint8_t KindOf(uint32_t type) {
  switch (type) {
    case kEntityAdapter: return 'Z';
    case kEntityDisk: return '[';
    case kEntityPort1Marker: return '\\';
    case kEntityPort2Marker: return ']';
    default: return '^';
  }
}

uint32_t ShownLoopStatus(uint32_t status) {
  if (status == kLoopString) return kShownString;
  if (status == kLoopClosed) return kShownClosed;
  return kShownUnknown;
}

// A resource of the filter that a serial's 15th character names.
Resource* FindInFilterOf(Adapter& adapter, const char* serial) {
  Filter* f = adapter.GetFilter(SerialLetter(serial));
  return f ? f->FindResource(serial, 0) : nullptr;
}

void PackDisk(Adapter& adapter, const TopologyEntity& e, uint8_t* out) {
  Filter* disks = adapter.GetFilter('D');
  Resource* disk = disks ? disks->FindResourceExact(e.GetSerial()) : nullptr;
  out[kPfaFlag] = disk && disk->HasPfaRecord() ? 1 : 0;
  plat::StoreLEFloat(out + kCapacity, e.GetCapacity());
  plat::StoreLE32(out + kUsage, e.GetUsage());
  plat::StoreLE32(out + kStateFlag, e.GetResourceState() != 0 ? 2 : 0);
  out[kFlags] = e.GetFlags();
  const uint8_t* level = e.GetLevelField();
  std::memcpy(out + kInfo, level, strnlen(reinterpret_cast<const char*>(level), kLevelWidth));
  std::memcpy(out + kSerial, e.GetSerial(), strnlen(e.GetSerial(), 15));
  const uint8_t* attributes = e.GetAttributes();
  out[kAttr0] = attributes[0];
  out[kAttr1] = attributes[1];
  out[kAttr2] = attributes[2];
  const PhysParentData* parent = e.GetParent();
  if (!parent) return;
  std::memcpy(out + kParentSerial, parent->serial, strnlen(parent->serial, 15));
  uint32_t parentUsage = parent->usage;
  // A disk under an array with a fast-write cache: the array's own user.
  if (parentUsage == 'E' && e.GetUsage() != 'E')
    if (Resource* user = FindInFilterOf(adapter, parent->serial)) {
      user->GetUsage();
      parentUsage = user->GetParentUsage();
    }
  plat::StoreLE32(out + kParentUsage, parentUsage);
  if (e.GetUsage() != 'E') return;
  Filter* cache = adapter.GetFilter('E');
  if (Resource* fw = cache ? cache->FindResource(parent->serial, 0) : nullptr) {
    char serial[16];
    uint8_t bytes[4] = {};
    fw->GetIdentityFull(serial, bytes);
    out[kAttr1] = bytes[0];
    out[kAttr2] = bytes[1];
  }
}

void PackAdapter(const TopologyEntity& e, uint8_t* out) {
  out[kFlags] = e.GetFlags();
  plat::StoreLE32(out + kInfo, e.GetAdapterLevel());
  const uint8_t* level = e.GetLevelField();
  out[kInfo + 3] = level[2] == 0 ? level[3] : 0;
  std::memcpy(out + kSerial, e.GetSerial(), strnlen(e.GetSerial(), 15));
  out[kAttr0] = e.GetAttributes()[0];
  out[kAttr1] = e.GetAttributes()[1];
}

void PackEntity(Adapter& adapter, const TopologyEntity& e, uint8_t* out) {
  plat::StoreLE32(out + kPosition, static_cast<uint32_t>(static_cast<int32_t>(e.GetPosition())));
  out[kKind] = KindOf(e.GetType());
  if (e.GetType() == kEntityDisk) PackDisk(adapter, e, out);
  else if (e.GetType() == kEntityAdapter) PackAdapter(e, out);
  else out[kFlags] = 0xFF;
}

// The record of one SIC; empty when the adapter has no such SIC.
std::vector<uint8_t> LoopRecord(Adapter& adapter, uint32_t index) {
  AdapterSic* sic = adapter.GetSic(index);
  if (!sic) return {};
  if (sic->IsInvalid() && sic->GetTotalEntityCount() == 0) {
    std::vector<uint8_t> record(kLoopHead + kLoopEntity, 0);
    plat::StoreLE32(&record[kSicState], static_cast<uint32_t>(sic->GetState()));
    return record;
  }
  uint32_t port1 = 0, port2 = 0;
  sic->GetEntityCounts(port1, port2);
  const uint32_t n = port1 + port2;
  std::vector<uint8_t> record(kLoopHead + kLoopEntity * (n > 0 ? n : 1), 0);
  plat::StoreLE32(&record[kSicState], static_cast<uint32_t>(sic->GetState()));
  plat::StoreLE32(&record[kLoopStatus], ShownLoopStatus(sic->GetLoopStatus()));
  plat::StoreLE32(&record[kEntityTotal], sic->GetUnplacedCount());
  plat::StoreLE32(&record[kPort1Count], port1);
  plat::StoreLE32(&record[kPort2Count], port2);
  const TopologyEntity* e = nullptr;
  uint32_t i = 0;
  for (int32_t rc = sic->GetFirstEntity(e); rc == kStatusOk && e && i < n; rc = sic->GetNextEntity(e), ++i)
    PackEntity(adapter, *e, &record[kLoopHead + kLoopEntity * i]);
  return record;
}

// The inquiry texts of a disk, each with its NUL, and their number.
std::vector<uint8_t> VpdTexts(Resource& disk, uint32_t& count) {
  std::vector<uint8_t> texts;
  count = 0;
  const char* text = nullptr;
  uint32_t item = 0;
  // An item number past the last item (9 after a foreign disk's second
  // item) says that the disk's items have ended.
  for (int32_t rc = disk.GetVpdItemPointer(text, item); rc == kStatusOk && item >= 1 && item <= 8;
       rc = disk.ReadNextVpdItemPointer(text, item)) {
    const size_t length = text ? strnlen(text, kVpdItemArea - 1) : 0;
    texts.insert(texts.end(), text, text + length);
    texts.push_back('\0');
    ++count;
  }
  return texts;
}

}  // namespace

// 210: both loops of the adapter, each device where it sits.
RequestStatus GetPhysicalView(const RequestParams& p, ReplyFields& reply) {
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, '*', status);
  if (!adapter) return status;
  if (!adapter->GetFilter('D')) return StatusOf(kReqNoFilter);
  const uint32_t level = LevelCodeOf(*adapter);
  for (uint32_t index = 0; index < 2; ++index) {
    std::vector<uint8_t> record = LoopRecord(*adapter, index);
    reply.Add(record.data(), static_cast<uint32_t>(record.size()));
  }
  reply.AddU32(level);
  return StatusOf(kReqOk);
}

// 220: one disk's inquiry texts and the attributes of its fast-write cache.
RequestStatus GetDiskView(const RequestParams& p, ReplyFields& reply) {
  char serial[16];
  RequestSerial(p, 3, serial);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = RequestAdapter(p, 0, 'D', status);
  if (!adapter) return status;
  Filter* disks = adapter->GetFilter('D');
  if (!disks) return StatusOf(kReqNoFilter);
  const uint32_t level = LevelCodeOf(*adapter);
  char asDisk[16];
  std::memcpy(asDisk, serial, 16);
  asDisk[14] = 'D';
  Resource* disk = disks->FindResource(asDisk, 0);
  if (!disk) return StatusOf(kNotFoundForDisk);
  uint32_t count = 0;
  std::vector<uint8_t> texts = VpdTexts(*disk, count);
  std::vector<SdsEntry> cache;
  const uint32_t usage = disk->GetUsage();
  if ((usage == 'E' && disk->GetParentUsage() != 0) || disk->HasFastWrite() > 0) {
    char fw[16] = {};
    if (disk->UsageCode() != 'E') {
      std::memcpy(fw, serial, 15);
      fw[14] = 'E';
    } else {
      std::memcpy(fw, disk->GetParentSerial(), 15);
    }
    ResourceAttributes(*adapter, 'E', fw, kReqNotFound, cache);
  }
  reply.AddU32(count);
  reply.AddU32(static_cast<uint32_t>(texts.size()));
  reply.AddU32(level);
  reply.AddU32(static_cast<uint32_t>(cache.size()));
  if (count >= 1 && !texts.empty()) reply.Add(texts.data(), static_cast<uint32_t>(texts.size()));
  if (!cache.empty()) reply.Add(cache.data(), static_cast<uint32_t>(cache.size() * sizeof(SdsEntry)));
  return StatusOf(kReqOk);
}

// 370: a disk into service mode. On a loop that is already open only the
// last disk of a string may go: any other would cut the disks behind it off.
RequestStatus SetDiskServiceMode(const RequestParams& p, ReplyFields&) {
  char serial[16];
  RequestSerial(p, 3, serial);
  RequestStatus status;
  std::unique_ptr<Adapter> adapter = NodeAdapter(p, 0, 'D', status);
  if (!adapter) return status;
  uint32_t sicIndex = 0, port = 0, index = 0;
  if (int32_t rc = adapter->FindTopologyEntity(serial, sicIndex, port, index); rc != kStatusOk)
    return StatusOf(static_cast<uint32_t>(rc));
  AdapterSic* sic = adapter->GetSic(sicIndex);
  if (!sic) return StatusOf(kReqNotFound);
  if (sic->GetLoopStatus() != kLoopClosed && index + 1 != sic->GetEntityCount(port)) return StatusOf(kSplitsTheLoop);
  Filter* disks = adapter->GetFilter('D');
  Resource* disk = disks ? disks->FindResource(serial, 0) : nullptr;
  if (!disk) return StatusOf(kReqNotFound);
  return StatusOf(static_cast<uint32_t>(disk->Wrap()));
}
