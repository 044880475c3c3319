// A 16-disk RAID-5 array made through the creation wizard's three
// submissions over HTTP (the attribute page, the candidate page, "Create"),
// against the same creation through the library in the same run. One
// adapter with 16 free disks on its first loop; every iteration deletes the
// array again through the library, outside the timing.
//
// Counters: the adapter transactions of each step (from the simulator's
// trace), the least a step of the same questions needs (each once,
// ssabench's CountQuestions) and the least its content needs, counted from
// what the page shows (see Content). The baseline counts the library's own
// create.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/bench/storbase_run.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/bench/benchsim.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

constexpr int kMembers = 16;
constexpr const char* kList = "/ssa?pageid=4&prevpgId=3&node=11&Local=1&adpsn=S0712011&filter=K&action=Create+array";
constexpr const char* kValues = "&1=512&21=A&12=4&3=32&16=10";

std::string Hardware() {
  std::string hw =
      "loop L1\nloop L2\n"
      "adapter A1 port=1 node=11 level=05 serial=S0712011 uid=0004AC7100000000 sic0=L1 sic1=L2\n";
  for (int i = 0; i < kMembers; ++i) hw += "disk F" + std::to_string(i) + " loop=L1\n";
  return hw;
}

// The least each step's content needs, from what its page shows:
// - the attribute page: the filter's metadata;
// - the candidate page: the metadata read of the submitted values' check;
//   the candidate count and a page of 16; for each candidate its place on
//   the loop (the order it is listed in) and its view (the size it shows);
//   the hot-spare status and pool list (the pools it offers); and where
//   each candidate sits in an enclosure, which an enclosure tells only
//   through a disk that offers enclosure services: the adapter's disk list
//   (count and page) and each disk's inquiry;
// - "Create": the metadata read, the create itself and the list drawn after
//   it: its count and page, the new array's view and boot block, and its
//   usage, which says that no usage list holds it (the count of each of the
//   adapter's six) and that no other array has it as a member (the count of
//   each of its five other array lists).
struct Content {
  static constexpr double kAttributes = 1;
  static constexpr int kPages = (kMembers + 15) / 16;
  static constexpr double kCandidates = 1 + (1 + kPages) + 2 * kMembers + 2 + (1 + kPages) + kMembers;
  static constexpr double kCreate = 1 + 1 + 2 + 2 + 6 + 5;
};

// The disks' serials in the order the candidate page lists them.
std::vector<std::string> Serials(qvxsim::testing::SimDaemon& sim) {
  std::vector<std::string> out;
  const std::string config = sim.Control("config");
  for (size_t at = config.find(" serial="); at != std::string::npos; at = config.find(" serial=", at + 1)) {
    const size_t line = config.rfind('\n', at);
    if (config.compare(line + 1, 7, "  disk ") != 0) continue;
    out.push_back(config.substr(at + 8, 15));
  }
  return out;
}

// What the simulator executed since the last call.
ssabench::TracedQuestions Asked(qvxsim::testing::SimDaemon& sim) {
  ssabench::ShowKinds(sim);
  const ssabench::TracedQuestions q = ssabench::CountQuestions(sim.Control("trace 100000"));
  sim.Control("trace clear");
  return q;
}

long Transactions(qvxsim::testing::SimDaemon& sim) { return Asked(sim).requests; }

bool DeleteArray() {
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  int16_t failing = 0;
  return k && k->DeleteResource("BENCH16_______K", failing, 0) == 0;
}

struct Rig {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase, host;
  uint16_t port = 0;
  bool Start(bool web) {
    if (!sim.Start(Hardware())) return false;
    InjectInit();
    if (!web) return true;
    if (!StartStorBase(storbase)) return false;
    const std::string site = dir.path() + "/site";
    mkdir(site.c_str(), 0755);
    port = StartHost(host, dir.path(), site, STORPAGES_PATH, "pages");
    return port != 0;
  }
  ~Rig() {
    if (host.Running()) host.Stop();
    storbase.Stop();
    InjectTerm();
  }
};

