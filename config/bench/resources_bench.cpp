// Listing and viewing every resource of every filter of each local adapter,
// as the resource lists and views of the configurator read them, through
// the simulator daemon: the requests it took against the least the lists
// and views need, and the wall time against the same work with the engine
// in this process.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>

#include "config/adapters.h"
#include "config/bench/simbench.h"
#include "config/dialogs.h"
#include "config/errorlog.h"
#include "config/resources.h"
#include "config/sds.h"
#include "config/storcfg.h"
#include "config/transaction.h"
#include "config/viewscreens.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

namespace {

using simbench::LargeSystem;

// What the lists and views need at least on one node: per filter the
// presence (as the adapter menu asks it), a count, the node's information
// and a request per page of 16 when there are resources, for attached
// disks a view each for the disk number; per resource its view, and for a
// disk its three inquiries; each SDS once (length and data) for a filter
// that has resources to view.
struct Least {
  size_t requests = 0;
  void Filter(char letter, size_t n, size_t disks) {
    requests += 1;  // the count
    if (n == 0) return;
    requests += 1 + (n + 15) / 16;        // the node's information, the pages
    requests += 2;                        // the filter's SDS
    if (letter == 'C') requests += n;     // the disk numbers
    requests += n + 3 * disks;            // the views and the disks' inquiries
  }
};

// Lists and views every resource of the local adapters; the least requests.
size_t ListAndView(OperatingData* data) {
  Least least;
  for (int32_t ordinal = 0; AdapterEntry* entry = FindEntry(&data->adapterList, ordinal); ++ordinal) {
    if (!(entry->flags & AdapterLocal)) continue;
    CurrentAdapter = entry;
    const uint32_t node = entry->node->nodeNumber;
    for (char letter = 'E'; letter <= 'Y'; ++letter) {
      if (letter == 'M' || letter == 'U' || letter == 'W') continue;
      least.requests += 1;  // the presence, as the adapter menu asks it
      if (IaclFilterPresent(node, letter) != 0) continue;
      GenerateResourceList(letter, node, &data->ResourceList);
      size_t n = 0, disks = 0;
      for (QUE* r = Que_First(&data->ResourceList.queue); r && r != &data->ResourceList.queue; r = Que_Next(r)) {
        auto* item = reinterpret_cast<ResourceItem*>(r);
        ++n;
        uint8_t view[kViewAnswerSize];
        if (ResourceView(item->SerialNumber, letter, node, view) != 0) continue;
        const int m = SdsFieldCount(letter, node);
        for (int i = 1; i <= m; ++i) {
          SdsField f{};
          if (SdsFieldByIndex(letter, static_cast<uint32_t>(i), node, &f) == 0)
            benchmark::DoNotOptimize(ReadSdsValue(f, view + 16));
        }
        if (LetterOfSerial(item->SerialNumber) == 'D') {
          ++disks;
          benchmark::DoNotOptimize(DiskVpdText(item->SerialNumber, node));
        }
      }
      least.Filter(letter, n, disks);
      EmptyResourceList(&data->ResourceList);
    }
  }
  CurrentAdapter = nullptr;
  return least.requests;
}

class Run {
 public:
  Run() {
    Que_Init(&data.adapterList.queue);
    Que_Init(&data.ResourceList.queue);
    ErrorLogOpen((dir.path() + "/ErrorLog.cfg").c_str());
    InhibitDisplay = true;
  }
  ~Run() {
    FreeNodeList(&data.adapterList);
    ClearSdsCache();
    InhibitDisplay = false;
    ErrorLogClose();
  }
  bool Adapters() { return BuildNodeList(&data) == 0 && BuildAdapterEntries(&data.adapterList) >= 0; }
  testsupport::TempStateDir dir;
  OperatingData data{};
};

void ThroughTheDaemon(benchmark::State& state, const std::string& hardware) {
  Run run;
  qvxsim::testing::SimDaemon sim;
  if (!sim.Start(hardware)) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  InjectInit();
  if (!run.Adapters()) state.SkipWithError("no adapter list");
  size_t requests = 0, least = 0, adapters = 0;
  while (FindEntry(&run.data.adapterList, static_cast<int32_t>(adapters)) != nullptr) ++adapters;
  state.counters["adapters"] = static_cast<double>(adapters);
  for (auto _ : state) {
    state.PauseTiming();
    ClearSdsCache();
    sim.Control("trace clear");
    state.ResumeTiming();
    least = ListAndView(&run.data);
    state.PauseTiming();
    requests = sim.TracedRequests();
    state.ResumeTiming();
  }
  InjectTerm();
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["least"] = static_cast<double>(least);
  state.counters["ratio"] = static_cast<double>(requests) / static_cast<double>(least);
}

void InProcess(benchmark::State& state, const std::string& hardware) {
  Run run;
  qvxsim::Engine engine;
  std::string error;
  if (!engine.Load(hardware, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  engine.WriteDeviceMap();
  auto driver = std::make_unique<qvxsim::InProcessDriver>(engine);
  InjectInit();
  if (!run.Adapters()) state.SkipWithError("no adapter list");
  size_t least = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearSdsCache();
    state.ResumeTiming();
    least = ListAndView(&run.data);
  }
  state.counters["least"] = static_cast<double>(least);
  InjectTerm();
}

void BM_ListAndViewDefault(benchmark::State& state) {
  ThroughTheDaemon(state, testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
}
void BM_ListAndViewDefault_Baseline(benchmark::State& state) {
  InProcess(state, testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
}
void BM_ListAndViewLarge(benchmark::State& state) { ThroughTheDaemon(state, LargeSystem()); }
void BM_ListAndViewLarge_Baseline(benchmark::State& state) { InProcess(state, LargeSystem()); }

}  // namespace

BENCHMARK(BM_ListAndViewDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndViewDefault_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndViewLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndViewLarge_Baseline)->Unit(benchmark::kMillisecond);
