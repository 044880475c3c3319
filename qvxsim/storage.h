// The disks on the loops and what the adapters build from them. A disk is
// hardware: it sits on one loop and keeps its own data areas. Arrays,
// attachments to the host, hot spares and fast-write resources belong to a
// configuration domain: one per adapter, shared by the two adapters of a
// level "10" pair. Every filter list and view is derived from this state on
// each request, so nothing here is a copy of an answer.
#pragma once

#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <vector>

namespace qvxsim {

// The hardware condition of a disk, as op 16 reports it in byte 12.
enum class DiskCondition : uint8_t { Ok = 0, Failed = 1, Power = 2 };

// Long work an adapter does on one disk, on the simulator's clock.
enum class DiskJob : uint8_t { None, Format, Certify, InitSurf };
// Long work on an array: building its parity (or mirror) after it was
// created, or rebuilding an exchanged member.
enum class ArrayJob : uint8_t { None, Build, Rebuild };

struct SimDisk {
  std::string name;  // the description's name for it
  std::array<uint8_t, 8> uid{};
  std::string serial;  // 15 characters derived from the UID, ending in 'D'
  int loop = -1;       // index into World::loops
  uint32_t blocks = 17773524;
  uint32_t blockSize = 512;
  uint32_t builtBlockSize = 512;  // as the description gives it
  uint32_t resourceId = 0;  // the device value of the locate command

  // Inquiry data: a disk with enclosure services carries a letter at vendor
  // character 7 (inquiry byte 14), every other disk a blank there.
  std::string vendor = "QVX     ";  // 8 characters
  std::string product = "TPWM091 SSA    N";  // 16 characters
  std::string codeLevel = "0367";   // ROS and RAM revision levels
  std::string altRam = "12";        // RAM level of the "TKWM" 'S' variant
  std::string c7Type;               // product type of VPD page 0xC7; empty: the page has no tag
  std::string builtCodeLevel, builtAltRam;  // as the description gives them
  uint32_t downloads = 0;           // microcode downloads taken
  std::string date = "98123";
  std::string servo = "S123";
  std::string driveSerial;  // 16 characters
  bool ses = false;

  DiskCondition condition = DiskCondition::Ok;
  bool removed = false;  // taken off its loop: no adapter reaches it
  uint8_t progress = 0;  // percent of the running job, or where it failed
  DiskJob job = DiskJob::None;        // running
  DiskJob failedJob = DiskJob::None;  // the last job ended in a failure
  uint64_t jobWorkMs = 0;             // simulated time the running job has had
  bool identify = false;  // the identify light is on
  DiskCondition builtCondition = DiskCondition::Ok;  // as the description gives them
  bool builtIdentify = false;
  bool wrapped = false;   // in service mode: the loop is open at the disk

  std::string enclosure;  // empty when not in an enclosure
  int slot = 0;

  // Data areas kept on the disk itself.
  std::array<uint8_t, 32> privacy{};
  std::vector<uint8_t> boot = std::vector<uint8_t>(512, 0);
  // Blocks written through the block requests, by block number; every
  // other block reads as zeros. Not kept across restarts.
  std::map<uint32_t, std::vector<uint8_t>> written;
  bool builtBoot = false;  // the description gave the disk a master boot record

  // Cannot serve data: a hardware fault, or no longer on its loop.
  bool Failed() const { return condition != DiskCondition::Ok || removed; }
  // Its electronics answer: a disk whose drive has failed still sits in its
  // slot, powered and on its loop, and still gives its inquiry data and the
  // enclosure's pages; one without power or off its loop gives nothing.
  bool Answers() const { return condition != DiskCondition::Power && !removed; }
};

// A member slot of an array: a disk, or a blank slot (-1) that the array
// has lost and not yet replaced.
struct SimComponent {
  int disk = -1;
  uint8_t order = 255;  // hot-spare pool assignment; 255 none
  bool rebuilding = false;  // exchanged in; its data is being rebuilt
  uint64_t lostMs = 0;      // simulated time its disk has been failed, until a hot spare takes over
  bool foreignSpare = false;  // a hot spare of another pool than the one it is assigned to took over
};

struct SimArray {
  std::string name;
  std::string serial;  // 15 characters ending in the letter
  char letter = 'K';
  std::vector<SimComponent> members;
  uint32_t strip = 32;  // 'K' arrays: strip size in blocks
  bool fastWriteOff = false;
  // The attribute block it was created with, changed by modifications;
  // empty for an array of the hardware description.
  std::vector<uint8_t> settings;
  uint8_t progress = 0;  // percent of the running job
  ArrayJob job = ArrayJob::None;
  uint64_t jobWorkMs = 0;  // simulated time the running job has had
};

// A resource of the domain attached to the host ('C'): a disk or an array.
struct SimAttachment {
  int disk = -1;   // the attached disk, or -1
  int array = -1;  // the attached array (index into the domain's arrays), or -1
  uint32_t number = 0;  // host disk number
  std::string letters;  // drive letters on this host
};

struct SimHotSpare {
  int disk = -1;
  uint8_t pool = 0;
  uint8_t minimum = 1;
  uint8_t size = 1;
};

// A fast-write resource over an attached resource.
struct SimFastWrite {
  int attachment = -1;  // index into the domain's attachments
  bool allowDelete = false;
};

// An entry the fast-write cache keeps in its NVRAM for an array: dormant
// ('G') while the array is not connected to the adapter, else in use ('F').
struct SimNvram {
  std::string name;
  std::string serial;  // 15 characters ending in the array's letter
  char state = 'G';
};

struct SimDomain {
  std::vector<int> adapters;  // indices into World::adapters
  std::vector<SimArray> arrays;
  std::vector<SimAttachment> attachments;
  std::vector<SimHotSpare> spares;
  std::vector<SimFastWrite> fastWrites;
  std::vector<SimNvram> nvram;
  std::vector<int> listB, listU, listW;  // disks the adapter sorted into these lists
  // The fast-write cache card has failed (the cache fault, not kept): every
  // fast-write resource is offline.
  bool cacheOffline = false;
};

// An array's name: 1 to 14 letters, digits or '_'.
bool ValidArrayName(const std::string& name);

// The RAID array letters: F to K, O, P and T.
bool IsArrayLetter(char letter);

// The 15-character serial of a disk: the last six bytes of its UID in
// hexadecimal, then "00D".
std::string DiskSerial(const std::array<uint8_t, 8>& uid);

}  // namespace qvxsim
