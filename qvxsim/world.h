// The simulated hardware: what the engine owns and answers from. Every answer
// is derived from this state, so a change shows in every later answer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "enclosures.h"
#include "hardware.h"
#include "storage.h"

namespace qvxsim {

// One SCSI port of the host. SSA ports have the driver "qvxssa"; a port
// reports the node number of the adapter behind it (0 for none).
struct SimPort {
  int number = 0;
  std::string driver = "qvxssa";
  int node = 0;
};

// Another server whose adapters share loops with the adapters of this host.
struct SimHost {
  std::string name;
};

// An SSA loop: the adapters (and, with the disks, the devices) cabled to it.
struct SimLoop {
  std::string name;
  // The cabling order: the adapters' SICs and the disks, each cabled to the
  // next and the last back to the first. Port 1 of every adapter walks it
  // forwards, port 2 backwards.
  struct Node {
    bool adapter = false;
    int index = -1;  // into World::adapters or World::disks
  };
  std::vector<Node> ring;
};

// One of the two SSA interface chips of an adapter.
struct SimSic {
  bool fitted = true;  // false: the chip is not there, its ports answer "not present"
  int loop = -1;       // index into World::loops, -1 when nothing is cabled
};

// A service request number as the adapter reports it: one hexadecimal digit
// and two bytes, shown as five hexadecimal digits.
using Srn = std::array<uint8_t, 3>;

struct SimAdapter {
  std::string name;
  int port = -1;     // SCSI port in this host; -1 for an adapter of another host
  int node = 0;      // node number in this host; 0 for an adapter of another host
  std::string host;  // the other host that holds it; empty for this host
  std::string level = "05";
  std::string serial;  // 8 characters
  std::array<uint8_t, 8> uid{};
  std::array<SimSic, 2> sic{};
  int bus = 0;
  int slot = 0;
  bool partner = false;  // the bus-and-slot answer marks it as another adapter's partner
  uint8_t priority = 0;  // master priority of a level "10" adapter
  bool cache = false;    // a fast-write cache card is fitted
  std::string filters;   // the filter letters the adapter has, in order
  std::string ros;       // ROS level text of the VPD
  bool sick = false;     // fails its self-test and reports `srn` in its registers
  Srn srn{};
  uint32_t resetMs = 5000;  // how long a reset keeps it from answering
  uint8_t kind = 0;         // adapter kind: where its VPD lies in its memory
  std::string builtRos;     // the ROS level of the description

  // Firmware downloads: how many it took, the notices of downloads to other
  // adapters, and whether one is under way (between the two notices).
  uint32_t downloads = 0;
  uint32_t noticesBefore = 0;
  uint32_t noticesAfter = 0;
  bool noticePending = false;

  // What changes while the simulator runs.
  uint64_t readyAtMs = 0;  // not ready before this time (simulated clock)
  bool reportReady = false;  // reports its configuration complete once ready
  bool serviceMode = false;
  uint32_t batteryCount = 0;  // the cache battery's count; a reset sets it to 0
  uint32_t cacheFormats = 0;
  int domain = -1;  // index into World::domains

  bool IsLocal() const { return port >= 0; }
  bool HasFilter(char letter) const;
  // Levels "03" and "11" have no SSA UID and no list of other adapters.
  bool HasUid() const { return level != "03" && level != "11"; }
};

// A disk of this host that is not on an SSA loop (the system disk, a CD-ROM),
// listed in the SCSI device map with the drive letters on it.
struct SimHostDisk {
  std::string name;
  int port = 0;
  int bus = 0;
  int target = 0;
  std::string type = "DiskPeripheral";
  std::string letters;  // drive letters, e.g. "CD"
};

struct World {
  std::vector<SimPort> ports;
  std::vector<SimHost> hosts;
  std::vector<SimLoop> loops;
  std::vector<SimAdapter> adapters;
  std::vector<SimHostDisk> hostDisks;
  std::string driverVersion = "1.20.0.7";
  std::vector<SimDisk> disks;
  std::vector<SimDomain> domains;
  EnclosureState enclosures;
  // Set by every change of a domain or of a disk's data areas, for the
  // daemon to write the configuration down.
  bool configChanged = false;

  // The local adapter at exactly this node number (alternates never match).
  SimAdapter* AdapterAtNode(uint32_t node);
  SimAdapter* AdapterByName(const std::string& name);
  SimPort* Port(int number);
  int LoopIndex(const std::string& name) const;
  // The other adapters that share a loop with `a`, each once: those of its
  // SIC 0 loop, then those of its SIC 1 loop, in the order declared.
  std::vector<SimAdapter*> Peers(const SimAdapter& a);
  // `a` itself or one of its peers, by SSA UID; nullptr when `a` cannot
  // reach an adapter with that id.
  SimAdapter* Reachable(SimAdapter& a, const uint8_t* uid);
  int DiskIndex(const std::string& name) const;
  SimDomain& DomainOf(const SimAdapter& a) { return domains[a.domain]; }
};

// Builds the world from a parsed description. False with a message naming
// the line when a record is not valid.
bool BuildWorld(const std::vector<HwRecord>& records, World& world, std::string& error);

// How many other adapters an adapter of this level works with on one loop.
int RemoteAdapterAllowance(const std::string& level);
// The records of disks, cabling and configuration (storagebuild.cpp), read
// after the adapters and loops they name. Kinds: disk, cabling, array,
// attach, hotspare, fastwrite, listed.
bool IsStorageRecord(const std::string& kind);
bool BuildStorage(const std::vector<HwRecord>& records, World& world, std::string& error);

// The filter letters of an adapter of a level, with or without a cache card.
std::string DefaultFilters(const std::string& level, bool cache);

// "5A012" <-> {0x5, 0xA0, 0x12}. False when the text is not five hexadecimal
// digits.
bool ParseSrn(const std::string& text, Srn& srn);
std::string SrnText(const Srn& srn);

// Bytes as lower-case hexadecimal digits, two a byte; and back, appending
// to `out` (false when the text is not pairs of hexadecimal digits).
std::string HexBytes(const uint8_t* p, size_t n);
bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>& out);

// Formats an 8-byte id as 16 hexadecimal characters.
std::string HexId(const std::array<uint8_t, 8>& id);

}  // namespace qvxsim
