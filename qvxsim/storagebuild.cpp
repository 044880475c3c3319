// The disks, the cabling order of each loop and the configuration of each
// domain, from the hardware description (and from the configuration the
// daemon kept, which uses the same records).
//
//   disk <name> loop=<loop> [uid= blocks= blocksize= vendor= product= ses=0|1
//        state=ok|failed|power enclosure= slot= code= date= servo= driveserial= mbr=0|1]
//   cabling <loop> order=<adapter or disk>,...
//   array <name> adapter=<adapter> kind=<letter> members=<disk or ->,... [strip=]
//         [job=build|rebuild progress=<0-99> rebuilding=<member>,...]
//         [pools=<pool of each member, 255 none>,...]
//   attach <disk or array> adapter=<adapter> number=<n> [letters=F,G]
//   hotspare <disk> adapter=<adapter> [pool= size= minimum=]
//   fastwrite <attached disk or array> adapter=<adapter> [allowdelete=0|1]
//   listed <disk> adapter=<adapter> filter=B|U|W
//   nvram <array name> adapter=<adapter> [kind=<letter>] [state=G|F]
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "hwfields.h"
#include "jobs.h"
#include "sds.h"
#include "world.h"

namespace qvxsim {

// Turns the hardware description's storage records into the world's disks, loop rings and
// per-domain configuration. BuildStorage hands the records to a StorageBuilder. Its Build makes
// the domains and adds every disk record, then gives each loop a default ring and applies the
// cabling records. Last it takes the array, attach, hotspare, fastwrite, listed and nvram records
// in document order. That order matters: a cabling check compares against rings that already hold
// the disks, an attach finds an array only if its record came earlier, and a fastwrite needs its
// attachment made first. Each disk may take one role across all domains, and the first failing
// record stops the build with its message in the error string.
std::string DiskSerial(const std::array<uint8_t, 8>& uid) {
  char buf[16];
  // Bytes 2 to 7 become 12 hexadecimal digits, each snprintf writing two digits and a terminator;
  // only the first 12 characters are kept. Example: UID 00 04 AC D0 00 00 01 00 gives
  // "ACD00000010000D".
  for (int i = 0; i < 6; ++i) std::snprintf(buf + 2 * i, 3, "%02X", uid[2 + i]);
  return std::string(buf, 12) + "00D";
}

// True only for the eight kinds StorageBuilder::Build handles; any other kind gives false.
bool IsStorageRecord(const std::string& kind) {
  static const std::set<std::string> kinds = {"disk", "cabling", "array", "attach", "hotspare", "fastwrite", "listed", "nvram"};
  return kinds.count(kind) != 0;
}

namespace {

// An array's serial: its name padded with '_' to 14 characters, then its letter.
std::string ArraySerial(const std::string& name, char letter) {
  std::string serial = name;
  // resize pads a shorter name with '_' and cuts a longer one, so the result is always 15
  // characters. Example: "DATA1" with 'K' gives "DATA1_________K".
  serial.resize(14, '_');
  return serial + letter;
}

// Empty items are dropped, so "a,,b," gives a and b, and an empty text gives no items.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

// Holds the world being filled, the error string the Fields report into, the adapter of the
// current record and the disks that have a role; one builder serves one Build call.
class StorageBuilder {
 public:
  StorageBuilder(World& w, std::string& error) : w_(w), error_(error) {}

