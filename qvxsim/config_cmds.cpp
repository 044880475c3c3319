// IACL requests that change what an adapter's domain is built of or serve
// one disk: candidates for a new resource, create and delete, the identify
// light, component exchange and its candidates, attribute changes, service
// mode, test, format and certify, the order of an array's components, the
// copy label, and the requests that have no caller and answer empty lists.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "events.h"
#include "iacl.h"
#include "jobs.h"
#include "results.h"
#include "sds.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr uint32_t kPageLimit = 16;
constexpr uint32_t kMostComponents = 16;
constexpr uint32_t kMostOrderBytes = 24;
const char kBlankSerial[] = "Blank ReservedZ";

bool FindArray(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, uint32_t need, Listed& out) {
  if (!LookupResource(w, a, cmd, r, need, out)) return false;
  if (out.ref.kind == ResKind::Array) return true;
  cmd.application = result::kNoSuchResource;
  return false;
}

void AnswerWord(Command& cmd, uint16_t opcode, uint32_t value) {
  uint8_t word[4];
  plat::StoreLE32(word, value);
  IaclAnswer(cmd, opcode, word, 4);
}

bool Ready(const SimDisk& d) { return d.job == DiskJob::None && d.failedJob == DiskJob::None; }

bool NumberInUse(const SimDomain& dom, uint32_t number) {
  for (const SimAttachment& at : dom.attachments)
    if (at.number == number) return true;
  return false;
}

// The candidates for a new resource of `letter` with the values of `rdv`;
// false (and the request refused) when a value is outside its limits or
// conflicts with the configuration.
bool Candidates(const World& w, const SimAdapter& a, Command& cmd, char letter, const uint8_t* rdv,
                std::vector<Listed>& out) {
  if (OutOfLimits(rdv, letter)) {
    cmd.application = result::kOutOfLimits;
    return false;
  }
  const SimDomain& dom = w.domains[a.domain];
  uint32_t number = 0;
  if (letter == 'C' && GetAttribute(rdv, letter, kIdDiskNumber, number) && number != 0 && NumberInUse(dom, number)) {
    cmd.application = result::kConflicts;
    return false;
  }
  // A disk that is being formatted or certified, or whose format failed,
  // is free but cannot be used yet.
  std::vector<Listed> free = FilterList(w, a, 'A');
  std::erase_if(free, [&](const Listed& l) { return !Ready(w.disks[l.ref.index]); });
  if (IsArrayLetter(letter) || letter == 'Y') {
    // Array members and hot spares of the network and block size asked for.
    uint32_t network = 0, blockSize = 512;
    GetAttribute(rdv, letter, kIdNetwork, network);
    GetAttribute(rdv, letter, kIdBlockSize, blockSize);
    for (const Listed& l : free) {
      const SimDisk& d = w.disks[l.ref.index];
      if (Network(w, a, d) == static_cast<int>(network) && d.blockSize == blockSize) out.push_back(l);
    }
  } else if (letter == 'C') {
    out = free;
    for (size_t i = 0; i < dom.arrays.size(); ++i) {
      bool attached = false;
      for (const SimAttachment& at : dom.attachments) attached |= at.array == static_cast<int>(i);
      if (attached) continue;
      const ResRef r{ResKind::Array, static_cast<int>(i)};
      Listed l;
      l.serial = dom.arrays[i].serial;
      l.ref = r;
      l.attr[0] = static_cast<uint8_t>(StateOf(w, a, r));
      out.push_back(l);
    }
  } else if (letter == 'E') {
    for (const Listed& l : FilterList(w, a, 'C'))
      if (l.serial.size() == 15 && l.serial[14] != 'E') out.push_back(l);
  }
  return true;
}

// 5: how many candidates, {RDV}.
void CandidateCount(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  if (cmd.parm.size < 36) {
    cmd.application = result::kBadRequest;
    return;
  }
  std::vector<Listed> c;
  if (!Candidates(w, a, cmd, r.letter, cmd.parm.data + 4, c)) return;
  AnswerWord(cmd, r.opcode, static_cast<uint32_t>(c.size()));
}

