#include "devices.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "iacl.h"
#include "results.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr uint32_t kListEntrySize = 12;
constexpr uint32_t kDeviceService = 16;
constexpr uint32_t kC7Length = 0x50;
constexpr uint32_t kFirmwareParmSize = 16;
constexpr uint32_t kLrcStart = 0xAAAAAAAA;
constexpr int16_t kWrongFamily = -30;
constexpr int16_t kBadLrc = -3;
constexpr int16_t kNoAdapterMemory = -2;

// 2/26/1: the devices the adapter reaches, {resource id, service, 0} each;
// their number in the status. The list is cut to the receive area, the
// number is not.
void ListDevices(Engine&, World& w, SimAdapter& a, Command& cmd) {
  uint32_t n = 0;
  for (const SimDisk& d : w.disks) {
    if (!Reaches(w, a, d)) continue;
    cmd.recv.Put32(n * kListEntrySize, d.resourceId);
    cmd.recv.Put32(n * kListEntrySize + 4, kDeviceService);
    cmd.recv.Put32(n * kListEntrySize + 8, 0);
    ++n;
  }
  cmd.stat.Put32(0, n);
}

// The disk a command's parameter names by resource id (at 0), after the
// disk faults; -1 when the command is answered.
int NamedDisk(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  if (cmd.parm.size < 4) {
    cmd.application = result::kBadRequest;
    return -1;
  }
  const int disk = DiskByResource(w, a, cmd.parm.Get32(0));
  if (disk < 0) {
    cmd.application = result::kNoSuchResource;
    return -1;
  }
  if (DeviceFaultAnswers(e, w, a, cmd, disk)) return -1;
  return disk;
}

// 2/40/16: the disk's serial, 15 characters and a NUL.
void DeviceSerial(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  const int disk = NamedDisk(e, w, a, cmd);
  if (disk < 0) return;
  cmd.stat.Clear();
  cmd.stat.Write(0, w.disks[disk].serial.data(), 15);
}

// 2/46/16: {resource id, EVPD, page, 0, 0}: the standard inquiry data or
// VPD page 0xC7; the length returned in the status.
void Inquiry(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  const int disk = NamedDisk(e, w, a, cmd);
  if (disk < 0) return;
  const SimDisk& d = w.disks[disk];
  if (!d.Answers()) {
    cmd.application = result::kDiskFailed;
    return;
  }
  std::vector<uint8_t> data;
  const uint8_t evpd = cmd.parm.Get8(4), page = cmd.parm.Get8(5);
  if (evpd == 0) {
    data = StandardInquiry(d);
    Fault f;
    auto named = [&](const Fault& x) { return x.args.count("disk") && x.args.at("disk") == d.name; };
    if (e.FaultArmed("device-type") && e.FaultFires("device-type", &cmd, &f, &a, {}, named))
      data[0] = static_cast<uint8_t>(std::strtoul(f.args["type"].c_str(), nullptr, 0));
  } else if (page == 0xC7) {
    data.assign(kC7Length, 0);
    data[1] = 0xC7;
    data[3] = kC7Length - 4;
    if (!d.c7Type.empty()) {
      std::memcpy(&data[5], "SCDD", 4);
      std::memcpy(&data[76], d.c7Type.data(), 4);
    }
  } else {
    cmd.application = result::kBadRequest;
    return;
  }
  const uint32_t n = std::min<uint32_t>(cmd.recv.size, static_cast<uint32_t>(data.size()));
  cmd.recv.Write(0, data.data(), n);
  cmd.stat.Put32(0, n);
}

bool HexText(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isxdigit(p[i])) return false;
  return true;
}

// 2/60/16: {open handle, image length, 1, 0, 0, 0}, the image as transmit
// data. The new level is the image's first four bytes when they are
// hexadecimal digits (the simulator's convention; otherwise the level
// stays); the 'S' variant of "TKWM" shows its last two in bytes 50 and 51.
void DiskMicrocode(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  if (cmd.parm.size < 12) {
    cmd.application = result::kBadRequest;
    return;
  }
  const int disk = OpenDisk(w, a, cmd.parm.Get32(0));
  if (disk < 0 || cmd.parm.Get32(4) != cmd.xmit.size || cmd.xmit.size == 0) {
    cmd.application = result::kBadRequest;
    return;
  }
  if (DeviceFaultAnswers(e, w, a, cmd, disk)) return;
  SimDisk& d = w.disks[disk];
  if (d.Failed()) {
    cmd.application = result::kDiskFailed;
    return;
  }
  if (cmd.xmit.size >= 4 && HexText(cmd.xmit.data, 4)) {
    std::string level(reinterpret_cast<const char*>(cmd.xmit.data), 4);
    for (char& c : level) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    d.codeLevel = level;
    d.altRam = level.substr(2);
  }
  ++d.downloads;
  w.configChanged = true;
}

// 3/11/1: the adapter's kind in status byte 0.
void AdapterKind(Engine&, World&, SimAdapter& a, Command& cmd) {
  cmd.stat.Clear();
  cmd.stat.Put8(0, a.kind);
}

// Adapter memory {address, length}: the VPD at the kind's address; any
// other range cannot be read.
bool ReadMemory(SimAdapter& a, Command& cmd, const Area& to) {
  if (cmd.parm.size < 8) {
    cmd.application = result::kBadRequest;
    return false;
  }
  const uint64_t address = cmd.parm.Get32(0), length = cmd.parm.Get32(4);
  const uint64_t base = a.kind == 1 ? kVpdAddressKind1 : kVpdAddressKind0;
  if (address < base || address + length > base + kVpdMemorySize) {
    cmd.application = kNoAdapterMemory;
    return false;
  }
  std::vector<uint8_t> memory = BuildVpd(a);
  memory.resize(kVpdMemorySize, 0);
  to.Clear();
  to.Write(0, memory.data() + (address - base), static_cast<uint32_t>(length));
  return true;
}

