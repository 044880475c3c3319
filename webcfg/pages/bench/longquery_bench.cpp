// What a request's arguments cost the pages to read: for each family of
// pages, its worst request (64 KiB of the arguments its pages read in loops,
// posted as a form) against a plain request of the same page, through the
// web host with the plug-in and storbase and through storwebd, beside the
// simulator's default system and the real event logger. Both requests go
// the same road, one after the other in each iteration; the ratio of the
// medians is what the long query adds, and stays small only while reading
// arguments costs time in proportion to the request's size.
//
// The benchmark's argument pairs are (family, server): server 0 is the web
// host, 1 storwebd. The counter `arguments` is the number of arguments sent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "base/requests.h"
#include "errlog/testing/loggerservice.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/testsupport/benchrun.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "webcfg/pages/bench/disk_error_log.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

constexpr size_t kLongBody = 65536;  // the most a request may carry
constexpr char kServerKey[] = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters";
constexpr char kPassword[] = "l0ngQuery";
constexpr const char* kAdapter = "node=11&Local=1&adpsn=S0712011";

// A family of pages: the plain query of one of its pages, and what its worst
// request adds: `head` once, then `repeat` over and over to 64 KiB. The form
// token goes into both requests of a family whose page reads its loops only
// for an action or shows message lines only a request with it may carry.
struct Family {
  const char* name;
  std::string plain;
  std::vector<std::string> head;
  std::vector<std::string> repeat;
  bool storwebdOnly = false;
  bool token = false;
};

std::vector<Family> Families() {
  const std::string adapter = kAdapter;
  std::vector<Family> f;
  // The explorer: every adapter the request may name, each with every
  // filter, none of them a letter.
  f.push_back({"explorer", "pageid=30&adp=S0712011&filter=C", std::vector<std::string>(66, "adp=S0712011"),
               {"filter="}});
  // The adapter list: the page id and the message lines of a redirect.
  f.push_back({"adapters", "pageid=0", {}, {"pageid=0", "Error=e", "Warning=w", "Info=i"}, false, true});
  // The resource list: the state that travels from page to page, which the
  // page reads and takes out again.
  f.push_back({"resources", "pageid=4&prevpgId=3&" + adapter + "&filter=K", {},
               {"pageid=4", "prevpgId=3", "node=11", "Local=1", "adpsn=S0712011", "filter=K", "Error=e"}, false, true});
  f.push_back({"pools", "pageid=25&prevpgId=24&" + adapter + "&filter=Y&hpId=A0", {},
               {"pageid=25", "prevpgId=24", "node=11", "Local=1", "adpsn=S0712011", "filter=Y", "hpId=A0"}});
  f.push_back({"enclosures", "pageid=27&prevpgId=3&" + adapter, {},
               {"pageid=27", "prevpgId=3", "node=11", "Local=1", "adpsn=S0712011", "elid=0"}});
  // The event log analysis with devices ticked.
  f.push_back({"logger", "pageid=17&prevpgId=15", {}, {"pageid=17", "event=ACD000000000000D", "event="}});
  // A user's record with every address ticked for a reset.
  Family security{"security", "pageid=32&srcd=admin&action=Reset%20IP%20Address", {}, {"scrip=16777343", "srcd=admin"}};
  security.storwebdOnly = true;
  security.token = true;
  f.push_back(security);
  return f;
}

// The simulator, the event logger, storbase with the web host, and
// storwebd, started once for every benchmark of the run.
struct World {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  errlog::testing::LoggerService logger;
  testsupport::ChildProcess storbase, host;
  uint16_t hostPort = 0;
  uint16_t serverPort = 0;
  std::string hostToken, serverToken;
  std::string problem;

  World() {
    if (!logger.Install(dir.path() + "/logger") || !WriteDiskErrorLog(logger.appDir() + "/ssaevent.log", 200, 20, 2000))
      problem = "the event logger could not be installed";
    else if (!sim.StartDefault()) problem = "the simulator did not start";
    else if (!StartStorBase(storbase)) problem = "storbase did not start";
    else if (!StartLogger()) problem = "the event logger did not start";
    else if ((hostPort = StartHostHere()) == 0) problem = "the web host did not start";
    else if (!StartServer()) problem = "storwebd did not start";
    if (!problem.empty()) return;
    hostToken = testsupport::FormTokenIn(Ask(0, "POST", "pageid=0"));
    serverToken = testsupport::FormTokenIn(Ask(1, "POST", "pageid=0"));
    if (hostToken.empty() || serverToken.empty()) problem = "no form token";
  }
  ~World() {
    if (serverPort != 0) testsupport::RunProgram({SCCTL_PATH, "stop", "SSADVN"});
    if (host.Running()) host.Stop();
    logger.Stop();
    if (storbase.Running()) storbase.Stop();
  }

  bool StartLogger() {
    IpcApplication client("BenchLongQuery");
    IpcMessage start(REQ_LOGGER_START);
    start.SetDestination("StorBase");
    start.SetTimeout(60000);
    const uint8_t budget[4] = {30, 0, 0, 0};
    start.AddParam(budget, 4);
    return client.SendAndWait(&start) == 1 && start.Status() == 0;
  }

  uint16_t StartHostHere() {
    const std::string site = dir.path() + "/site";
    mkdir(site.c_str(), 0755);
    return StartHost(host, dir.path(), site, STORPAGES_PATH, "pages");
  }

