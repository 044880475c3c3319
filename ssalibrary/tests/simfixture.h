// Library tests against the simulator in this process: a fresh state
// directory with the hardware's device map, the engine behind the device
// calls, the adapters opened, and a clock that moves only when slept on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/miniport.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"

namespace ssatest {

// One IACL request as it passed, and its answer, for tests that give the
// answers a damaged adapter would (the gateway's wrap taken off).
struct IaclExchange {
  uint8_t opcode = 0;
  char letter = 0;
  const uint8_t* parm = nullptr;
  uint32_t parmSize = 0;
  uint8_t* stat = nullptr;
  uint32_t statSize = 0;
  uint8_t* result = nullptr;  // the application result, 16 bits
};

// The engine behind this process's device calls: Load opens the adapters of
// a hardware description, Sent gives the commands executed since the last
// call.
class SimDriver {
 public:
  explicit SimDriver(qvxsim::Engine& engine) : engine_(engine) {}
  ~SimDriver() { Close(); }

  // Loads the hardware and opens the adapters; false (with a failure) when
  // the description is refused.
  bool Load(const std::string& hardware) {
    std::string error;
    if (!engine_.Load(hardware, error)) {
      ADD_FAILURE() << error;
      return false;
    }
    engine_.WriteDeviceMap();
    Close();
    driver_ = std::make_unique<qvxsim::InProcessDriver>(engine_);
    InjectInit();
    engine_.ClearTrace();
    return true;
  }

  void Close() {
    if (driver_) InjectTerm();
    driver_.reset();
  }

  std::vector<qvxsim::TraceEntry> Sent() {
    auto t = engine_.Trace();
    engine_.ClearTrace();
    return t;
  }

  qvxsim::InProcessDriver* driver() { return driver_.get(); }

  // `tamper` sees every IACL request's exchange after the engine answered
  // it; nullptr takes it off.
  void TamperIacl(std::function<void(IaclExchange&)> tamper) {
    if (!tamper) {
      driver_->SetAnswerHook(nullptr);
      return;
    }
    driver_->SetAnswerHook([tamper](uint8_t* b, uint32_t length) {
      namespace mp = plat::miniport;
      IaclExchange x;
      uint8_t* parm = mp::DescribedArea(b, length, mp::kOffParmDdr, x.parmSize);
      x.stat = mp::DescribedArea(b, length, mp::kOffStatDdr, x.statSize);
      x.result = b + mp::kOffApplicationResult;
      const uint16_t command = plat::LoadLE16(b + mp::kOffCommand);
      if (command == 154 && parm && x.parmSize > 16) {
        parm += 16;
        x.parmSize -= 16;
      } else if (command != 101) {
        return;
      }
      if (!parm || x.parmSize < 4) return;
      x.parm = parm;
      x.opcode = parm[0];
      x.letter = static_cast<char>(parm[2]);
      tamper(x);
    });
  }

 private:
  qvxsim::Engine& engine_;
  std::unique_ptr<qvxsim::InProcessDriver> driver_;
};

class SimTest : public ::testing::Test {
 protected:
  void TearDown() override { sim_.Close(); }

  bool Load(const std::string& hardware) { return sim_.Load(hardware); }
  std::vector<qvxsim::TraceEntry> Sent() { return sim_.Sent(); }

  std::string Control(const std::string& line) { return engine.Control(line); }

  using IaclExchange = ssatest::IaclExchange;
  void TamperIacl(std::function<void(IaclExchange&)> tamper) { sim_.TamperIacl(std::move(tamper)); }

  testsupport::TempStateDir state;
  plat::ManualClock clock;
  plat::ScopedClock useClock{&clock};
  qvxsim::Engine engine;

 private:
  SimDriver sim_{engine};
};

}  // namespace ssatest
