// Requests 120 (an adapter's filters), 610 (the attached resources of every
// local adapter), 530 (an adapter's whole configuration), 680 (its hot-spare
// pools) and 690 (one pool with its spares and arrays) from a client
// through storbase, on the default system and on the large one
// (data/hardware), 120 also on an adapter without disks, whose network it
// checks, against the same handler run in the client's own process on the
// same simulator: what storbase and the IPC road add. Each figure is that of
// a request after two alike. The adapter requests a request costs are
// counted from the simulator's trace (transactions) and set against the
// least a request asking the same questions needs (least: each question
// once, ssabench's CountQuestions) and against what its content needs
// (content_least), counted from the hardware description or the reply
// alone: one count and one page of 16 per list the reply holds and one view
// per resource it describes (for 610 and 530 also what each record holds
// beyond its view, see AllResourcesContent and ConfigContent; for 120 the presence of each letter and the hot-spare
// status; for the pools the status, the pool list and each pool's view, and
// for 690 a view per spare, the order of each assigned array and what the
// spares' records hold, see SpareRecordsContent). The pool
// requests also run on the large system with 8 pools of 8 hot spares each
// on its first adapter, arrays assigned to two of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "appfw/ipcapplication.h"
#include "base/bench/reply_content.h"
#include "base/bench/storbase_run.h"
#include "base/dispatcher.h"
#include "base/records.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/statedir.h"
#include "ssalibrary/bench/benchsim.h"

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

using ssabench::HardwareRecord;

constexpr uint32_t kBlockHead = 13;

const HardwareRecord* Find(const std::vector<HardwareRecord>& hw, const char* kind, const std::string& name) {
  for (const HardwareRecord& r : hw)
    if (r.kind == kind && r.name == name) return &r;
  return nullptr;
}

// The adapter of this host at node 11.
const HardwareRecord* Node11(const std::vector<HardwareRecord>& hw) {
  for (const HardwareRecord& r : hw)
    if (r.kind == "adapter" && r.Key("node") == "11") return &r;
  return nullptr;
}

// The list (0 or 1: the adapter's SIC) of the loop a disk is on.
int ListOf(const std::vector<HardwareRecord>& hw, const HardwareRecord& adapter, const std::string& disk) {
  const HardwareRecord* d = Find(hw, "disk", disk);
  return d && d->Key("loop") == adapter.Key("sic1") ? 1 : 0;
}

// 610 on the 'C' filter, from the reply: per adapter block its adapter's
// VPD (the serial heading it), its list and what its records hold.
long AllResourcesContent(const IpcMessage& reply, const std::vector<HardwareRecord>& hw) {
  if (reply.ReplyParamCount() != 2) return 0;
  const uint32_t blocks = plat::LoadLE32(static_cast<const uint8_t*>(reply.ReplyParam(0)));
  const auto* b = static_cast<const uint8_t*>(reply.ReplyParam(1));
  const uint32_t size = reply.ReplyParamSize(1);
  long least = 0;
  uint32_t at = 0;
  for (uint32_t i = 0; i < blocks && at + kBlockHead <= size; ++i) {
    const std::string serial(reinterpret_cast<const char*>(b + at), strnlen(reinterpret_cast<const char*>(b + at), 9));
    const uint32_t n = plat::LoadLE32(b + at + 9);
    at += kBlockHead;
    least += 1 + benchcontent::ListContent(b + at, size - at, n, 'C', benchcontent::AdapterListsOf(hw, serial));
    at += n * benchcontent::kRecord;
  }
  return least;
}

