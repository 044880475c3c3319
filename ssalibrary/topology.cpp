/*
 * Builds the physical picture of an adapter's loops: for each of two SICs, two sorted entity
 * lists, one per port, holding port markers, disks, remote adapters and positions that could not
 * be read. PhysicalTopology::Read clears both SICs, adds the markers, places each disk of the 'D'
 * filter from the positions in its hardware inquiry, then lets each valid SIC fill the gaps by
 * walking positions with the loop-position command. It finally checks the number of remote
 * adapters against the adapter's level code. When the filter yields no disks, CheckNetwork walks
 * the loops instead and only records errors into each SIC's state. GetSic reads lazily whenever a
 * SIC's state is not OK.
 */
#include "topology.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "adapter.h"
#include "filter.h"
#include "resource.h"
#include "status.h"
#include "topology_enclosure.h"

namespace {

constexpr uint8_t kLoopClass = 2;
constexpr uint16_t kLoopPositionCommand = 93;
constexpr uint32_t kLoopService = 7;
constexpr uint32_t kStatusSize = 32;
constexpr uint8_t kModeQuery = 0;
constexpr uint8_t kModeProbe = 1;
constexpr int32_t kLastPosition = 127;
constexpr int32_t kLastCheckedPosition = 126;
constexpr uint8_t kNodeAdapterA = 251;
constexpr uint8_t kNodeAdapterB = 252;
constexpr int16_t kHopCountError = -1;
constexpr int16_t kPortAbsent = -8;
constexpr int16_t kNotOnLoop = -14;
constexpr int16_t kConfiguring = -693;
constexpr uint8_t kNoPosition = 255;
constexpr uint32_t kMostDevices = 49;  // on one port: more than any adapter works with
constexpr uint8_t kPlaceholderAttributes[3] = {0, '.', 0};
constexpr uint8_t kNoLevel[4] = {0, 0, 0, 0};
constexpr uint32_t kVpdSerialOffset = 35;  // answer offset 43

// The further-device bit of a position answer for a port, and the
// has-devices bit of a probe.
uint8_t FurtherBit(uint8_t port) { return port == 1 ? 0x40 : 0x20; }
uint8_t ProbeBit(uint8_t port) { return port == 1 ? 0x80 : 0x40; }

// Byte 10 of a position answer holds either of the two adapter node values when the node at that
// position is an adapter.
bool IsAdapterNode(const uint8_t status[kStatusSize]) {
  return status[10] == kNodeAdapterA || status[10] == kNodeAdapterB;
}

// The loop-position command: mode 1 probes the port, mode 0 asks for one
// position (byte 7 of the parameter, the position times 2^24).
int32_t QueryPosition(const AdapterAddress& address, uint8_t sic, uint8_t port, uint8_t mode, int32_t position,
                      uint8_t status[kStatusSize], int16_t& failing) {
  // The parameter is the SIC index, port, mode, four zero bytes, then the position truncated to a
  // byte in byte 7; positions here run 0..127, so they fit.
  uint8_t parameter[8] = {sic, port, mode, 0, 0, 0, 0, static_cast<uint8_t>(position)};
  // Cleared before every call so that a failed query leaves zeros, not the previous answer:
  // callers reuse one status buffer across positions and read its uid even after a failed probe.
  std::memset(status, 0, kStatusSize);
  Transaction t(address, kLoopClass, kLoopPositionCommand, kLoopService);
  t.SetParameterDdr(parameter, sizeof parameter);
  t.SetStatusDdr(status, kStatusSize);
  return t.Execute(failing);
}

// The own adapter met again: 1 when it is this SIC (the loop is closed), 2
// when it is the other SIC, 0 when it is another adapter.
int OwnAdapter(const uint8_t uid[8], const uint8_t own[8]) {
  // The first seven bytes must match, and the last byte may differ only in bit 0. For example, own
  // last byte 0x10 and seen 0x11 gives 2; seen 0x10 gives 1; seen 0x12 gives 0.
  if (std::memcmp(uid, own, 7) != 0 || (uid[7] & ~1u) != (own[7] & ~1u)) return 0;
  return uid[7] == own[7] ? 1 : 2;
}

// A serial of at most 15 characters into a 16-byte field.
void CopySerial(char (&to)[16], const char* from) {
  // A null source gives an empty serial; a 20-character source keeps its first 15 characters plus
  // the terminator.
  const size_t n = from ? strnlen(from, sizeof to - 1) : 0;
  std::memcpy(to, from ? from : "", n);
  to[n] = '\0';
}

TopologyEntity Placeholder(uint32_t type) {
  // Stands for a port marker: position -1, no serial, no parent, usage unused, flags 0xFF and a
  // zero level.
  return TopologyEntity(0, -1, kPlaceholderAttributes, -1, Resource::kUsageUnused, type, "", nullptr, 0xFF, kNoLevel);
}

// Records a position whose query failed, so the list still shows the slot as an unknown device.
TopologyEntity UnknownDevice(int16_t position) {
  return TopologyEntity(0, position, kPlaceholderAttributes, -1, Resource::kUsageUnused, kEntityDevice, "", nullptr,
                        0xFF, kNoLevel);
}

}  // namespace

