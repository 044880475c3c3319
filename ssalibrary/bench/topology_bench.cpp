// Reading the physical topology of an adapter whose first loop holds 12, 24
// or 48 disks and one adapter of another host, through the simulator daemon,
// against the same number of bare adapter requests over the same road. The
// counters give the requests one reading sends and how many that is per
// device on the loop.
#include <benchmark/benchmark.h>

#include <string>

#include "benchsim.h"
#include "ssalibrary/adapter.h"

namespace {

std::string LoopHardware(int disks) {
  std::string hw =
      "host OTHER\nloop L1\n"
      "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
      "adapter B1 host=OTHER level=05 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n";
  for (int i = 1; i <= disks; ++i) hw += "disk D" + std::to_string(i) + " loop=L1\n";
  return hw;
}

struct Rig : ssabench::SimRig {
  long transactions = -1;

  explicit Rig(int disks) : SimRig(LoopHardware(disks)) {
    if (!started) return;
    Adapter a(11, nullptr);
    Requests();
    a.GetTopology().Read();
    transactions = Requests();
  }
};

void BM_Topology(benchmark::State& state) {
  const int disks = static_cast<int>(state.range(0));
  Rig rig(disks);
  if (rig.transactions <= 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Adapter a(11, nullptr);
  for (auto _ : state) {
    a.GetTopology().Read();
    benchmark::DoNotOptimize(a.GetSic(0)->GetTotalEntityCount());
  }
  state.counters["transactions"] = static_cast<double>(rig.transactions);
  state.counters["per_device"] = static_cast<double>(rig.transactions) / (disks + 1);
}

// As many requests as one reading sends, each the smallest there is.
void BM_Topology_Baseline(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)));
  ssabench::RunBareRequests(state, rig.transactions);
}

}  // namespace

BENCHMARK(BM_Topology)->Arg(12)->Arg(24)->Arg(48)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Topology_Baseline)->Arg(12)->Arg(24)->Arg(48)->UseRealTime()->Unit(benchmark::kMillisecond);