  // Disks and domains start from nothing, while loops and adapters are kept. All disk records are
  // taken before any cabling, so a ring may name a disk declared after it.
  bool Build(const std::vector<HwRecord>& records) {
    w_.disks.clear();
    w_.domains.clear();
    MakeDomains();
    for (const HwRecord& r : records)
      if (r.kind == "disk" && !AddDisk(r)) return false;
    // Each loop gets its default ring first. A cabling record later replaces it, and the record is
    // checked against this default, so which nodes belong to a loop is fixed by the SICs and the
    // disks' loop field.
    for (size_t l = 0; l < w_.loops.size(); ++l) DefaultRing(static_cast<int>(l));
    // Loops already named by a cabling record, so that a second record for the same loop is
    // rejected.
    std::set<int> cabled;
    for (const HwRecord& r : records) {
      if (r.kind != "cabling") continue;
      if (!AddCabling(r, cabled)) return false;
    }
    for (const HwRecord& r : records) {
      Fields f(r, error_);
      // A record of any other kind leaves ok true and is passed over.
      bool ok = true;
      if (r.kind == "array")
        ok = AddArray(r, f);
      else if (r.kind == "attach")
        ok = AddAttach(r, f);
      else if (r.kind == "hotspare")
        ok = AddHotSpare(r, f);
      else if (r.kind == "fastwrite")
        ok = AddFastWrite(r, f);
      else if (r.kind == "listed")
        ok = AddListed(r, f);
      else if (r.kind == "nvram")
        ok = AddNvram(r, f);
      if (!ok) return false;
    }
    return true;
  }

 private:
  // One domain per adapter; the level "10" adapters that share a loop work
  // as a pair and share one.
  void MakeDomains() {
    // A level "10" adapter joins the domain of a level "10" peer that already has one; otherwise,
    // and for every adapter of another level, a new domain is appended.
    for (size_t i = 0; i < w_.adapters.size(); ++i) {
      SimAdapter& a = w_.adapters[i];
      a.domain = -1;
      if (a.level == "10") {
        for (SimAdapter* p : w_.Peers(a))
          if (p->level == "10" && p->domain >= 0) a.domain = p->domain;
      }
      if (a.domain < 0) {
        a.domain = static_cast<int>(w_.domains.size());
        w_.domains.emplace_back();
      }
      w_.domains[a.domain].adapters.push_back(static_cast<int>(i));
    }
  }

