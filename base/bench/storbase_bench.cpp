// Request 100 (the adapter list) from a client through storbase, on the
// default system and on a large one, against the same discovery made in the
// client's own process through the same simulator: what storbase and the
// IPC road add. The transactions each request costs are counted from the
// simulator's trace, with the least a request of the same questions needs
// (each once, ssabench's CountQuestions).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "appfw/ipcapplication.h"
#include "base/bench/storbase_run.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/ssa.h"

namespace {

// Eight nodes with a level "05" adapter each, every loop shared with two
// adapters of other hosts: 8 local and 16 remote adapters.
std::string LargeSystem() {
  std::string hw = "host H1\nhost H2\n";
  char line[256];
  for (int i = 0; i < 8; ++i) {
    std::snprintf(line, sizeof line,
                  "loop L%d\n"
                  "adapter A%d port=%d node=%d level=05 serial=S00000%02d uid=0004AC%02X00000000 sic0=L%d\n"
                  "adapter R%da host=H1 level=05 serial=S10000%02d uid=0004AD%02X00000000 sic0=L%d\n"
                  "adapter R%db host=H2 level=05 serial=S20000%02d uid=0004AE%02X00000000 sic0=L%d\n",
                  i, i, i + 1, 11 + i, i, i, i, i, i, i, i, i, i, i, i);
    hw += line;
  }
  return hw + "driver qvxssa version=1.20.0.7\n";
}

std::string System(int64_t which) {
  return which == 0 ? testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()) : LargeSystem();
}

void BM_AdapterList(benchmark::State& state) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase;
  if (!sim.Start(System(state.range(0))) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  auto client = std::make_unique<IpcApplication>("BenchPages");
  ssabench::TracedQuestions asked;
  for (auto _ : state) {
    state.PauseTiming();
    sim.Control("trace clear");
    state.ResumeTiming();
    IpcMessage m(100);
    m.SetDestination("StorBase");
    m.SetTimeout(60000);
    if (client->SendAndWait(&m) != 1 || m.Status() != 0) {
      state.SkipWithError("request 100 failed");
      break;  // the timing may not be paused after an error
    }
    state.PauseTiming();
    ssabench::ShowKinds(sim);
    asked = ssabench::CountQuestions(sim.Control("trace 1000000"));
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  client.reset();
  storbase.Stop();
}

void BM_AdapterList_Baseline(benchmark::State& state) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  if (!sim.Start(System(state.range(0)))) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  InjectInit();
  for (auto _ : state) {
    SSA root(0);
    benchmark::DoNotOptimize(root.GetNodeCount());
  }
  InjectTerm();
}

}  // namespace

BENCHMARK(BM_AdapterList)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterList_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