// ---------------------------------------------------------------- entities

TopologyEntity::TopologyEntity() = default;

// The parent record is copied into storage the entity owns, so the caller's PhysParentData need
// not outlive it; a null parent leaves parent_ empty.
TopologyEntity::TopologyEntity(float capacity, int16_t position, const uint8_t attributes[3], int8_t state,
                               uint32_t usage, uint32_t type, const char* serial, const PhysParentData* parent,
                               uint8_t flags, const uint8_t level[4])
    : capacity_(capacity), position_(position), state_(state), usage_(usage), type_(type), flags_(flags) {
  std::memcpy(attributes_, attributes, 3);
  CopySerial(serial_, serial);
  if (parent) parent_ = std::make_unique<PhysParentData>(*parent);
  std::memcpy(level_, level, 4);
}

// Delegates to assignment, so the parent record is deep-copied rather than shared.
TopologyEntity::TopologyEntity(const TopologyEntity& other) { *this = other; }

// Each entity owns its own copy of the parent record; the fixed arrays are copied whole, serial
// padding included.
TopologyEntity& TopologyEntity::operator=(const TopologyEntity& other) {
  if (this == &other) return *this;
  capacity_ = other.capacity_;
  position_ = other.position_;
  std::memcpy(attributes_, other.attributes_, sizeof attributes_);
  state_ = other.state_;
  usage_ = other.usage_;
  type_ = other.type_;
  std::memcpy(serial_, other.serial_, sizeof serial_);
  parent_ = other.parent_ ? std::make_unique<PhysParentData>(*other.parent_) : nullptr;
  flags_ = other.flags_;
  std::memcpy(level_, other.level_, sizeof level_);
  return *this;
}

// A parent record is built only for a non-empty parent serial, and it takes the entity's own usage
// as its usage. The whole entity is rebuilt, so nothing from its earlier contents survives.
void TopologyEntity::Set(uint32_t type, int16_t position, const uint8_t attributes[3], uint32_t usage, float capacity,
                         const char* parentSerial, const char* serial, int8_t state, uint8_t flags,
                         const uint8_t level[4]) {
  PhysParentData parent;
  if (parentSerial && parentSerial[0]) {
    CopySerial(parent.serial, parentSerial);
    parent.usage = usage;
  }
  *this = TopologyEntity(capacity, position, attributes, state, usage, type, serial,
                         parentSerial && parentSerial[0] ? &parent : nullptr, flags, level);
}