void BM_WizardCreate16(benchmark::State& state) {
  Rig rig;
  if (!rig.Start(true)) {
    state.SkipWithError("the system did not start");
    return;
  }
  const std::vector<std::string> serials = Serials(rig.sim);
  if (serials.size() != kMembers) {
    state.SkipWithError("the disks are not there");
    return;
  }
  // The steps carry the pages' form token, as their forms send it.
  const std::string list = std::string(kList) + "&ftoken=" + testsupport::FormTokenIn(Fetch(rig.port, "/ssa?pageid=0"));
  std::string create = list + "&answer=Create&newarn=BENCH16_______K&numacomp=16" + kValues;
  for (int i = 0; i < kMembers; ++i) {
    char index[4];
    std::snprintf(index, sizeof index, "%02d", i);
    create += "&cArrCandSN=" + std::string(index) + serials[static_cast<size_t>(i)] + "A";
  }
  const std::string candidates = list + "&answer=OK&newarn=BENCH16&numacomp=16" + kValues;
  // Twice through the wizard first, as an administrator goes through it
  // again: storbase keeps what comes with the adapter's card from the
  // second request on.
  // Each pass as the measured one goes, the resource list that "Create"
  // leads to included.
  for (int i = 0; i < 2; ++i) {
    Fetch(rig.port, list.c_str());
    Fetch(rig.port, candidates.c_str());
    FetchFollowing(rig.port, create.c_str());
    if (!DeleteArray()) {
      state.SkipWithError("the array was not made");
      return;
    }
  }
  ssabench::TracedQuestions steps[3] = {};
  Transactions(rig.sim);
  for (auto _ : state) {
    const std::string first = Fetch(rig.port, list.c_str());
    state.PauseTiming();
    steps[0] = Asked(rig.sim);
    state.ResumeTiming();
    const std::string second = Fetch(rig.port, candidates.c_str());
    state.PauseTiming();
    steps[1] = Asked(rig.sim);
    state.ResumeTiming();
    // "Create" answers with the way to the resource list, which the
    // browser then asks for: both are the step.
    const std::string third = FetchFollowing(rig.port, create.c_str());
    state.PauseTiming();
    steps[2] = Asked(rig.sim);
    if (first.find("ATTRIBUTES") == std::string::npos || second.find("CANDIDATES") == std::string::npos ||
        third.find(">BENCH16<") == std::string::npos || !DeleteArray()) {
      state.SkipWithError("a step failed");
      break;  // the timing may not be resumed after an error
    }
    Transactions(rig.sim);
    state.ResumeTiming();
  }
  const char* names[3] = {"attributes", "candidates", "create"};
  const double content[3] = {Content::kAttributes, Content::kCandidates, Content::kCreate};
  for (int i = 0; i < 3; ++i) {
    state.counters[names[i]] = static_cast<double>(steps[i].requests);
    state.counters[std::string("least_") + names[i]] = static_cast<double>(steps[i].least);
    state.counters[std::string("content_least_") + names[i]] = content[i];
  }
}

void BM_WizardCreate16_Baseline(benchmark::State& state) {
  Rig rig;
  if (!rig.Start(false)) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const std::vector<std::string> serials = Serials(rig.sim);
  std::vector<const char*> members;
  for (const std::string& s : serials) members.push_back(s.c_str());
  long transactions = 0;
  Transactions(rig.sim);
  for (auto _ : state) {
    Adapter a(11, nullptr);
    Filter* k = a.GetFilter('K');
    uint8_t block[32] = {};
    if (!k || k->LoadSds(0) != 0) {
      state.SkipWithError("no metadata");
      break;
    }
    k->FillDefaultRdvs(block);
    // The timing may not be paused or resumed after an error.
    if (k->CreateResource("BENCH16", block, kMembers, members.data()) != 0) {
      state.SkipWithError("create failed");
      break;
    }
    state.PauseTiming();
    transactions = Transactions(rig.sim);
    if (!DeleteArray()) {
      state.SkipWithError("delete failed");
      break;
    }
    Transactions(rig.sim);
    state.ResumeTiming();
  }
  state.counters["create"] = static_cast<double>(transactions);
}

}  // namespace

BENCHMARK(BM_WizardCreate16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WizardCreate16_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
