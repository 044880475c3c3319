// The configuration dump of node 11's adapter through storbase, on the
// default system and on the large one, after two requests alike: the
// adapter transactions of request 530 against the least a request of the
// same questions needs (each once, ssabench's CountQuestions) and the least
// its content needs (benchcontent::ConfigContent, from the block and the
// hardware description), and the dump page's time (the request, the text,
// the file and the page) against request 530 alone, sent by a plain client
// in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unistd.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/reply_content.h"
#include "base/bench/storbase_run.h"
#include "base/requests.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "webcfg/pages/dumptext.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

IpcApplication* g_client = nullptr;

void Forward(IpcMessage* m) {
  m->SetDestination("StorBase");
  m->SetTimeout(120000);
  if (g_client->SendAndWait(m) != 1) m->SetStatus(kIpcNotSent);
}

IpcMessage* NewConfigRequest(const uint8_t* uid) {
  auto* m = new IpcMessage(REQ_ADAPTER_CONFIG);
  AddU32Field(*m, 11);
  AddU32Field(*m, 1);
  m->AddParam(uid, 8);
  m->SetDestination("StorBase");
  m->SetTimeout(120000);
  return m;
}

void Run(benchmark::State& state, bool page) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase;
  const bool large = state.range(0) != 0;
  const std::string hardware = large ? ssabench::LargeHardware() : ssabench::DefaultHardware();
  if (!sim.Start(hardware) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  // The dump file goes into the state directory.
  char old[4096];
  if (getcwd(old, sizeof old) == nullptr || chdir(dir.path().c_str()) != 0) {
    state.SkipWithError("no working directory");
    return;
  }
  const std::string serial = large ? "S0000011" : "S0712011";
  const std::string query = "/ssa?pageid=1&prevpgId=0&node=11&Local=1&adpsn=" + serial + "&action=Dump+Cfg";
  auto client = std::make_unique<IpcApplication>("BenchDump");
  g_client = client.get();
  SetInProcessRequests(Forward);
  const uint8_t uid[8] = {};

  // Two requests first, then one counted: its transactions and the least
  // its block needs.
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<IpcMessage> m(NewConfigRequest(uid));
    client->SendAndWait(m.get());
  }
  sim.Control("trace clear");
  std::unique_ptr<IpcMessage> first(NewConfigRequest(uid));
  std::string text;
  long content = 0;
  if (client->SendAndWait(first.get()) == 1 && first->Status() == 0 && first->ReplyParamCount() > 0) {
    PageRun run(GetRequest("/ssa"));
    WriteAdapterDump(run.page, static_cast<const uint8_t*>(first->ReplyParam(0)), first->ReplyParamSize(0), text);
    content = benchcontent::ConfigContent(std::string(static_cast<const char*>(first->ReplyParam(0)), first->ReplyParamSize(0)),
                                          ssabench::ReadHardware(hardware));
  } else {
    state.SkipWithError("request 530 failed");
  }
  ssabench::ShowKinds(sim);
  const ssabench::TracedQuestions asked = ssabench::CountQuestions(sim.Control("trace 1000000"));
  for (auto _ : state) {
    if (page) {
      PageRun run(GetRequest(query));
      run.page.DispatchPage();
      benchmark::DoNotOptimize(run.Finish().size());
    } else {
      std::unique_ptr<IpcMessage> m(NewConfigRequest(uid));
      client->SendAndWait(m.get());
      benchmark::DoNotOptimize(m->ReplyParamCount());
    }
  }
  SetInProcessRequests(nullptr);
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  state.counters["content_least"] = static_cast<double>(content);
  state.counters["dump_lines"] = static_cast<double>(std::count(text.begin(), text.end(), '\n'));
  if (chdir(old) != 0) state.SkipWithError("cannot change back");
  client.reset();
  storbase.Stop();
}

void BM_DumpPage(benchmark::State& state) { Run(state, true); }
void BM_DumpPage_Baseline(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_DumpPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DumpPage_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