// The three attributes are attribute0 followed by the two identity bytes, and the state field
// takes the resource's fast-write answer as 0 or 1. The parent usage comes from the resource,
// unlike Set, where it copies the entity's own usage.
void TopologyEntity::SetFromResource(uint32_t type, int16_t position, uint8_t attribute0, Resource& resource,
                                     uint8_t flags, const uint8_t level[4]) {
  char serial[16] = {};
  uint8_t identity[2] = {};
  resource.GetIdentity(serial, identity);
  const uint8_t attributes[3] = {attribute0, identity[0], identity[1]};
  float capacity = 0;
  resource.GetSize(capacity);
  const uint32_t usage = resource.GetUsage();
  const int8_t fastWrite = static_cast<int8_t>(resource.HasFastWrite());
  const char* parentSerial = resource.GetParentSerial();
  PhysParentData parent;
  const bool hasParent = parentSerial && parentSerial[0];
  if (hasParent) {
    CopySerial(parent.serial, parentSerial);
    parent.usage = resource.GetParentUsage();
  }
  *this = TopologyEntity(capacity, position, attributes, fastWrite, usage, type, resource.GetSerialNumber(),
                         hasParent ? &parent : nullptr, flags, level);
}

// Every record starts as a plain device with no serial; only an adapter node gets more. For an
// adapter, the flags take bit 0 of status byte 23, plus 16 when byte 8 is 2. The remote adapter is
// addressed by the uid at status byte 16 with bit 0 of its last byte cleared and local = 0, so the
// request goes through the gateway. Without VPD, the entity keeps an empty serial and a zero
// level.
void TopologyEntity::SetFromLoopRecord(const AdapterAddress& owner, int16_t position, const uint8_t status[32],
                                       const uint8_t attributes[3]) {
  *this = TopologyEntity(0, position, attributes, -1, Resource::kUsageUnused, kEntityDevice, "", nullptr, 0, kNoLevel);
  if (!IsAdapterNode(status)) return;
  type_ = kEntityAdapter;
  flags_ = static_cast<uint8_t>((status[23] & 1) + (status[8] == 2 ? 16 : 0));
  AdapterAddress remote;
  remote.nodeNumber = owner.nodeNumber;
  std::memcpy(remote.ssaUid, status + 16, 8);
  remote.ssaUid[7] &= ~1u;
  remote.local = 0;
  Adapter other(remote, 0);
  if (!other.HasVpd()) return;
  // Eight serial characters at offset 35 of the remote adapter's VPD, terminated at 8.
  std::memcpy(serial_, other.GetVpdData() + kVpdSerialOffset, 8);
  serial_[8] = '\0';
  uint32_t level = 0;
  other.GetLevelCode(level);
  SetAdapterLevel(level);
}

// A null text never matches; an empty text matches an entity with an empty serial.
bool TopologyEntity::HasSerial(const char* text) const { return text && std::strcmp(serial_, text) == 0; }

// The level is kept little-endian: level ('0' << 8) | '1', 0x3031, is stored as bytes 0x31, 0x30,
// 0, 0 and read back the same.
uint32_t TopologyEntity::GetAdapterLevel() const {
  return uint32_t(level_[0]) | uint32_t(level_[1]) << 8 | uint32_t(level_[2]) << 16 | uint32_t(level_[3]) << 24;
}

void TopologyEntity::SetAdapterLevel(uint32_t level) {
  for (int i = 0; i < 4; ++i) level_[i] = static_cast<uint8_t>(level >> (8 * i));
}

// upper_bound places the new entity after any that compare equal, so equals keep their arrival
// order; the result is always 1.
int32_t InsertEntitySorted(EntityList& list, const TopologyEntity& entity) {
  auto at = std::upper_bound(list.begin(), list.end(), entity);
  list.insert(at, entity);
  return 1;
}

// ---------------------------------------------------------------- one SIC

