/*
 * Derives what one adapter sees of the world, recomputed on every call and never stored: filter
 * lists of disks and domain resources, state letters, 44-byte views, component lists, serials and
 * the role of a disk. Every function reads the World and the adapter's domain
 * (w.domains[a.domain]). ResRef indexes are positions in World::disks or in the domain's vectors,
 * so they stay meaningful only while those vectors are unchanged. Composite kinds resolve step by
 * step: an attachment to the disk or array it holds, a fast-write entry to its attachment, and a
 * hot spare to its disk. FilterList builds Listed entries through Entry and StateOf, and
 * FindListed looks a request's serial up in such a list.
 */
#include "views.h"

#include <algorithm>
#include <cstring>

#include "sds.h"

namespace qvxsim {

namespace {

// Indexes w.domains with the adapter's domain number without a bounds check, so a.domain must be a
// valid index.
const SimDomain& DomainOf(const World& w, const SimAdapter& a) { return w.domains[a.domain]; }

// Linear search; true if the disk appears at least once.
bool InList(const std::vector<int>& list, int disk) { return std::find(list.begin(), list.end(), disk) != list.end(); }

// The domain's use of a disk: 'K' and friends for an array member (with the
// array's index), 'C', 'Y', 'B', 'U', 'W', or 0 for none.
char UseIn(const SimDomain& dom, int disk, int* array = nullptr) {
  // Checks array members first, then attachments, spares, and lists B, U and W in that order, so a
  // disk found in two places reports the first match; a disk that is both an array member and in
  // listB reports the array's letter.
  for (size_t i = 0; i < dom.arrays.size(); ++i)
    for (const SimComponent& c : dom.arrays[i].members)
      if (c.disk == disk) {
        // The out parameter is written only when an array member matches; otherwise the caller's
        // value is left as it was, which is why RoleOf starts it at -1.
        if (array) *array = static_cast<int>(i);
        return dom.arrays[i].letter;
      }
  for (const SimAttachment& at : dom.attachments)
    if (at.disk == disk) return 'C';
  for (const SimHotSpare& s : dom.spares)
    if (s.disk == disk) return 'Y';
  if (InList(dom.listB, disk)) return 'B';
  if (InList(dom.listU, disk)) return 'U';
  if (InList(dom.listW, disk)) return 'W';
  return 0;
}

// Includes the caller's own domain. RoleOf checks its own domain first, so a hit here then means
// another domain.
bool UsedAnywhere(const World& w, int disk) {
  for (const SimDomain& dom : w.domains)
    if (UseIn(dom, disk)) return true;
  return false;
}

// Precedence is wrapped, then failed, then a running job, then a recorded failed job, then online;
// a failed disk that is still formatting reports offline, not formatting.
char DiskState(const SimDisk& d) {
  if (d.wrapped) return kStateWrapped;
  if (d.Failed()) return kStateOffline;
  switch (d.job) {
    case DiskJob::Format: return kStateFormatting;
    case DiskJob::Certify: return kStateCertifying;
    case DiskJob::InitSurf: return kStateInitialising;
    case DiskJob::None: break;
  }
  switch (d.failedJob) {
    case DiskJob::Format: return kStateFormatFailed;
    case DiskJob::Certify: return kStateCertifyFailed;
    case DiskJob::InitSurf: return kStateInitSurfFailed;
    case DiskJob::None: break;
  }
  return kStateOnline;
}

// Capacity comes from the smallest present member. For letter 'K' with 4 members and a smallest of
// 1000 blocks, the result is 3 × 1000 = 3000. Blank slots (disk < 0) are skipped for the minimum
// but still count in n. With no present member, smallest stays 0 and the result is 0.
uint32_t ArrayBlocks(const World& w, const SimArray& a) {
  uint64_t smallest = 0;
  for (const SimComponent& c : a.members)
    if (c.disk >= 0 && (smallest == 0 || w.disks[c.disk].blocks < smallest)) smallest = w.disks[c.disk].blocks;
  const uint64_t n = a.members.size();
  uint64_t blocks = smallest;
  switch (a.letter) {
    case 'F': blocks = n * smallest; break;
    case 'H': case 'I': case 'J': case 'K': blocks = (n - 1) * smallest; break;
    // Multiplies before dividing, so 3 members of 1000 give 1500 rather than losing the half
    // member.
    case 'O': case 'P': blocks = n * smallest / 2; break;
    default: break;  // mirrors and copies hold one member's worth
  }
  // Clamped to the 32-bit maximum because View::blocks is uint32_t.
  return static_cast<uint32_t>(std::min<uint64_t>(blocks, 0xFFFFFFFF));
}

// The block size of the first present member, or 512 when every slot is blank.
uint32_t ArrayBlockSize(const World& w, const SimArray& a) {
  for (const SimComponent& c : a.members)
    if (c.disk >= 0) return w.disks[c.disk].blockSize;
  return 512;
}

// attr[0] is the state letter; attr[1] carries progress only for disks and arrays, so every other
// kind keeps 0.
Listed Entry(const World& w, const SimAdapter& a, const ResRef& r, std::string serial) {
  Listed l;
  l.serial = std::move(serial);
  l.ref = r;
  l.attr[0] = static_cast<uint8_t>(StateOf(w, a, r));
  if (r.kind == ResKind::Disk) l.attr[1] = w.disks[r.index].progress;
  if (r.kind == ResKind::Array) l.attr[1] = DomainOf(w, a).arrays[r.index].progress;
  return l;
}

// Keeps the first 14 characters of the underlying serial and appends 'E', so the name differs from
// its resource's serial only in the 15th character. FindListed's 14-character fallback relies on
// this.
std::string FastWriteName(const std::string& serial) { return serial.substr(0, 14) + "E"; }

// True when any fast-write entry names this attachment index.
bool HasFastWrite(const SimDomain& dom, int attachment) {
  for (const SimFastWrite& f : dom.fastWrites)
    if (f.attachment == attachment) return true;
  return false;
}

// The resource an attachment holds.
ResRef Attached(const SimAttachment& at) {
  // A non-negative array index takes precedence over the disk.
  return at.array >= 0 ? ResRef{ResKind::Array, at.array} : ResRef{ResKind::Disk, at.disk};
}

}  // namespace

// 'F' survives no lost member; every other letter survives one.
size_t Redundancy(char letter) { return letter == 'F' ? 0 : 1; }

size_t MissingMembers(const World& w, const SimArray& a) {
  size_t n = 0;
  for (const SimComponent& c : a.members) {
    // A member being rebuilt does not hold its data yet.
    const bool stale = c.rebuilding && a.job != ArrayJob::Rebuild;
    // The bool adds 0 or 1. disk < 0 is tested first, so w.disks is never indexed with a blank
    // slot.
    n += c.disk < 0 || w.disks[c.disk].Failed() || stale;
  }
  return n;
}

bool Reaches(const World& w, const SimAdapter& a, const SimDisk& d) { return Network(w, a, d) >= 0; }

// The World argument is unused. A removed disk is never reached. SIC 0 is tried before SIC 1, so
// if both sit on the disk's loop the result is 0. Requiring loop >= 0 keeps an unconnected SIC
// from matching a disk whose loop is also -1.
int Network(const World&, const SimAdapter& a, const SimDisk& d) {
  if (d.removed) return -1;
  for (int s = 0; s < 2; ++s)
    if (a.sic[s].fitted && a.sic[s].loop >= 0 && a.sic[s].loop == d.loop) return s;
  return -1;
}

// Disk-based letters (D, A, B, U, W) list only disks this adapter reaches, in World::disks order.
// Domain-based letters (C, Y, E, X and the array letters) list the domain's vector in its own
// order with no reachability test. Any other letter gives an empty list.
std::vector<Listed> FilterList(const World& w, const SimAdapter& a, char letter) {
  std::vector<Listed> out;
  const SimDomain& dom = DomainOf(w, a);
  auto disks = [&](auto keep) {
    for (size_t i = 0; i < w.disks.size(); ++i)
      if (Reaches(w, a, w.disks[i]) && keep(static_cast<int>(i)))
        out.push_back(Entry(w, a, {ResKind::Disk, static_cast<int>(i)}, w.disks[i].serial));
  };
  switch (letter) {
    case 'D':
      disks([](int) { return true; });
      break;
    case 'A':
      // 'A' keeps reachable disks that have not failed and have no role in any domain.
      disks([&](int d) { return !w.disks[d].Failed() && !UsedAnywhere(w, d); });
      break;
    case 'B':
      disks([&](int d) { return InList(dom.listB, d); });
      break;
    case 'U':
      disks([&](int d) { return InList(dom.listU, d); });
      break;
    case 'W':
      // A disk that failed while it had no role is rejected too.
      disks([&](int d) { return InList(dom.listW, d) || (w.disks[d].Failed() && !UsedAnywhere(w, d)); });
      break;
    case 'C':
      for (size_t i = 0; i < dom.attachments.size(); ++i) {
        const ResRef r = Attached(dom.attachments[i]);
        std::string serial = SerialOf(w, a, r);
        // An attachment that has a fast-write entry is listed under the fast-write name, not under
        // its resource's serial.
        if (HasFastWrite(dom, static_cast<int>(i))) serial = FastWriteName(serial);
        out.push_back(Entry(w, a, {ResKind::Attachment, static_cast<int>(i)}, serial));
      }
      break;
    case 'Y':
      for (size_t i = 0; i < dom.spares.size(); ++i)
        out.push_back(Entry(w, a, {ResKind::HotSpare, static_cast<int>(i)}, w.disks[dom.spares[i].disk].serial));
      break;
    case 'E':
      for (size_t i = 0; i < dom.fastWrites.size(); ++i) {
        const ResRef r{ResKind::FastWrite, static_cast<int>(i)};
        out.push_back(Entry(w, a, r, SerialOf(w, a, r)));
      }
      break;
    case 'X':
      for (size_t i = 0; i < dom.nvram.size(); ++i)
        out.push_back(Entry(w, a, {ResKind::Nvram, static_cast<int>(i)}, dom.nvram[i].serial));
      break;
    default:
      // A letter that is neither a listed case nor an array letter yields an empty list.
      if (!IsArrayLetter(letter)) break;
      for (size_t i = 0; i < dom.arrays.size(); ++i)
        if (dom.arrays[i].letter == letter)
          out.push_back(Entry(w, a, {ResKind::Array, static_cast<int>(i)}, dom.arrays[i].serial));
      break;
  }
  return out;
}

const Listed* FindListed(const std::vector<Listed>& list, const char* serial) {
  // Copies at most 15 bytes into a zeroed 16-byte key, so the key is always terminated.
  char key[16] = {};
  std::memcpy(key, serial, 15);
  // The first pass must finish over the whole list before the 14-character pass. Otherwise an
  // earlier entry that shares only 14 characters would shadow a later exact match.
  for (const Listed& l : list)
    if (std::strncmp(l.serial.c_str(), key, 15) == 0) return &l;
  for (const Listed& l : list)
    if (std::strncmp(l.serial.c_str(), key, 14) == 0) return &l;
  return nullptr;
}

// Attachments recurse to the held resource, and fast writes take their attachment's serial renamed
// by FastWriteName. The final empty return is reached only for a kind outside the enum.
std::string SerialOf(const World& w, const SimAdapter& a, const ResRef& r) {
  const SimDomain& dom = DomainOf(w, a);
  switch (r.kind) {
    case ResKind::Disk: return w.disks[r.index].serial;
    case ResKind::Array: return dom.arrays[r.index].serial;
    case ResKind::Attachment: return SerialOf(w, a, Attached(dom.attachments[r.index]));
    case ResKind::HotSpare: return w.disks[dom.spares[r.index].disk].serial;
    case ResKind::FastWrite:
      return FastWriteName(SerialOf(w, a, {ResKind::Attachment, dom.fastWrites[r.index].attachment}));
    case ResKind::Nvram: return dom.nvram[r.index].serial;
  }
  return {};
}

char StateOf(const World& w, const SimAdapter& a, const ResRef& r) {
  const SimDomain& dom = DomainOf(w, a);
  switch (r.kind) {
    case ResKind::Disk: return DiskState(w.disks[r.index]);
    // An array with more missing plus actively rebuilding members than Redundancy allows is
    // offline. For example, a 'K' array with one failed member and one member under rebuild gives
    // 2 > 1. Otherwise any job shows as building, else the array is good or degraded.
    case ResKind::Array: {
      const SimArray& arr = dom.arrays[r.index];
      const size_t missing = MissingMembers(w, arr);
      size_t rebuilding = 0;
      // Counts members being rebuilt under an active rebuild. MissingMembers excludes exactly
      // these, so each member is counted once in the sum.
      for (const SimComponent& c : arr.members) rebuilding += c.rebuilding && arr.job == ArrayJob::Rebuild;
      if (missing + rebuilding > Redundancy(arr.letter)) return kStateOffline;
      if (arr.job != ArrayJob::None) return kStateBuilding;
      return missing == 0 ? kStateGood : kStateDegraded;
    }
    case ResKind::Attachment: return StateOf(w, a, Attached(dom.attachments[r.index]));
    case ResKind::HotSpare: return DiskState(w.disks[dom.spares[r.index].disk]);
    case ResKind::FastWrite:
      // A fast-write entry is offline whenever the domain's cache is offline, whatever its
      // attachment's state.
      if (dom.cacheOffline) return kStateOffline;
      return StateOf(w, a, {ResKind::Attachment, dom.fastWrites[r.index].attachment});
    case ResKind::Nvram: return dom.nvram[r.index].state;
  }
  return kStateOffline;
}

bool Offline(const World& w, const SimAdapter& a, const ResRef& r) {
  // A disk in a list is shown with its state; what is offline is a resource
  // built on disks that can no longer serve its data.
  if (r.kind == ResKind::Disk) return false;
  return StateOf(w, a, r) == kStateOffline;
}

// An array yields a disk only when firstMember is set; an array with only blank slots, or NVRAM,
// gives -1.
int DiskOf(const World& w, const SimAdapter& a, const ResRef& r, bool firstMember) {
  const SimDomain& dom = DomainOf(w, a);
  switch (r.kind) {
    case ResKind::Disk: return r.index;
    case ResKind::Array:
      if (firstMember)
        for (const SimComponent& c : dom.arrays[r.index].members)
          if (c.disk >= 0) return c.disk;
      return -1;
    case ResKind::Attachment: return DiskOf(w, a, Attached(dom.attachments[r.index]), firstMember);
    case ResKind::HotSpare: return dom.spares[r.index].disk;
    case ResKind::FastWrite:
      return DiskOf(w, a, {ResKind::Attachment, dom.fastWrites[r.index].attachment}, firstMember);
    case ResKind::Nvram: return -1;
  }
  return -1;
}

View ViewOf(const World& w, const SimAdapter& a, const ResRef& r, char letter) {
  const SimDomain& dom = DomainOf(w, a);
  View v;
  // Starts from the letter's default attributes, and then each kind overwrites the fields it knows
  // through PutAttribute.
  v.attributes = DefaultAttributes(letter);
  v.state[0] = static_cast<uint8_t>(StateOf(w, a, r));
  switch (r.kind) {
    case ResKind::Disk: {
      const SimDisk& d = w.disks[r.index];
      v.blocks = d.blocks;
      v.state[1] = d.progress;
      PutAttribute(v.attributes, letter, kIdBlockSize, d.blockSize);
      PutAttribute(v.attributes, letter, kIdNetwork, std::max(0, Network(w, a, d)));
      break;
    }
    case ResKind::Array: {
      const SimArray& arr = dom.arrays[r.index];
      // The array's stored settings replace the defaults only when they are exactly the attribute
      // size. The PutAttribute calls below still overwrite block size, network, size, strip and
      // the fast-write flag with live values.
      if (arr.settings.size() == v.attributes.size())
        std::copy(arr.settings.begin(), arr.settings.end(), v.attributes.begin());
      v.components = static_cast<uint32_t>(arr.members.size());
      v.blocks = ArrayBlocks(w, arr);
      v.state[1] = arr.progress;
      PutAttribute(v.attributes, letter, kIdBlockSize, ArrayBlockSize(w, arr));
      const int first = DiskOf(w, a, r, true);
      // With no present member, or an unreachable first member, the network attribute is 0, the
      // same value as network A.
      PutAttribute(v.attributes, letter, kIdNetwork, first >= 0 ? std::max(0, Network(w, a, w.disks[first])) : 0);
      PutAttribute(v.attributes, letter, kIdSize, v.blocks);
      PutAttribute(v.attributes, letter, kIdStripSize, arr.strip);
      PutAttribute(v.attributes, letter, kIdFastWrite, arr.fastWriteOff ? 0 : 1);
      break;
    }
    case ResKind::Attachment:
    case ResKind::FastWrite: {
      // A fast-write entry is resolved to its attachment's index, so both kinds describe the held
      // resource.
      const int at = r.kind == ResKind::Attachment ? r.index : dom.fastWrites[r.index].attachment;
      const ResRef held = Attached(dom.attachments[at]);
      // Only blocks and state are taken from the held resource's view; the attributes are rebuilt
      // here from this letter's defaults.
      const View inner = ViewOf(w, a, held, letter);
      v.components = 1;
      v.blocks = inner.blocks;
      v.state = inner.state;
      const uint32_t bs = held.kind == ResKind::Disk ? w.disks[held.index].blockSize
                                                     : ArrayBlockSize(w, dom.arrays[held.index]);
      PutAttribute(v.attributes, letter, kIdBlockSize, bs);
      PutAttribute(v.attributes, letter, kIdDiskNumber, dom.attachments[at].number);
      if (r.kind == ResKind::FastWrite)
        PutAttribute(v.attributes, letter, kIdAllowDelete, dom.fastWrites[r.index].allowDelete ? 1 : 0);
      break;
    }
    case ResKind::HotSpare: {
      const SimHotSpare& s = dom.spares[r.index];
      const SimDisk& d = w.disks[s.disk];
      v.components = 1;
      v.blocks = d.blocks;
      PutAttribute(v.attributes, letter, kIdBlockSize, d.blockSize);
      PutAttribute(v.attributes, letter, kIdNetwork, std::max(0, Network(w, a, d)));
      PutAttribute(v.attributes, letter, kIdPool, s.pool);
      PutAttribute(v.attributes, letter, kIdPoolSize, s.size);
      PutAttribute(v.attributes, letter, kIdPoolMinimum, s.minimum);
      break;
    }
    case ResKind::Nvram: break;  // an entry has its state only
  }
  return v;
}

// Disks and NVRAM entries have no components and give an empty list.
std::vector<Listed> ComponentsOf(const World& w, const SimAdapter& a, const ResRef& r) {
  const SimDomain& dom = DomainOf(w, a);
  std::vector<Listed> out;
  switch (r.kind) {
    case ResKind::Disk:
    case ResKind::Nvram: break;
    case ResKind::Array:
      for (const SimComponent& c : dom.arrays[r.index].members) {
        Listed l;
        // A blank slot keeps the default ResRef, so callers must not use its index as a disk.
        if (c.disk < 0) {
          l.serial = "Blank ReservedZ";
          l.attr[0] = kMemberBlank;
        } else {
          const SimArray& arr = dom.arrays[r.index];
          l.serial = w.disks[c.disk].serial;
          l.ref = {ResKind::Disk, c.disk};
          // Uses the same stale rule as MissingMembers. A member being rebuilt during an active
          // rebuild shows as rebuilding and carries the array's progress.
          if (w.disks[c.disk].Failed() || (c.rebuilding && arr.job != ArrayJob::Rebuild)) {
            l.attr[0] = kMemberMissing;
          } else if (c.rebuilding) {
            l.attr[0] = kMemberRebuilding;
            l.attr[1] = arr.progress;
          } else {
            l.attr[0] = kMemberPresent;
          }
        }
        out.push_back(l);
      }
      break;
    case ResKind::Attachment: {
      const ResRef held = Attached(dom.attachments[r.index]);
      out.push_back(Entry(w, a, held, SerialOf(w, a, held)));
      break;
    }
    case ResKind::HotSpare: {
      const ResRef disk{ResKind::Disk, dom.spares[r.index].disk};
      out.push_back(Entry(w, a, disk, SerialOf(w, a, disk)));
      break;
    }
    case ResKind::FastWrite: {
      const ResRef held = Attached(dom.attachments[dom.fastWrites[r.index].attachment]);
      out.push_back(Entry(w, a, held, SerialOf(w, a, held)));
      break;
    }
  }
  return out;
}

std::string RoleOf(const World& w, const SimAdapter& a, int disk) {
  const SimDomain& dom = DomainOf(w, a);
  int array = -1;
  switch (char use = UseIn(dom, disk, &array)) {
    case 0:
      // The disk has no role here. If another domain uses it, that wins over failed; otherwise a
      // failed disk is "rejected".
      if (UsedAnywhere(w, disk)) return "used by another domain";
      return w.disks[disk].Failed() ? "rejected" : "free";
    case 'C':
      for (const SimAttachment& at : dom.attachments)
        if (at.disk == disk) return "attached " + std::to_string(at.number) + (at.letters.empty() ? "" : " " + at.letters);
      return "attached";
    case 'Y': return "hot spare";
    case 'B': case 'U': case 'W': return std::string("list ") + use;
    // Reached only for array letters; UseIn has set array to the matching index.
    default: return "array " + dom.arrays[array].name;
  }
}

}  // namespace qvxsim
