// The event logger's pages beside the real logger, storbase and the
// simulator, over a log of 10,000 disk events from 200 disks: the analysis
// page against the logger's own analysis of the same log, asked through the
// proxy queue by storbase's request 460, and the view page against reading a
// file of the view's text. The ratio of the medians is what the pages add.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "base/requests.h"
#include "errlog/testing/loggerservice.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "webcfg/pages/bench/disk_error_log.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

// kEvents and kDevices together set the last serial: device 199 is 0xC7, so the last serial is
// "ACD000000C7000D", and the analysis page is checked for it.
constexpr int kEvents = 10000;
constexpr int kDevices = 200;
// kBudget goes into every request Ask sends and into the site's ssatout.bin. This gives the pages
// and the direct requests the same budget.
constexpr uint32_t kBudget = 30;

// Each piece is started in dependency order. ok turns true only when the web host reports a port,
// so any early return leaves it false and the benchmark skips.
struct System {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  errlog::testing::LoggerService logger;
  testsupport::ChildProcess storbase, host;
  std::unique_ptr<IpcApplication> client;
  uint16_t port = 0;
  bool ok = false;

  System() {
    // The log must exist before REQ_LOGGER_START. With a span of kEvents/4 = 2500 s, event i is
    // stamped now-3600+i*2500/10000 in integer math: i=0..3 share one second and i=4 is one second
    // later, so the last event falls 1101 s before now.
    if (!logger.Install(dir.path() + "/app") ||
        !WriteDiskErrorLog(logger.appDir() + "/ssaevent.log", kEvents, kDevices, kEvents / 4))
      return;
    if (!sim.Start("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n") ||
        !StartStorBase(storbase))
      return;
    client = std::make_unique<IpcApplication>("BenchLoggerPages");
    if (Ask(REQ_LOGGER_START).Status() != 0) return;
    const std::string site = dir.path() + "/site";
    mkdir(site.c_str(), 0755);
    // A budget long enough for the analysis of the whole log.
    const uint8_t budget[4] = {kBudget, 0, 0, 0};
    // These are the same four little-endian bytes that AddBudget would store for 30.
    testsupport::WriteFile(site + "/ssatout.bin", std::string(reinterpret_cast<const char*>(budget), 4));
    port = StartHost(host, dir.path(), site, STORPAGES_PATH, "pages");
    ok = port != 0;
  }
  // Only a created client can carry the stop request, and that request's budget is 0. The client
  // is released before the host and storbase processes are stopped.
  ~System() {
    if (client) {
      IpcMessage stop(REQ_LOGGER_STOP);
      AddBudget(stop, 0);
      client->SendAndWait(&stop);
    }
    client.reset();
    if (host.Running()) host.Stop();
    if (storbase.Running()) storbase.Stop();
    // The predicate never holds, so this is a fixed pause of WaitFor's whole timeout.
    testsupport::WaitFor([] { return false; }, 1000);
  }
  static void AddBudget(IpcMessage& m, uint32_t budget) {
    uint8_t b[4];
    plat::StoreLE32(b, budget);
    m.AddParam(b, 4);
  }
  // The static pointer is shared by every System. The returned reference stays valid only until
  // the next Ask call deletes it.
  IpcMessage& Ask(uint32_t code) {
    static IpcMessage* last = nullptr;
    delete last;
    last = new IpcMessage(code);
    last->SetDestination("StorBase");
    last->SetTimeout(120000);
    AddBudget(*last, kBudget);
    client->SendAndWait(last);
    return *last;
  }
};

// The analysis page, or request 460 asked of storbase directly.
void Analysis(benchmark::State& state, bool page) {
  System system;
  if (!system.ok) {
    state.SkipWithError("the system did not start");
    return;
  }
  double bytes = 0;
  for (auto _ : state) {
    if (page) {
      const std::string answer = Fetch(system.port, "/ssa?pageid=17&prevpgId=15");
      // The answer must contain the serial of the last device, 199 % 200, to show that the table
      // covers the whole log.
      if (answer.find("ACD000000C7000D") == std::string::npos) state.SkipWithError("no analysis table");
      bytes = static_cast<double>(answer.size());
    } else {
      IpcMessage& m = system.Ask(REQ_LOGGER_ANALYSE);
      // The reply needs at least two parameters, because its size is taken from parameter 1.
      if (m.Status() != 0 || m.ReplyParamCount() < 2) state.SkipWithError("the logger did not analyse");
      bytes = static_cast<double>(m.ReplyParamSize(1));
    }
  }
  state.counters["bytes"] = bytes;
}

// The view page, or reading a file of the view's text.
void View(benchmark::State& state, bool page) {
  System system;
  if (!system.ok) {
    state.SkipWithError("the system did not start");
    return;
  }
  const std::string file = system.dir.path() + "/view.txt";
  // The view is asked for once, outside the timing. The baseline then reads exactly the text the
  // logger produced.
  IpcMessage& m = system.Ask(REQ_LOGGER_VIEW);
  if (m.Status() != 0 || m.ReplyParamCount() < 2) {
    state.SkipWithError("the logger wrote no view");
    return;
  }
  testsupport::WriteFile(file, std::string(static_cast<const char*>(m.ReplyParam(1)), m.ReplyParamSize(1)));
  double bytes = 0;
  for (auto _ : state) {
    if (page) {
      const std::string answer = Fetch(system.port, "/ssa?pageid=16&prevpgId=15");
      if (answer.find("</pre>") == std::string::npos) state.SkipWithError("no view");
      bytes = static_cast<double>(answer.size());
    } else {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      bytes = static_cast<double>(text.str().size());
    }
  }
  state.counters["bytes"] = bytes;
}

void BM_AnalysisPage(benchmark::State& state) { Analysis(state, true); }
void BM_AnalysisPage_Baseline(benchmark::State& state) { Analysis(state, false); }
void BM_ViewPage(benchmark::State& state) { View(state, true); }
void BM_ViewPage_Baseline(benchmark::State& state) { View(state, false); }

}  // namespace

// Each benchmark runs five fixed iterations on wall-clock time, since the work happens in other
// processes.
BENCHMARK(BM_AnalysisPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AnalysisPage_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewPage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ViewPage_Baseline)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