int32_t AdapterSic::Init(const AdapterAddress* address, uint8_t index) {
  // A null address is refused before anything changes. Otherwise the SIC is reset to not read,
  // with empty lists and cursor.
  if (!address) return kStatusNoAddress;
  index_ = index;
  address_ = address;
  state_ = kStatusSicNotRead;
  Clear();
  return kStatusOk;
}

// A null address also marks the SIC not read; a non-null one leaves its state as it was.
int32_t AdapterSic::SetAddress(const AdapterAddress* address) {
  address_ = address;
  if (address) return kStatusOk;
  state_ = kStatusSicNotRead;
  return kStatusNoAddress;
}

// Only the lists, the count word and the cursor are reset; state_ and the loop status stay.
void AdapterSic::Clear() {
  port1_.clear();
  port2_.clear();
  countWord_ = 0;
  cursor_ = 0;
  cursorList_ = 0;
}

// Index 0 is port 1 and index 1 is port 2. Any accepted add marks the SIC valid, which is how the
// port markers added in Read make both SICs walkable.
int32_t AdapterSic::AddEntity(const TopologyEntity& entity, uint32_t port) {
  if (port > 1) return kStatusBadPort;
  InsertEntitySorted(GetPortList(port), entity);
  state_ = kStatusOk;
  return kStatusOk;
}

int32_t AdapterSic::QueryEntityCount(uint32_t port, uint32_t& count) const {
  if (port > 1) return kStatusBadPort;
  count = GetEntityCount(port);
  return kStatusOk;
}

void AdapterSic::GetEntityCounts(uint32_t& port1, uint32_t& port2) const {
  port1 = GetEntityCount(0);
  port2 = GetEntityCount(1);
}

// Restarts the cursor at the start of the port-1 list.
int32_t AdapterSic::GetFirstEntity(const TopologyEntity*& entity) {
  cursor_ = 0;
  cursorList_ = 0;
  return GetNextEntity(entity);
}

// Runs through the port-1 list, then the port-2 list; once both are spent, each further call gives
// null and end of iteration.
int32_t AdapterSic::GetNextEntity(const TopologyEntity*& entity) {
  while (cursorList_ < 2) {
    const EntityList& list = GetPortList(cursorList_);
    if (cursor_ < list.size()) {
      entity = &list[cursor_++];
      return kStatusOk;
    }
    ++cursorList_;
    cursor_ = 0;
  }
  entity = nullptr;
  return kStatusEndOfIteration;
}

// Returns the first match, port 1 before port 2 and earlier index before later.
int32_t AdapterSic::FindEntityBySerial(const char* serial, uint32_t& port, uint32_t& index) const {
  for (uint32_t p = 0; p < 2; ++p) {
    const EntityList& list = GetPortList(p);
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].HasSerial(serial)) {
        port = p;
        index = static_cast<uint32_t>(i);
        return kStatusOk;
      }
    }
  }
  return kStatusSerialNotFound;
}

// An empty serial never counts as a duplicate. On a match with an adapter entity, that entity's
// top level byte is set to 1 to mark it; the code returned is the duplicate status offset by this
// SIC's index, 0 or 1.
int32_t AdapterSic::CheckIfAlreadyExistIn(EntityList& list, const char* serial) {
  if (!serial || !serial[0]) return kStatusOk;
  for (TopologyEntity& e : list) {
    if (e.GetSerial()[0] && e.HasSerial(serial)) {
      if (e.GetType() == kEntityAdapter) e.SetAdapterLevel((e.GetAdapterLevel() & 0x00FFFFFF) | 0x01000000);
      return kStatusDuplicateSerial + index_;
    }
  }
  return kStatusOk;
}

