// Requests 120 (an adapter's filters), 610 (the attached resources of every
// local adapter) and 530 (an adapter's whole configuration) from a client
// through storbase, on the default system and on a large one, against the
// same handler run in the client's own process on the same simulator: what
// storbase and the IPC road add. The adapter requests each one costs are
// counted from the simulator's trace and set against a lower bound of what
// it needs: one count and one page of 16 per list it reads, and one view per
// resource it describes (for 120: the presence of each filter and the
// hot-spare status; for 530 also the pages 1, 2, 5 and 7 of each enclosure,
// each opened, read and closed).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "appfw/ipcapplication.h"
#include "base/bench/storbase_run.h"
#include "base/dispatcher.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/statedir.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/bench/benchsim.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/filter.h"

namespace {

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  plat::StoreLE32(s.data(), v);
  return s;
}

std::vector<std::string> FieldsOf(uint32_t code) {
  if (code == REQ_ALL_RESOURCES) return {U32('C')};
  return {U32(11), U32(1), std::string(8, '\0')};
}

std::string System(int64_t which) { return which == 0 ? ssabench::DefaultHardware() : ssabench::LargeHardware(); }

// The lower bound: the lists the request reads and a view per resource.
long Least(uint32_t code) {
  long least = 0;
  for (uint32_t node = 11; node <= 62; ++node) {
    if (code != REQ_ALL_RESOURCES && node != 11) break;
    Adapter a(node, nullptr);
    if (a.IsUnavailable()) continue;
    for (Filter* f = a.FirstFilter(); f; f = a.NextFilter()) {
      if (code == REQ_ALL_RESOURCES && f->GetType() != 'C') continue;
      const long n = std::max(0, f->RefreshResources(1));
      least += code == REQ_LOGICAL_VIEW ? 0 : 1 + (n + 15) / 16 + n;
    }
    // The adapter's level; for 120 the presence of each filter and the
    // hot-spare status.
    least += code == REQ_LOGICAL_VIEW ? Adapter::kFilterSlots + 1 : 1;
    if (code == REQ_ADAPTER_CONFIG) {
      CDrawers enclosures;
      enclosures.Discover(a);
      least += 4 * 3 * static_cast<long>(enclosures.GetCount());
    }
  }
  return least;
}

void Prepare(IpcMessage& m, uint32_t code) {
  for (const std::string& f : FieldsOf(code)) m.AddParam(f.data(), static_cast<uint32_t>(f.size()));
}

// Sends the request once per iteration; the adapter requests of the last one
// and the lower bound go into the counters.
template <typename Send>
void Measure(benchmark::State& state, ssabench::SimRig& rig, uint32_t code, Send send) {
  const long least = Least(code);
  long transactions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.Requests();
    state.ResumeTiming();
    IpcMessage m(code);
    Prepare(m, code);
    if (!send(m) || m.Status() != 0) state.SkipWithError("the request failed");
    state.PauseTiming();
    transactions = rig.Requests();
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(transactions);
  state.counters["least"] = static_cast<double>(least);
}

void ThroughStorbase(benchmark::State& state, uint32_t code) {
  ssabench::SimRig rig(System(state.range(0)));
  testsupport::ChildProcess storbase;
  if (!rig.started || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  auto client = std::make_unique<IpcApplication>("BenchPages");
  Measure(state, rig, code, [&](IpcMessage& m) {
    m.SetDestination("StorBase");
    m.SetTimeout(120000);
    return client->SendAndWait(&m) == 1;
  });
  client.reset();
  storbase.Stop();
}

void InOwnProcess(benchmark::State& state, uint32_t code) {
  ssabench::SimRig rig(System(state.range(0)));
  if (!rig.started) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Measure(state, rig, code, [](IpcMessage& m) {
    StorBaseDispatch(&m);
    return true;
  });
}

void BM_LogicalView(benchmark::State& s) { ThroughStorbase(s, REQ_LOGICAL_VIEW); }
void BM_LogicalView_Baseline(benchmark::State& s) { InOwnProcess(s, REQ_LOGICAL_VIEW); }
void BM_AllResources(benchmark::State& s) { ThroughStorbase(s, REQ_ALL_RESOURCES); }
void BM_AllResources_Baseline(benchmark::State& s) { InOwnProcess(s, REQ_ALL_RESOURCES); }
void BM_AdapterConfig(benchmark::State& s) { ThroughStorbase(s, REQ_ADAPTER_CONFIG); }
void BM_AdapterConfig_Baseline(benchmark::State& s) { InOwnProcess(s, REQ_ADAPTER_CONFIG); }

}  // namespace

BENCHMARK(BM_LogicalView)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicalView_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllResources)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllResources_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterConfig)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterConfig_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