// 3/4/1: into the receive area.
void ReadMemoryDirect(Engine&, World&, SimAdapter& a, Command& cmd) { ReadMemory(a, cmd, cmd.recv); }
// 2/3/17: into the status area.
void ReadMemorySecond(Engine&, World&, SimAdapter& a, Command& cmd) { ReadMemory(a, cmd, cmd.stat); }

// 2/31/549 and 2/31/548: another adapter is about to take firmware, or has.
void NoticeBefore(Engine&, World&, SimAdapter& a, Command&) {
  ++a.noticesBefore;
  a.noticePending = true;
}
void NoticeAfter(Engine&, World&, SimAdapter& a, Command&) {
  ++a.noticesAfter;
  a.noticePending = false;
}

// 3/7/1: {data length, LRC, CodeID[8]}, the firmware as transmit data. The
// adapter checks the LRC (-3) and that the firmware is of its family: by
// the simulator's convention the CodeID starts with the adapter's level,
// and a raw image ("????????") fits every adapter (-30 otherwise). The
// CodeID then shows in the VPD's ROS level.
void FirmwareDownload(Engine&, World& w, SimAdapter& a, Command& cmd) {
  if (cmd.parm.size < kFirmwareParmSize || cmd.parm.Get32(0) != cmd.xmit.size) {
    cmd.application = result::kBadRequest;
    return;
  }
  uint32_t lrc = kLrcStart;
  for (uint32_t i = 0; i + 4 <= cmd.xmit.size; i += 4) lrc += plat::LoadLE32(cmd.xmit.data + i);
  if (lrc != cmd.parm.Get32(4)) {
    cmd.application = kBadLrc;
    return;
  }
  std::string codeId(reinterpret_cast<const char*>(cmd.parm.data + 8), 8);
  for (char& c : codeId)
    if (c < 0x20 || c > 0x7E) c = '?';
  if (codeId != "????????" && codeId.compare(0, 2, a.level) != 0) {
    cmd.application = kWrongFamily;
    return;
  }
  a.ros = codeId;
  ++a.downloads;
  w.configChanged = true;
}

}  // namespace

int DiskByResource(const World& w, const SimAdapter& a, uint32_t resourceId) {
  for (size_t d = 0; d < w.disks.size(); ++d)
    if (w.disks[d].resourceId == resourceId && Reaches(w, a, w.disks[d])) return static_cast<int>(d);
  return -1;
}

bool DeviceFaultAnswers(Engine& e, World& w, SimAdapter& a, Command& cmd, int disk) {
  const bool transient = e.FaultArmed("disk-transient"), slow = e.FaultArmed("disk-slow");
  if (!transient && !slow) return false;
  auto named = [&](const Fault& f) { return f.args.count("disk") && f.args.at("disk") == w.disks[disk].name; };
  Fault f;
  if (slow && e.FaultFires("disk-slow", &cmd, &f, &a, {}, named))
    cmd.delayMs += static_cast<uint32_t>(std::strtoul(f.args["ms"].c_str(), nullptr, 0));
  if (transient && e.FaultFires("disk-transient", &cmd, &f, &a, {}, named)) {
    cmd.application = static_cast<int16_t>(std::strtol(f.args["result"].c_str(), nullptr, 0));
    return true;
  }
  return false;
}

void PutCheckCondition(Command& cmd, uint8_t senseKey, uint8_t asc, uint8_t ascq, uint8_t count) {
  if (cmd.stat.size < 36) return;
  cmd.stat.Clear();
  cmd.stat.Put8(0, 2);  // CHECK CONDITION
  cmd.stat.Put8(3, count);
  uint8_t sense[32] = {0x70, 0, senseKey, 0, 0, 0, 0, 10, 0, 0, 0, 0, asc, ascq};
  cmd.stat.Write(4, sense, count < 32 ? count : 32);
}

std::string LevelListing(const World& w) {
  std::ostringstream out;
  out << "ok\n";
  for (const SimAdapter& a : w.adapters) {
    if (!a.IsLocal()) continue;
    out << "adapter " << a.name << " node=" << a.node << " ll=" << a.level << " kind=" << unsigned(a.kind)
        << " rl=" << a.ros << " downloads=" << a.downloads << " notices=" << a.noticesBefore << "/" << a.noticesAfter
        << (a.noticePending ? " pending" : "") << "\n";
  }
  for (const SimDisk& d : w.disks)
    out << "disk " << d.name << " type=" << d.product.substr(0, 4) << " code=" << d.codeLevel
        << " downloads=" << d.downloads << "\n";
  for (const SimEnclosure& e : w.enclosures.list) {
    out << "enclosure " << e.name << " code=" << e.codeLevel;
    if (!e.temporaryCode.empty()) out << " temporary=" << e.temporaryCode;
    out << " downloads=" << e.downloads << "\n";
  }
  return out.str();
}

void RegisterDeviceCommands(HandlerTable& table) {
  table[{2, 26, 1}] = ListDevices;
  table[{2, 40, kDeviceService}] = DeviceSerial;
  table[{2, 46, kDeviceService}] = Inquiry;
  table[{2, 60, kDeviceService}] = DiskMicrocode;
  table[{3, 11, 1}] = AdapterKind;
  table[{3, 4, 1}] = ReadMemoryDirect;
  table[{2, 3, 17}] = ReadMemorySecond;
  table[{2, 31, 549}] = NoticeBefore;
  table[{2, 31, 548}] = NoticeAfter;
  table[{3, 7, 1}] = FirmwareDownload;
}

}  // namespace qvxsim
