// The explorer's snapshot (request 550) through storbase with every branch
// open that the request can name, against the same snapshot with every
// branch closed, on the default system and on the large one, each after two
// alike: wall time, the adapter transactions each costs (from the
// simulator's trace), the reply tree's bytes and the bytes of the explorer
// page drawn from it. The transactions are set against the least a request
// of the same questions needs (each once, ssabench's CountQuestions).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "appfw/ipcapplication.h"
#include "base/bench/storbase_run.h"
#include "base/explorer.h"
#include "base/records.h"
#include "platform/bytes.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

constexpr size_t kQueryLimit = 4000;

std::string System(int64_t which) {
  return which == 0 ? ssabench::DefaultHardware() : ssabench::LargeHardware();
}

struct Snapshot {
  uint32_t status = 0;
  std::string name, tree;
};

Snapshot Ask(IpcApplication& client, const std::string& query) {
  PageRun run(GetRequest("/ssa?pageid=30" + query));
  uint8_t body[explorer::kRequestSize] = {};
  BuildExplorerRequest(run.page, body);
  IpcMessage m(550);
  m.SetDestination("StorBase");
  m.SetTimeout(120000);
  m.AddParam(body, sizeof body);
  Snapshot s;
  s.status = client.SendAndWait(&m) == 1 ? m.Status() : 0xFFFFFFFF;
  if (s.status == 0 && m.ReplyParamCount() == 2) {
    s.name.assign(static_cast<const char*>(m.ReplyParam(0)), m.ReplyParamSize(0));
    s.tree.assign(static_cast<const char*>(m.ReplyParam(1)), m.ReplyParamSize(1));
  }
  return s;
}

size_t PageBytes(const std::string& query, const Snapshot& s) {
  IpcMessage reply(550);
  reply.AddReplyParam(s.name.data(), static_cast<uint32_t>(s.name.size()));
  reply.AddReplyParam(s.tree.data(), static_cast<uint32_t>(s.tree.size()));
  PageRun run(GetRequest("/ssa?pageid=30" + query));
  WriteExplorerReply(run.page, reply, 0);
  return run.Finish().size();
}

// The items of one level at `at` with their children: each item that has
// children is opened by its variable, and so on below it.
void OpenItems(const std::string& tree, size_t& at, int32_t count, const std::string& name, std::string& query) {
  for (int32_t i = 0; i < count && at + explorer::kItemRecord <= tree.size(); ++i) {
    const char* serial = tree.data() + at + rec::resource::kSerial;
    const auto children = static_cast<int32_t>(plat::LoadLE32(tree.data() + at + explorer::kItemLink + 4));
    const uint32_t next = plat::LoadLE32(tree.data() + at + explorer::kItemLink);
    const std::string variable = name + "_" + std::to_string(i);
    // The request body holds some 46 items at most; the query need not name
    // more (and a request line stays well under the host's 8 KiB).
    if (children != 0 && query.size() < kQueryLimit)
      query += "&" + variable + "=" + std::string(serial, strnlen(serial, 15));
    size_t child = at + explorer::kItemRecord;
    if (children > 0) OpenItems(tree, child, children, variable, query);
    at += next ? next : explorer::kItemRecord;
  }
}

// The query that opens every branch the last snapshot showed closed.
std::string OpenEverything(const Snapshot& s) {
  std::string adapters, filters, items;
  const std::string& t = s.tree;
  size_t at = 4;
  for (uint32_t n = plat::LoadLE32(t.data()); n > 0 && at + explorer::kAdapterRecord <= t.size(); --n) {
    const char* serial = t.data() + at + rec::kSerialNumber;
    adapters += "&adp=" + std::string(serial, strnlen(serial, 8));
    const auto count = static_cast<int32_t>(plat::LoadLE32(t.data() + at + explorer::kAdapterLink + 4));
    at += explorer::kAdapterRecord;
    for (int32_t f = 0; f < count && at + explorer::kFilterRecord <= t.size(); ++f) {
      const char letter = t[at];
      if (filters.find(std::string("=") + letter) == std::string::npos)
        filters += std::string("&filter=") + (letter == '[' ? "%5B" : std::string(1, letter));
      const uint32_t next = plat::LoadLE32(t.data() + at + explorer::kFilterLink);
      const auto children = static_cast<int32_t>(plat::LoadLE32(t.data() + at + explorer::kFilterLink + 4));
      size_t item = at + explorer::kFilterRecord;
      if (children > 0 && letter != '[') OpenItems(t, item, children, std::string(1, letter), items);
      at += next;
    }
  }
  return adapters + filters + items;
}

void Run(benchmark::State& state, bool open) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase;
  if (!sim.Start(System(state.range(0))) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  auto client = std::make_unique<IpcApplication>("BenchExplorer");
  std::string query;
  if (open) {
    // Open level by level until nothing more opens (or the request is full).
    for (int level = 0; level < 5; ++level) query = OpenEverything(Ask(*client, query));
  }
  // Two snapshots alike first: storbase keeps what comes with the
  // adapters' cards from the second request on.
  for (int i = 0; i < 2; ++i) Ask(*client, query);
  Snapshot last;
  ssabench::TracedQuestions asked;
  for (auto _ : state) {
    state.PauseTiming();
    sim.Control("trace clear");
    state.ResumeTiming();
    last = Ask(*client, query);
    if (last.status != 0) state.SkipWithError("request 550 failed");
    state.PauseTiming();
    ssabench::ShowKinds(sim);
    asked = ssabench::CountQuestions(sim.Control("trace 1000000"));
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  state.counters["tree_bytes"] = static_cast<double>(last.tree.size());
  state.counters["page_bytes"] = static_cast<double>(PageBytes(query, last));
  client.reset();
  storbase.Stop();
}

void BM_ExplorerSnapshot(benchmark::State& state) { Run(state, true); }
void BM_ExplorerSnapshot_Baseline(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_ExplorerSnapshot)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplorerSnapshot_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
