#include "drvmap.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/registry.h"

namespace {

const char kScsiMap[] = "HARDWARE\\DEVICEMAP\\Scsi";
const char kSsaDriver[] = "qvxssa";

// Copies at most size - 1 characters and a NUL.
void CopyCut(char* dst, size_t size, const char* src) {
  std::strncpy(dst, src, size - 1);
  dst[size - 1] = '\0';
}

// The decimal number behind the fixed prefix of a key name ("Scsi Port 3").
uint32_t NumberAfter(const char* name, size_t prefix) {
  return std::strlen(name) >= prefix ? static_cast<uint32_t>(std::strtoul(name + prefix, nullptr, 10)) : 0;
}

// A string value of at most 256 bytes; empty when it cannot be read.
std::string SmallValue(const plat::RegKey& key, const char* name) {
  char value[256] = {};
  uint32_t type = 0, length = sizeof value;
  if (key.QueryValue(name, &type, value, &length) != plat::kOk) return {};
  value[sizeof value - 1] = '\0';
  return value;
}

}  // namespace

Drvmap::~Drvmap() {
  for (DriveMapEntry*& e : entries_) {
    delete e;
    e = nullptr;
  }
}

void Drvmap::Clear() {
  for (DriveMapEntry*& e : entries_) {
    if (!e) break;
    delete e;
    e = nullptr;
  }
}

int32_t Drvmap::Build() {
  // A build starts from an empty map: what an earlier failed build left
  // would otherwise make every later one fail on its used slots.
  Clear();
  plat::RegKey scsi;
  long rc = plat::RegKey::Open(kScsiMap, scsi);
  if (rc != plat::kOk) return static_cast<int32_t>(rc);
  int32_t result = 0;
  uint32_t n = 0;
  auto remember = [&result](long e) {
    if (e != plat::kOk && e != plat::kErrNoMoreItems) result = static_cast<int32_t>(e);
  };
  std::string portName, busName, targetName;
  for (uint32_t i = 0;; ++i) {
    long e = scsi.EnumSubkey(i, portName);
    if (e != plat::kOk) {
      remember(e);
      break;
    }
    plat::RegKey port;
    e = plat::RegKey::Open(scsi.Path() + "\\" + portName, port);
    if (e != plat::kOk) {
      remember(e);
      continue;
    }
    const std::string driver = SmallValue(port, "Driver");
    for (uint32_t j = 0;; ++j) {
      e = port.EnumSubkey(j, busName);
      if (e != plat::kOk) {
        remember(e);
        break;
      }
      plat::RegKey bus;
      e = plat::RegKey::Open(port.Path() + "\\" + busName, bus);
      if (e != plat::kOk) {
        remember(e);
        continue;
      }
      for (uint32_t k = 0;; ++k) {
        e = bus.EnumSubkey(k, targetName);
        if (e != plat::kOk) {
          remember(e);
          break;
        }
        if (targetName.find("Target") == std::string::npos) continue;
        plat::RegKey lun;
        e = plat::RegKey::Open(bus.Path() + "\\" + targetName + "\\Logical Unit Id 0", lun);
        if (e != plat::kOk) {
          remember(e);
          continue;
        }
        if (SmallValue(lun, "Type").find("DiskPeripheral") == std::string::npos) continue;
        remember(AddDisk(n++, portName.c_str(), busName.c_str(), targetName.c_str(), driver.c_str()));
      }
    }
  }
  if (result == 0) result = MapDriveLetters();
  if (result == 0) built_ = 1;
  return result;
}

int32_t Drvmap::AddDisk(uint32_t n, const char* portKey, const char* busKey, const char* targetKey,
                        const char* driver) {
  // The map has room for 26 physical drives; those behind them have no slot.
  if (n >= kSlots) return 0;
  if (entries_[n]) return static_cast<int32_t>(plat::kErrAlreadyExists);
  auto* e = new (std::nothrow) DriveMapEntry;
  if (!e) return static_cast<int32_t>(plat::kErrNotEnoughMemory);
  e->portNumber = NumberAfter(portKey, 10);   // "Scsi Port "
  e->busNumber = NumberAfter(busKey, 9);      // "Scsi Bus "
  e->targetId = NumberAfter(targetKey, 10);   // "Target Id "
  CopyCut(e->driver, sizeof e->driver, driver);
  std::strcpy(e->letters, "-");
  e->ssaId = std::strcmp(e->driver, kSsaDriver) == 0 ? static_cast<uint8_t>(e->targetId + 32 * e->busNumber)
                                                      : static_cast<uint8_t>('-');
  e->physicalDrive = static_cast<uint8_t>(n);
  std::string device;
  if (plat::QueryDosDevice("PHYSICALDRIVE" + std::to_string(n), device))
    CopyCut(e->dosDevice, sizeof e->dosDevice, device.c_str());
  entries_[n] = e;
  return 0;
}

int32_t Drvmap::MapDriveLetters() {
  const uint32_t mask = plat::GetLogicalDrives();
  int32_t result = 0;
  for (uint32_t bit = 0; bit < 32; ++bit) {
    if (!(mask & (1u << bit))) continue;
    const char drive[3] = {static_cast<char>('A' + bit), ':', '\0'};
    if (plat::GetDriveType(drive) != plat::DRIVE_FIXED) continue;
    // A drive whose device name cannot be had (or is empty) would be
    // "contained" in every disk's name; it matches none instead.
    std::string device;
    char name[50] = {};
    if (plat::QueryDosDevice(drive, device)) CopyCut(name, sizeof name, device.c_str());
    bool taken = false;
    for (DriveMapEntry* e : entries_) {
      if (!e) break;
      if (name[0] == '\0' || !std::strstr(e->dosDevice, name)) continue;
      if (std::strcmp(e->letters, "-") == 0) e->letters[0] = '\0';
      std::strncat(e->letters, drive, sizeof e->letters - 1 - std::strlen(e->letters));
      taken = true;
    }
    if (!taken) result = static_cast<int32_t>(plat::kErrInvalidData);
  }
  return result;
}

int32_t Drvmap::GetDriveLetters(uint8_t ssaId, DynString& letters) {
  if (!built_) {
    int32_t rc = Build();
    if (rc != 0) return rc;
  }
  // Entries without a letter add nothing, so that a disk listed twice shows
  // only the letters it has.
  std::string text;
  for (DriveMapEntry* e : entries_) {
    if (!e) break;
    if (e->ssaId == ssaId && std::strcmp(e->letters, "-") != 0) text += e->letters;
  }
  for (char& c : text)
    if (c == ':') c = ',';
  if (!text.empty() && text.back() == ',') text.pop_back();
  letters = text.empty() ? "-" : text.c_str();
  return 0;
}
