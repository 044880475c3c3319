// Listing every resource of every filter of every adapter of this host, as
// the pages' resource views do: each present filter's list read afresh. The
// counter "transactions" is what one listing sends (from the simulator's
// trace) and "least" what the lists need at the least: one count per filter
// and one request per page of 16. The baseline sends "least" bare requests
// over the same road, so the ratio is the cost of the listing beyond the
// requests it cannot do without.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "benchsim.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/transaction.h"

namespace {

std::vector<std::unique_ptr<Adapter>> OpenAdapters() {
  std::vector<std::unique_ptr<Adapter>> adapters;
  for (uint32_t node = 11; node <= 62; ++node) {
    auto a = std::make_unique<Adapter>(node, nullptr);
    if (!a->IsUnavailable()) adapters.push_back(std::move(a));
  }
  return adapters;
}

// Reads every list again; the number of resources listed.
long ListEverything(std::vector<std::unique_ptr<Adapter>>& adapters) {
  long listed = 0;
  for (auto& a : adapters)
    for (Filter* f = a->FirstFilter(); f; f = a->NextFilter()) listed += std::max(0, f->RefreshResources(1));
  return listed;
}

struct Rig : ssabench::SimRig {
  std::vector<std::unique_ptr<Adapter>> adapters;
  long transactions = -1;
  long least = 0;
  long listed = 0;

  explicit Rig(const std::string& hardware) : SimRig(hardware) {
    if (!started) return;
    adapters = OpenAdapters();
    Requests();
    listed = ListEverything(adapters);
    transactions = Requests();
    for (auto& a : adapters)
      for (Filter* f = a->FirstFilter(); f; f = a->NextFilter())
        least += 1 + (std::max(0, f->GetLoadedCount()) + 15) / 16;
  }
};

void Report(benchmark::State& state, const Rig& rig) {
  state.counters["transactions"] = static_cast<double>(rig.transactions);
  state.counters["least"] = static_cast<double>(rig.least);
  state.counters["resources"] = static_cast<double>(rig.listed);
}

void Listing(benchmark::State& state, const std::string& hardware) {
  Rig rig(hardware);
  if (rig.transactions <= 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ListEverything(rig.adapters));
  Report(state, rig);
}

// The least requests the listing needs, each a bare count.
void LeastRequests(benchmark::State& state, const std::string& hardware) {
  Rig rig(hardware);
  if (rig.transactions <= 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const uint8_t count[4] = {2, 0, 'D', 0};
  uint8_t answer[12];
  for (auto _ : state) {
    for (long i = 0; i < rig.least; ++i) {
      Transaction t(11, nullptr, 2, 101, 6);
      t.SetParameterDdr(count, sizeof count);
      t.SetStatusDdr(answer, sizeof answer);
      if (t.Execute() != 0) state.SkipWithError("request failed");
    }
    benchmark::DoNotOptimize(answer);
  }
  Report(state, rig);
}

void BM_ListDefault(benchmark::State& state) { Listing(state, ssabench::DefaultHardware()); }
void BM_ListDefault_Baseline(benchmark::State& state) { LeastRequests(state, ssabench::DefaultHardware()); }
void BM_ListLarge(benchmark::State& state) { Listing(state, ssabench::LargeHardware()); }
void BM_ListLarge_Baseline(benchmark::State& state) { LeastRequests(state, ssabench::LargeHardware()); }

}  // namespace

BENCHMARK(BM_ListDefault)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDefault_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLarge)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListLarge_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
