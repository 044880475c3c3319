// What the library's benchmarks share: the default hardware description, and
// the simulator daemon run for a benchmark with the adapters opened.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transaction.h"

namespace ssabench {

inline std::string ReadHardwareFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string DefaultHardware() { return ReadHardwareFile(qvxsim::testing::DefaultHardwarePath()); }

// data/hardware/large.hw beside the default description: eight level "05"
// adapters, each with two loops of 48 disks: four RAID-5 arrays, eight
// attached disks, two hot spares, the rest free.
inline std::string LargeHardware() { return ReadHardwareFile(qvxsim::testing::LargeHardwarePath()); }

// One record of a hardware description: its kind, its name and its
// key=value fields, as the benchmarks' content baselines count them.
struct HardwareRecord {
  std::string kind, name;
  std::map<std::string, std::string> keys;
  std::string Key(const std::string& key) const {
    auto it = keys.find(key);
    return it == keys.end() ? "" : it->second;
  }
};

inline std::vector<HardwareRecord> ReadHardware(const std::string& text) {
  std::vector<HardwareRecord> out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    HardwareRecord r;
    if (!(words >> r.kind >> r.name)) continue;
    for (std::string w; words >> w;) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) continue;
      std::string value = w.substr(eq + 1);
      // A quoted value may hold blanks.
      if (!value.empty() && value[0] == '"')
        for (std::string more; value.size() < 2 || value.back() != '"';) {
          if (!(words >> more)) break;
          value += " " + more;
        }
      r.keys[w.substr(0, eq)] = value;
    }
    out.push_back(std::move(r));
  }
  return out;
}

// With SSA_BENCH_KINDS set in the environment, the requests traced so far
// are written to standard error by kind, to show where a figure's requests
// go.
inline void ShowKinds(qvxsim::testing::SimDaemon& sim) {
  const char* how = std::getenv("SSA_BENCH_KINDS");
  if (!how) return;
  const std::string kinds = std::string(how) == "raw" ? sim.Control("trace 1000000") : sim.TracedKinds();
  if (!kinds.empty()) std::fprintf(stderr, "-- requests by kind\n%s", kinds.c_str());
}

// The requests of a trace, and the least a request needs that asks the
// same questions: each different question (adapter, command and parameter)
// once, except the two the library asks twice by design (an adapter's
// metadata and a disk's data areas, read first for their length and then
// whole), and the steps of a pass-through to a device, each of which is
// needed every time.
struct TracedQuestions {
  long requests = 0;
  long least = 0;
};

inline TracedQuestions CountQuestions(const std::string& trace) {
  TracedQuestions q;
  std::map<std::string, long> seen;
  for (const qvxsim::testing::TracedRequest& r : qvxsim::testing::ParseTrace(trace)) {
    ++q.requests;
    const int op = r.Opcode();
    long allowed = op == 12 || op == 27 ? 2 : 1;
    if (r.triple == "2/50/16" || r.triple == "2/51/16" || r.triple == "2/59/16") allowed = 1L << 30;
    if (++seen[r.node + " " + r.triple + " " + r.parameter] <= allowed) ++q.least;
  }
  return q;
}

// The most times one filter's list was read (its resource count asked) on
// one adapter in a trace.
inline long MostListReads(const std::string& trace) {
  std::map<std::string, long> reads;
  long most = 0;
  for (const qvxsim::testing::TracedRequest& r : qvxsim::testing::ParseTrace(trace))
    if (r.Opcode() == 2) {
      // The adapter: the node, and for a remote one the gateway's header.
      const std::string adapter = r.node + " " + r.parameter.substr(0, r.parameter.size() - r.commandParameter.size());
      most = std::max(most, ++reads[adapter + " " + r.Letter()]);
    }
  return most;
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
  long Requests() { return Questions().requests; }
  // The same with the least a request of the same questions needs.
  TracedQuestions Questions() {
    ShowKinds(sim);
    const TracedQuestions q = CountQuestions(sim.Control("trace 100000"));
    sim.Control("trace clear");
    return q;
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
