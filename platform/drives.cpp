/*
 * Keeps a drive table in two registry keys: one maps DOS device names to device-name strings, the
 * other maps drive names to drive-type numbers. Readers open a key and turn any failure into a
 * fixed answer; writers create the key when missing. Readers and writers both pass drive names
 * through DriveName, so they agree on value names.
 */
#include "drives.h"

#include <cctype>

#include "registry.h"

namespace plat {

namespace {

const char kDosDevicesKey[] = "Simulator\\DosDevices";
const char kDriveTypesKey[] = "Simulator\\DriveTypes";

// "c:\" and "C:" both name the drive "C:".
std::string DriveName(const std::string& root) {
  // Only the forms "X:" and "X:\" (or "X:/") pass, uppercased: "c:\" becomes "C:", while "c:x" and
  // "C:\dir" give an empty string.
  if (root.size() < 2 || root[1] != ':' || !std::isalpha(static_cast<unsigned char>(root[0]))) return {};
  if (root.size() > 3 || (root.size() == 3 && root[2] != '\\' && root[2] != '/')) return {};
  return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])))) + ":";
}

}  // namespace

bool QueryDosDevice(const std::string& name, std::string& target) {
  RegKey key;
  long rc = RegKey::Open(kDosDevicesKey, key);
  if (rc == kOk) rc = key.QueryString(name, target);
  // A missing key and a missing value both end here: the registry's own code is dropped, the
  // target is emptied and the last error is always 2.
  if (rc != kOk) {
    target.clear();
    SetLastError(kErrFileNotFound);
    return false;
  }
  return true;
}

uint32_t GetLogicalDrives() {
  RegKey key;
  if (RegKey::Open(kDriveTypesKey, key) != kOk) return 0;
  uint32_t mask = 0;
  for (const std::string& n : key.ValueNames()) {
    std::string d = DriveName(n);
    // Value names that are not drive names are skipped; "D:" sets bit 3, giving mask 8.
    if (!d.empty()) mask |= 1u << (d[0] - 'A');
  }
  return mask;
}

uint32_t GetDriveType(const std::string& root) {
  std::string d = DriveName(root);
  RegKey key;
  uint32_t type = DRIVE_NO_ROOT_DIR;
  // A malformed root, a missing key and a missing value all answer DRIVE_NO_ROOT_DIR.
  if (d.empty() || RegKey::Open(kDriveTypesKey, key) != kOk || key.QueryDword(d, type) != kOk)
    return DRIVE_NO_ROOT_DIR;
  return type;
}

long SetDosDevice(const std::string& name, const std::string& target) {
  RegKey key;
  long rc = RegKey::Create(kDosDevicesKey, key);
  return rc == kOk ? key.SetString(name, target) : rc;
}

long SetDriveType(char letter, uint32_t type) {
  // A lowercase letter is stored as "X:", matching what the readers look up; a non-letter is
  // refused.
  std::string d = DriveName(std::string(1, letter) + ":");
  if (d.empty()) return kErrInvalidParameter;
  RegKey key;
  long rc = RegKey::Create(kDriveTypesKey, key);
  return rc == kOk ? key.SetDword(d, type) : rc;
}

void ClearDriveTable() {
  // Neither result is checked, so a key that is already gone is no obstacle.
  RegKey::DeleteTree(kDosDevicesKey);
  RegKey::DeleteTree(kDriveTypesKey);
}

}  // namespace plat
