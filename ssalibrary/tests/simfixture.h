// Library tests against the simulator in this process: a fresh state
// directory with the hardware's device map, the engine behind the device
// calls, the adapters opened, and a clock that moves only when slept on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"

namespace ssatest {

class SimTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (driver_) InjectTerm();
    driver_.reset();
  }

  // Loads the hardware and opens the adapters; false (with a failure) when
  // the description is refused.
  bool Load(const std::string& hardware) {
    std::string error;
    if (!engine.Load(hardware, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    engine.WriteDeviceMap();
    if (driver_) InjectTerm();
    driver_.reset();
    driver_ = std::make_unique<qvxsim::InProcessDriver>(engine);
    InjectInit();
    engine.ClearTrace();
    return true;
  }

  // The commands the simulator executed since the last call.
  std::vector<qvxsim::TraceEntry> Sent() {
    auto t = engine.Trace();
    engine.ClearTrace();
    return t;
  }

  std::string Control(const std::string& line) { return engine.Control(line); }

  testsupport::TempStateDir state;
  plat::ManualClock clock;
  plat::ScopedClock useClock{&clock};
  qvxsim::Engine engine;

 private:
  std::unique_ptr<qvxsim::InProcessDriver> driver_;
};

}  // namespace ssatest
