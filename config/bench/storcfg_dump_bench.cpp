// The configuration dump of the main menu through the simulator daemon, on
// the default system and on the large one: the adapter requests it takes
// against the least its sequence of requests needs, per resource dumped,
// and its wall time. Both should grow linearly with the resources;
// config/bench/measure.sh prints the ratios of the large system to the
// default one.
//
// The least, read from the dump's own text: the adapter list's least; per
// adapter its VPD and the presence of the nine optional filters; per filter
// its count and one list page per 16 resources; per resource its view, per
// attached disk its privacy record (its length, then the record), per
// resource with components one component page per 16, per disk its hardware
// inquiry and its standard inquiry; and the attribute layout (its length,
// then its data) of each filter of each node that has a resource viewed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "config/adapters.h"
#include "config/bench/simbench.h"
#include "config/dialogs.h"
#include "config/dump.h"
#include "config/errorlog.h"
#include "config/nls.h"
#include "config/sds.h"
#include "config/storcfg.h"
#include "config/transaction.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

namespace {

constexpr size_t kListPage = 16;
constexpr size_t kOptionalFilters = 9;

size_t Pages(size_t n) { return (n + kListPage - 1) / kListPage; }

bool Starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

// A line "<label right-aligned in 30> :" and its value.
bool Labelled(const std::string& line, const char* label) {
  const std::string l = label;
  return line.size() >= 32 && line.compare(0, 30, std::string(30 - l.size(), ' ') + l) == 0 &&
         line.compare(30, 2, " :") == 0;
}

struct Counts {
  size_t resources = 0;
  size_t least = 0;
};

Counts Read(const std::string& text, size_t adapterListLeast) {
  Counts c;
  c.least = adapterListLeast;
  // Attribute layouts are kept by node and filter.
  std::set<std::pair<long, std::string>> layouts;
  std::string filter;
  long node = 0;
  size_t listed = 0, components = 0;
  bool inComponents = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (inComponents) {
      if (!line.empty()) {
        ++components;
        continue;
      }
      c.least += Pages(components);
      inComponents = false;
    }
    if (Starts(line, ">>> Adapter - ")) {
      c.least += 1 + kOptionalFilters + Pages(listed);
      listed = 0;
    } else if (Starts(line, ">>> Resources of the filter ")) {
      c.least += 1 + Pages(listed);
      listed = 0;
      filter = line;
    } else if (Labelled(line, "Serial number")) {
      ++listed;
      ++c.resources;
    } else if (Labelled(line, "Node")) {
      node = std::atol(line.c_str() + 32);
    } else if (Labelled(line, "State")) {
      c.least += 1;
      layouts.insert({node, filter});
    } else if (Labelled(line, "Disk number") && line.find("(0x") != std::string::npos) {
      // The attached disk's number, not the attribute of that name: the
      // disk's privacy record was read for its owner (its length, then the
      // record).
      c.least += 2;
    } else if (Labelled(line, "Components")) {
      inComponents = true;
      components = 0;
    } else if (Labelled(line, "Hardware status") || Labelled(line, "Hardware inquiry") ||
               Labelled(line, "Disk VPD")) {
      c.least += 1;
    }
  }
  if (inComponents) c.least += Pages(components);
  c.least += Pages(listed) + 2 * layouts.size();
  return c;
}

void Dump(benchmark::State& state, const std::string& hardware, size_t adapterListLeast) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  if (!sim.Start(hardware)) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Invocation = SSA_DATA_DIR "/storcfg";
  if (NLS_Open("cfgmenu.nls", "Error", Invocation) != 1 || NLS_Open("cfgmenu.nls", "Screen", Invocation) != 1) {
    state.SkipWithError("no message file");
    return;
  }
  ErrorLogOpen((dir.path() + "/ErrorLog.cfg").c_str());
  InhibitDisplay = true;
  InjectInit();
  OperatingData data{};
  Que_Init(&data.adapterList.queue);
  const std::string path = dir.path() + "/storcfg.dmp";
  uint64_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ClearSdsCache();
    const uint64_t before = simbench::TraceSequence(sim);
    FILE* f = std::fopen(path.c_str(), "w");
    state.ResumeTiming();
    WriteDump(f, &data);
    std::fclose(f);
    state.PauseTiming();
    requests = simbench::TraceSequence(sim) - before;
    state.ResumeTiming();
  }
  const Counts counts = Read(testsupport::ReadFile(path), adapterListLeast);
  FreeNodeList(&data.adapterList);
  ClearSdsCache();
  InjectTerm();
  InhibitDisplay = false;
  ErrorLogClose();
  NLS_Close();
  if (counts.resources == 0) state.SkipWithError("the dump lists no resource");
  const auto r = static_cast<double>(counts.resources);
  state.counters["resources"] = r;
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["least"] = static_cast<double>(counts.least);
  state.counters["ratio"] = static_cast<double>(requests) / static_cast<double>(counts.least);
  state.counters["per_resource"] = static_cast<double>(requests) / r;
  state.counters["least_per_resource"] = static_cast<double>(counts.least) / r;
}

// Nodes 11 and 12 with B1 and C1 of the other host; the pair's two entries.
void BM_DumpDefault(benchmark::State& state) {
  Dump(state, testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()), simbench::AdapterListLeast(2, 2, 2, 2));
}
void BM_DumpLarge(benchmark::State& state) {
  Dump(state, simbench::LargeSystem(), simbench::AdapterListLeast(4, 4, 4, 8));
}

}  // namespace

BENCHMARK(BM_DumpDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DumpLarge)->Unit(benchmark::kMillisecond)->UseRealTime();
