/*
 * Turns what a World has become since its hardware description into a text file, and builds a new
 * World from such a file. ConfigText writes a head line, then one record per array, attachment,
 * hot spare, fast-write cache, nvram and listed disk of each domain that has an adapter. After
 * those it writes disk, enclosure and code-level records only where the World differs from its
 * built values, and ends with a record count and a CRC-32 of all the text before that last line.
 * ApplyConfig checks the head, end line, checksum and count, swaps the description's configuration
 * records for the file's, builds a fresh World, then applies the remaining records to it.
 */
#include "configfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <type_traits>
#include <zlib.h>

#include "hwfields.h"
#include "jobs.h"

namespace qvxsim {

namespace {

// ApplyConfig requires the file to begin with exactly this text followed by a newline.
const char kHead[] = "qvxsim-configuration 1";
// Records of these kinds are taken from the file and dropped from the description; any other kind
// in the file is rejected unless it is one of those applied after the build.
const std::set<std::string> kConfigKinds = {"array", "attach", "hotspare", "fastwrite", "listed", "nvram"};



// The members in order, "-" for a slot without a disk; or only those
// being rebuilt.
std::string Names(const World& w, const std::vector<SimComponent>& members, bool rebuilding = false) {
  // Example: members on disks d1, an empty slot and d3 give "d1,-,d3"; with `rebuilding` set, only
  // the members marked rebuilding are named.
  std::string s;
  for (const SimComponent& c : members) {
    if (rebuilding && !c.rebuilding) continue;
    s += (s.empty() ? "" : ",") + (c.disk >= 0 ? w.disks[c.disk].name : std::string("-"));
  }
  return s;
}

// Gives empty text for None; ConfigText calls it only for a running or failed job.
const char* JobText(DiskJob job) {
  switch (job) {
    case DiskJob::Format: return "format";
    case DiskJob::Certify: return "certify";
    case DiskJob::InitSurf: return "initsurf";
    case DiskJob::None: break;
  }
  return "";
}

// zlib's crc32 seeded with 0 over the raw bytes; ApplyConfig recomputes it over everything before
// "end records=", so any edit to a record changes it.
uint32_t Crc(const std::string& text) {
  return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

bool AllZero(const std::vector<uint8_t>& v) {
  for (uint8_t b : v)
    if (b) return false;
  return true;
}

// A missing key reads as empty and gives None. Unknown text records a failure through Fail and
// also returns None, so the caller must check f.Ok().
DiskJob ParseJob(Fields& f, const std::string& key) {
  const std::string text = f.Text(key, "");
  if (text == "format") return DiskJob::Format;
  if (text == "certify") return DiskJob::Certify;
  if (text == "initsurf") return DiskJob::InitSurf;
  if (!text.empty()) f.Fail(key + " must be format or certify");
  return DiskJob::None;
}

// Every value is checked before anything is written, so a bad record leaves the disk as it was.
// blocksize=520 passes the 512..524 range but fails the second check.
bool ApplyMedium(Fields& f, SimDisk& d) {
  const long size = f.Int("blocksize", d.blockSize, 512, 524);
  if (size != 512 && size != 524) f.Fail("blocksize must be 512 or 524");
  const DiskJob job = ParseJob(f, "job"), failed = ParseJob(f, "failed");
  const long progress = f.Int("progress", 0, 0, 99);
  if (job != DiskJob::None && failed != DiskJob::None) f.Fail("a disk has a running job or a failed one");
  f.CheckAllUsed();
  if (!f.Ok()) return false;
  d.blockSize = static_cast<uint32_t>(size);
  d.job = job;
  d.failedJob = failed;
  d.progress = static_cast<uint8_t>(progress);
  // Work already done is taken from the saved percentage: if JobMs gave 10000 for the job and
  // progress is 40, jobWorkMs becomes 4000.
  d.jobWorkMs = job == DiskJob::None ? 0 : JobMs(job) * d.progress / 100;
  return true;
}

// A level a download brought: "level <adapter> codeid=<hex>", "level <disk>
// disk=<4> altram=<2>" or "level <enclosure> enclosure=<4>".
bool ApplyLevel(Fields& f, const HwRecord& r, World& w) {
  // The key present picks the target: codeid for an adapter, disk for a disk, otherwise an
  // enclosure. Fail only records a problem, and nothing is dereferenced or written until f.Ok()
  // confirms every check.
  if (f.Has("codeid")) {
    std::vector<uint8_t> id;
    SimAdapter* a = w.AdapterByName(r.name);
    if (!a) f.Fail("names no adapter of the hardware");
    if (!ParseHexBytes(f.Text("codeid"), id) || id.empty() || id.size() > 12) f.Fail("codeid must be 1 to 12 bytes in hex");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    a->ros.assign(id.begin(), id.end());
    return true;
  }
  if (f.Has("disk")) {
    const int d = w.DiskIndex(r.name);
    if (d < 0) f.Fail("names no disk of the hardware");
    const std::string code = f.Text("disk"), altRam = f.Text("altram", "");
    if (code.size() != 4 || altRam.size() != 2) f.Fail("disk takes 4 characters, altram 2");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    w.disks[d].codeLevel = code;
    w.disks[d].altRam = altRam;
    return true;
  }
  // Without a codeid or disk key the record must name an enclosure and give a 4-character
  // enclosure level; an absent key reads as empty and fails the length check.
  SimEnclosure* e = w.enclosures.Find(r.name);
  if (!e) f.Fail("names no enclosure of the hardware");
  const std::string code = f.Text("enclosure", "");
  if (code.size() != 4) f.Fail("enclosure takes 4 characters");
  f.CheckAllUsed();
  if (!f.Ok()) return false;
  e->codeLevel = code;
  return true;
}

// Gives the text that ApplyState reads back; Ok and any other value give "ok".
const char* ConditionText(DiskCondition c) {
  switch (c) {
    case DiskCondition::Failed: return "failed";
    case DiskCondition::Power: return "power";
    case DiskCondition::Ok: break;
  }
  return "ok";
}

// True when the disk index appears in any bypass group of any enclosure. ConfigText uses it so
// that such disks are not saved as removed, since RestoreForcedBypass takes them off the loop
// again on load.
bool BypassedByCard(const World& w, int disk) {
  for (const SimEnclosure& e : w.enclosures.list)
    for (const std::vector<int>& group : e.bypassedDisks)
      if (std::find(group.begin(), group.end(), disk) != group.end()) return true;
  return false;
}

// "state <disk> condition=ok|failed|power removed=0|1 light=on|off"
bool ApplyState(Fields& f, SimDisk& d) {
  // Defaults of ok, 0 and off let a record leave out any field.
  const std::string condition = f.Text("condition", "ok");
  const long removed = f.Int("removed", 0, 0, 1);
  const std::string light = f.Text("light", "off");
  if (condition != "ok" && condition != "failed" && condition != "power") f.Fail("condition must be ok, failed or power");
  if (light != "on" && light != "off") f.Fail("light must be on or off");
  f.CheckAllUsed();
  if (!f.Ok()) return false;
  d.condition = condition == "failed" ? DiskCondition::Failed
                : condition == "power" ? DiskCondition::Power
                                       : DiskCondition::Ok;
  d.removed = removed == 1;
  d.identify = light == "on";
  return true;
}

// "settings <enclosure> id=<4 bytes in hex> thresholds=<4 numbers> modes=<8 modes>"
bool ApplySettings(Fields& f, SimEnclosure& e) {
  std::vector<uint8_t> id;
  if (!ParseHexBytes(f.Text("id"), id) || id.size() != 4) f.Fail("id must be 4 bytes in hex");
  std::array<int, 4> thresholds{};
  std::array<uint8_t, 8> modes{};
  // Parses a comma list into `out`. An empty part, trailing characters, a value out of range or
  // one part too many sets n past count, so the count check fails. Example: "1,2,3" for count 4
  // ends with n=3 and fails.
  auto numbers = [&f](const std::string& key, size_t count, long min, long max, auto& out) {
    std::istringstream in(f.Text(key));
    std::string part;
    size_t n = 0;
    while (std::getline(in, part, ',')) {
      char* end = nullptr;
      const long v = std::strtol(part.c_str(), &end, 10);
      if (part.empty() || *end != '\0' || v < min || v > max || n >= count) {
        n = count + 1;
        break;
      }
      // Converts to the array's element type: int for thresholds, uint8_t for modes.
      out[n++] = static_cast<std::remove_reference_t<decltype(out[0])>>(v);
    }
    if (n != count) f.Fail(key + " must be " + std::to_string(count) + " numbers from " + std::to_string(min) + " to " +
                           std::to_string(max));
  };
  numbers("thresholds", 4, -20, 234, thresholds);
  numbers("modes", 8, 0, 16, modes);
  // Together with the 0..16 range this leaves only 0, 4, 8, 12 and 16.
  for (uint8_t m : modes)
    if (m % 4 != 0) f.Fail("modes must be 0, 4, 8, 12 or 16");
  f.CheckAllUsed();
  if (!f.Ok()) return false;
  e.id.assign(id.begin(), id.end());
  e.thresholds = thresholds;
  for (size_t n = 0; n < modes.size(); ++n) e.bypass[n].forcedMode = modes[n];
  return true;
}

}  // namespace

std::string ConfigText(const World& w) {
  std::ostringstream out;
  out << kHead << "\n";
  // Counts every line after the head; the end line carries the count so that ApplyConfig can
  // detect a file that lost records.
  size_t records = 0;
  for (const SimDomain& dom : w.domains) {
    // A domain without adapters writes nothing; each record names the domain's first adapter.
    if (dom.adapters.empty()) continue;
    const std::string adapter = " adapter=" + w.adapters[dom.adapters.front()].name;
    for (const SimArray& a : dom.arrays) {
      out << "array " << a.name << adapter << " kind=" << a.letter << " members=" << Names(w, a.members)
          << " strip=" << a.strip;
      if (a.job != ArrayJob::None)
        out << " job=" << (a.job == ArrayJob::Build ? "build" : "rebuild") << " progress=" << unsigned(a.progress);
      if (const std::string r = Names(w, a.members, true); !r.empty()) out << " rebuilding=" << r;
      // Pools are saved only when some member's order differs from 255, comma-separated in member
      // order.
      if (std::any_of(a.members.begin(), a.members.end(), [](const SimComponent& c) { return c.order != 255; })) {
        out << " pools=";
        for (size_t i = 0; i < a.members.size(); ++i) out << (i ? "," : "") << unsigned(a.members[i].order);
      }
      out << "\n";
      ++records;
    }
    for (const SimAttachment& at : dom.attachments) {
      // An attachment with an array index of 0 or more is named by that array, otherwise by its
      // disk.
      out << "attach " << (at.array >= 0 ? dom.arrays[at.array].name : w.disks[at.disk].name) << adapter
          << " number=" << at.number;
      if (!at.letters.empty()) out << " letters=" << at.letters;
      out << "\n";
      ++records;
    }
    for (const SimHotSpare& s : dom.spares) {
      out << "hotspare " << w.disks[s.disk].name << adapter << " pool=" << unsigned(s.pool)
          << " size=" << unsigned(s.size) << " minimum=" << unsigned(s.minimum) << "\n";
      ++records;
    }
    for (const SimFastWrite& f : dom.fastWrites) {
      const SimAttachment& at = dom.attachments[f.attachment];
      out << "fastwrite " << (at.array >= 0 ? dom.arrays[at.array].name : w.disks[at.disk].name) << adapter
          << " allowdelete=" << (f.allowDelete ? 1 : 0) << "\n";
      ++records;
    }
    for (const SimNvram& n : dom.nvram) {
      // The nvram's kind is the last character of its serial.
      out << "nvram " << n.name << adapter << " kind=" << n.serial.back() << " state=" << n.state << "\n";
      ++records;
    }
    // Each disk on the B, U and W filter lists gets its own listed record with that letter.
    for (auto [letter, list] : {std::pair{'B', &dom.listB}, {'U', &dom.listU}, {'W', &dom.listW}})
      for (int d : *list) {
        out << "listed " << w.disks[d].name << adapter << " filter=" << letter << "\n";
        ++records;
      }
  }
  // What a format leaves on a disk, and the format or certify under way.
  for (const SimDisk& d : w.disks) {
    // Skips a disk with no running or failed job whose block size is still the one it was built
    // with.
    if (d.job == DiskJob::None && d.failedJob == DiskJob::None && d.blockSize == d.builtBlockSize) continue;
    out << "medium " << d.name << " blocksize=" << d.blockSize;
    if (d.job != DiskJob::None) out << " job=" << JobText(d.job) << " progress=" << unsigned(d.progress);
    if (d.failedJob != DiskJob::None) out << " failed=" << JobText(d.failedJob) << " progress=" << unsigned(d.progress);
    out << "\n";
    ++records;
  }
  for (const SimDisk& d : w.disks) {
    std::vector<uint8_t> privacy(d.privacy.begin(), d.privacy.end());
    // A boot block the description gave and that was cleared since is kept
    // as cleared.
    if (AllZero(privacy) && AllZero(d.boot) && !d.builtBoot) continue;
    // Privacy is always written once the record exists; boot is written when it holds data or the
    // description gave one.
    out << "area " << d.name << " privacy=" << HexBytes(d.privacy.data(), d.privacy.size());
    if (!AllZero(d.boot) || d.builtBoot) out << " boot=" << HexBytes(d.boot.data(), d.boot.size());
    out << "\n";
    ++records;
  }
  // What became of the disks since the description: failed, without
  // power, pulled from their slots (not those a card's bypass took off the
  // loop, which the card's mode brings back), identify lights.
  for (size_t i = 0; i < w.disks.size(); ++i) {
    const SimDisk& d = w.disks[i];
    const bool pulled = d.removed && !BypassedByCard(w, static_cast<int>(i));
    // Written only for disks whose condition or light changed, or that were pulled by other means
    // than a card's bypass.
    if (d.condition == d.builtCondition && d.identify == d.builtIdentify && !pulled) continue;
    out << "state " << d.name << " condition=" << ConditionText(d.condition) << " removed=" << (pulled ? 1 : 0)
        << " light=" << (d.identify ? "on" : "off") << "\n";
    ++records;
  }
  // The enclosures' settings as the hosts wrote them.
  for (const SimEnclosure& e : w.enclosures.list) {
    bool forced = false;
    for (const SimBypassCard& b : e.bypass) forced = forced || b.forcedMode != 0;
    // An enclosure is saved when its id or thresholds changed or any card has a forced mode other
    // than 0.
    if (e.id == e.builtId && e.thresholds == e.builtThresholds && !forced) continue;
    out << "settings " << e.name << " id=" << HexBytes(reinterpret_cast<const uint8_t*>(e.id.data()), e.id.size())
        << " thresholds=" << e.thresholds[0] << "," << e.thresholds[1]
        << "," << e.thresholds[2] << "," << e.thresholds[3] << " modes=";
    for (size_t n = 0; n < e.bypass.size(); ++n) out << (n ? "," : "") << unsigned(e.bypass[n].forcedMode);
    out << "\n";
    ++records;
  }
  // Code levels that downloads brought.
  for (const SimAdapter& a : w.adapters)
    if (a.ros != a.builtRos) {
      out << "level " << a.name << " codeid=" << HexBytes(reinterpret_cast<const uint8_t*>(a.ros.data()), a.ros.size())
          << "\n";
      ++records;
    }
  for (const SimDisk& d : w.disks)
    if (d.codeLevel != d.builtCodeLevel || d.altRam != d.builtAltRam) {
      out << "level " << d.name << " disk=" << d.codeLevel << " altram=" << d.altRam << "\n";
      ++records;
    }
  for (const SimEnclosure& e : w.enclosures.list)
    if (e.codeLevel != e.builtCodeLevel) {
      out << "level " << e.name << " enclosure=" << e.codeLevel << "\n";
      ++records;
    }
  std::string text = out.str();
  char end[64];
  // The end line itself is outside the CRC; the checksum is printed as eight hex digits.
  std::snprintf(end, sizeof end, "end records=%zu crc=%08x\n", records, Crc(text));
  return text + end;
}

bool ApplyConfig(const std::string& text, const std::vector<HwRecord>& description, World& world, std::string& error) {
  const std::string head = std::string(kHead) + "\n";
  // The last occurrence is used, and the text must end in a newline, so the end line has to close
  // the file.
  const size_t endAt = text.rfind("end records=");
  if (text.compare(0, head.size(), head) != 0 || endAt == std::string::npos || text.back() != '\n') {
    error = "not a complete configuration file";
    return false;
  }
  unsigned long records = 0, crc = 0;
  // Both numbers must parse, and the CRC must match the text before the end line, or the file is
  // refused as damaged.
  if (std::sscanf(text.c_str() + endAt, "end records=%lu crc=%lx", &records, &crc) != 2 ||
      crc != Crc(text.substr(0, endAt))) {
    error = "the configuration file is damaged (its checksum does not match)";
    return false;
  }
  std::vector<HwRecord> saved;
  // Only the lines between the head and the end line are parsed as records.
  if (!ParseHardware(text.substr(head.size(), endAt - head.size()), saved, error)) return false;
  if (saved.size() != records) {
    error = "the configuration file is damaged (it holds " + std::to_string(saved.size()) + " of " +
            std::to_string(records) + " records)";
    return false;
  }
  // The description's non-configuration records come first, followed by the file's configuration
  // records, which take the place of those the description gave.
  std::vector<HwRecord> merged;
  for (const HwRecord& r : description)
    if (!kConfigKinds.count(r.kind)) merged.push_back(r);
  std::vector<const HwRecord*> areas;
  for (HwRecord& r : saved) {
    // Shifts each record's line number past the head line, so errors point at lines of the file.
    r.line += 1;  // lines of the file, after its head
    // These kinds refer to disks, enclosures and adapters of the built World, so they are kept
    // aside and applied after BuildWorld.
    if (r.kind == "area" || r.kind == "medium" || r.kind == "level" || r.kind == "state" || r.kind == "settings")
      areas.push_back(&r);
    else if (kConfigKinds.count(r.kind))
      merged.push_back(r);
    else {
      error = "line " + std::to_string(r.line) + ": unknown kind '" + r.kind + "'";
      return false;
    }
  }
  // Everything is built into a local World; the caller's world changes only at the end when every
  // step succeeded.
  World w;
  if (!BuildWorld(merged, w, error)) return false;
  for (const HwRecord* r : areas) {
    Fields f(*r, error);
    if (r->kind == "settings") {
      SimEnclosure* e = w.enclosures.Find(r->name);
      if (!e) f.Fail("names no enclosure of the hardware");
      if (!f.Ok() || !ApplySettings(f, *e)) return false;
      continue;
    }
    const int d = w.DiskIndex(r->name);
    // A level record may name an adapter or an enclosure, so only the other kinds must name a
    // disk. Each branch checks f.Ok() before indexing w.disks.
    if (d < 0 && r->kind != "level") f.Fail("names no disk of the hardware");
    if (r->kind == "level") {
      if (!ApplyLevel(f, *r, w)) return false;
      continue;
    }
    if (r->kind == "state") {
      if (!f.Ok() || !ApplyState(f, w.disks[d])) return false;
      continue;
    }
    if (r->kind == "medium") {
      if (!f.Ok() || !ApplyMedium(f, w.disks[d])) return false;
      continue;
    }
    // An area record needs exactly 32 privacy bytes; boot is optional but must then be 512 bytes.
    std::vector<uint8_t> privacy, boot;
    if (!ParseHexBytes(f.Text("privacy", ""), privacy) || privacy.size() != 32) f.Fail("privacy must be 32 bytes in hex");
    if (f.Has("boot") && (!ParseHexBytes(f.Text("boot"), boot) || boot.size() != 512)) f.Fail("boot must be 512 bytes in hex");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    std::copy(privacy.begin(), privacy.end(), w.disks[d].privacy.begin());
    // Without a boot field the disk keeps the boot block that BuildWorld gave it.
    if (!boot.empty()) w.disks[d].boot = boot;
  }
  // The cards forced to bypass take their slots' disks off the loop again.
  RestoreForcedBypass(w);
  // Replaces the caller's world only after all records applied cleanly.
  world = std::move(w);
  return true;
}

}  // namespace qvxsim
