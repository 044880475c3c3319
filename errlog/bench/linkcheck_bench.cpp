// The link-speed check over the default system and over a full loop of 48
// devices (46 disks and two adapters), through the simulator daemon, against
// the same number of bare adapter requests over the same road: what the
// check costs beyond the requests it has to send. The counter "transactions"
// is the number of requests one check sends, from the simulator's trace.
#include <benchmark/benchmark.h>

#include <string>

#include "errlog/linkcheck.h"
#include "ssalibrary/bench/benchsim.h"

namespace {

std::string FullLoop() {
  std::string hw =
      "host OTHER\nloop L1\n"
      "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
      "adapter B1 host=OTHER level=05 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n";
  for (int i = 1; i <= 46; ++i) hw += "disk D" + std::to_string(i) + " loop=L1\n";
  return hw;
}

std::string System(int64_t which) { return which == 0 ? ssabench::DefaultHardware() : FullLoop(); }

struct Rig : ssabench::SimRig {
  long transactions = -1;
  explicit Rig(int64_t which) : SimRig(System(which)) {
    if (!started) return;
    Requests();
    LinkSpeedCheckThread();
    transactions = Requests();
  }
};

void BM_LinkCheck(benchmark::State& state) {
  Rig rig(state.range(0));
  if (rig.transactions <= 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  for (auto _ : state) LinkSpeedCheckThread();
  state.counters["transactions"] = static_cast<double>(rig.transactions);
}

void BM_LinkCheck_Baseline(benchmark::State& state) {
  Rig rig(state.range(0));
  ssabench::RunBareRequests(state, rig.transactions);
}

}  // namespace

// 0: the default system; 1: a full loop of 48 devices.
BENCHMARK(BM_LinkCheck)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkCheck_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
