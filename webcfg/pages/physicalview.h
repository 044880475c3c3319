// The physical view: both SSA networks of an adapter as the devices sit on
// them, port 1's walk first, port 2's walk back from the far end.
#pragma once

#include <cstdint>

class StorPages;

// One 63-byte device entry of a loop record.
namespace loopentry {
constexpr uint32_t kSize = 63;
constexpr uint32_t kKind = 4, kPfa = 5, kCapacity = 6, kUsage = 10, kStateFlag = 14, kLink = 18, kLocation = 19,
                   kFlagGuard = 21, kFlag = 22, kSerial = 24, kCachedName = 40, kCachedUsage = 56, kFailure = 60,
                   kStatus = 61, kProgress = 62;
constexpr uint32_t kLocationWidth = 5;
}  // namespace loopentry

// The cell colour of a use: "" for a use without one.
const char* UsageColour(uint32_t usage);
// The picture of an adapter on a loop from its type code and the entry's
// link byte; without an entry, the picture of an adapter on no network.
const char* AdapterImageName(uint32_t typeCode, const uint8_t* entry);
// The status text of a loop entry with its signed progress and, for a failed
// or powerless disk, the mark in red; in the page's scratch text.
const char* LoopEntryStatusText(StorPages& page, const uint8_t* entry, uint32_t plain);
// Takes the adapter out of service mode (380): 0, the failure code, or an IPC
// status.
uint32_t RequestResetServiceMode(StorPages& page);
