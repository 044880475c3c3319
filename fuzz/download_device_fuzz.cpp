// The downloaders' device side: what the adapters and devices answer while stordiskdl and storencdl walk a node (its
// device list, each device's serial record, inquiry data and VPD pages, the handle of an opened device, the enclosure's
// diagnostic pages). The simulator answers with the fuzzing system (fuzz/system.hw: built once, put back before each
// input); every answer to the request that the first byte picks is then replaced by the rest of the input, from the
// start of its status (or receive) area. The disk routine and the enclosure routine then walk node 11 as the programs
// do.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "download/diskdl.h"
#include "download/encdl.h"
#include "download/frame.h"
#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/miniport.h"

namespace {

struct Target {
  uint16_t command;
  bool receive;  // the answer is in the receive area
};

const Target kTargets[] = {
    {26, true},   // the device list
    {26, false},  // its count
    {40, false},  // a serial record
    {46, true},   // inquiry data and VPD pages
    {46, false},  // their length
    {50, false},  // a device's handle
    {59, true},   // an enclosure's diagnostic pages
    {59, false},
};

// Whether the answer was one the input replaces.
bool Replace(uint8_t* b, uint32_t length, const Target& t, const uint8_t* data, size_t size) {
  namespace mp = plat::miniport;
  if (b[mp::kOffClass] != 2 || plat::LoadLE16(b + mp::kOffCommand) != t.command) return false;
  plat::StoreLE16(b + mp::kOffApplicationResult, 0);
  uint32_t n = 0;
  if (uint8_t* area = mp::DescribedArea(b, length, t.receive ? mp::kOffRecvDdr : mp::kOffStatDdr, n))
    fuzz::FillArea(area, n, data, size);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The programs tell the console what they do: not wanted here.
  static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quiet;
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  const Target& target = kTargets[data[0] % (sizeof kTargets / sizeof kTargets[0])];
  bool replaced = false;
  system.SetAnswerHook([&](uint8_t* b, uint32_t length) {
    replaced = Replace(b, length, target, data + 1, size - 1) || replaced;
  });
  Settings = RunSettings{};
  Settings.verbose = false;
  DiskRun disk;
  disk.image.assign(4096, 0x5A);
  std::memcpy(disk.type, "TPWM", 4);
  ScanNode(11, DiskDevice, &disk);
  static EnclosureRun enclosure;
  enclosure = EnclosureRun{};
  ScanNode(11, EnclosureDevice, &enclosure);
  if (replaced) fuzz::Reached(data, size);
  return 0;
}