  bool AddDisk(const HwRecord& r) {
    Fields f(r, error_);
    SimDisk d;
    d.name = r.name;
    const std::string loop = f.Text("loop", "");
    d.loop = w_.LoopIndex(loop);
    // The remaining fields are still read and checked, so all of the record's errors collect
    // before Ok() rejects it.
    if (d.loop < 0) f.Fail("loop names no declared loop: '" + loop + "'");
    // n is the disk's 1-based place in declaration order and sets the default UID and the resource
    // id. Example: the third disk gets UID bytes 5 and 6 of 0x00 and 0x03, and resource id 0x102.
    const uint32_t n = static_cast<uint32_t>(w_.disks.size()) + 1;
    d.uid = {0x00, 0x04, 0xAC, 0xD0, 0x00, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0x00};
    // A given uid replaces the default; the serial below comes from whichever one applies.
    if (f.Has("uid")) d.uid = f.Id("uid");
    d.serial = DiskSerial(d.uid);
    d.resourceId = 0x100 + n - 1;
    d.blocks = static_cast<uint32_t>(f.Int("blocks", d.blocks, 1, 0xFFFFFFFFL));
    // The range already bounds the size to 512..524; the next line refuses the values in between.
    d.blockSize = static_cast<uint32_t>(f.Int("blocksize", 512, 512, 524));
    if (d.blockSize != 512 && d.blockSize != 524) f.Fail("blocksize must be 512 or 524");
    d.builtBlockSize = d.blockSize;
    // ses is read first because the default vendor depends on it: "QVX  SES" has a letter at index
    // 6 and "QVX     " a blank, so both defaults pass the agreement check below.
    d.ses = f.Int("ses", 0, 0, 1) == 1;
    d.vendor = f.Text("vendor", d.ses ? "QVX  SES" : "QVX     ");
    d.product = f.Text("product", d.product);
    d.codeLevel = f.Text("code", d.codeLevel);
    d.altRam = f.Text("altram", d.altRam);
    d.c7Type = f.Text("c7type", "");
    if (d.altRam.size() != 2) f.Fail("altram must be 2 characters");
    if (!d.c7Type.empty() && d.c7Type.size() != 4) f.Fail("c7type must be 4 characters");
    // The built fields keep the described values beside the working ones, which later state may
    // change.
    d.builtCodeLevel = d.codeLevel;
    d.builtAltRam = d.altRam;
    d.date = f.Text("date", d.date);
    // A disk that a host once started from carries a boot record: the
    // signature 0x55, 0xAA ends its boot block.
    d.builtBoot = f.Int("mbr", 0, 0, 1) == 1;
    if (d.builtBoot) {
      d.boot[510] = 0x55;
      d.boot[511] = 0xAA;
    }
    d.servo = f.Text("servo", d.servo);
    char serial[17];
    // The default drive serial is "QX" and serial characters 2 to 13, padded to 14 columns.
    // Example: "ACD00000010000D" gives "QXD00000010000" and two blanks.
    std::snprintf(serial, sizeof serial, "QX%-14s", d.serial.substr(2, 12).c_str());
    d.driveSerial = f.Text("driveserial", serial);
    // The length checks come after every read, so one record reports all of its bad fields.
    if (d.vendor.size() != 8) f.Fail("vendor must be 8 characters");
    if (d.product.size() != 16) f.Fail("product must be 16 characters");
    if (d.codeLevel.size() != 4) f.Fail("code must be 4 characters");
    if (d.date.size() != 5) f.Fail("date must be 5 characters");
    if (d.servo.size() != 4) f.Fail("servo must be 4 characters");
    if (d.driveSerial.size() > 16) f.Fail("driveserial takes at most 16 characters");
    // Pads to exactly 16 characters with blanks; a longer value has already failed above.
    d.driveSerial.resize(16, ' ');
    // Enclosure services show twice in the inquiry data: the bit in byte 6
    // and a letter in byte 14, the vendor's 7th character. Readers test one
    // or the other, so the two must agree.
    if (d.vendor.size() == 8 && d.ses && !std::isalpha(static_cast<unsigned char>(d.vendor[6])))
      f.Fail("a disk with enclosure services needs a letter as 7th vendor character");
    if (d.vendor.size() == 8 && !d.ses && d.vendor[6] != ' ')
      f.Fail("the 7th vendor character of a disk without enclosure services (ses=0) must be a blank");
    // Any text other than ok, failed or power fails the record; condition then stays Ok.
    const std::string state = f.Text("state", "ok");
    if (state == "failed")
      d.condition = DiskCondition::Failed;
    else if (state == "power")
      d.condition = DiskCondition::Power;
    else if (state != "ok")
      f.Fail("state must be ok, failed or power");
    const std::string light = f.Text("light", "off");
    if (light != "on" && light != "off") f.Fail("light must be on or off");
    d.identify = light == "on";
    d.builtCondition = d.condition;
    d.builtIdentify = d.identify;
    d.enclosure = f.Text("enclosure", "");
    // A slot of 0 means none, while a given slot must be 1 to 16. The next line makes enclosure
    // and slot come together or not at all.
    d.slot = static_cast<int>(f.Int("slot", 0, 1, 16));
    if (d.enclosure.empty() != (d.slot == 0)) f.Fail("enclosure and slot go together");
    // Compared with every disk already added: names and UIDs must differ, and so must slots within
    // one enclosure. Adapter UIDs share the same space.
    for (const SimDisk& o : w_.disks) {
      if (o.name == d.name) f.Fail("disk " + d.name + " declared twice");
      if (o.uid == d.uid) f.Fail("uid used twice");
      if (!d.enclosure.empty() && o.enclosure == d.enclosure && o.slot == d.slot)
        f.Fail("slot " + std::to_string(d.slot) + " of " + d.enclosure + " is taken");
    }
    for (const SimAdapter& a : w_.adapters)
      if (a.uid == d.uid) f.Fail("uid used twice");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    // Only a record that passed is added, so disk indices stay dense in declaration order, which n
    // above counts on.
    w_.disks.push_back(d);
    return true;
  }