// 6: a page of them, {RDV, first, count}.
void CandidateList(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  if (cmd.parm.size < 44) {
    cmd.application = result::kBadRequest;
    return;
  }
  std::vector<Listed> c;
  if (!Candidates(w, a, cmd, r.letter, cmd.parm.data + 4, c)) return;
  AnswerEntries(cmd, r.opcode, c, cmd.parm.Get32(36), cmd.parm.Get32(40), kPageLimit);
}

// The name of a new array from the field of a create: the pages send it as
// a serial (filled with '_' to 14 characters, then the letter), which the
// array keeps without the filling.
std::string ArrayName(const char* field, char letter) {
  std::string name = field;
  if (name.size() == 15 && name[14] == letter) name.pop_back();
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

const Listed* InCandidates(const std::vector<Listed>& c, const char* serial, size_t compared = 15) {
  for (const Listed& l : c)
    if (std::strncmp(l.serial.c_str(), serial, compared) == 0) return &l;
  return nullptr;
}

void CreateArray(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, const std::string& name,
                 const std::vector<Listed>& candidates, uint32_t n) {
  SimDomain& dom = w.DomainOf(a);
  const SdsTable& t = SdsFor(r.letter);
  std::string serial = name.substr(0, 14);
  serial.resize(14, '_');
  serial += r.letter;
  for (const SimArray& other : dom.arrays)
    if (other.serial == serial || other.name == name) {
      cmd.application = result::kNameExists;
      return;
    }
  if (n < t.minComponents || n > t.maxComponents) {
    cmd.application = result::kBadComponents;
    return;
  }
  SimArray arr;
  arr.name = name;
  arr.serial = serial;
  arr.letter = r.letter;
  for (uint32_t i = 0; i < n; ++i) {
    char member[16] = {};
    std::memcpy(member, cmd.parm.data + 56 + 16 * i, 15);
    const Listed* l = InCandidates(candidates, member);
    bool twice = false;
    for (const SimComponent& c : arr.members) twice |= l && c.disk == l->ref.index;
    if (!l || twice) {
      cmd.application = result::kBadComponents;
      return;
    }
    arr.members.push_back({l->ref.index, 255});
  }
  uint32_t strip = arr.strip;
  if (GetAttribute(cmd.parm.data + 20, r.letter, kIdStripSize, strip)) arr.strip = strip;
  uint32_t fastWrite = 1;
  if (GetAttribute(cmd.parm.data + 20, r.letter, kIdFastWrite, fastWrite)) arr.fastWriteOff = fastWrite == 0;
  arr.settings.assign(cmd.parm.data + 20, cmd.parm.data + 52);
  StartJob(arr, ArrayJob::Build);
  dom.arrays.push_back(std::move(arr));
}

// 7: a new resource, {name, RDV, n, n serials}.
void Create(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  if (cmd.parm.size < 56) {
    cmd.application = result::kBadRequest;
    return;
  }
  const uint32_t n = cmd.parm.Get32(52);
  if (n > kMostComponents) {
    cmd.application = result::kBadComponents;
    return;
  }
  if (cmd.parm.size < 56 + 16 * n) {
    cmd.application = result::kBadRequest;
    return;
  }
  char field[16] = {};
  std::memcpy(field, cmd.parm.data + 4, 15);
  const uint8_t* rdv = cmd.parm.data + 20;
  std::vector<Listed> candidates;
  if (!Candidates(w, a, cmd, r.letter, rdv, candidates)) return;
  SimDomain& dom = w.DomainOf(a);
  if (IsArrayLetter(r.letter)) {
    const std::string name = ArrayName(field, r.letter);
    if (!ValidArrayName(name)) {
      cmd.application = result::kBadRequest;
      return;
    }
    CreateArray(w, a, cmd, r, name, candidates, n);
  } else if (r.letter == 'C' || r.letter == 'Y' || r.letter == 'E') {
    // A fast-write cache is put on the resource its first component names,
    // else on the one its name's body names; the name's last character is
    // the cache's own letter.
    const char* named = field;
    char first[16] = {};
    if (r.letter == 'E' && n > 0) {
      std::memcpy(first, cmd.parm.data + 56, 15);
      named = first;
    }
    const Listed* l = r.letter == 'E' ? InCandidates(candidates, named, 14) : InCandidates(candidates, named);
    if (!l) {
      cmd.application = result::kBadComponents;
      return;
    }
    if (r.letter == 'C') {
      uint32_t number = 0;
      GetAttribute(rdv, 'C', kIdDiskNumber, number);
      SimAttachment at;
      (l->ref.kind == ResKind::Array ? at.array : at.disk) = l->ref.index;
      at.number = number;
      dom.attachments.push_back(at);
    } else if (r.letter == 'Y') {
      SimHotSpare s;
      s.disk = l->ref.index;
      uint32_t v = 0;
      if (GetAttribute(rdv, 'Y', kIdPool, v)) s.pool = static_cast<uint8_t>(v);
      if (GetAttribute(rdv, 'Y', kIdPoolSize, v)) s.size = static_cast<uint8_t>(v);
      if (GetAttribute(rdv, 'Y', kIdPoolMinimum, v)) s.minimum = static_cast<uint8_t>(v);
      dom.spares.push_back(s);
    } else {
      SimFastWrite f;
      f.attachment = l->ref.index;
      uint32_t v = 0;
      if (GetAttribute(rdv, 'E', kIdAllowDelete, v)) f.allowDelete = v != 0;
      dom.fastWrites.push_back(f);
    }
  } else {
    cmd.application = result::kNotSupported;
  }
  if (cmd.application == 0) {
    IaclAnswer(cmd, r.opcode, nullptr, 0);
    w.configChanged = true;
    if (IsArrayLetter(r.letter) || r.letter == 'C') PostAdapterEvent(e, a, kEventConfigComplete);
  }
}

// 8: the inverse of a create. A resource that another is built on (an
// attached array, an attachment behind a cache) stays until that goes.
void Delete(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 20, l)) return;
  SimDomain& dom = w.DomainOf(a);
  const int i = l.ref.index;
  switch (l.ref.kind) {
    case ResKind::Array:
      for (const SimAttachment& at : dom.attachments)
        if (at.array == i) {
          cmd.application = result::kConflicts;
          return;
        }
      dom.arrays.erase(dom.arrays.begin() + i);
      for (SimAttachment& at : dom.attachments)
        if (at.array > i) --at.array;
      break;
    case ResKind::Attachment:
      for (const SimFastWrite& f : dom.fastWrites)
        if (f.attachment == i) {
          cmd.application = result::kConflicts;
          return;
        }
      dom.attachments.erase(dom.attachments.begin() + i);
      for (SimFastWrite& f : dom.fastWrites)
        if (f.attachment > i) --f.attachment;
      break;
    case ResKind::HotSpare: dom.spares.erase(dom.spares.begin() + i); break;
    case ResKind::FastWrite: dom.fastWrites.erase(dom.fastWrites.begin() + i); break;
    case ResKind::Nvram: dom.nvram.erase(dom.nvram.begin() + i); break;
    case ResKind::Disk: {
      bool removed = false;
      for (std::vector<int>* list : {&dom.listB, &dom.listU, &dom.listW}) {
        auto it = std::find(list->begin(), list->end(), i);
        if (it != list->end()) list->erase(it), removed = true;
      }
      if (!removed) {
        cmd.application = result::kNoSuchResource;
        return;
      }
      break;
    }
  }
  IaclAnswer(cmd, r.opcode, nullptr, 0);
  w.configChanged = true;
  PostAdapterEvent(e, a, kEventConfigComplete);
}

