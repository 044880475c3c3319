// Building the adapter list through the simulator daemon, with the number of
// requests it took against the least its sequence needs; and one adapter
// request's round trip through the daemon against the engine in-process.
#include <benchmark/benchmark.h>

#include <memory>

#include "config/adapters.h"
#include "config/bench/simbench.h"
#include "config/dialogs.h"
#include "config/storcfg.h"
#include "config/transaction.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

namespace {

using simbench::AdapterListLeast;

// Four nodes, each a pair with an adapter of another host: 8 adapters.
std::string LargeSystem() {
  std::string hw = "host OTHER\n";
  // Bus is node/20 and slot is node%10: node 21 gives bus 1, slot 1, and node 12 gives bus 0, slot
  // 2.
  const int nodes[4] = {11, 12, 21, 22};
  for (int i = 0; i < 4; ++i) {
    char text[400];
    // Each pass adds loop Li, the local adapter Ai on it and the remote Bi of host OTHER on the
    // same loop, which makes the pair; node 11 gives serial S0000011.
    std::snprintf(text, sizeof text,
                  "loop L%d\n"
                  "adapter A%d port=%d node=%d level=10 serial=S00000%02d uid=0004AC00000%02d000 bus=%d slot=%d "
                  "priority=2 cache=1 sic0=L%d\n"
                  "adapter B%d host=OTHER level=10 serial=S00001%02d uid=0004AC00001%02d000 priority=1 cache=1 "
                  "sic0=L%d\n",
                  i, i, i + 1, nodes[i], nodes[i], nodes[i], nodes[i] / 20, nodes[i] % 10, i, i, nodes[i], nodes[i], i);
    hw += text;
  }
  return hw;
}

void BuildList(benchmark::State& state, const std::string& hardware, size_t least) {
  // Declared before the daemon, so the daemon is destroyed first and the directory after it.
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  if (!sim.Start(hardware)) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  InjectInit();
  OperatingData data{};
  Que_Init(&data.adapterList.queue);
  size_t requests = 0;
  for (auto _ : state) {
    // The trace is cleared on every iteration, so requests ends up holding only the last build's
    // count.
    sim.Control("trace clear");
    BuildNodeList(&data);
    BuildAdapterEntries(&data.adapterList);
    requests = sim.TracedRequests();
  }
  // The list is freed once, after the timed loop, and InjectTerm follows.
  FreeNodeList(&data.adapterList);
  InjectTerm();
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["least"] = static_cast<double>(least);
  // A ratio of 1.0 means the build took exactly the least its sequence needs.
  state.counters["ratio"] = static_cast<double>(requests) / static_cast<double>(least);
}

void BM_AdapterListDefault(benchmark::State& state) {
  // Nodes 11 and 12; remote B1 and C1; the pair's two entries.
  BuildList(state, testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()), AdapterListLeast(2, 2, 2, 2));
}

// All four local nodes (11, 12, 21, 22) are at most 28; there are four remote adapters and two
// entries per pair.
void BM_AdapterListLarge(benchmark::State& state) { BuildList(state, LargeSystem(), AdapterListLeast(4, 4, 4, 8)); }

void SendSerialRequest(benchmark::State& state) {
  // The parameter block is built once, and every request reuses it.
  uint8_t parm[4] = {};
  IaclHead(parm, 29, '[', nullptr);
  uint8_t answer[16];
  for (auto _ : state) {
    // A new request is made each iteration, with only the parameter and answer buffers attached.
    TransactionRequest r = MakeRequest(2, kIaclCommand, kIaclService, 11);
    r.Parm = parm;
    r.ParmLength = sizeof parm;
    r.Stat = answer;
    r.StatLength = sizeof answer;
    // After SkipWithError the loop ends at its next check.
    if (SendTransaction(&r) != 0) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(answer);
  }
}

// Both round-trip benchmarks load this one adapter, so the daemon and in-process runs do the same
// work.
const char kOneAdapter[] = "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n";

void BM_IaclRoundTrip(benchmark::State& state) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  if (!sim.Start(kOneAdapter)) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  InjectInit();
  SendSerialRequest(state);
  InjectTerm();
}

// The same request with the engine in this process behind the device calls.
void BM_IaclRoundTrip_Baseline(benchmark::State& state) {
  testsupport::TempStateDir dir;
  qvxsim::Engine engine;
  std::string error;
  if (!engine.Load(kOneAdapter, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The device map is written before the in-process driver exists, and the driver outlives
  // InjectTerm because it is destroyed only at the function's end.
  engine.WriteDeviceMap();
  auto driver = std::make_unique<qvxsim::InProcessDriver>(engine);
  InjectInit();
  SendSerialRequest(state);
  InjectTerm();
}

}  // namespace

// The list builds are reported in milliseconds and the single round trips in microseconds.
BENCHMARK(BM_AdapterListDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterListLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IaclRoundTrip)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IaclRoundTrip_Baseline)->Unit(benchmark::kMicrosecond);
