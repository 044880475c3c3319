// The adapter's VPD as storcfg reads it for the adapter list (the level code
// at its fixed offset and the first serial-number keyword) and for the VPD
// screen (every keyword record), from 256 bytes the adapter sent (shorter
// input is padded with zeros).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/adapters.h"
#include "config/diagnostics.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  uint8_t vpd[256] = {};
  std::memcpy(vpd, data, size < sizeof vpd ? size : sizeof vpd);
  const uint16_t type = AdapterTypeFromVpd(vpd);
  if (type != AdapterTypeNoUid && type != AdapterTypePaired && type != AdapterTypeOther) __builtin_trap();
  const std::string serial = SerialFromVpd(vpd);
  if (serial.size() > 8) __builtin_trap();
  const std::string text = AdapterVpdText(vpd);
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    if (nl - start > 63) __builtin_trap();
    start = nl + 1;
  }
  return 0;
}
