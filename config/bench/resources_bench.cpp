// Listing and viewing every resource of every filter of each local adapter,
// as the resource lists and views of the configurator read them, through
// the simulator daemon: the requests it took against the least the lists
// and views need, and the wall time against the same work with the engine
// in this process.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>

#include "config/adapters.h"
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

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Four nodes, each a pair with an adapter of another host, each pair on two
// loops of 24 disks with three RAID-5 arrays, two mirrors, a RAID-10 array,
// four attached disks and two hot spares: 192 disks.
std::string LargeSystem() {
  std::ostringstream hw;
  hw << "host OTHER\n";
  for (int i = 0; i < 4; ++i) {
    const int n = 11 + i;
    hw << "loop L" << i << "a\nloop L" << i << "b\n";
    hw << "adapter A" << i << " port=" << i + 1 << " node=" << n << " level=10 serial=S00000" << n
       << " uid=0004AC00000" << n << "000 bus=" << n / 20 << " slot=" << n % 10 << " priority=2 cache=1 sic0=L" << i
       << "a sic1=L" << i << "b\n";
    hw << "adapter B" << i << " host=OTHER level=10 serial=S00001" << n << " uid=0004AC00001" << n
       << "000 priority=1 cache=1 sic0=L" << i << "a sic1=L" << i << "b\n";
    for (int d = 0; d < 48; ++d) hw << "disk D" << i << "_" << d << " loop=L" << i << (d < 24 ? "a" : "b") << "\n";
    auto disks = [&](int first, int count) {
      std::string list;
      for (int d = first; d < first + count; ++d) list += (d > first ? "," : "") + ("D" + std::to_string(i)) + "_" +
                                                          std::to_string(d);
      return list;
    };
    for (int a = 0; a < 3; ++a) hw << "array R5_" << i << a << " adapter=A" << i << " kind=K members=" << disks(a * 4, 4) << "\n";
    hw << "array M1_" << i << " adapter=A" << i << " kind=G members=" << disks(12, 2) << "\n";
    hw << "array M2_" << i << " adapter=A" << i << " kind=G members=" << disks(24, 2) << "\n";
    hw << "array R10_" << i << " adapter=A" << i << " kind=O members=" << disks(26, 4) << "\n";
    for (int d = 0; d < 4; ++d)
      hw << "attach D" << i << "_" << 30 + d << " adapter=A" << i << " number=" << d + 1 << "\n";
    hw << "hotspare D" << i << "_14 adapter=A" << i << "\nhotspare D" << i << "_34 adapter=A" << i << "\n";
  }
  return hw.str();
}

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

size_t TraceLines(qvxsim::testing::SimDaemon& sim) {
  const std::string t = sim.Control("trace 65536");
  size_t n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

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
    requests = TraceLines(sim);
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
  ThroughTheDaemon(state, ReadText(qvxsim::testing::DefaultHardwarePath()));
}
void BM_ListAndViewDefault_Baseline(benchmark::State& state) {
  InProcess(state, ReadText(qvxsim::testing::DefaultHardwarePath()));
}
void BM_ListAndViewLarge(benchmark::State& state) { ThroughTheDaemon(state, LargeSystem()); }
void BM_ListAndViewLarge_Baseline(benchmark::State& state) { InProcess(state, LargeSystem()); }

}  // namespace

BENCHMARK(BM_ListAndViewDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndViewDefault_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndViewLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListAndViewLarge_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
