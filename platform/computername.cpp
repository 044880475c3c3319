#include "platform/computername.h"

#include <cstring>
#include <mutex>

#include "platform/registry.h"

namespace {

constexpr uint32_t kWrongValueType = 5118;
// Pages on several threads read the cached name while one of them may fill
// it; the lock keeps every reader from seeing it half written.
std::mutex g_lock;
char g_computerName[49];

uint32_t ReadLocked() {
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
  g_computerName[length < sizeof g_computerName ? length : sizeof g_computerName - 1] = '\0';
  return 0;
}

}  // namespace

uint32_t ReadComputerName() {
  std::lock_guard<std::mutex> hold(g_lock);
  return ReadLocked();
}

const char* LocalComputerName() {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_computerName[0] == '\0') ReadLocked();
  return g_computerName;
}

void ResetComputerName() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_computerName[0] = '\0';
}