// 14: the identify light of a disk, or of every member of an array.
void Flash(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 24, l)) return;
  const bool on = cmd.parm.Get32(20) != 0;
  // A light is kept across a restart: a change is written down.
  auto set = [&w, on](int disk) {
    if (disk < 0 || w.disks[disk].identify == on) return;
    w.disks[disk].identify = on;
    w.configChanged = true;
  };
  if (l.ref.kind == ResKind::Array) {
    for (const SimComponent& c : w.DomainOf(a).arrays[l.ref.index].members) set(c.disk);
  } else {
    set(DiskOf(w, a, l.ref, true));
  }
  IaclAnswer(cmd, r.opcode, nullptr, 0);
}

// The free disks that could replace a member of the array: those on its
// network with its block size.
std::vector<Listed> ExchangeCandidates(const World& w, const SimAdapter& a, int array) {
  const SimArray& arr = w.domains[a.domain].arrays[array];
  uint32_t blockSize = 512;
  int network = -1;
  for (const SimComponent& c : arr.members)
    if (c.disk >= 0) {
      blockSize = w.disks[c.disk].blockSize;
      network = Network(w, a, w.disks[c.disk]);
      break;
    }
  std::vector<Listed> out;
  for (const Listed& l : FilterList(w, a, 'A')) {
    const SimDisk& d = w.disks[l.ref.index];
    if (Ready(d) && d.blockSize == blockSize && (network < 0 || Network(w, a, d) == network)) out.push_back(l);
  }
  return out;
}

