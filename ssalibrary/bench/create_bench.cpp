// Creating and deleting a 16-disk RAID-5 array, and reading the candidates
// for a new array as the number of free disks grows.
//
// BM_CreateDelete: the default system with nine more free disks on its
// first loop, so that 16 are free there. One iteration reads the candidates
// for the array's default values, creates the array of all 16 and deletes
// it by name, as the pages do. The counters give the requests each create
// and each delete sends (from the simulator's trace) and the least the
// sequence needs: candidate count, one page of 16 and the create; the
// delete's one request. The baseline sends that least number of bare
// requests over the same road.
//
// BM_Candidates/N: one adapter with N free disks on its first loop; one
// iteration reads the whole candidate list. Its time per candidate should
// stay flat as N grows from 16 to 384.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchsim.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/transaction.h"

namespace {

constexpr int kMembers = 16;

std::string DefaultWithSixteenFree() {
  std::string hw = ssabench::DefaultHardware();
  std::string disks, names;
  for (int i = 0; i < 9; ++i) {
    disks += "disk X" + std::to_string(i) + " loop=L1\n";
    names += ",X" + std::to_string(i);
  }
  // The first loop's cabling order names every disk on it.
  const size_t cabling = hw.find("cabling L1 ");
  const size_t end = hw.find('\n', cabling);
  if (cabling == std::string::npos || end == std::string::npos) return {};
  hw.insert(end, names);
  hw.insert(cabling, disks);
  return hw;
}

std::string FreeDisks(int n) {
  std::string hw =
      "loop L1\nloop L2\n"
      "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2\n";
  for (int i = 0; i < n; ++i) hw += "disk F" + std::to_string(i) + " loop=L1\n";
  return hw;
}

struct Step {
  long create = 0, remove = 0;
};

// Candidates, create of all 16, delete by name; the requests of each half.
bool CreateAndDelete(ssabench::SimRig& rig, Filter* k, Step* step) {
  uint8_t block[32] = {};
  k->FillDefaultRdvs(block);
  int32_t count = 0;
  if (k->GetCandidates(block, count) != 0 || count < kMembers) return false;
  std::vector<std::string> serials;
  Resource* r = nullptr;
  for (k->RewindCandidates(); k->NextCandidate(r) == 0 && serials.size() < kMembers;)
    serials.push_back(r->GetSerialNumber());
  std::vector<const char*> members;
  for (auto& s : serials) members.push_back(s.c_str());
  if (k->CreateResource("BENCH16", block, kMembers, members.data()) != 0) return false;
  if (step) step->create = rig.Requests();
  int16_t failing = 0;
  if (k->DeleteResource("BENCH16_______K", failing, 0) != 0) return false;
  if (step) step->remove = rig.Requests();
  return true;
}

void BM_CreateDelete(benchmark::State& state) {
  ssabench::SimRig rig(DefaultWithSixteenFree());
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  if (!rig.started || !k || k->LoadSds(0) != 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  rig.Requests();
  Step step;
  if (!CreateAndDelete(rig, k, &step)) {
    state.SkipWithError("create or delete failed");
    return;
  }
  for (auto _ : state)
    if (!CreateAndDelete(rig, k, nullptr)) state.SkipWithError("create or delete failed");
  state.counters["per_create"] = static_cast<double>(step.create);
  state.counters["least_create"] = 3;
  state.counters["per_delete"] = static_cast<double>(step.remove);
  state.counters["least_delete"] = 1;
}

void BM_CreateDelete_Baseline(benchmark::State& state) {
  ssabench::SimRig rig(DefaultWithSixteenFree());
  if (!rig.started) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  const uint8_t count[4] = {2, 0, 'K', 0};
  uint8_t answer[12];
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) {
      Transaction t(11, nullptr, 2, 101, 6);
      t.SetParameterDdr(count, sizeof count);
      t.SetStatusDdr(answer, sizeof answer);
      if (t.Execute() != 0) state.SkipWithError("request failed");
    }
  }
}

void BM_Candidates(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ssabench::SimRig rig(FreeDisks(n));
  Adapter a(11, nullptr);
  Filter* k = a.GetFilter('K');
  if (!rig.started || !k || k->LoadSds(0) != 0) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  uint8_t block[32] = {};
  k->FillDefaultRdvs(block);
  int32_t count = 0;
  for (auto _ : state)
    if (k->GetCandidates(block, count) != 0 || count != n) state.SkipWithError("candidates not read");
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["candidates"] = n;
}

}  // namespace

BENCHMARK(BM_CreateDelete)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateDelete_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candidates)->Arg(16)->Arg(96)->Arg(384)->UseRealTime()->Unit(benchmark::kMillisecond);
