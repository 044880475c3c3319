// Screens and actions of the configurator against the simulator in this
// process: the fake terminal of ScreenTest, the hardware's device map in the
// test's state directory, the adapters opened, a clock that moves only when
// slept on (and lets the test act then), and error screens written to the
// log instead of shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/adapters.h"
#include "config/storcfg.h"
#include "config/transaction.h"
#include "platform/clock.h"
#include "platform/testsupport/actingclock.h"
#include "qvxsim/engine.h"
#include "screenfixture.h"
#include "ssalibrary/tests/simfixture.h"

namespace cfgtest {

class SimScreenTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    Que_Init(&data.adapterList.queue);
    InhibitDisplay = true;
  }

  void TearDown() override {
    FreeNodeList(&data.adapterList);
    CurrentAdapter = nullptr;
    InhibitDisplay = false;
    sim_.Close();
    ScreenTest::TearDown();
  }

  bool Load(const std::string& hardware) { return sim_.Load(hardware); }
  std::vector<qvxsim::TraceEntry> Sent() { return sim_.Sent(); }
  void TamperIacl(std::function<void(ssatest::IaclExchange&)> tamper) { sim_.TamperIacl(std::move(tamper)); }

  // How many error screens were shown (written to the log) so far.
  int ErrorScreens() {
    const std::string log = LogText();
    int n = 0;
    for (size_t at = log.find("InhibitDisplayError"); at != std::string::npos;
         at = log.find("InhibitDisplayError", at + 1))
      ++n;
    return n;
  }

  testsupport::ActingClock clock;
  plat::ScopedClock useClock{&clock};
  qvxsim::Engine engine;
  OperatingData data{};

 private:
  ssatest::SimDriver sim_{engine};
};

inline std::string Hex(const std::vector<uint8_t>& bytes, size_t n = 64) {
  std::string r;
  char b[3];
  for (size_t i = 0; i < bytes.size() && i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    r += b;
  }
  return r;
}

inline std::string TripleOf(const qvxsim::TraceEntry& e) {
  return std::to_string(e.cls) + "/" + std::to_string(e.command) + "/" + std::to_string(e.service);
}

}  // namespace cfgtest
