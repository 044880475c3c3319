// The engine behind the device calls of this process, without a daemon.
#pragma once

#include <functional>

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

  // Runs on every answer before the caller sees it, so that a test can give
  // the answers a damaged adapter would.
  using AnswerHook = std::function<void(uint8_t* buffer, uint32_t length)>;
  void SetAnswerHook(AnswerHook hook) { hook_ = std::move(hook); }

 private:
  Engine& engine_;
  AnswerHook hook_;
};

}  // namespace qvxsim
