// What the library's benchmarks share: the default hardware description, and
// the simulator daemon run for a benchmark with the adapters opened.
#pragma once

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transaction.h"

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

// Sends `n` of the smallest adapter requests there are (node 11's SSA UID):
// the baseline of a library operation that sends `n`. False when one fails.
inline bool SendBareRequests(long n) {
  const uint8_t zero[4] = {};
  uint8_t uid[8];
  for (long i = 0; i < n; ++i) {
    Transaction t(11, nullptr, 2, 94, 7);
    t.SetParameterDdr(zero, sizeof zero);
    t.SetStatusDdr(uid, sizeof uid);
    if (t.Execute() != 0) return false;
  }
  return true;
}

// The baseline of an operation that sends `transactions` requests, counted
// on a rig whose simulator started (none: the benchmark is skipped).
inline void RunBareRequests(benchmark::State& state, long transactions) {
  if (transactions <= 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  for (auto _ : state) {
    if (!SendBareRequests(transactions)) state.SkipWithError("request failed");
  }
  state.counters["transactions"] = static_cast<double>(transactions);
}

}  // namespace ssabench