// 680: the adapter's hot-spare status, its pool list and a view of each
// pool (a pool: the spares of one list and pool id, and the pools arrays
// are assigned to); 690 also a view of each spare of pool 0 of list 0 and
// the order of each array assigned to it.
long PoolContent(const std::vector<HardwareRecord>& hw, uint32_t code) {
  const HardwareRecord* a = Node11(hw);
  if (!a) return 0;
  std::set<std::pair<int, std::string>> pools;
  long spares = 0, arrays = 0;
  for (const HardwareRecord& r : hw) {
    if (r.Key("adapter") != a->name) continue;
    if (r.kind == "hotspare") {
      const std::string pool = r.Key("pool").empty() ? "0" : r.Key("pool");
      const int list = ListOf(hw, *a, r.name);
      pools.insert({list, pool});
      spares += list == 0 && pool == "0";
    } else if (r.kind == "array" && !r.Key("pools").empty()) {
      const std::string members = r.Key("members"), ids = r.Key("pools");
      const int list = ListOf(hw, *a, members.substr(0, members.find(',')));
      const std::string pool = ids.substr(0, ids.find(','));
      pools.insert({list, pool});
      arrays += list == 0 && pool == "0";
    }
  }
  long least = 2 + static_cast<long>(pools.size());
  if (code == REQ_POOL_VIEW) least += spares + arrays;
  return least;
}

// What 690's list of the pool's hot spares holds beyond the view of each
// that PoolContent counts: the hot-spare list their records come from, and
// what each record holds.
long SpareRecordsContent(const IpcMessage& reply, const std::vector<HardwareRecord>& hw) {
  if (reply.ReplyParamCount() < 4) return 0;
  const auto* b = static_cast<const uint8_t*>(reply.ReplyParam(3));
  const uint32_t size = reply.ReplyParamSize(3);
  if (size < 4) return 0;
  const uint32_t n = plat::LoadLE32(b);
  // The views PoolContent counts already.
  const HardwareRecord* a = Node11(hw);
  return n ? benchcontent::ListContent(b + 4, size - 4, n, 'Y', benchcontent::AdapterListsOf(hw, a ? a->Key("serial") : "")) - n
           : 0;
}

// 120: the presence of each letter and the hot-spare status.
constexpr long kLogicalViewContent = 26 + 1;

// The least the request's content needs, from the hardware description
// (the pools) or from the reply (610, 530, 690's hot spares).
long Content(uint32_t code, const std::string& hardware, const IpcMessage& reply) {
  const std::vector<HardwareRecord> hw = ssabench::ReadHardware(hardware);
  switch (code) {
    case REQ_ALL_RESOURCES: return AllResourcesContent(reply, hw);
    case REQ_POOL_LIST: return PoolContent(hw, code);
    case REQ_POOL_VIEW: return PoolContent(hw, code) + SpareRecordsContent(reply, hw);
    case REQ_ADAPTER_CONFIG:
      return reply.ReplyParamCount() == 1
                 ? benchcontent::ConfigContent(std::string(static_cast<const char*>(reply.ReplyParam(0)), reply.ReplyParamSize(0)), hw)
                 : 0;
    default: return kLogicalViewContent;
  }
}

void Prepare(IpcMessage& m, uint32_t code) {
  for (const std::string& f : FieldsOf(code)) m.AddParam(f.data(), static_cast<uint32_t>(f.size()));
}

// Sends the request once per iteration; the adapter requests of the last one
// and the lower bound go into the counters.
template <typename Send>
void Measure(benchmark::State& state, ssabench::SimRig& rig, const std::string& hardware, uint32_t code, Send send) {
  // The figures are those of a request after two alike (storbase keeps
  // nothing between them, so all three ask the same).
  long content = 0;
  for (int i = 0; i < 2; ++i) {
    IpcMessage m(code);
    Prepare(m, code);
    send(m);
    content = Content(code, hardware, m);
  }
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
  const std::string hardware = System(state.range(0));
  ssabench::SimRig rig(hardware);
  testsupport::ChildProcess storbase;
  if (!rig.started || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  auto client = std::make_unique<IpcApplication>("BenchPages");
  Measure(state, rig, hardware, code, [&](IpcMessage& m) {
    m.SetDestination("StorBase");
    m.SetTimeout(120000);
    return client->SendAndWait(&m) == 1;
  });
  client.reset();
  storbase.Stop();
}

void InOwnProcess(benchmark::State& state, uint32_t code) {
  const std::string hardware = System(state.range(0));
  ssabench::SimRig rig(hardware);
  if (!rig.started) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Measure(state, rig, hardware, code, [](IpcMessage& m) {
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
