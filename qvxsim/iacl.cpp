// IACL filter requests that concern the adapter as a whole: filter presence,
// VPD, the synchronous health check, service mode, the serial number and the
// fast-write cache functions.
#include <cstdlib>
#include <cstring>
#include <map>

#include "devices.h"
#include "iacl.h"
#include "results.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr char kAdapterLetter = '[';

bool NamesAdapter(Command& cmd, const IaclRequest& r) {
  if (r.letter == kAdapterLetter) return true;
  cmd.application = result::kNoSuchFilter;
  return false;
}

// 1: the filter is present; data word 1.
void FilterPresent(Engine&, World&, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  uint8_t one[4] = {1, 0, 0, 0};
  IaclAnswer(cmd, r.opcode, one, 4);
}

// 19: the VPD.
void AdapterVpd(Engine&, World&, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!NamesAdapter(cmd, r)) return;
  std::vector<uint8_t> vpd = BuildVpd(a);
  IaclAnswer(cmd, r.opcode, vpd.data(), static_cast<uint32_t>(vpd.size()));
}

// 20: clean, or -3 with a report. One report layout serves every reader: the
// length word says 40, the SRN follows at +8 and again at +12 with the high
// nibble of its first byte set, so a reader that takes +8 as a count copies
// the whole report.
void SynchronousHealthCheck(Engine& e, World&, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!NamesAdapter(cmd, r)) return;
  Fault f;
  if (!AdapterFault(e, "health-srn", a, &f)) {
    IaclAnswer(cmd, r.opcode, nullptr, 0);
    return;
  }
  Srn srn{};
  ParseSrn(f.args["srn"], srn);
  uint8_t report[40] = {};
  const uint8_t code[4] = {static_cast<uint8_t>(srn[0] | 0xF0), srn[1], srn[2], 0};
  std::memcpy(report, code, 4);
  std::memcpy(report + 4, code, 4);
  IaclAnswer(cmd, r.opcode, report, sizeof report);
  cmd.application = result::kHealthReport;
}

// 23: leaves service mode: every disk the adapter wrapped is unwrapped.
void ResetServiceMode(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!HasNamedFilter(a, cmd, r)) return;
  a.serviceMode = false;
  for (SimDisk& d : w.disks)
    if (d.wrapped && Reaches(w, a, d)) d.wrapped = false;
}

// 29: the 8-character serial number.
void AdapterSerialNumber(Engine&, World&, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (!NamesAdapter(cmd, r)) return;
  IaclAnswer(cmd, r.opcode, a.serial.data(), static_cast<uint32_t>(a.serial.size()));
}

// 30 on 'E': format the cache (one data byte 0), or with the value 1 after
// the head, reset the battery count. A cache that holds data not yet written
// to its resources is not formatted.
void FastWriteFunction(Engine& e, World&, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (r.letter != 'E') {
    cmd.application = result::kBadRequest;
    return;
  }
  if (!HasNamedFilter(a, cmd, r)) return;
  if (cmd.parm.size >= 8 && cmd.parm.Get32(4) == 1) {
    a.batteryCount = 0;
    return;
  }
  if (AdapterFault(e, "cache-data", a)) {
    cmd.application = result::kCacheHoldsData;
    return;
  }
  ++a.cacheFormats;
  uint8_t zero = 0;
  IaclAnswer(cmd, r.opcode, &zero, 1);
}

const std::map<uint16_t, IaclHandler>& IaclOpcodes() {
  static const std::map<uint16_t, IaclHandler> table = {
      {1, FilterPresent},    {19, AdapterVpd},          {20, SynchronousHealthCheck},
      {23, ResetServiceMode}, {29, AdapterSerialNumber}, {30, FastWriteFunction},
  };
  return table;
}

// The disk faults answer or slow down the requests whose serial (at +4)
// names a disk, or a resource made of that one disk; true when the request
// is answered.
bool DiskFaultAnswers(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  const bool transient = e.FaultArmed("disk-transient"), slow = e.FaultArmed("disk-slow");
  if ((!transient && !slow) || cmd.parm.size < 20 || !a.HasFilter(r.letter)) return false;
  char serial[16] = {};
  std::memcpy(serial, cmd.parm.data + 4, 15);
  const std::vector<Listed> list = FilterList(w, a, r.letter);
  const Listed* l = FindListed(list, serial);
  const int disk = l ? DiskOf(w, a, l->ref) : -1;
  if (disk < 0) return false;
  return DeviceFaultAnswers(e, w, a, cmd, disk);
}

// 2/101/6
void Iacl(Engine& e, World& w, SimAdapter& a, Command& cmd) {
  if (cmd.parm.size == 0) {
    // The empty request only asks whether the adapter takes IACL requests.
    if (e.FaultFires("iacl-refused", &cmd, nullptr, &a)) cmd.application = result::kIaclRefused;
    return;
  }
  if (cmd.parm.size < 4) {
    cmd.application = result::kBadRequest;
    return;
  }
  IaclRequest r{cmd.parm.Get16(0), static_cast<char>(cmd.parm.Get8(2))};
  // The one-shot result fault answers any opcode the way an adapter could,
  // so that every code the callers map can be reached.
  Fault f;
  if (e.FaultFires("iacl-result", &cmd, &f, &a, {{"op", r.opcode}})) {
    cmd.application = static_cast<int16_t>(std::strtol(f.args["result"].c_str(), nullptr, 0));
    return;
  }
  if (DiskFaultAnswers(e, w, a, cmd, r)) return;
  w.DomainOf(a).cacheOffline = e.FaultFires("cache", &cmd, nullptr, &a);
  IaclHandler handler = nullptr;
  for (const auto* table : {&IaclOpcodes(), &ResourceOpcodes(), &ConfigOpcodes(), &PoolOpcodes()}) {
    auto it = table->find(r.opcode);
    if (it != table->end()) {
      handler = it->second;
      break;
    }
  }
  if (!handler) {
    cmd.application = result::kNotSupported;
    return;
  }
  handler(e, w, a, cmd, r);
  // A damaged count: the answer stands as the adapter gave it but for the
  // count of its list, so that a caller's bound on that count can be tried.
  if (cmd.application == 0 && cmd.stat.size >= 12 && e.FaultFires("list-count", &cmd, &f, &a, {{"op", r.opcode}}))
    cmd.stat.Put32(8, static_cast<uint32_t>(std::strtoul(f.args["entries"].c_str(), nullptr, 0)));
}

}  // namespace

bool HasNamedFilter(const SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (a.HasFilter(r.letter)) return true;
  cmd.application = result::kNoSuchFilter;
  return false;
}

bool ParmSerial(Command& cmd, uint32_t need, uint32_t at, char serial[16]) {
  if (cmd.parm.size < need || cmd.parm.size < at + 16) {
    cmd.application = result::kBadRequest;
    return false;
  }
  std::memset(serial, 0, 16);
  for (uint32_t i = 0; i < 15 && cmd.parm.data[at + i]; ++i) serial[i] = static_cast<char>(cmd.parm.data[at + i]);
  return true;
}

void IaclAnswer(Command& cmd, uint16_t opcode, const void* data, uint32_t length) {
  cmd.stat.Put32(0, opcode);
  cmd.stat.Put32(4, length);
  if (length) cmd.stat.Write(8, data, length);
}

void RegisterIaclCommands(HandlerTable& table) { table[{2, 101, 6}] = Iacl; }

}  // namespace qvxsim
