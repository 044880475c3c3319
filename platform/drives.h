// What the host tells about its drives: the device name behind a DOS device
// ("C:", "PHYSICALDRIVE0"), which drive letters exist and what kind each is.
// The table lives in the registry, where whoever plays the host's disks (the
// simulator) writes it to match the SCSI device map.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

enum DriveType : uint32_t {
  DRIVE_UNKNOWN = 0,
  DRIVE_NO_ROOT_DIR = 1,
  DRIVE_REMOVABLE = 2,
  DRIVE_FIXED = 3,
  DRIVE_REMOTE = 4,
  DRIVE_CDROM = 5,
  DRIVE_RAMDISK = 6,
};

// The device name of a DOS device. False (last error 2) when there is none.
bool QueryDosDevice(const std::string& name, std::string& target);
// Bit n set: drive 'A' + n exists.
uint32_t GetLogicalDrives();
// The kind of the drive "X:" or "X:\"; DRIVE_NO_ROOT_DIR when it does not exist.
uint32_t GetDriveType(const std::string& root);

// Writers of the table.
long SetDosDevice(const std::string& name, const std::string& target);
long SetDriveType(char letter, uint32_t type);
// Forgets every drive and device name.
void ClearDriveTable();

}  // namespace plat
