// The driver's request buffer (miniport control request with its device
// parameter block and data areas) as the engine takes it, on each SCSI port
// of the default hardware; simulated time passes on a manual clock.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzzsupport.h"
#include "platform/device.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  fuzz::Simulator& sim = fuzz::Simulator::Get();
  sim.Reset();
  qvxsim::Engine& engine = sim.engine;
  fuzz::Reached(data, size);
  for (int port = 0; port <= 3; ++port) {
    // Exactly the request's size, so that a reach past it is caught.
    auto* buffer = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(buffer, data, size);
    uint32_t returned = 0, delayMs = 0;
    engine.Ioctl(port, plat::IOCTL_SCSI_MINIPORT, buffer, static_cast<uint32_t>(size), &returned, &delayMs);
    std::free(buffer);
  }
  return 0;
}
