// What the simulator daemon sends back on a port's socket, as the device calls read it: the input's first byte sets
// the length of the request (four bytes a step), the rest is the daemon's whole reply stream. Requests go out on
// "\\.\Scsi0:" until one fails (at most three), and a request that succeeds has read no more than its own buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzzsupport.h"
#include "platform/device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint32_t length = uint32_t{data[0]} * 4;
  fuzz::Daemon::At("dev/Scsi0").Answer(data + 1, size - 1);
  const plat::Handle h = plat::OpenDevice("\\\\.\\Scsi0:");
  fuzz::Require(h != plat::kInvalidHandle, "the port's socket does not connect");
  fuzz::Reached(data, size);
  for (int i = 0; i < 3; ++i) {
    // Exactly the request's size, so that a reply read past it is caught.
    auto* buffer = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    std::memset(buffer, 0xA5, length);
    uint32_t returned = 0;
    const bool ok = plat::DeviceIoControl(h, plat::IOCTL_SCSI_MINIPORT, buffer, length, &returned);
    std::free(buffer);
    if (!ok) break;
  }
  plat::CloseDevice(h);
  return 0;
}