int32_t AdapterSic::ReadLoopPosition(EntityList& list, uint8_t port, int32_t start, int32_t end, int32_t& goOn,
                                     const uint8_t ownUid[8], uint32_t& adapterCount, uint32_t& deviceCount) {
  uint8_t status[kStatusSize];
  int16_t failing = 0;
  // Only a walk of the whole port (0..127) may probe first: a successful probe whose has-devices
  // bit is clear means the port is empty, and nothing is queried.
  if (start == 0 && end == kLastPosition &&
      QueryPosition(*address_, index_, port, kModeProbe, 0, status, failing) == kTrxOk &&
      !(status[24] & ProbeBit(port)))
    return kStatusOk;
  // goOn is shared with the caller for the whole port; once a device reports nothing further, this
  // and every later call for the port stop.
  for (int32_t position = start; goOn == 1 && position <= end; ++position) {
    TopologyEntity entity;
    const int32_t rc = QueryPosition(*address_, index_, port, kModeQuery, position, status, failing);
    if (rc != kTrxOk) {
      // On a walk to the end, the first failed query is taken as the port's end. Inside a gap, a
      // hop-count error ends the walk, and any other failure leaves an unknown device at that
      // position.
      if (end == kLastPosition) return kStatusOk;  // the end of the port
      if (rc == kTrxApplicationFailure && failing == kHopCountError) return kStatusWalkFailed;
      InsertEntitySorted(list, UnknownDevice(static_cast<int16_t>(position)));
      continue;
    }
    if (!IsAdapterNode(status)) {
      ++deviceCount;
      entity.SetFromLoopRecord(*address_, static_cast<int16_t>(position), status, kPlaceholderAttributes);
      // A device whose further-device bit is clear is the last on the string: it is still
      // inserted, and the walk then stops.
      if (!(status[24] & FurtherBit(port))) goOn = 0;
    } else {
      switch (OwnAdapter(status + 16, ownUid)) {
        case 1:
          // Meeting this SIC again means the loop is closed, and there is nothing more to read.
          loopStatus_ = kLoopClosed;
          return kStatusOk;
        case 2:
          state_ = kStatusOwnAdapterMet;
          return state_;
        default:
          break;
      }
      ++adapterCount;
      entity.SetFromLoopRecord(*address_, static_cast<int16_t>(position), status, kPlaceholderAttributes);
      // A remote adapter whose serial is already listed puts its duplicate code into the SIC state
      // and stops the walk.
      if (const int32_t dup = CheckIfAlreadyExistIn(list, entity.GetSerial()); dup != kStatusOk) {
        state_ = dup;
        return dup;
      }
    }
    InsertEntitySorted(list, entity);
  }
  return kStatusOk;
}

int32_t AdapterSic::FillLoopGaps(uint32_t& adapterCount) {
  adapterCount = 0;
  // Only a SIC in OK state is walked; any error stored earlier makes it invalid here.
  if (state_ != kStatusOk) return kStatusSicNotValid;
  uint8_t status[kStatusSize];
  uint8_t ownUid[8];
  int16_t failing = 0;
  // The own uid comes from a port-1 probe when that succeeds, else from the SIC's address.
  if (QueryPosition(*address_, index_, 1, kModeProbe, 0, status, failing) == kTrxOk)
    std::memcpy(ownUid, status + 16, 8);
  else
    std::memcpy(ownUid, address_->ssaUid, 8);
  uint32_t deviceCount = 0;
  int32_t result = kStatusOk;
  for (uint8_t port = 1; port <= 2; ++port) {
    // A closed loop reached from port 1 already covers port 2.
    if (port == 2 && loopStatus_ == kLoopClosed) break;
    EntityList& list = GetPortList(port - 1);
    int32_t goOn = 1;
    int32_t expected = 0;
    // Entities the walk inserts land before the one it stopped at, so the
    // index steps over them by counting from the end.
    for (size_t i = 1; i < list.size(); ++i) {
      const int32_t position = list[i].GetPosition();
      // For example, with expected 0 and an entity at position 3, positions 0..2 are read, and
      // expected then becomes 4.
      if (position > expected) {
        const size_t fromEnd = list.size() - i;
        result = ReadLoopPosition(list, port, expected, position - 1, goOn, ownUid, adapterCount, deviceCount);
        // For example, with size 3 and i = 2, fromEnd is 1; after two inserts the size is 5, and i
        // becomes 4, the same entity as before.
        i = list.size() - fromEnd;
        if (result != kStatusOk) return result;
      }
      expected = list[i].GetPosition() + 1;
    }
    // After the gaps, the walk runs from just past the last known position to the port's end.
    result = ReadLoopPosition(list, port, expected, kLastPosition, goOn, ownUid, adapterCount, deviceCount);
    if (result != kStatusOk) return result;
  }
  return result;
}