  // Without a cabling record: the adapters' SICs in the order declared,
  // then the disks.
  void DefaultRing(int loop) {
    // Adapter nodes come first, in adapter order, one for each fitted SIC on this loop; the disks
    // follow in declaration order.
    auto& ring = w_.loops[loop].ring;
    ring.clear();
    for (size_t i = 0; i < w_.adapters.size(); ++i)
      for (const SimSic& s : w_.adapters[i].sic)
        if (s.fitted && s.loop == loop) ring.push_back({true, static_cast<int>(i)});
    for (size_t i = 0; i < w_.disks.size(); ++i)
      if (w_.disks[i].loop == loop) ring.push_back({false, static_cast<int>(i)});
  }

  bool AddCabling(const HwRecord& r, std::set<int>& cabled) {
    Fields f(r, error_);
    const int loop = w_.LoopIndex(r.name);
    if (loop < 0) f.Fail("names no declared loop");
    // A record naming an unknown loop skips the duplicate test, since the index is -1.
    if (loop >= 0 && !cabled.insert(loop).second) f.Fail("cabling of " + r.name + " given twice");
    std::vector<SimLoop::Node> ring;
    for (const std::string& name : SplitList(f.Text("order", ""))) {
      SimLoop::Node n;
      // A name is looked up as an adapter first and then as a disk, so a shared name resolves to
      // the adapter; the adapter's index is its offset in w_.adapters.
      if (SimAdapter* a = w_.AdapterByName(name)) {
        n = {true, static_cast<int>(a - w_.adapters.data())};
      } else if (int d = w_.DiskIndex(name); d >= 0) {
        n = {false, d};
      } else {
        f.Fail("order names nothing declared: '" + name + "'");
        // After an unknown name the rest of the order is not read.
        break;
      }
      // A node named twice fails, but it is still appended; Ok() rejects the record below.
      for (const auto& o : ring)
        if (o.adapter == n.adapter && o.index == n.index) f.Fail("order names " + name + " twice");
      ring.push_back(n);
    }
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    // The order must hold exactly what is on the loop.
    auto key = [](const SimLoop::Node& n) { return std::make_pair(n.adapter, n.index); };
    // The two rings are compared as sets of (is adapter, index): the order is free, but the
    // members must match. Example: with A1, B1, D1, D2 and D3 on L1, "A1,D1,D2,B1,D3" passes and
    // "A1,D1,D2,B1" fails.
    std::set<std::pair<bool, int>> want, got;
    for (const auto& n : w_.loops[loop].ring) want.insert(key(n));
    for (const auto& n : ring) got.insert(key(n));
    if (want != got) {
      f.Fail("order must name every adapter and disk on the loop, and nothing else");
      return false;
    }
    w_.loops[loop].ring = ring;
    return true;
  }

  // The domain of the adapter the record names; the disk or array it
  // configures must be reachable and not used yet.
  SimDomain* Domain(Fields& f) {
    // On success this also sets adapter_, which UnusedDisk and NeedsFilter read; on failure
    // adapter_ is left as it was.
    const std::string name = f.Text("adapter", "");
    SimAdapter* a = w_.AdapterByName(name);
    if (!a) {
      f.Fail("adapter names no declared adapter: '" + name + "'");
      return nullptr;
    }
    adapter_ = a;
    return &w_.domains[a->domain];
  }

  // The disk is reached when any fitted SIC of adapter_ is on the disk's loop. used_ spans all
  // domains, so a disk with a role under one adapter cannot take one under another. For a known
  // name the index comes back even when a check failed; the record then fails through Ok().
  int UnusedDisk(Fields& f, const std::string& name) {
    const int d = w_.DiskIndex(name);
    if (d < 0) {
      f.Fail("names no declared disk: '" + name + "'");
      return -1;
    }
    const SimDisk& disk = w_.disks[d];
    bool reached = false;
    for (const SimSic& s : adapter_->sic) reached = reached || (s.fitted && s.loop == disk.loop);
    if (!reached) f.Fail("adapter " + adapter_->name + " does not reach disk " + name);
    if (!used_.insert(d).second) f.Fail("disk " + name + " has a role already");
    return d;
  }

