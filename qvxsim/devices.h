// The device commands that the microcode and firmware downloaders send: the
// device list of an adapter, a device's serial and inquiry data, the disk
// microcode download, the adapter's kind and memory, the notices around a
// download to another adapter, and the firmware download.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"

namespace qvxsim {

// The disk with that resource id that the adapter reaches, or -1.
int DiskByResource(const World& w, const SimAdapter& a, uint32_t resourceId);
// The disk faults (disk-transient, disk-slow) for a device command that
// names disk `disk`; true when the command is answered.
bool DeviceFaultAnswers(Engine& e, World& w, SimAdapter& a, Command& cmd, int disk);
// The standard inquiry data of a disk (164 bytes).
std::vector<uint8_t> StandardInquiry(const SimDisk& d);
// A check condition of a SCSI command: the 36-byte status {SCSI status 2,
// 0, 0, sense count, fixed-format sense}, when the caller's area holds it.
void PutCheckCondition(Command& cmd, uint8_t senseKey, uint8_t asc, uint8_t ascq, uint8_t count = 18);

// Where the adapter's VPD lies in its memory, by adapter kind.
constexpr uint32_t kVpdAddressKind0 = 0x70010;
constexpr uint32_t kVpdAddressKind1 = 0x783FFF00;
constexpr uint32_t kVpdMemorySize = 256;

// The levels of every adapter, disk and enclosure, with their downloads and
// notices, for "qvxsimctl levels".
std::string LevelListing(const World& w);

void RegisterDeviceCommands(HandlerTable& table);

}  // namespace qvxsim
