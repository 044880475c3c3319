// The engine behind the device calls of this process, without a daemon.
#pragma once

#include "engine.h"
#include "platform/device.h"

namespace qvxsim {

// While it lives, "\\.\ScsiN:" opens port N of the engine's world in this
// process. Simulated delays pass on the clock seam.
class InProcessDriver : public plat::DeviceProvider {
 public:
  explicit InProcessDriver(Engine& engine);
  ~InProcessDriver() override;
  InProcessDriver(const InProcessDriver&) = delete;
  InProcessDriver& operator=(const InProcessDriver&) = delete;

  std::unique_ptr<plat::DeviceConnection> OpenPort(int port) override;

 private:
  Engine& engine_;
};

}  // namespace qvxsim