// 11: {array, old member, new disk or the blank serial}.
void Exchange(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!FindArray(w, a, cmd, r, 52, l)) return;
  char oldSerial[16], newSerial[16];
  ParmSerial(cmd, 52, 20, oldSerial);
  ParmSerial(cmd, 52, 36, newSerial);
  SimArray& arr = w.DomainOf(a).arrays[l.ref.index];
  SimComponent* slot = nullptr;
  for (SimComponent& c : arr.members) {
    const bool blankMatch = c.disk < 0 && std::strcmp(oldSerial, kBlankSerial) == 0;
    if (blankMatch || (c.disk >= 0 && w.disks[c.disk].serial.compare(0, 15, oldSerial) == 0)) {
      slot = &c;
      break;
    }
  }
  if (!slot) {
    cmd.application = result::kNoSuchResource;
    return;
  }
  if (std::strcmp(newSerial, kBlankSerial) == 0) {
    slot->disk = -1;
    slot->rebuilding = false;
    slot->foreignSpare = false;
  } else {
    const std::vector<Listed> c = ExchangeCandidates(w, a, l.ref.index);
    const Listed* in = InCandidates(c, newSerial);
    if (!in) {
      cmd.application = result::kBadComponents;
      return;
    }
    // The new member holds none of the array's data until it is rebuilt.
    slot->disk = in->ref.index;
    slot->rebuilding = true;
    slot->foreignSpare = false;
    StartJob(arr, ArrayJob::Rebuild);
  }
  IaclAnswer(cmd, r.opcode, nullptr, 0);
  w.configChanged = true;
  PostAdapterEvent(e, a, kEventConfigComplete);
}

// 13: new attribute values, {serial, block}.
void Modify(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 52, l)) return;
  const uint8_t* block = cmd.parm.data + 20;
  if (OutOfLimits(block, r.letter)) {
    cmd.application = result::kOutOfLimits;
    return;
  }
  SimDomain& dom = w.DomainOf(a);
  uint32_t v = 0;
  if (l.ref.kind == ResKind::Array) {
    SimArray& arr = dom.arrays[l.ref.index];
    if (GetAttribute(block, r.letter, kIdStripSize, v)) arr.strip = v;
    if (GetAttribute(block, r.letter, kIdFastWrite, v)) arr.fastWriteOff = v == 0;
    arr.settings.assign(block, block + 32);
  } else if (l.ref.kind == ResKind::HotSpare) {
    SimHotSpare& s = dom.spares[l.ref.index];
    if (GetAttribute(block, 'Y', kIdPool, v)) s.pool = static_cast<uint8_t>(v);
    if (GetAttribute(block, 'Y', kIdPoolSize, v)) s.size = static_cast<uint8_t>(v);
    if (GetAttribute(block, 'Y', kIdPoolMinimum, v)) s.minimum = static_cast<uint8_t>(v);
  } else if (l.ref.kind == ResKind::FastWrite) {
    if (GetAttribute(block, 'E', kIdAllowDelete, v)) dom.fastWrites[l.ref.index].allowDelete = v != 0;
  }
  w.configChanged = true;
}

