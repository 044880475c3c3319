// The adapter's VPD as storcfg reads it for the adapter list: the level code
// at its fixed offset and the first serial-number keyword, from 256 bytes
// the adapter sent (shorter input is padded with zeros).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/adapters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t vpd[256] = {};
  std::memcpy(vpd, data, size < sizeof vpd ? size : sizeof vpd);
  const uint16_t type = AdapterTypeFromVpd(vpd);
  if (type != AdapterTypeNoUid && type != AdapterTypePaired && type != AdapterTypeOther) __builtin_trap();
  const std::string serial = SerialFromVpd(vpd);
  if (serial.size() > 8) __builtin_trap();
  return 0;
}
