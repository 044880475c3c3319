// The events the adapters report on the proxy event queue when their
// configuration or a disk changes: each a kind-1 item of 64 bytes {device
// kind, event type, qualifier, serial (15), data length, 36 data bytes}.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "world.h"

namespace qvxsim {

class Engine;

constexpr uint8_t kDeviceDisk = 0;
constexpr uint8_t kDeviceAdapter = 1;
constexpr uint8_t kDeviceEnclosure = 2;

// Event types, in the logger's numbering.
constexpr uint8_t kEventDiskErr2 = 3;      // a predictive failure, not counted
constexpr uint8_t kEventDiskErr1Short = 4; // a predictive failure, counted
constexpr uint8_t kEventDegraded = 9;
constexpr uint8_t kEventHardware = 10;
constexpr uint8_t kEventLinkOpen = 13;
constexpr uint8_t kEventDiskErr1 = 14;
constexpr uint8_t kEventArrayError = 16;
constexpr uint8_t kEventConfigComplete = 20;

constexpr uint32_t kEventDataAt = 28;
constexpr uint32_t kEventDataBytes = 36;

// An event with its head filled in: the serial padded with blanks, the
// data length 36 and the data zero.
std::array<uint8_t, 64> NewEvent(uint8_t device, uint8_t type, const std::string& serial, uint8_t qualifier = 0);

// A disk that failed (sense key 4) or whose format or certify failed
// (sense key 3, a medium error): type 14, the sense key at data byte 2 and
// the service request number's bytes at 20 and 21.
void PostDiskError(Engine& e, const SimDisk& d, uint8_t senseKey);
// A predictive failure: sense key 1 with additional sense code 0x5D.
void PostPfa(Engine& e, const SimDisk& d, uint8_t type);
// An adapter's event about itself (configuration complete, loop opened).
void PostAdapterEvent(Engine& e, const SimAdapter& a, uint8_t type);
// A loop that opened (a link down, a disk pulled): every adapter of this
// host with a SIC on it reports the loop-open event, as it does for a wrap.
void PostLoopOpen(Engine& e, const World& w, int loop);
// An adapter's event about one of its domain's arrays (degraded, array
// error), reported by the first adapter of the domain on this host; the
// array's serial is the reporting unit in data bytes 4 to 18.
void PostArrayEvent(Engine& e, const World& w, const SimDomain& dom, const SimArray& arr, uint8_t type);
// Disks without power in an enclosure: the enclosure event that makes the
// logger read the enclosure's pages, data {3, 0 for one disk or 1 for more,
// 0xC0}, from every adapter of this host that reaches the disk.
void PostPowerFault(Engine& e, const World& w, const SimDisk& d, bool several);

enum class DiskLoss { Failed, Power, Removed };
// What the adapters report when a disk stops serving: a failed disk its
// error, a disk without power the enclosure event, and every array it is a
// member of that it is degraded (or offline), with an array error when no
// hot spare of the domain could take its place.
void ReportDiskLoss(Engine& e, const World& w, int disk, DiskLoss how);

}  // namespace qvxsim