// The array of the exchange requests: named by its own serial, or by the
// serial of one of its members (the component to replace).
bool FindExchangeArray(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, uint32_t need, Listed& out) {
  char serial[16];
  if (!HasNamedFilter(a, cmd, r) || !ParmSerial(cmd, need, 4, serial)) return false;
  for (const Listed& l : FilterList(w, a, r.letter)) {
    if (l.ref.kind != ResKind::Array) continue;
    if (l.serial == serial || FindListed(ComponentsOf(w, a, l.ref), serial)) {
      out = l;
      return true;
    }
  }
  cmd.application = result::kNoSuchResource;
  return false;
}

// 17: how many disks could replace a component, {serial, 'A'}.
void ExchangeCount(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!FindExchangeArray(w, a, cmd, r, 20, l)) return;
  AnswerWord(cmd, r.opcode, static_cast<uint32_t>(ExchangeCandidates(w, a, l.ref.index).size()));
}

// 18: a page of them, {serial, first, count, 'A'}.
void ExchangeList(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!FindExchangeArray(w, a, cmd, r, 28, l)) return;
  AnswerEntries(cmd, r.opcode, ExchangeCandidates(w, a, l.ref.index), cmd.parm.Get32(20), cmd.parm.Get32(24),
                kPageLimit);
}

// The disk a 'D' request names; false (and the request refused) for a
// failed disk, or one in the middle of a format or certify.
bool ServiceDisk(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, uint32_t need, SimDisk*& disk) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, need, l)) return false;
  const int d = DiskOf(w, a, l.ref);
  if (d < 0) {
    cmd.application = result::kNoSuchResource;
    return false;
  }
  disk = &w.disks[d];
  if (disk->Failed()) {
    cmd.application = result::kDiskFailed;
    return false;
  }
  if (disk->job != DiskJob::None) {
    cmd.application = result::kNotReady;
    return false;
  }
  return true;
}

// 21: service mode for one disk.
void Wrap(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  SimDisk* d = nullptr;
  if (!ServiceDisk(w, a, cmd, r, 20, d)) return;
  if (d->wrapped) {
    cmd.application = result::kAlreadyWrapped;
    return;
  }
  d->wrapped = true;
  a.serviceMode = true;
  PostAdapterEvent(e, a, kEventLinkOpen);
}

// 22: one disk out of service mode; the adapter stays in service mode
// while another disk is wrapped.
void Unwrap(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  SimDisk* d = nullptr;
  if (!ServiceDisk(w, a, cmd, r, 20, d)) return;
  d->wrapped = false;
  a.serviceMode = false;
  for (const SimDisk& other : w.disks)
    if (other.wrapped && Reaches(w, a, other)) a.serviceMode = true;
}

// 24: the disk's self-test; the result is the verdict. Both the 24-byte
// parameter with a 32-bit 1 and the one with an 8-bit 1 are taken.
void Test(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  SimDisk* d = nullptr;
  ServiceDisk(w, a, cmd, r, 20, d);
}

// 25: format with a block size at +20 (a flag word may follow at +24).
void Format(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  SimDisk* d = nullptr;
  if (!ServiceDisk(w, a, cmd, r, 24, d)) return;
  const uint32_t size = cmd.parm.Get32(20);
  if (size != 512 && size != 524) {
    cmd.application = result::kOutOfLimits;
    return;
  }
  d->blockSize = size;
  d->privacy.fill(0);
  std::fill(d->boot.begin(), d->boot.end(), 0);
  d->written.clear();
  StartJob(*d, DiskJob::Format);
  w.configChanged = true;
}

