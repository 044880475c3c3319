// The configuration as `qvxsimctl config` shows it: per domain its
// adapters, arrays with their members, state and attribute values, attachments, hot spares
// fast-write resources and NVRAM entries, then every disk its adapters reach with its
// serial, state, role and place on the loop, and whether its identify light
// is on and it is in service mode.
#include <cstring>
#include <sstream>

#include "engine.h"
#include "sds.h"
#include "views.h"

namespace qvxsim {

namespace {

// A removed disk reads "removed" whatever its condition. A running job wins over a failed one, and
// both tables are indexed by the job's enum value, with index 0 unused for None. A running job of
// value 2 at progress 40 gives "certifying-40%".
std::string ConditionText(const SimDisk& d) {
  if (d.removed) return "removed";
  switch (d.condition) {
    case DiskCondition::Failed: return "failed";
    case DiskCondition::Power: return "power";
    case DiskCondition::Ok: break;
  }
  const std::string percent = std::to_string(d.progress) + "%";
  static const char* const kRunning[] = {"", "formatting-", "certifying-", "initialising-"};
  static const char* const kFailed[] = {"", "format-failed-", "certify-failed-", "initsurf-failed-"};
  if (d.job != DiskJob::None) return kRunning[static_cast<int>(d.job)] + percent;
  if (d.failedJob != DiskJob::None) return kFailed[static_cast<int>(d.failedJob)] + percent;
  return "ok";
}

// Only the building state shows progress: a Rebuild job reads "rebuilding-N%", any other job
// "building-N%". Any state that is not building, good or degraded reads "offline".
std::string ArrayStateText(const SimArray& arr, char state) {
  if (state == kStateBuilding)
    return (arr.job == ArrayJob::Rebuild ? "rebuilding-" : "building-") + std::to_string(arr.progress) + "%";
  return state == kStateGood ? "good" : state == kStateDegraded ? "degraded" : "offline";
}

// Index of the disk in its loop's ring, skipping adapter entries that happen to carry the same
// index; -1 when the ring does not hold the disk.
int RingPosition(const World& w, int disk) {
  const auto& ring = w.loops[w.disks[disk].loop].ring;
  for (size_t i = 0; i < ring.size(); ++i)
    if (!ring[i].adapter && ring[i].index == disk) return static_cast<int>(i);
  return -1;
}

}  // namespace

// Domains with no adapter are skipped. The domain's first adapter answers the state, serial, reach
// and role queries for the whole domain, so only disks that this adapter reaches are listed under
// it.
std::string ConfigListing(const World& w) {
  std::ostringstream out;
  for (size_t di = 0; di < w.domains.size(); ++di) {
    const SimDomain& dom = w.domains[di];
    if (dom.adapters.empty()) continue;
    const SimAdapter& a = w.adapters[dom.adapters.front()];
    out << "domain " << di << " adapters=";
    for (size_t i = 0; i < dom.adapters.size(); ++i) out << (i ? "," : "") << w.adapters[dom.adapters[i]].name;
    out << "\n";
    for (size_t i = 0; i < dom.arrays.size(); ++i) {
      const SimArray& arr = dom.arrays[i];
      out << "  array " << arr.name << " kind=" << arr.letter << " serial=" << arr.serial
          << " state=" << ArrayStateText(arr, StateOf(w, a, {ResKind::Array, static_cast<int>(i)})) << " members=";
      for (size_t m = 0; m < arr.members.size(); ++m) {
        const int d = arr.members[m].disk;
        // A member without a disk prints "blank". A failed disk shows "(failed)" even when the
        // member is also marked rebuilding.
        const char* note = d < 0 ? "" : w.disks[d].Failed() ? "(failed)" : arr.members[m].rebuilding ? "(rebuilding)" : "";
        out << (m ? "," : "") << (d < 0 ? "blank" : w.disks[d].name + note);
      }
      // The attributes it was created with, but those it takes from its disks.
      if (arr.settings.size() == 32) {
        out << " values=";
        bool first = true;
        for (const SdsField& f : SdsFor(arr.letter).fields) {
          uint32_t v = 0;
          if (f.id == kIdBlockSize || f.id == kIdNetwork || f.id == kIdSize) continue;
          // Fields that GetAttribute cannot yield are left out, so "values=" may be followed by
          // nothing.
          if (!GetAttribute(arr.settings.data(), arr.letter, f.id, v)) continue;
          out << (first ? "" : ",") << unsigned(f.id) << ":" << v;
          first = false;
        }
      }
      out << "\n";
    }
    for (size_t i = 0; i < dom.attachments.size(); ++i) {
      const SimAttachment& at = dom.attachments[i];
      // An attachment names its array when `array` is not negative, otherwise its disk; empty
      // letters print as "-".
      out << "  attached " << (at.array >= 0 ? dom.arrays[at.array].name : w.disks[at.disk].name)
          << " number=" << at.number << " letters=" << (at.letters.empty() ? "-" : at.letters) << "\n";
    }
    for (const SimHotSpare& s : dom.spares)
      out << "  hotspare " << w.disks[s.disk].name << " pool=" << unsigned(s.pool) << "\n";
    for (size_t i = 0; i < dom.fastWrites.size(); ++i)
      out << "  fastwrite " << SerialOf(w, a, {ResKind::FastWrite, static_cast<int>(i)}) << "\n";
    for (const SimNvram& n : dom.nvram)
      out << "  nvram " << n.name << " serial=" << n.serial
          << " state=" << (n.state == kStateDormant ? "dormant" : "in-use") << "\n";
    for (size_t d = 0; d < w.disks.size(); ++d) {
      const SimDisk& disk = w.disks[d];
      if (!Reaches(w, a, disk)) continue;
      out << "  disk " << disk.name << " serial=" << disk.serial << " state=" << ConditionText(disk)
          << " role=\"" << RoleOf(w, a, static_cast<int>(d)) << "\" loop=" << w.loops[disk.loop].name
          << " position=" << RingPosition(w, static_cast<int>(d));
      if (!disk.enclosure.empty()) out << " enclosure=" << disk.enclosure << " slot=" << disk.slot;
      if (disk.identify) out << " light=on";
      if (disk.wrapped) out << " wrapped";
      // The block size is shown only when it differs from 512.
      if (disk.blockSize != 512) out << " blocksize=" << disk.blockSize;
      // What the host keeps on the disk: the owner its privacy record
      // names ("-" for none) and a boot record.
      if (std::memcmp(disk.privacy.data() + 16, "PRIVDISK", 8) == 0) {
        // The owner is the 8 bytes after the marker at 16. All zeros print "-", and `c_str` stops
        // at the first NUL, so "AB" followed by six NULs prints "AB".
        const std::string owner(reinterpret_cast<const char*>(disk.privacy.data()) + 24, 8);
        out << " owner=" << (owner == std::string(8, '\0') ? "-" : owner.c_str());
      }
      // A boot block shorter than two bytes never counts as an MBR; otherwise its last two bytes
      // must be 0x55, 0xAA.
      if (disk.boot.size() >= 2 && disk.boot[disk.boot.size() - 2] == 0x55 && disk.boot.back() == 0xAA) out << " mbr";
      out << "\n";
    }
  }
  return out.str();
}

}  // namespace qvxsim
