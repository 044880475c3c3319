// Request 530: an adapter's whole configuration in one block, for saving it
// and for the service pages: the adapter's head with its VPD, every filter
// with its resources (disks with their inquiry texts, arrays with their
// attribute values and components, fast-write resources with theirs), then
// the adapter's enclosure list.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "base/handlers.h"
#include "base/records.h"
#include "base/resource_records.h"
#include "platform/bytes.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/node.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"

namespace {

constexpr uint32_t kNodeNotDiscovered = 100;
// Head layout: serial at 0, address at 9, master byte at 25, level at 26, VPD count at 30, up to
// 512 VPD bytes from 34, filter count at 34 + 512 = 546, ending at 550. An SDS value is one id
// byte plus a 4-byte def and 4-byte flags, 9 in all.
constexpr uint32_t kHead = 550, kVpdPart = 512, kFixed = 176, kSdsValue = 9;
constexpr uint32_t kHeadAddress = 9, kHeadMaster = 25, kHeadLevel = 26, kHeadVpdCount = 30, kHeadVpd = 34,
                   kHeadFilterCount = 546;
// Offsets of the fixed part beyond those of the resource record.
constexpr uint32_t kVendor = 104, kProduct = 113, kDriveSerial = 130, kRevision = 147, kRos = 151, kRam = 154,
                   kDate = 157, kServo = 163, kHardwareIds = 168, kHardwareIdFlag = 171, kSdsCount = 172;

enum Kind { kDisk = 1, kArray = 2, kComponent = 3, kFastWrite = 4, kOther = 5 };

Kind KindOf(char letter) {
  if (letter == 'D') return kDisk;
  if (IsRaidTypeLetter(letter)) return kArray;
  if (letter == 'E') return kFastWrite;
  return kOther;
}

// Where each inquiry item goes in a disk's record, and how many characters.
struct VpdField {
  uint32_t item, offset, length;
};
// Each field leaves the byte after it unwritten in the zeroed fixed part, e.g. vendor fills 104 to
// 111 and 112 stays 0, so every text ends with a NUL even at full length.
constexpr VpdField kVpdFields[] = {{1, kVendor, 8}, {2, kProduct, 16}, {8, kDriveSerial, 16}, {3, kRevision, 3},
                                   {4, kRos, 2},    {5, kRam, 2},       {6, kDate, 5},         {7, kServo, 4}};

void Append(std::vector<uint8_t>& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t b[4];
  plat::StoreLE32(b, v);
  Append(out, b, 4);
}

void FillVpd(Resource& disk, uint8_t* fixed) {
  const char* text = nullptr;
  uint32_t item = 0;
  // Walks the disk's VPD items until a read stops returning kStatusOk; items not in kVpdFields and
  // null texts are skipped, and strnlen caps each copy at the field's length.
  for (int32_t rc = disk.GetVpdItemPointer(text, item); rc == kStatusOk; rc = disk.ReadNextVpdItemPointer(text, item))
    for (const VpdField& f : kVpdFields)
      if (f.item == item && text) std::memcpy(fixed + f.offset, text, strnlen(text, f.length));
}

// The fast-write resource in the adapter's 'E' filter that a resource's
// record takes its numbers from.
Resource* CacheOf(Adapter& adapter, const char* serial) {
  // Null when the adapter has no 'E' filter or the serial is null.
  Filter* cache = adapter.GetFilter('E');
  return cache && serial ? cache->FindResource(serial, 0) : nullptr;
}

void AppendResource(Adapter& adapter, Resource& r, Kind kind, std::vector<uint8_t>& out);

void AppendFixed(Adapter& adapter, Resource& r, Kind kind, const std::vector<SdsEntry>& sds, std::vector<uint8_t>& out) {
  uint8_t fixed[kFixed] = {};
  char serial[16] = {};
  uint8_t bytes[4] = {};
  r.GetIdentityFull(serial, bytes);
  float size = 0;
  r.GetSize(size);
  plat::StoreLEFloat(fixed + rec::resource::kSize, size);
  uint32_t blockSize = 0;
  r.GetBlockSize(blockSize);
  plat::StoreLE32(fixed + rec::resource::kBlockSize, blockSize);
  const uint32_t usage = r.GetUsage();
  plat::StoreLE32(fixed + rec::resource::kUsage, usage);
  const uint32_t access = r.GetDiskAccess();
  plat::StoreLE32(fixed + rec::resource::kDiskAccess, access);
  const char last = SerialLetter(serial);
  // The serial's letter picks the type: 'D' as 'D', a RAID letter as itself, anything else 'V'; a
  // resource under a disk filter is always 'D'. For an array, AppendResource later replaces the
  // low byte.
  uint32_t type = last == 'D' ? 'D' : IsRaidTypeLetter(last) ? static_cast<uint8_t>(last) : 'V';
  if (kind == kDisk) type = 'D';
  plat::StoreLE32(fixed + rec::resource::kTypeCode, type);
  const uint32_t fastWrite = r.HasFastWrite() > 0 ? 2 : 0;
  plat::StoreLE32(fixed + rec::resource::kFastWriteState, fastWrite);
  uint32_t boot = 0;
  r.HasMasterBootRecord(boot);
  plat::StoreLE32(fixed + rec::resource::kHasBootRecord, boot);
  std::memcpy(fixed + rec::resource::kSerial, serial, 15);
  fixed[rec::resource::kListBytes] = bytes[0];
  fixed[rec::resource::kListBytes + 1] = bytes[1];
  std::memcpy(fixed + rec::resource::kParentSerial, r.GetParentSerial(), 15);
  plat::StoreLE32(fixed + rec::resource::kParentUsage, r.GetParentUsage());

  int32_t number = r.DiskNumber();
  // With fast write on, an 'E' resource takes the list bytes and disk number of the fast-write
  // resource its parent serial names; a 'C' resource finds that resource under its own serial with
  // character 14 set to 'E' and takes only the number.
  if (fastWrite == 2 && usage == 'E') {
    if (Resource* fw = CacheOf(adapter, r.GetParentSerial())) {
      char s[16] = {};
      uint8_t b[4] = {};
      fw->GetIdentityFull(s, b);
      fixed[rec::resource::kListBytes] = b[0];
      fixed[rec::resource::kListBytes + 1] = b[1];
      number = fw->DiskNumber();
    }
  } else if (fastWrite == 2 && usage == 'C') {
    char e[16];
    std::memcpy(e, serial, 16);
    e[14] = 'E';
    if (Resource* fw = CacheOf(adapter, e)) number = fw->DiskNumber();
  }
  // A resource in host use shows its disk number, not "unknown".
  if (number == -1) number = HostDiskNumber(r, usage);
  plat::StoreLE32(fixed + rec::resource::kDiskNumber, static_cast<uint32_t>(number));
  // The owner's 8 bytes are copied only for other-host access and a successful read; otherwise the
  // field stays zero.
  if (access == Resource::kAccessOther) {
    Resource::AccessResult owner{};
    if (r.ReadDiskAccess(owner) == kStatusOk) std::memcpy(fixed + rec::resource::kOwnerSerial, owner.owner, 8);
  }

  // All three hardware-id bytes start at 255; only a disk-filter resource whose serial letter is
  // 'D' overwrites them, each id cut to its low byte.
  std::memset(fixed + kHardwareIds, 255, 3);
  if (kind == kDisk) {
    FillVpd(r, fixed);
    if (last == 'D') {
      uint32_t port = 0, x = 0, y = 0;
      uint8_t flag = 0;
      r.GetHardwareIds(port, x, y, flag);
      fixed[kHardwareIds] = static_cast<uint8_t>(port);
      fixed[kHardwareIds + 1] = static_cast<uint8_t>(x);
      fixed[kHardwareIds + 2] = static_cast<uint8_t>(y);
      fixed[kHardwareIdFlag] = flag;
    }
  }
  if (kind == kArray || kind == kFastWrite) plat::StoreLE32(fixed + kSdsCount, static_cast<uint32_t>(sds.size()));
  Append(out, fixed, sizeof fixed);
}

// A record is the fixed part, one 9-byte value per SDS entry, a 4-byte component count and that
// many component records, which carry no SDS values and a zero count. An array with 3 entries and
// 2 components takes 176 + 27 + 4 + 2 × 180 = 567 bytes.
void AppendResource(Adapter& adapter, Resource& r, Kind kind, std::vector<uint8_t>& out) {
  std::vector<SdsEntry> sds;
  if ((kind == kArray || kind == kFastWrite) && r.GetFilter() && r.GetFilter()->LoadResourceDetails(&r) == kStatusOk &&
      r.SdsTable())
    sds.assign(r.SdsTable(), r.SdsTable() + r.SdsFieldCount());
  const size_t at = out.size();
  AppendFixed(adapter, r, kind, sds, out);
  for (const SdsEntry& e : sds) {
    uint8_t v[kSdsValue];
    v[0] = e.id;
    plat::StoreLE32(v + 1, e.def);
    plat::StoreLE32(v + 5, e.flags);
    Append(out, v, sizeof v);
  }
  uint32_t components = 0;
  const size_t countAt = out.size();
  // A zero placeholder, patched once the components are written; offsets are kept rather than
  // pointers because the nested appends may reallocate out.
  AppendU32(out, 0);
  if (kind == kArray) {
    uint32_t total = 0;
    if (r.LoadComponents(total, 0) == kStatusOk) {
      for (uint32_t i = 0; i < r.GetComponentCount(); ++i) {
        Resource* c = nullptr;
        // A component that cannot be read is skipped and not counted, so the count matches the
        // records written.
        if (r.GetComponent(static_cast<int32_t>(i), c) != kStatusOk || !c) continue;
        AppendResource(adapter, *c, kComponent, out);
        ++components;
      }
    }
    char letter = 0;
    r.GetFilterType(letter);
    // The filter's letter replaces the low byte of the type code written in the fixed part; if the
    // call leaves it unset, that byte becomes 0.
    out[at + rec::resource::kTypeCode] = static_cast<uint8_t>(letter);
  }
  plat::StoreLE32(&out[countAt], components);
}

}  // namespace

