// What the configurator's benchmarks share: a hardware description read
// from its file, and the number of requests the simulator daemon's trace
// holds.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "qvxsim/testing/simdaemon.h"

namespace simbench {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The requests of the trace's last `last` lines.
inline size_t TraceLines(qvxsim::testing::SimDaemon& sim, size_t last = 4096) {
  const std::string t = sim.Control("trace " + std::to_string(last));
  size_t n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

}  // namespace simbench