// 26: certify the disk's surface.
void Certify(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  SimDisk* d = nullptr;
  if (!ServiceDisk(w, a, cmd, r, 20, d)) return;
  StartJob(*d, DiskJob::Certify);
  w.configChanged = true;
}

// 31: initialise the disk's surface, zeroing its blocks in order.
void InitSurf(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  SimDisk* d = nullptr;
  if (!ServiceDisk(w, a, cmd, r, 20, d)) return;
  StartJob(*d, DiskJob::InitSurf);
  w.configChanged = true;
}

// 35: each member's order byte and protection byte.
void OrderRead(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!FindArray(w, a, cmd, r, 20, l)) return;
  const SimArray& arr = w.DomainOf(a).arrays[l.ref.index];
  const size_t n = std::min<size_t>(arr.members.size(), kMostOrderBytes);
  std::vector<uint8_t> data(4 + 4 * n, 0);
  // A member of a pool is protected while a spare of its pool can stand in
  // for it; a RAID-0 array never is.
  for (size_t i = 0; i < n; ++i) {
    const SimComponent& m = arr.members[i];
    data[4 + 4 * i] = m.order;
    data[5 + 4 * i] = arr.letter == 'F' ? 0 : m.order == 255 || PoolProtects(w, a, m) ? 1 : 0;
    data[6 + 4 * i] = 2;
  }
  IaclAnswer(cmd, r.opcode, data.data(), static_cast<uint32_t>(data.size()));
}

// 36: new order bytes, one per member from +20.
void OrderWrite(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!FindArray(w, a, cmd, r, 20, l)) return;
  SimArray& arr = w.DomainOf(a).arrays[l.ref.index];
  for (size_t i = 0; i < arr.members.size() && i < kMostOrderBytes && 20 + i < cmd.parm.size; ++i)
    arr.members[i].order = cmd.parm.data[20 + i];
  IaclAnswer(cmd, r.opcode, nullptr, 0);
  w.configChanged = true;
}

// 40: the copy label, carried by copy arrays ('T') only.
void CopyLabel(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 20, l)) return;
  uint8_t data[128] = {};
  if (l.ref.kind == ResKind::Array) {
    const SimArray& arr = w.DomainOf(a).arrays[l.ref.index];
    if (arr.letter == 'T') {
      std::memcpy(data, "*SSACOPY*", 10);
      data[11] = 1;
      plat::StoreLE32(data + 16, static_cast<uint32_t>(arr.members.size()));
      std::memcpy(data + 24, arr.name.data(), std::min<size_t>(arr.name.size(), 100));
    }
  }
  IaclAnswer(cmd, r.opcode, data, sizeof data);
}

// 38 and 41 to 44 have no caller that gives them a meaning: they answer
// for a known resource with nothing.
void NoContent(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  Listed l;
  if (!LookupResource(w, a, cmd, r, 20, l)) return;
  if (r.opcode == 41 || r.opcode == 43)
    AnswerWord(cmd, r.opcode, 0);
  else
    IaclAnswer(cmd, r.opcode, nullptr, 0);
}

}  // namespace

const std::map<uint16_t, IaclHandler>& ConfigOpcodes() {
  static const std::map<uint16_t, IaclHandler> table = {
      {5, CandidateCount}, {6, CandidateList}, {7, Create},      {8, Delete},     {11, Exchange},
      {13, Modify},        {14, Flash},        {17, ExchangeCount}, {18, ExchangeList}, {21, Wrap},        {22, Unwrap},
      {24, Test},          {25, Format},       {26, Certify},    {31, InitSurf},  {35, OrderRead}, {36, OrderWrite},
      {38, NoContent},     {40, CopyLabel},    {41, NoContent},  {42, NoContent}, {43, NoContent},
      {44, NoContent},
  };
  return table;
}

}  // namespace qvxsim
