// The physical view of an adapter with two full loops (48 devices each) and
// the all-resources list over eight adapters, each fetched from the web host
// with the plug-in, storbase and the simulator, against its one request
// (210, 610) asked of storbase directly in the same run. Both count the
// adapter transactions the simulator executed (from its trace), per device
// on the loops and per adapter.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

constexpr int kDisksPerLoop = 47;  // with the adapter, 48 devices

// One level "05" adapter whose two loops are full.
std::string TwoFullLoops() {
  std::string hw =
      "loop L1\nloop L2\nadapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000011000 sic0=L1 sic1=L2\n";
  char line[128];
  for (int d = 0; d < 2 * kDisksPerLoop; ++d) {
    std::snprintf(line, sizeof line, "disk X%d loop=L%d\n", d, d < kDisksPerLoop ? 1 : 2);
    hw += line;
  }
  return hw + "array R0 adapter=A1 kind=K members=X0,X1,X2,X3\nhotspare X4 adapter=A1\n";
}

struct Case {
  const char* path;     // the page
  uint32_t code;        // its request
  bool physical;        // the physical view (else the all-resources list)
};
const Case kPhysical = {"/ssa?pageid=2&prevpgId=1&node=11&Local=1&adpsn=S0000011", REQ_PHYSICAL_VIEW, true};
const Case kAllResources = {"/ssa?pageid=23&prevpgId=0&filter=K", REQ_ALL_RESOURCES, false};

void AddU32(IpcMessage& m, uint32_t v) {
  uint8_t b[4];
  plat::StoreLE32(b, v);
  m.AddParam(b, sizeof b);
}

// One fetch of the page or one request: the bytes it brought, 0 when it
// failed.
size_t Once(const Case& c, bool page, uint16_t port, IpcApplication& client) {
  if (page) {
    const std::string answer = Fetch(port, c.path);
    const bool drawn = answer.find("</html>") != std::string::npos &&
                       answer.find(c.physical ? "disksn=" : "S0000018") != std::string::npos;
    return drawn ? answer.size() : 0;
  }
  IpcMessage m(c.code);
  if (c.physical) {
    const uint8_t uid[8] = {};
    AddU32(m, 11);
    AddU32(m, 1);
    m.AddParam(uid, sizeof uid);
  } else {
    AddU32(m, 'K');
  }
  m.SetDestination("StorBase");
  m.SetTimeout(60000);
  if (client.SendAndWait(&m) != 1 || m.Status() != 0 || m.ReplyParamCount() < 2) return 0;
  return m.ReplyParamSize(0) + m.ReplyParamSize(1);
}

void Run(benchmark::State& state, const Case& c, bool page) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase, host;
  if (!sim.Start(c.physical ? TwoFullLoops() : ssabench::LargeHardware()) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  const std::string site = dir.path() + "/site";
  mkdir(site.c_str(), 0755);
  const uint16_t port = page ? StartHost(host, dir.path(), site, STORPAGES_PATH, "pages") : 0;
  auto client = std::make_unique<IpcApplication>("BenchDevicePages");
  if (Once(c, page, port, *client) == 0) {
    state.SkipWithError("nothing drawn");
    return;
  }
  double transactions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim.Control("trace clear");
    state.ResumeTiming();
    if (Once(c, page, port, *client) == 0) {
      state.SkipWithError("the request failed");
      break;  // the timing may not be paused after an error
    }
    state.PauseTiming();
    transactions = static_cast<double>(sim.TracedRequests());
    state.ResumeTiming();
  }
  state.counters["transactions"] = transactions;
  if (c.physical) state.counters["per_device"] = transactions / (2.0 * (kDisksPerLoop + 1));
  else state.counters["per_adapter"] = transactions / 8.0;
  client.reset();
  if (host.Running()) host.Stop();
  storbase.Stop();
}

void BM_PhysicalViewPage(benchmark::State& state) { Run(state, kPhysical, true); }
void BM_PhysicalViewPage_Baseline(benchmark::State& state) { Run(state, kPhysical, false); }
void BM_AllResourcesPage(benchmark::State& state) { Run(state, kAllResources, true); }
void BM_AllResourcesPage_Baseline(benchmark::State& state) { Run(state, kAllResources, false); }

}  // namespace

BENCHMARK(BM_PhysicalViewPage)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicalViewPage_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllResourcesPage)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllResourcesPage_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