  // Gives Ok() for the whole record so far, not only for this check, and callers use it to skip
  // further lookups once anything has failed.
  bool NeedsFilter(Fields& f, char letter) {
    if (adapter_ && !adapter_->HasFilter(letter))
      f.Fail("adapter " + adapter_->name + " has no filter " + std::string(1, letter));
    return f.Ok();
  }

  bool AddArray(const HwRecord& r, Fields& f) {
    SimDomain* dom = Domain(f);
    SimArray a;
    a.name = r.name;
    const std::string kind = f.Text("kind", "");
    // After a bad kind, letter stays 'K', so the serial and member-count checks below use 'K'; the
    // record fails anyway.
    if (kind.size() != 1 || !IsArrayLetter(kind[0])) {
      f.Fail("kind must be an array letter: F to K, O, P or T");
    } else {
      a.letter = kind[0];
      NeedsFilter(f, a.letter);
    }
    if (!ValidArrayName(r.name)) f.Fail("an array's name has 1 to 14 letters, digits or '_'");
    a.serial = ArraySerial(r.name, a.letter);
    // "-" is a slot the array lost and was given no disk for.
    for (const std::string& m : SplitList(f.Text("members", "")))
      if (dom && f.Ok()) a.members.push_back({m == "-" ? -1 : UnusedDisk(f, m), 255});
    // The hot-spare pool each member is assigned to; 255 none.
    const std::vector<std::string> pools = SplitList(f.Text("pools", ""));
    if (!pools.empty() && pools.size() != a.members.size()) f.Fail("pools names one pool per member");
    for (size_t i = 0; i < pools.size() && f.Ok(); ++i) {
      char* end = nullptr;
      // The first-character digit test refuses what strtoul alone takes: "7" passes, while " 7",
      // "+7" and "7a" fail. SplitList drops empty items, so pools[i][0] exists.
      const unsigned long v = std::strtoul(pools[i].c_str(), &end, 10);
      if (*end != '\0' || v > 255 || !std::isdigit(static_cast<unsigned char>(pools[i][0])))
        f.Fail("a pool is a number from 0 to 255");
      else
        a.members[i].order = static_cast<uint8_t>(v);
    }
    const std::string job = f.Text("job", "");
    if (job == "build")
      a.job = ArrayJob::Build;
    else if (job == "rebuild")
      a.job = ArrayJob::Rebuild;
    else if (!job.empty())
      f.Fail("job must be build or rebuild");
    a.progress = static_cast<uint8_t>(f.Int("progress", 0, 0, 99));
    // The time already credited is progress percent of the job's full length, multiplied before
    // dividing. Example: if JobMs gave 10000, progress 40 credits 4000.
    a.jobWorkMs = a.job == ArrayJob::None ? 0 : JobMs(a.job) * a.progress / 100;
    // Each name must be a disk that is already a member, and every member holding it is marked. A
    // blank slot never matches, since d must be 0 or more.
    for (const std::string& m : SplitList(f.Text("rebuilding", ""))) {
      const int d = w_.DiskIndex(m);
      bool member = false;
      for (SimComponent& c : a.members)
        if (d >= 0 && c.disk == d) c.rebuilding = member = true;
      if (!member) f.Fail("rebuilding names no member: '" + m + "'");
    }
    const SdsTable& t = SdsFor(a.letter);
    // The member-count bounds come from the SDS table of the letter.
    if (f.Ok() && (a.members.size() < t.minComponents || a.members.size() > t.maxComponents))
      f.Fail("a " + std::string(1, a.letter) + " array has " + std::to_string(t.minComponents) + " to " +
             std::to_string(t.maxComponents) + " members");
    if (f.Ok() && a.letter == 'O' && a.members.size() % 2) f.Fail("a RAID-10 array has an even number of members");
    a.strip = static_cast<uint32_t>(f.Int("strip", 32, 16, 64));
    if (a.strip != 16 && a.strip != 32 && a.strip != 64) f.Fail("strip must be 16, 32 or 64");
    // The test compares serials, which include the letter, so the same name with different letters
    // passes. It spans every domain.
    if (dom)
      for (const SimDomain& d : w_.domains)
        for (const SimArray& o : d.arrays)
          if (o.serial == a.serial) f.Fail("array " + r.name + " declared twice");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    // Arrays are appended, so an array's index in its domain follows declaration order;
    // attachments store that index.
    dom->arrays.push_back(a);
    return true;
  }

