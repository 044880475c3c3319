// The host's drive letters per disk: the disks of the SCSI device map,
// numbered as physical drives in the order found, and every fixed drive
// letter given to the physical drive whose device name contains the drive's.
// The disks of the SSA driver carry their SSA id (target id + 32 x bus).
#pragma once

#include <cstdint>

#include "dynstring.h"

struct DriveMapEntry {
  uint32_t portNumber = 0;
  uint32_t busNumber = 0;
  uint32_t targetId = 0;
  char driver[50] = {};
  uint8_t ssaId = 0;  // '-' for a disk of another driver
  uint8_t physicalDrive = 0;
  char dosDevice[50] = {};
  char letters[20] = {};  // "C:D:", or "-" when none
};

class Drvmap {
 public:
  static constexpr uint32_t kSlots = 26;

  Drvmap() = default;
  ~Drvmap();
  Drvmap(const Drvmap&) = delete;
  Drvmap& operator=(const Drvmap&) = delete;

  // The letters on the disks with that SSA id, "C,D"; "-" when none. Builds
  // the map first when needed; a failed build is given back and `letters`
  // is left alone.
  int32_t GetDriveLetters(uint8_t ssaId, DynString& letters);
  // 0, a registry error, or 13 when a fixed drive matched no physical drive.
  int32_t Build();
  void Clear();

  uint32_t IsBuilt() const { return built_; }
  const DriveMapEntry* GetEntry(uint32_t slot) const { return slot < kSlots ? entries_[slot] : nullptr; }

 private:
  int32_t AddDisk(uint32_t n, const char* portKey, const char* busKey, const char* targetKey, const char* driver);
  int32_t MapDriveLetters();

  uint32_t built_ = 0;
  DriveMapEntry* entries_[kSlots] = {};
};
