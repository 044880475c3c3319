// What the library's benchmarks share: the default hardware description, and
// the simulator daemon run for a benchmark with the adapters opened.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

namespace ssabench {

inline std::string DefaultHardware() {
  std::ifstream in(qvxsim::testing::DefaultHardwarePath());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The simulator in a fresh state directory, the adapters opened.
struct SimRig {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  bool started = false;

  explicit SimRig(const std::string& hardware) {
    started = sim.Start(hardware);
    if (started) InjectInit();
  }
  ~SimRig() {
    if (started) InjectTerm();
  }

  // The requests the simulator executed since the last call.
  long Requests() {
    std::string trace = sim.Control("trace 100000");
    sim.Control("trace clear");
    long n = 0;
    for (char c : trace) n += c == '\n';
    return n;
  }
};

}  // namespace ssabench