  bool AddAttach(const HwRecord& r, Fields& f) {
    SimDomain* dom = Domain(f);
    SimAttachment at;
    at.number = static_cast<uint32_t>(f.Int("number", 0, 0, 1023));
    // Commas are dropped, so "F,G" and "FG" both give "FG". Each letter must be A to Z, appear
    // once, and not be held by a host disk or by an attachment made so far.
    for (char c : f.Text("letters", ""))
      if (c != ',') at.letters += c;
    for (char c : at.letters)
      if (c < 'A' || c > 'Z' || at.letters.find(c) != at.letters.rfind(c) || LetterTaken(c))
        f.Fail("letters must be distinct drive letters that no other disk of the host has");
    if (dom) {
      NeedsFilter(f, 'C');
      // The name is taken first as an array of this domain declared earlier. Only if none matches
      // is it taken as a disk, which then gains a role.
      at.array = FindArray(*dom, r.name);
      if (at.array < 0 && f.Ok()) at.disk = UnusedDisk(f, r.name);
      // Disk numbers are unique within a domain, and an array is attached once; a second
      // attachment of a disk is caught by UnusedDisk instead.
      for (const SimAttachment& o : dom->attachments) {
        if (o.number == at.number) f.Fail("disk number " + std::to_string(at.number) + " is taken");
        if (at.array >= 0 && o.array == at.array) f.Fail("array " + r.name + " is attached already");
      }
    }
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    dom->attachments.push_back(at);
    return true;
  }

  bool AddHotSpare(const HwRecord& r, Fields& f) {
    SimDomain* dom = Domain(f);
    SimHotSpare s;
    // The disk is looked up only when the adapter has filter 'Y'. No check ties size and minimum
    // together.
    if (dom && NeedsFilter(f, 'Y')) s.disk = UnusedDisk(f, r.name);
    s.pool = static_cast<uint8_t>(f.Int("pool", 0, 0, 15));
    s.size = static_cast<uint8_t>(f.Int("size", 1, 1, 16));
    s.minimum = static_cast<uint8_t>(f.Int("minimum", 1, 0, 16));
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    dom->spares.push_back(s);
    return true;
  }

  bool AddFastWrite(const HwRecord& r, Fields& f) {
    SimDomain* dom = Domain(f);
    SimFastWrite fw;
    fw.allowDelete = f.Int("allowdelete", 0, 0, 1) == 1;
    if (dom && NeedsFilter(f, 'E')) {
      // Finds the attachment over the named array or, when no array has that name, over the named
      // disk. The disk is not marked used again, since its attachment already holds the role.
      const int array = FindArray(*dom, r.name);
      const int disk = w_.DiskIndex(r.name);
      for (size_t i = 0; i < dom->attachments.size(); ++i) {
        const SimAttachment& at = dom->attachments[i];
        if ((array >= 0 && at.array == array) || (array < 0 && disk >= 0 && at.disk == disk))
          fw.attachment = static_cast<int>(i);
      }
      if (fw.attachment < 0) f.Fail("a fast-write resource goes over an attached disk or array");
      for (const SimFastWrite& o : dom->fastWrites)
        if (o.attachment == fw.attachment) f.Fail(r.name + " has a fast-write resource already");
    }
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    dom->fastWrites.push_back(fw);
    return true;
  }

