/*
 * Connects the platform's device calls to the engine inside this process. The driver is the
 * platform's device provider for as long as it lives, and it opens a connection only for a port
 * the engine's world has. Each exchange goes to the engine's Ioctl, sleeps for the simulated delay
 * it reports, and then, if the exchange succeeded, lets the answer hook change the buffer.
 */
#include "inprocess.h"

#include "platform/clock.h"

namespace qvxsim {

namespace {

class InProcessConnection : public plat::DeviceConnection {
 public:
  InProcessConnection(Engine& engine, int port, const InProcessDriver::AnswerHook& hook)
      : engine_(engine), port_(port), hook_(hook) {}
  bool Exchange(uint32_t ioctl, uint8_t* buffer, uint32_t length, uint32_t* returned) override {
    uint32_t delay = 0;
    bool ok = engine_.Ioctl(port_, ioctl, buffer, length, returned, &delay);
    if (delay) plat::Sleep(delay);
    if (ok && hook_) hook_(buffer, length);
    return ok;
  }

 private:
  Engine& engine_;
  int port_;
  // A reference to the driver's own hook, so a hook set later also reaches connections already
  // open; a connection must not outlive its driver.
  const InProcessDriver::AnswerHook& hook_;
};

}  // namespace

InProcessDriver::InProcessDriver(Engine& engine) : engine_(engine) { plat::SetDeviceProvider(this); }

InProcessDriver::~InProcessDriver() { plat::SetDeviceProvider(nullptr); }

std::unique_ptr<plat::DeviceConnection> InProcessDriver::OpenPort(int port) {
  // The world is only read under the engine's lock.
  std::lock_guard<std::mutex> l(engine_.lock());
  if (!engine_.world().Port(port)) return nullptr;
  return std::make_unique<InProcessConnection>(engine_, port, hook_);
}

}  // namespace qvxsim