// ---------------------------------------------------------------- the topology

PhysicalTopology::PhysicalTopology(Adapter* owner) { SetAdapter(owner); }

// Both SICs point at the owner's address; a null owner leaves the SICs as they were.
void PhysicalTopology::SetAdapter(Adapter* owner) {
  owner_ = owner;
  if (!owner) return;
  sic_[0].Init(&owner->GetAddress(), 0);
  sic_[1].Init(&owner->GetAddress(), 1);
}

AdapterSic* PhysicalTopology::GetSic(uint32_t index) {
  if (index > 1) return nullptr;
  // A SIC not in OK state triggers a full Read, which rebuilds both SICs, not just this one.
  if (sic_[index].GetState() != kStatusOk) Read();
  return &sic_[index];
}

// Searches SIC 0, then SIC 1; the lookup may read the topology.
int32_t PhysicalTopology::FindEntity(const char* serial, uint32_t& sic, uint32_t& port, uint32_t& index) {
  for (uint32_t s = 0; s < 2; ++s) {
    AdapterSic* found = GetSic(s);
    if (found && found->FindEntityBySerial(serial, port, index) == kStatusOk) {
      sic = s;
      return kStatusOk;
    }
  }
  return kStatusSerialNotFound;
}

int32_t PhysicalTopology::Read() {
  sic_[0].Clear();
  sic_[1].Clear();
  if (!owner_) {
    sic_[0].SetLoopStatus(kLoopUnknown);
    sic_[1].SetLoopStatus(kLoopUnknown);
    return kStatusNoAddress;
  }
  owner_->GetAdapterUid();
  const AdapterAddress* address = &owner_->GetAddress();
  sic_[0].SetAddress(address);
  sic_[1].SetAddress(address);
  Filter* disks = owner_->GetFilter('D');
  if (!disks) {
    sic_[0].SetLoopStatus(kLoopUnknown);
    sic_[1].SetLoopStatus(kLoopUnknown);
    return kStatusNoDiskFilter;
  }
  // Adding the markers also sets each SIC's state to OK.
  for (AdapterSic& s : sic_) {
    s.AddEntity(Placeholder(kEntityPort1Marker), 0);
    s.AddEntity(Placeholder(kEntityPort2Marker), 1);
  }
  uint32_t loopStatus[2] = {kLoopUnknown, kLoopUnknown};
  // With no disks, CheckNetwork only validates the loops and stores errors into the SIC states; no
  // disk entities are added.
  const int32_t count = disks->RefreshResources(1);
  if (count <= 0) {
    CheckNetwork(owner_, sic_);
  } else {
    for (int32_t i = 0; i < count; ++i) {
      Resource* disk = nullptr;
      if (disks->GetResource(i, disk) != kStatusOk) break;
      if (!disk) continue;
      uint8_t answer[16] = {};
      int16_t failing = 0;
      const int32_t rc = disk->HardwareInquiry(failing, answer);
      // Disks that cannot be reached are skipped.
      if ((rc == kTrxApplicationFailure && failing == kNotOnLoop) || rc == kTrxNetworkFailure ||
          rc == kTrxDsbFailure || rc == kStatusNoAdapter || rc == kStatusNoSuchFilter)
        continue;
      // Answer bytes 11, 10, 9 and 8 give the disk's position from SIC 0 port 1, SIC 0 port 2, SIC
      // 1 port 1 and SIC 1 port 2, with 255 meaning none. The first usable one, in that order,
      // places the disk. For example, s0p1 = 4 and s0p2 = 9 place it on SIC 0 port 1 at position 4
      // and mark loop 0 closed.
      const uint8_t s0p1 = answer[11], s0p2 = answer[10], s1p1 = answer[9], s1p2 = answer[8];
      uint32_t sic = 0, port = 0;
      uint8_t position = 0;
      if (s0p1 < kNoPosition) {
        sic = 0, port = 0, position = s0p1;
        if (loopStatus[0] == kLoopUnknown) loopStatus[0] = s0p2 < kNoPosition ? kLoopClosed : kLoopString;
      } else if (s0p2 < kNoPosition) {
        sic = 0, port = 1, position = s0p2;
        // A disk seen only from port 2 makes the loop a string, overriding an earlier closed.
        loopStatus[0] = kLoopString;
      } else if (s1p1 < kNoPosition) {
        sic = 1, port = 0, position = s1p1;
        if (loopStatus[1] == kLoopUnknown) loopStatus[1] = s1p2 < kNoPosition ? kLoopClosed : kLoopString;
      } else {
        sic = 1, port = 1, position = s1p2;
        loopStatus[1] = kLoopString;
      }
      char serial[16] = {};
      uint8_t identity[2] = {};
      disk->GetIdentity(serial, identity);
      // Disks whose first identity byte is 'P' are counted but never placed in a list.
      if (identity[0] == 'P') {
        sic_[sic].CountUnplaced();
        continue;
      }
      uint8_t level[4] = {0, 0, 0, 0};
      uint8_t flags = 0xFF;
      // The enclosure place is read only for disks with the inquiry flag set; the others keep
      // flags 0xFF and a zero level.
      if (disk->GetInquiryFlag()) ReadEnclosurePlace(*address, *disk, level, flags);
      TopologyEntity entity;
      entity.SetFromResource(kEntityDisk, position, answer[12], *disk, flags, level);
      sic_[sic].AddEntity(entity, port);
    }
  }
  uint32_t adapters[2] = {0, 0};
  for (int s = 0; s < 2; ++s) {
    sic_[s].SetLoopStatus(loopStatus[s]);
    if (sic_[s].IsInvalid()) continue;
    // A loop whose status is still unknown after a successful gap walk, with fewer than three
    // entities, is taken as a string.
    if (sic_[s].FillLoopGaps(adapters[s]) == kStatusOk && sic_[s].GetLoopStatus() == kLoopUnknown &&
        sic_[s].GetTotalEntityCount() < 3)
      sic_[s].SetLoopStatus(kLoopString);
  }
  for (uint32_t s = 0; s < 2; ++s) {
    // Too many remote adapters on a SIC store the error as its state, so the next GetSic reads
    // again.
    if (const int32_t rc = CheckAdpNumRemoteAdps(owner_, s, adapters[s]); rc != kStatusOk) sic_[s].SetState(rc);
  }
  return kStatusOk;
}

