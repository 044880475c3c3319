// The logical view page through storbase on the default system and on the
// large one (after two pages alike): the storbase requests and adapter
// transactions one page costs against the least its requests need (each of
// a request's questions once, ssabench's CountQuestions, summed over the
// requests) and against the least its content needs, counted from the
// replies (the filter list, and per list a count, one page per 16
// resources and what each record holds, benchcontent::ListContent); the
// most times one request read one filter's list; and its wall time against
// the same requests sent by a plain client in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/reply_content.h"
#include "base/bench/storbase_run.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

struct Request {
  uint32_t code;
  std::vector<std::string> fields;
};

// The page's requests go through here to storbase, so that they can be
// counted, kept for the plain client, and weighed by what they hold.
IpcApplication* g_client = nullptr;
std::vector<Request> g_sent;
double g_least = 0;  // the transactions the replies' content needs
benchcontent::AdapterLists g_lists;  // node 11's
// While the first page is counted: the simulator, whose trace is read after
// each request, and what the requests asked of it.
qvxsim::testing::SimDaemon* g_sim = nullptr;
ssabench::TracedQuestions g_asked;
long g_mostListReads = 0;  // of one filter in one request

void Forward(IpcMessage* m) {
  Request r{m->Code(), {}};
  for (uint32_t i = 0; i < m->ParamCount(); ++i)
    r.fields.emplace_back(static_cast<const char*>(m->Param(i)), m->ParamSize(i));
  g_sent.push_back(r);
  m->SetDestination("StorBase");
  m->SetTimeout(120000);
  if (g_sim) g_sim->Control("trace clear");
  if (g_client->SendAndWait(m) != 1) m->SetStatus(kIpcNotSent);
  if (g_sim) {
    // Each request counted on its own.
    ssabench::ShowKinds(*g_sim);
    const std::string trace = g_sim->Control("trace 1000000");
    const ssabench::TracedQuestions q = ssabench::CountQuestions(trace);
    g_asked.requests += q.requests;
    g_asked.least += q.least;
    g_mostListReads = std::max(g_mostListReads, ssabench::MostListReads(trace));
  }
  if (m->Status() != 0 || m->ReplyParamCount() == 0) return;
  if (m->Code() == REQ_RESOURCE_LIST || m->Code() == REQ_RESOURCES_BY_STATE) {
    const auto* list = static_cast<const uint8_t*>(m->ReplyParam(0));
    const uint32_t size = m->ReplyParamSize(0);
    const uint32_t n = size >= 4 ? plat::LoadLE32(list) : 0;
    const char letter = r.fields.size() > 3 && r.fields[3].size() >= 1 ? r.fields[3][0] : 0;
    g_least += benchcontent::ListContent(list + 4, size >= 4 ? size - 4 : 0, n, letter, g_lists);
  }
}

constexpr const char* kQuery = "/ssa?pageid=3&prevpgId=1&node=11&Local=1&adpsn=";

void Run(benchmark::State& state, bool page) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase;
  const bool large = state.range(0) != 0;
  if (!sim.Start(large ? ssabench::LargeHardware() : ssabench::DefaultHardware()) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  const std::string serial = large ? "S0000011" : "S0712011";  // node 11's adapter
  g_lists = benchcontent::AdapterListsOf(ssabench::ReadHardware(large ? ssabench::LargeHardware() : ssabench::DefaultHardware()), serial);
  auto client = std::make_unique<IpcApplication>("BenchLogical");
  g_client = client.get();
  SetInProcessRequests(Forward);
  // Two pages first, as the pages come one after another: storbase keeps
  // what comes with the adapters' cards from the second request on.
  for (int i = 0; i < 2; ++i) {
    PageRun run(GetRequest(kQuery + serial));
    run.page.DispatchPage();
  }
  // Then one page: the requests the plain client sends, and the counts.
  g_sent.clear();
  g_least = 0;
  g_asked = {};
  g_mostListReads = 0;
  g_sim = &sim;
  {
    PageRun run(GetRequest(kQuery + serial));
    if (run.page.DispatchPage() != 0) state.SkipWithError("the logical view failed");
  }
  g_sim = nullptr;
  const std::vector<Request> requests = g_sent;
  const double least = g_least + 1;  // and the filter list's own
  const ssabench::TracedQuestions asked = g_asked;
  for (auto _ : state) {
    if (page) {
      PageRun run(GetRequest(kQuery + serial));
      run.page.DispatchPage();
      benchmark::DoNotOptimize(run.Finish().size());
    } else {
      for (const Request& r : requests) {
        IpcMessage m(r.code);
        m.SetDestination("StorBase");
        m.SetTimeout(120000);
        for (const std::string& f : r.fields) m.AddParam(f.data(), static_cast<uint32_t>(f.size()));
        client->SendAndWait(&m);
      }
    }
  }
  SetInProcessRequests(nullptr);
  state.counters["requests"] = static_cast<double>(requests.size());
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  state.counters["content_least"] = least;
  state.counters["most_list_reads"] = static_cast<double>(g_mostListReads);
  client.reset();
  storbase.Stop();
}

void BM_LogicalViewPage(benchmark::State& state) { Run(state, true); }
void BM_LogicalViewPage_Baseline(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_LogicalViewPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicalViewPage_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
