// IACL requests about the resources of a filter: count, list pages, view,
// components, the attribute descriptors, the hardware inquiry of a disk;
// and the two device commands that locate a disk and give its state.
#include <algorithm>

#include "iacl.h"
#include "loops.h"
#include "results.h"
#include "sds.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr uint32_t kSnsSize = 20;
constexpr uint32_t kPageLimit = 16;  // entries in one list answer
constexpr uint32_t kBulkLimit = 24;  // entries in one bulk component answer

// 2: how many resources the filter lists.
void ResourceCount(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  uint8_t count[4];
  plat::StoreLE32(count, static_cast<uint32_t>(FilterList(w, a, r.letter).size()));
  IaclAnswer(cmd, r.opcode, count, 4);
}

// 3: a page of the list, {first, count}, at most 16 entries.
void ResourceList(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  if (cmd.parm.size < 12) {
    cmd.application = result::kBadRequest;
    return;
  }
  AnswerEntries(cmd, r.opcode, FilterList(w, a, r.letter), cmd.parm.Get32(4), cmd.parm.Get32(8), kPageLimit);
}

// 4: the view: components, blocks, attribute block, state bytes.
void ResourceView(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 20, l)) return;
  if (Offline(w, a, l.ref)) {
    cmd.application = result::kResourceOffline;
    return;
  }
  const View v = ViewOf(w, a, l.ref, r.letter);
  uint8_t data[44];
  plat::StoreLE32(data, v.components);
  plat::StoreLE32(data + 4, v.blocks);
  std::memcpy(data + 8, v.attributes.data(), 32);
  std::memcpy(data + 40, v.state.data(), 4);
  IaclAnswer(cmd, r.opcode, data, sizeof data);
  // A disk being formatted is refused, with its state and progress still
  // in the answer.
  if (l.ref.kind == ResKind::Disk && w.disks[l.ref.index].job == DiskJob::Format)
    cmd.application = result::kResourceOffline;
}

// 10 and 45: the components of a resource, {serial, first, count}.
void Components(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, uint32_t limit) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 28, l)) return;
  AnswerEntries(cmd, r.opcode, ComponentsOf(w, a, l.ref), cmd.parm.Get32(20), cmd.parm.Get32(24), limit);
}

void ComponentView(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Components(w, a, cmd, r, kPageLimit);
}

void BulkComponents(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Components(w, a, cmd, r, kBulkLimit);
}

// 12: the SDS. The length is always the whole table's, so that a caller can
// ask for it with the 8-byte head first.
void MetaData(Engine&, World&, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  const std::vector<uint8_t> sds = SdsAnswer(r.letter);
  IaclAnswer(cmd, r.opcode, sds.data(), static_cast<uint32_t>(sds.size()));
}

// 16: where a disk sits from each adapter port, and its hardware status.
void HardwareInquiry(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 20, l)) return;
  const int disk = DiskOf(w, a, l.ref);
  if (disk < 0) {
    cmd.application = result::kNotOnLoop;
    return;
  }
  const SimDisk& d = w.disks[disk];
  uint8_t data[8] = {};
  const auto hops = HopPositions(e, w, a, disk);
  if (hops == std::array<uint8_t, 4>{255, 255, 255, 255}) {
    cmd.application = result::kNotOnLoop;  // cut off from every port of the adapter
    return;
  }
  std::memcpy(data, hops.data(), 4);
  data[4] = static_cast<uint8_t>(d.condition);
  IaclAnswer(cmd, r.opcode, data, sizeof data);
}

// The disk a locate request names: by the serial in the filter named in
// byte 15 (3 for any disk), else among the disks the adapter reaches.
int LocatedDisk(World& w, SimAdapter& a, const char* serial, char letter) {
  if (a.HasFilter(letter)) {
    const std::vector<Listed> named = FilterList(w, a, letter);
    if (const Listed* l = FindListed(named, serial)) return DiskOf(w, a, l->ref);
  }
  const std::vector<Listed> disks = FilterList(w, a, 'D');
  const Listed* l = FindListed(disks, serial);
  return l ? l->ref.index : -1;
}

// 2/32/1: the device value of a disk, {serial 15, letter or 3}.
void Locate(Engine&, World& w, SimAdapter& a, Command& cmd) {
  if (cmd.parm.size < 16) {
    cmd.application = result::kBadRequest;
    return;
  }
  char serial[16] = {};
  for (int i = 0; i < 15 && cmd.parm.data[i]; ++i) serial[i] = static_cast<char>(cmd.parm.data[i]);
  const int disk = LocatedDisk(w, a, serial, static_cast<char>(cmd.parm.Get8(15)));
  if (disk < 0) {
    cmd.application = result::kNoSuchResource;
    return;
  }
  cmd.stat.Clear();
  cmd.stat.Put32(0, w.disks[disk].resourceId);
}

// 2/66/16: the state of a located device: byte 0 its network, 0 A, 1 B.
void DeviceState(Engine&, World& w, SimAdapter& a, Command& cmd) {
  if (cmd.parm.size < 4) {
    cmd.application = result::kBadRequest;
    return;
  }
  const uint32_t id = cmd.parm.Get32(0);
  for (const SimDisk& d : w.disks) {
    if (d.resourceId != id || !Reaches(w, a, d)) continue;
    cmd.stat.Clear();
    cmd.stat.Put8(0, static_cast<uint8_t>(Network(w, a, d)));
    return;
  }
  cmd.application = result::kNoSuchResource;
}

}  // namespace

// Answers a page of entries as SNS records: serial field and four bytes.
void AnswerEntries(Command& cmd, uint16_t opcode, const std::vector<Listed>& entries, uint32_t first, uint32_t count,
                   uint32_t limit) {
  std::vector<uint8_t> data;
  const uint32_t total = static_cast<uint32_t>(entries.size());
  const uint32_t n = first >= total ? 0 : std::min({count, limit, total - first});
  data.resize(n * kSnsSize, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const Listed& l = entries[first + i];
    uint8_t* e = data.data() + i * kSnsSize;
    std::memcpy(e, l.serial.data(), std::min<size_t>(l.serial.size(), 15));
    std::memcpy(e + 16, l.attr.data(), 4);
  }
  IaclAnswer(cmd, opcode, data.data(), static_cast<uint32_t>(data.size()));
}

// The resource of the request's filter that the serial at +4 names; false
// (and the request answered) when the filter lists no such resource.
bool LookupResource(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, uint32_t need, Listed& out) {
  if (!HasNamedFilter(a, cmd, r)) return false;
  char serial[16];
  if (!ParmSerial(cmd, need, 4, serial)) return false;
  const std::vector<Listed> list = FilterList(w, a, r.letter);
  const Listed* l = FindListed(list, serial);
  if (!l) {
    cmd.application = result::kNoSuchResource;
    return false;
  }
  out = *l;
  return true;
}

const std::map<uint16_t, IaclHandler>& ResourceOpcodes() {
  static const std::map<uint16_t, IaclHandler> table = {
      {2, ResourceCount},    {3, ResourceList},   {4, ResourceView},  {10, ComponentView},
      {12, MetaData},        {15, InquiryPassThrough}, {16, HardwareInquiry}, {27, ReadData},
      {28, WriteData},       {45, BulkComponents},
  };
  return table;
}

void RegisterResourceCommands(HandlerTable& table) {
  table[{2, 32, 1}] = Locate;
  table[{2, 66, 16}] = DeviceState;
}

}  // namespace qvxsim