// Parameters: 0 is the node number, 1 the local flag, 2 the adapter's 8-byte UID. Returns kReqOk
// with block filled, or a code; status carries detail only where RequestAdapter or the adapter's
// failure status filled it.
uint32_t BuildAdapterConfig(const RequestParams& p, std::vector<uint8_t>& block, RequestStatus& status) {
  const uint32_t nodeNumber = p.U32(0);
  const int32_t local = static_cast<int32_t>(p.U32(1));
  uint8_t uid[8];
  p.Block(2, uid, sizeof uid);
  std::unique_ptr<Node> node(new (std::nothrow) Node(nodeNumber, 1));
  if (!node) return kReqNoMemory;
  if (node->GetState() != Node::kUsable) {
    // With the node unusable, asking for the adapter on its own tells one that still answers
    // (kNodeNotDiscovered) from one that does not, whose code RequestAdapter left in status.
    std::unique_ptr<Adapter> alone = RequestAdapter(p, 0, 0, status);
    return alone ? kNodeNotDiscovered : status.Code;
  }
  // Local below 1, including values above INT32_MAX that turn negative in the cast, looks the
  // adapter up by UID; otherwise the node's first adapter is used.
  Adapter* adapter = local < 1 ? node->FindAdapterByUid(uid) : node->GetAdapter(0);
  if (!adapter) return kReqUnusable;
  if (adapter->IsUnavailable()) {
    status = GetAdapterFailureStatus(*adapter);
    return status.Code;
  }

  CDrawers enclosures;
  enclosures.Discover(*adapter);

  block.assign(kHead, 0);
  const char* serial = adapter->GetSerialNumber();
  // At most 8 characters go into the zeroed head, so byte 8 stays 0 and a null serial leaves the
  // field empty.
  std::strncpy(reinterpret_cast<char*>(block.data()), serial ? serial : "", 8);
  const AdapterAddress& a = adapter->GetAddress();
  plat::StoreLE32(&block[kHeadAddress], a.nodeNumber);
  std::memcpy(&block[kHeadAddress + 4], a.ssaUid, 8);
  plat::StoreLE32(&block[kHeadAddress + 12], a.local);
  const uint32_t level = LevelCodeOf(*adapter);
  // Only a paired adapter gets the master byte: 1 when it is the node's master, 2 when not; others
  // keep 0.
  if (level == kLevelPair) block[kHeadMaster] = node->GetMaster() == adapter ? 1 : 2;
  plat::StoreLE32(&block[kHeadLevel], level);
  const uint32_t records = adapter->GetVpdKeywordCount();
  plat::StoreLE32(&block[kHeadVpdCount], records);
  // Capped at kVpdPart so the copy ends at 34 + 512 = 546, where the filter count starts.
  if (records) std::memcpy(&block[kHeadVpd], adapter->GetVpdData(), std::min(kVpdPart, adapter->GetVpdLength()));

  uint32_t filters = 0;
  uint32_t left = adapter->GetValidFilterCount();
  // Stops at the first null filter or after GetValidFilterCount filters; each section is the type
  // letter, a 4-byte resource count and the resource records.
  for (Filter* f = adapter->FirstFilter(); f && left > 0; f = adapter->NextFilter(), --left) {
    block.push_back(static_cast<uint8_t>(f->GetType()));
    const size_t countAt = block.size();
    AppendU32(block, 0);
    const Kind kind = KindOf(f->GetType());
    // A negative count leaves the loop empty and the section's count at 0.
    const int32_t n = f->RefreshResources(1);
    uint32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
      Resource* r = nullptr;
      if (f->GetResource(i, r) != kStatusOk || !r) continue;
      AppendResource(*adapter, *r, kind, block);
      ++written;
    }
    plat::StoreLE32(&block[countAt], written);
    ++filters;
  }
  plat::StoreLE32(&block[kHeadFilterCount], filters);
  // The adapter's enclosures with their descriptor pages.
  const size_t at = block.size();
  // Room for PackedSize(1) bytes first, then cut back to the size Pack reports.
  block.resize(at + enclosures.PackedSize(1));
  uint32_t size = 0;
  enclosures.Pack(block.data() + at, size, adapter);
  block.resize(at + size);
  return kReqOk;
}

// 530: the block as the only reply field.
RequestStatus GetAdapterConfig(const RequestParams& p, ReplyFields& reply) {
  std::vector<uint8_t> block;
  RequestStatus status;
  const uint32_t code = BuildAdapterConfig(p, block, status);
  // The detailed status is used when its code matches what was returned; otherwise, as for
  // kReqNoMemory or kReqUnusable, a status is built from the code alone, and no reply field is
  // added.
  if (code != kReqOk) return status.Code == code ? status : StatusOf(code);
  reply.Add(block.data(), static_cast<uint32_t>(block.size()));
  return StatusOf(kReqOk);
}