  bool AddListed(const HwRecord& r, Fields& f) {
    SimDomain* dom = Domain(f);
    const std::string filter = f.Text("filter", "");
    if (filter != "B" && filter != "U" && filter != "W") f.Fail("filter must be B, U or W");
    int d = -1;
    // f.Ok() is tested first, so filter is a single character by the time filter[0] is read.
    if (dom && f.Ok() && NeedsFilter(f, filter[0])) d = UnusedDisk(f, r.name);
    f.CheckAllUsed();
    // The disk joins only the list that filter names, in record order.
    if (!f.Ok()) return false;
    (filter == "B" ? dom->listB : filter == "U" ? dom->listU : dom->listW).push_back(d);
    return true;
  }

  // The entry names an array by its name and letter; the array need not be
  // one the domain has (a dormant entry's is connected elsewhere).
  bool AddNvram(const HwRecord& r, Fields& f) {
    SimDomain* dom = Domain(f);
    SimNvram n;
    n.name = r.name;
    // Defaults are kind 'K' and state 'G'. The serial is made only when every check passed, so
    // kind[0] and state[0] exist then.
    const std::string kind = f.Text("kind", "K"), state = f.Text("state", "G");
    if (kind.size() != 1 || !IsArrayLetter(kind[0])) f.Fail("kind must be an array letter: F to K, O, P or T");
    if (state != "G" && state != "F") f.Fail("state must be G (dormant) or F (in use)");
    if (!ValidArrayName(r.name)) f.Fail("an array's name has 1 to 14 letters, digits or '_'");
    if (f.Ok()) {
      n.serial = ArraySerial(r.name, kind[0]);
      n.state = state[0];
    }
    // Duplicates are found by serial, so one name may have entries of different letters. The array
    // itself is not looked up.
    if (dom && f.Ok() && NeedsFilter(f, 'X'))
      for (const SimNvram& o : dom->nvram)
        if (o.serial == n.serial) f.Fail("an NVRAM entry for " + r.name + " is declared twice");
    f.CheckAllUsed();
    if (!f.Ok()) return false;
    dom->nvram.push_back(n);
    return true;
  }

  // Counts host disks and the attachments made so far in any domain; the current record's own
  // letters are not among them yet.
  bool LetterTaken(char c) const {
    for (const SimHostDisk& h : w_.hostDisks)
      if (h.letters.find(c) != std::string::npos) return true;
    for (const SimDomain& d : w_.domains)
      for (const SimAttachment& a : d.attachments)
        if (a.letters.find(c) != std::string::npos) return true;
    return false;
  }

  // Array names are unique only with their letter, so a name shared by two arrays resolves to the
  // first one.
  static int FindArray(const SimDomain& dom, const std::string& name) {
    for (size_t i = 0; i < dom.arrays.size(); ++i)
      if (dom.arrays[i].name == name) return static_cast<int>(i);
    return -1;
  }

  World& w_;
  std::string& error_;
  // Set by Domain for the record being read; it stays from the previous record when the next one
  // names an unknown adapter.
  SimAdapter* adapter_ = nullptr;
  std::set<int> used_;  // disks with a role in some domain
};

}  // namespace

bool ValidArrayName(const std::string& name) {
  // The 14-character limit matches the width ArraySerial pads a name to.
  if (name.empty() || name.size() > 14) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

bool IsArrayLetter(char letter) {
  return (letter >= 'F' && letter <= 'K') || letter == 'O' || letter == 'P' || letter == 'T';
}

// A fresh builder for each call, so used_ and adapter_ start empty. On false, the world keeps what
// was added before the failing record.
bool BuildStorage(const std::vector<HwRecord>& records, World& world, std::string& error) {
  return StorageBuilder(world, error).Build(records);
}

}  // namespace qvxsim
