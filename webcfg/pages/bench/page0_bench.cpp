// The adapter list (page 0) fetched from the web host with the plug-in,
// storbase and the simulator, against request 100 asked of storbase directly
// in the same run, on the default system and on the large one; and fetched
// from storwebd, against request 100 run through the same dispatcher in the
// benchmark's own process: the ratio of the medians is what the page and its
// HTTP add to the request it sends. All count the adapter transactions the
// simulator executed (from its trace) and the least a request of the same
// questions needs (each once, ssabench's CountQuestions).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "base/dispatcher.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/bench/benchsim.h"
#include "ssalibrary/inject.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

// One fetch of the page (`page`) or one request 100: the bytes it brought,
// 0 when it failed.
size_t Once(bool page, uint16_t port, IpcApplication& client) {
  if (page) {
    const std::string answer = Fetch(port, "/ssa?pageid=0");
    return answer.find("</html>") != std::string::npos && answer.find("adpsn=") != std::string::npos ? answer.size()
                                                                                                      : 0;
  }
  IpcMessage m(100);
  m.SetDestination("StorBase");
  m.SetTimeout(60000);
  if (client.SendAndWait(&m) != 1 || m.Status() != 0 || m.ReplyParamCount() < 2) return 0;
  return m.ReplyParamSize(0);
}

void Run(benchmark::State& state, bool page) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase, host;
  const std::string hardware = state.range(0) == 0 ? ssabench::DefaultHardware() : ssabench::LargeHardware();
  if (!sim.Start(hardware) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  const std::string site = dir.path() + "/site";
  mkdir(site.c_str(), 0755);
  const uint16_t port = page ? StartHost(host, dir.path(), site, STORPAGES_PATH, "pages") : 0;
  auto client = std::make_unique<IpcApplication>("BenchAdapterList");
  if (Once(page, port, *client) == 0) {
    state.SkipWithError("no adapter list");
    return;
  }
  ssabench::TracedQuestions asked;
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim.Control("trace clear");
    state.ResumeTiming();
    bytes = static_cast<double>(Once(page, port, *client));
    if (bytes == 0) state.SkipWithError("the adapter list failed");
    state.PauseTiming();
    asked = ssabench::CountQuestions(sim.Control("trace 1000000"));
    state.ResumeTiming();
  }
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  state.counters["bytes"] = bytes;
  client.reset();
  if (host.Running()) host.Stop();
  storbase.Stop();
}

void BM_AdapterListPage(benchmark::State& state) { Run(state, true); }
void BM_AdapterListPage_Baseline(benchmark::State& state) { Run(state, false); }

// storwebd runs the back-end's request functions in its own process: its
// page against request 100 run here through the same dispatcher, on the
// same simulator.
constexpr char kServerKey[] = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters";
constexpr char kPassword[] = "b3nchPw";

struct Server {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  uint16_t port = 0;
  bool ok = false;

  Server(int64_t which, bool start) {
    if (!sim.Start(which == 0 ? ssabench::DefaultHardware() : ssabench::LargeHardware())) return;
    if (!start) {
      ok = true;
      return;
    }
    const std::string web = dir.path() + "/web";
    mkdir(web.c_str(), 0700);
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
    close(probe);
    plat::RegKey key;
    if (port == 0 || plat::RegKey::Create(kServerKey, key) != 0) return;
    key.SetString("AppDirectory", web);
    key.SetString("AppPortNumber", std::to_string(port));
    key.SetString("AppBindAddress", "127.0.0.1");
    const std::string input = dir.path() + "/pw.txt";
    testsupport::WriteFile(input, std::string(kPassword) + "\n");
    std::string said;
    ok = testsupport::RunProgram({"/bin/sh", "-c", std::string(STORWEBUSER_PATH) + " add admin admin < " + input}, &said) == 0 &&
         testsupport::RunProgram({SCCTL_PATH, "create", "SSADVN", STORWEBD_PATH}) == 0 &&
         testsupport::RunProgram({SCCTL_PATH, "start", "SSADVN"}) == 0;
  }
  ~Server() {
    if (port) testsupport::RunProgram({SCCTL_PATH, "stop", "SSADVN"});
  }

  // The page as the administrator asks for it: its bytes, 0 when it failed.
  size_t Page() const {
    int s = testsupport::ConnectLoopback(port);
    if (s < 0) return 0;
    const std::string request =
        "GET /ssa?pageid=0 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nAuthorization: Basic " + testsupport::Base64("admin:" + std::string(kPassword)) +
        "\r\n\r\n";
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string answer = testsupport::ReadUntilClosed(s);
    close(s);
    return answer.find("</html>") != std::string::npos && answer.find("adpsn=") != std::string::npos ? answer.size()
                                                                                                      : 0;
  }
};

// Request 100 through the dispatcher storwebd runs it with: the bytes of its
// list, 0 when it failed.
size_t InProcess() {
  IpcMessage m(100);
  StorBaseDispatch(&m);
  return m.Status() == 0 && m.ReplyParamCount() >= 2 ? m.ReplyParamSize(0) : 0;
}

void RunServer(benchmark::State& state, bool page) {
  Server server(state.range(0), page);
  if (!server.ok) {
    state.SkipWithError("the server did not start");
    return;
  }
  if (!page) InjectInit();
  ssabench::TracedQuestions asked;
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server.sim.Control("trace clear");
    state.ResumeTiming();
    bytes = static_cast<double>(page ? server.Page() : InProcess());
    if (bytes == 0) state.SkipWithError("the adapter list failed");
    state.PauseTiming();
    asked = ssabench::CountQuestions(server.sim.Control("trace 1000000"));
    state.ResumeTiming();
  }
  if (!page) InjectTerm();
  state.counters["transactions"] = static_cast<double>(asked.requests);
  state.counters["least"] = static_cast<double>(asked.least);
  state.counters["bytes"] = bytes;
}

void BM_StorwebdAdapterListPage(benchmark::State& state) { RunServer(state, true); }
void BM_StorwebdAdapterListPage_Baseline(benchmark::State& state) { RunServer(state, false); }

}  // namespace

BENCHMARK(BM_AdapterListPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdapterListPage_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorwebdAdapterListPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StorwebdAdapterListPage_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
