// The configuration dump of node 11's adapter through storbase, on the
// default system and on the large one: the adapter transactions of request
// 530 against the least a request of the same questions needs (each once,
// ssabench's CountQuestions) and the least its content needs, and the dump
// page's time (the request, the text, the file and the page) against request
// 530 alone, sent by a plain client in the same run.
//
// The least of the content: the adapter's VPD and filter list (2); per filter its count and
// one list page per 16 resources; per array or fast-write resource its
// attributes and, with components, its component list; per disk of the disk
// filter its inquiry data; per enclosure its four SES pages, each read
// through an open, a command and a close of its disk (12).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "base/requests.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "webcfg/pages/dumptext.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

namespace {

constexpr double kListPage = 16;
constexpr double kEnclosureTransactions = 12;

IpcApplication* g_client = nullptr;

void Forward(IpcMessage* m) {
  m->SetDestination("StorBase");
  m->SetTimeout(120000);
  if (g_client->SendAndWait(m) != 1) m->SetStatus(kIpcNotSent);
}

bool Starts(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }
double NumberAfterColon(const std::string& line) { return std::atof(line.substr(line.find(':') + 1).c_str()); }

// The least transactions, read from the dump text of the record.
double Least(const std::string& text) {
  double least = 2;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (Starts(line, "    Number of resources:")) least += 1 + static_cast<int>((NumberAfterColon(line) + kListPage - 1) / kListPage);
    else if (Starts(line, "    ATTRIBUTES") || Starts(line, "    Component list")) least += 1;
    else if (Starts(line, "    Vital Product Data")) least += 1;
    else if (Starts(line, "  Number of Pellan drawer enclosures:")) least += kEnclosureTransactions * NumberAfterColon(line);
  }
  return least;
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
  if (!sim.Start(large ? ssabench::LargeHardware() : ssabench::DefaultHardware()) || !StartStorBase(storbase)) {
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

  // One request first: its transactions and the least its record needs.
  sim.Control("trace clear");
  std::unique_ptr<IpcMessage> first(NewConfigRequest(uid));
  std::string text;
  if (client->SendAndWait(first.get()) == 1 && first->Status() == 0 && first->ReplyParamCount() > 0) {
    PageRun run(GetRequest("/ssa"));
    WriteAdapterDump(run.page, static_cast<const uint8_t*>(first->ReplyParam(0)), first->ReplyParamSize(0), text);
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
  state.counters["content_least"] = Least(text);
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