  bool StartServer() {
    const std::string web = dir.path() + "/web";
    mkdir(web.c_str(), 0700);
    serverPort = testsupport::FreeLoopbackPort();
    plat::RegKey key;
    if (serverPort == 0 || plat::RegKey::Create(kServerKey, key) != 0) return false;
    key.SetString("AppDirectory", web);
    key.SetString("AppPortNumber", std::to_string(serverPort));
    key.SetString("AppBindAddress", "127.0.0.1");
    const std::string input = dir.path() + "/pw.txt";
    testsupport::WriteFile(input, std::string(kPassword) + "\n");
    return testsupport::RunProgram({"/bin/sh", "-c", std::string(STORWEBUSER_PATH) + " add admin admin < " + input}) ==
               0 &&
           testsupport::RunProgram({SCCTL_PATH, "create", "SSADVN", STORWEBD_PATH}) == 0 &&
           testsupport::RunProgram({SCCTL_PATH, "start", "SSADVN"}) == 0;
  }

  // The whole answer of a request to the web host (0) or storwebd (1) with
  // `body` as its form.
  std::string Ask(int server, const char* method, const std::string& body) const {
    const uint16_t port = server == 0 ? hostPort : serverPort;
    const int s = testsupport::ConnectLoopback(port);
    if (s < 0) return "";
    std::string request = std::string(method) + " /ssa HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (server == 1) request += "Authorization: Basic " + testsupport::Base64(std::string("admin:") + kPassword) + "\r\n";
    request += "Content-type: application/x-www-form-urlencoded\r\nContent-length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = testsupport::ReadUntilClosed(s);
    close(s);
    return answer;
  }
};

World* g_world = nullptr;

// The form of the plain request, or of the worst: the plain query, the
// head, then the repeated arguments as long as they fit; the page's own id
// last, as a form sends it, so that the same page answers both.
std::string Body(const Family& family, const std::string& token, bool worst, size_t& arguments) {
  std::string body = family.plain;
  if (!token.empty()) body += "&ftoken=" + token;
  arguments = 1;
  for (char c : body) arguments += c == '&';
  if (!worst) return body;
  const std::string pageArg = body.substr(0, body.find('&'));
  const size_t room = kLongBody - pageArg.size() - 1;
  for (const std::string& a : family.head) {
    body += "&" + a;
    ++arguments;
  }
  for (size_t i = 0;; ++i) {
    const std::string& a = family.repeat[i % family.repeat.size()];
    if (body.size() + 1 + a.size() > room) break;
    body += "&" + a;
    ++arguments;
  }
  body += "&" + pageArg;
  return body;
}

// Each iteration sends both requests and times one: the worst request for
// the benchmark, the plain one for its baseline. Both thus meet the same
// load of the machine, which changes far faster than the runs follow one
// another.
void Run(benchmark::State& state, bool worst) {
  const std::vector<Family> families = Families();
  const Family& family = families[static_cast<size_t>(state.range(0))];
  const int server = static_cast<int>(state.range(1));
  state.SetLabel(std::string(family.name) + (server == 0 ? " web host" : " storwebd"));
  if (g_world == nullptr || !g_world->problem.empty()) {
    state.SkipWithError(g_world ? g_world->problem.c_str() : "no system");
    return;
  }
  size_t arguments = 0, untimedArguments = 0;
  const std::string token = family.token ? (server == 0 ? g_world->hostToken : g_world->serverToken) : "";
  const std::string timed = Body(family, token, worst, arguments);
  const std::string other = Body(family, token, !worst, untimedArguments);
  // A page, or the redirect an action answers with.
  auto answered = [](const std::string& answer) {
    return answer.compare(0, 12, "HTTP/1.0 200") == 0 || answer.compare(0, 12, "HTTP/1.0 302") == 0;
  };
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const bool otherAnswered = answered(g_world->Ask(server, "POST", other));
    state.ResumeTiming();
    const std::string answer = g_world->Ask(server, "POST", timed);
    if (!answered(answer) || !otherAnswered) {
      state.SkipWithError(("no page: " + answer.substr(0, 200)).c_str());
      break;
    }
    bytes = static_cast<double>(answer.size());
  }
  state.counters["arguments"] = static_cast<double>(arguments);
  state.counters["bytes"] = bytes;
}

void BM_LongQuery(benchmark::State& state) { Run(state, true); }
void BM_LongQuery_Baseline(benchmark::State& state) { Run(state, false); }

// A family of storwebd's pages alone has no pair through the web host.
void Pairs(benchmark::internal::Benchmark* b) {
  const std::vector<Family> families = Families();
  for (int64_t family = 0; family < static_cast<int64_t>(families.size()); ++family)
    for (int64_t server = families[static_cast<size_t>(family)].storwebdOnly ? 1 : 0; server < 2; ++server)
      b->Args({family, server});
}

}  // namespace

BENCHMARK(BM_LongQuery)->Apply(Pairs)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);
BENCHMARK(BM_LongQuery_Baseline)->Apply(Pairs)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.2);

int main(int argc, char** argv) {
  World world;
  g_world = &world;
  const int status = testsupport::RunBenchmarks(argc, argv);
  g_world = nullptr;
  return status;
}
