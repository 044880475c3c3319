// The adapter list (page 0) fetched from the web host with the plug-in,
// storbase and the simulator, against request 100 asked of storbase directly
// in the same run, on the default system and on the large one: the ratio of
// the medians is what the page adds to the request it sends. Both count the
// adapter transactions the simulator executed (from its trace).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <sys/stat.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

// One fetch of the page (`page`) or one request 100: the bytes it brought,
// 0 when it failed.
size_t Once(bool page, uint16_t port, IpcApplication& client) {
  if (page) {
    const std::string answer = Fetch(port, "/ssa?pageid=0");
    return answer.find("</html>") != std::string::npos && answer.find("adpsn=") != std::string::npos ? answer.size()
                                                                                                      : 0;
  }
  IpcMessage m(100);
  m.SetDestination("StorBase");
  m.SetTimeout(60000);
  if (client.SendAndWait(&m) != 1 || m.Status() != 0 || m.ReplyParamCount() < 2) return 0;
  return m.ReplyParamSize(0);
}

void Run(benchmark::State& state, bool page) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase, host;
  const std::string hardware = state.range(0) == 0 ? ssabench::DefaultHardware() : ssabench::LargeHardware();
  if (!sim.Start(hardware) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  const std::string site = dir.path() + "/site";
  mkdir(site.c_str(), 0755);
  const uint16_t port = page ? StartHost(host, dir.path(), site, STORPAGES_PATH, "pages") : 0;
  auto client = std::make_unique<IpcApplication>("BenchAdapterList");
  if (Once(page, port, *client) == 0) {
    state.SkipWithError("no adapter list");
    return;
  }
  double transactions = 0, bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim.Control("trace clear");
    state.ResumeTiming();
    bytes = static_cast<double>(Once(page, port, *client));
    if (bytes == 0) state.SkipWithError("the adapter list failed");
    state.PauseTiming();
    transactions = static_cast<double>(sim.TracedRequests());
    state.ResumeTiming();
  }
  state.counters["transactions"] = transactions;
  state.counters["bytes"] = bytes;
  client.reset();
  if (host.Running()) host.Stop();
  storbase.Stop();
}

void BM_AdapterListPage(benchmark::State& state) { Run(state, true); }
void BM_AdapterListPage_Baseline(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_AdapterListPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterListPage_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
