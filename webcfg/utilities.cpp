/*
 * Reads the computer name from the system registry into a fixed static buffer and hands it out. An
 * empty buffer means "not read yet", so LocalComputerName reads the name on first use and
 * ResetComputerName forces a fresh read next time. A failed read leaves the name empty and returns
 * the registry error.
 */
#include "utilities.h"

#include <cstring>

#include "platform/registry.h"

namespace {

constexpr uint32_t kWrongValueType = 5118;
char g_computerName[49];

}  // namespace

uint32_t ReadComputerName() {
  g_computerName[0] = '\0';
  plat::RegKey key;
  long rc = plat::RegKey::Open("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", key);
  if (rc != 0) return static_cast<uint32_t>(rc);
  char value[48];
  uint32_t type = 0, length = sizeof value;
  rc = key.QueryValue("ComputerName", &type, value, &length);
  if (rc != 0) return static_cast<uint32_t>(rc);
  if (type != plat::REG_SZ) return kWrongValueType;
  std::memcpy(g_computerName, value, length);
  // The value buffer holds at most 48 bytes, so the terminator always lands inside the 49-byte
  // name, even when the stored text has no terminator of its own.
  g_computerName[length < sizeof g_computerName ? length : sizeof g_computerName - 1] = '\0';
  return 0;
}

const char* LocalComputerName() {
  if (g_computerName[0] == '\0') ReadComputerName();
  return g_computerName;
}

void ResetComputerName() { g_computerName[0] = '\0'; }
