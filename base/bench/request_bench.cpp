// Requests 120 (an adapter's filters), 610 (the attached resources of every
// local adapter), 530 (an adapter's whole configuration), 680 (its hot-spare
// pools) and 690 (one pool with its spares and arrays) from a client
// through storbase, on the default system and on a large one (120 also on an
// adapter without disks, whose network it checks), against the
// same handler run in the client's own process on the same simulator: what
// storbase and the IPC road add. The adapter requests each one costs are
// counted from the simulator's trace and set against the least a request
// asking the same questions needs (each question once, ssabench's
// CountQuestions), and against a lower bound of what its content needs
// (content_least): one count and one page of 16 per list it reads, and one
// view per resource it describes (for 120: the presence of each filter and
// the hot-spare status; for 530 also the pages 1, 2, 5 and 7 of each
// enclosure, each opened, read and closed; for the pools: the status, the
// pool list and each pool's view, and for 690 a view per spare and the order
// of each assigned array). The pool requests also run on a large system whose first
// adapter has 8 pools of 8 hot spares each, with arrays assigned to two of
// them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appfw/ipcapplication.h"
#include "base/bench/storbase_run.h"
#include "base/dispatcher.h"
#include "base/hotspare.h"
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
  std::vector<std::string> fields = {U32(11), U32(1), std::string(8, '\0')};
  // Pool 0 of list 0: on the large system 8 spares and two arrays, on the
  // default system one spare that protects nothing.
  if (code == REQ_POOL_VIEW) fields.insert(fields.end(), {U32(0), U32(0)});
  return fields;
}

// An adapter of a pair with no disks on its two loops: 120 checks its
// network, walking every port.
const char kNoDisks[] =
    "host OTHER\nloop L1\nloop L2\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1 sic1=L2\n";

// The large system with 8 pools on its first adapter: pools 0 and 1 of list
// 0 and pools 0 to 5 of list 1, 8 spares each; two arrays assigned to each
// pool of list 0.
std::string PoolHardware() {
  std::string hw = ssabench::LargeHardware();
  const std::string old = "hotspare X0_24 adapter=A0\nhotspare X0_25 adapter=A0\n";
  if (const auto at = hw.find(old); at != std::string::npos) hw.erase(at, old.size());
  char line[160];
  for (int r = 0; r < 4; ++r) {
    std::snprintf(line, sizeof line, "array R0_%d adapter=A0 kind=K members=X0_%d,X0_%d,X0_%d,X0_%d\n", r, 4 * r,
                  4 * r + 1, 4 * r + 2, 4 * r + 3);
    const int pool = r / 2;
    std::string assigned = line;
    assigned.insert(assigned.size() - 1, " pools=" + std::to_string(pool) + "," + std::to_string(pool) + "," +
                                             std::to_string(pool) + "," + std::to_string(pool));
    if (const auto at = hw.find(line); at != std::string::npos) hw.replace(at, std::strlen(line), assigned);
  }
  for (int i = 0; i < 64; ++i) {
    const int disk = i < 16 ? 24 + i : 48 + (i - 16);
    const int pool = i < 16 ? i / 8 : (i - 16) / 8;
    std::snprintf(line, sizeof line, "hotspare X0_%d adapter=A0 pool=%d size=8 minimum=4\n", disk, pool);
    hw += line;
  }
  return hw;
}

// 0 the default system, 1 the large one, 2 a pair without disks, 3 the large
// system with its pools.
std::string System(int64_t which) {
  if (which == 2) return kNoDisks;
  if (which == 3) return PoolHardware();
  return which == 0 ? ssabench::DefaultHardware() : ssabench::LargeHardware();
}

// The pool requests' lower bound: the status, the list and a view per pool;
// for the view also a view per spare of the pool and the order of each of
// its arrays.
long PoolLeast(uint32_t code) {
  Adapter a(11, nullptr);
  HotspareCfg cfg(&a);
  long least = 2 + cfg.PoolCount();
  if (code == REQ_POOL_VIEW)
    if (const HotsparePool* pool = cfg.FindPool(0, 0))
      least += static_cast<long>(pool->Hotspares.size() + pool->Arrays.size());
  return least;
}

// The lower bound: the lists the request reads and a view per resource.
long Least(uint32_t code) {
  if (code == REQ_POOL_LIST || code == REQ_POOL_VIEW) return PoolLeast(code);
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
  const long content = Least(code);
  ssabench::TracedQuestions asked;
  for (auto _ : state) {
    state.PauseTiming();
    rig.Requests();
    state.ResumeTiming();
    IpcMessage m(code);
    Prepare(m, code);
    if (!send(m) || m.Status() != 0) {
      state.SkipWithError("the request failed");
      break;  // the timing may not be paused after an error
    }
    state.PauseTiming();
    asked = rig.Questions();
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  state.counters["content_least"] = static_cast<double>(content);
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
void BM_PoolList(benchmark::State& s) { ThroughStorbase(s, REQ_POOL_LIST); }
void BM_PoolList_Baseline(benchmark::State& s) { InOwnProcess(s, REQ_POOL_LIST); }
void BM_PoolView(benchmark::State& s) { ThroughStorbase(s, REQ_POOL_VIEW); }
void BM_PoolView_Baseline(benchmark::State& s) { InOwnProcess(s, REQ_POOL_VIEW); }

}  // namespace

BENCHMARK(BM_LogicalView)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicalView_Baseline)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllResources)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllResources_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterConfig)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterConfig_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolList)->Arg(0)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolList_Baseline)->Arg(0)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolView)->Arg(0)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoolView_Baseline)->Arg(0)->Arg(3)->UseRealTime()->Unit(benchmark::kMillisecond);
