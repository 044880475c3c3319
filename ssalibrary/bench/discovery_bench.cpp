// Discovery of a whole system (the SSA root over node numbers 11 to 62)
// through the simulator daemon, against the same number of bare adapter
// requests over the same road: what discovery costs beyond the requests it
// has to send. The counter "transactions" is the number of requests one
// discovery sends, from the simulator's trace.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "benchsim.h"
#include "ssalibrary/ssa.h"

namespace {

// Eight nodes of level "05" adapters; each of their two loops is shared with
// an adapter of another host: sixteen remote adapters.
std::string LargeHardware() {
  std::string hw;
  char line[256];
  for (int n = 0; n < 8; ++n) {
    std::snprintf(line, sizeof line, "host H%d\nloop L%da\nloop L%db\n", n, n, n);
    hw += line;
    std::snprintf(line, sizeof line,
                  "adapter A%d port=%d node=%d level=05 serial=S00000%02d uid=0004AC00000%02d000 sic0=L%da "
                  "sic1=L%db\n",
                  n, n + 1, 11 + n, 11 + n, 11 + n, n, n);
    hw += line;
    for (char s : {'a', 'b'}) {
      std::snprintf(line, sizeof line,
                    "adapter R%d%c host=H%d level=05 serial=R%06d%c uid=0004AC0000%02d%c000 sic0=L%d%c\n", n, s, n,
                    n, s, 11 + n, s == 'a' ? 'A' : 'B', n, s);
      hw += line;
    }
  }
  return hw;
}

// Runs the simulator for the benchmark and counts one discovery's requests.
struct Rig : ssabench::SimRig {
  long transactions = -1;

  explicit Rig(const std::string& hardware) : SimRig(hardware) {
    if (!started) return;
    Requests();
    { SSA ssa(1); }
    transactions = Requests();
  }
};

void Discover(benchmark::State& state, const std::string& hardware) {
  Rig rig(hardware);
  if (rig.transactions <= 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  for (auto _ : state) {
    SSA ssa(1);
    benchmark::DoNotOptimize(ssa.GetNodeCount());
  }
  state.counters["transactions"] = static_cast<double>(rig.transactions);
}

// As many requests as one discovery sends, each the smallest there is.
void BareRequests(benchmark::State& state, const std::string& hardware) {
  Rig rig(hardware);
  ssabench::RunBareRequests(state, rig.transactions);
}

void BM_DiscoverDefault(benchmark::State& state) { Discover(state, ssabench::DefaultHardware()); }
void BM_DiscoverDefault_Baseline(benchmark::State& state) { BareRequests(state, ssabench::DefaultHardware()); }
void BM_DiscoverLarge(benchmark::State& state) { Discover(state, LargeHardware()); }
void BM_DiscoverLarge_Baseline(benchmark::State& state) { BareRequests(state, LargeHardware()); }

}  // namespace

BENCHMARK(BM_DiscoverDefault)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoverDefault_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoverLarge)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiscoverLarge_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
