// Enclosure discovery of the default system (node 11's pair, two enclosures
// of 16 slots, each seen through both adapters) through the simulator
// daemon, against the same number of bare adapter requests over the same
// road: what discovery costs beyond the requests it has to send. The counter
// "transactions" is the number of requests one discovery sends, from the
// simulator's trace.
#include <benchmark/benchmark.h>

#include "benchsim.h"
#include "ssalibrary/enclosure.h"
#include "ssalibrary/node.h"

namespace {

constexpr uint32_t kNode = 11;

uint32_t DiscoverOnce() {
  Node node(kNode, 0);
  CDrawers list;
  list.DiscoverAll(node);
  return list.GetCount();
}

struct Rig : ssabench::SimRig {
  long transactions = -1;
  uint32_t enclosures = 0;

  Rig() : SimRig(ssabench::DefaultHardware()) {
    if (!started) return;
    Requests();
    enclosures = DiscoverOnce();
    transactions = Requests();
  }
};

void BM_EnclosureDiscovery(benchmark::State& state) {
  Rig rig;
  if (rig.transactions <= 0 || rig.enclosures != 2) {
    state.SkipWithError("the simulator did not start or showed no enclosures");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(DiscoverOnce());
  state.counters["transactions"] = static_cast<double>(rig.transactions);
}

// As many requests as one discovery sends, each the smallest there is.
void BM_EnclosureDiscovery_Baseline(benchmark::State& state) {
  Rig rig;
  ssabench::RunBareRequests(state, rig.transactions);
}

}  // namespace

BENCHMARK(BM_EnclosureDiscovery)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnclosureDiscovery_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