// ---------------------------------------------------------------- network checks

int32_t CheckAdpNumRemoteAdps(Adapter* adapter, uint32_t sicIndex, uint32_t remote) {
  // The level code's two characters set how many remote adapters are allowed, 7 by default. For
  // example, ('0' << 8) | '3' allows 1, so two remotes give the too-many status plus the SIC
  // index.
  uint32_t level = 0;
  adapter->GetLevelCode(level);
  uint32_t allowed = 7;
  switch (level) {
    case ('0' << 8) | '0': case ('0' << 8) | '2': allowed = 0; break;
    case ('0' << 8) | '1': allowed = 7; break;
    case ('0' << 8) | '3': case ('0' << 8) | '4': case ('1' << 8) | '0': case ('1' << 8) | '1': allowed = 1; break;
    default: break;
  }
  return remote > allowed ? kStatusTooManyRemoteAdapters + static_cast<int32_t>(sicIndex) : kStatusOk;
}

// Each SIC is checked on its own. With no SICs given, the first error is returned at once;
// otherwise each error is stored as that SIC's state, and the last error is returned.
int32_t CheckNetwork(Adapter* adapter, AdapterSic* sics) {
  int32_t last = kStatusOk;
  const AdapterAddress& address = adapter->GetAddress();
  for (uint8_t s = 0; s < 2; ++s) {
    int32_t error = kStatusOk;
    std::vector<std::string> serials;
    uint32_t remote = 0;
    bool closed = false;
    const bool sicValid = sics && sics[s].GetState() == kStatusOk;
    for (uint8_t port = 1; port <= 2 && !closed && error == kStatusOk; ++port) {
      uint8_t status[kStatusSize];
      uint8_t ownUid[8] = {};
      int16_t failing = 0;
      const int32_t probe = QueryPosition(address, s, port, kModeProbe, 0, status, failing);
      // A port whose probe shows no devices, or that is reported absent, is skipped; a failed
      // probe of another kind still leads to a walk.
      if (probe == kTrxOk && !(status[24] & ProbeBit(port))) continue;
      if (probe == kTrxApplicationFailure && failing == kPortAbsent) continue;
      // After a failed probe, the status was zeroed by QueryPosition, so the own uid is all zeros.
      std::memcpy(ownUid, status + 16, 8);
      uint32_t devices = 0;
      for (int32_t position = 0; position <= kLastCheckedPosition && error == kStatusOk; ++position) {
        const int32_t rc = QueryPosition(address, s, port, kModeQuery, position, status, failing);
        if (rc != kTrxOk) {
          // When SICs are given and this one is not valid, failed queries are passed over without
          // an error.
          if (sics && !sicValid) continue;
          if (rc == kTrxApplicationFailure && failing == kConfiguring)
            error = kStatusLoopConfiguring;
          else if (rc == kTrxApplicationFailure && failing == kHopCountError)
            error = kStatusWalkFailed;
          else if (position != 0)
            error = kStatusPositionFailed + s;
          else
            break;  // nothing at the port's first position
          continue;
        }
        if (!IsAdapterNode(status)) {
          ++devices;
          if (!(status[24] & FurtherBit(port))) break;
          // Reaching the 49th device on a port is an error for this SIC.
          if (devices == kMostDevices) error = kStatusTooManyDevices + s;
          continue;
        }
        const int own = OwnAdapter(status + 16, ownUid);
        // Meeting this SIC again closes the loop, which also ends the walk of port 2.
        if (own == 1) {
          closed = true;
          break;
        }
        // An adapter can end an open string as a device can; without this the
        // query behind it fails and a sound string reads as a failed position.
        const bool lastOfString = !(status[24] & FurtherBit(port));
        if (own == 2) {
          error = kStatusOwnAdapterMet;
          continue;
        }
        TopologyEntity other;
        other.SetFromLoopRecord(address, static_cast<int16_t>(position), status, kPlaceholderAttributes);
        const std::string serial = other.GetSerial();
        // A remote adapter met twice on one SIC is reported like meeting the own adapter's other
        // SIC.
        if (std::find(serials.begin(), serials.end(), serial) != serials.end()) {
          error = kStatusOwnAdapterMet;
          continue;
        }
        serials.push_back(serial);
        ++remote;
        if (lastOfString) break;
      }
    }
    // Only when the walk found no error is the remote-adapter count checked against the level
    // code.
    if (error == kStatusOk) error = CheckAdpNumRemoteAdps(adapter, s, remote);
    if (error != kStatusOk) {
      last = error;
      if (sics) sics[s].SetState(error);
      if (!sics) return last;
    }
  }
  return last;
}
