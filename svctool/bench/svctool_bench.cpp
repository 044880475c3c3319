// Starting the web server with svctool against starting its program
// directly, in the same run: the time until the first answer on its port,
// and until svctool itself returns, each as a ratio against the time from
// starting storwebd directly to its first answer.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"

namespace {

using Clock = std::chrono::steady_clock;

// One request answered on the port.
bool Answers(uint16_t port) {
  int fd = testsupport::ConnectLoopback(port);
  if (fd < 0) return false;
  const char request[] = "GET /ssa?pageid=0 HTTP/1.0\r\n\r\n";
  bool sent = send(fd, request, sizeof request - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof request - 1);
  std::string answer = sent ? testsupport::ReadUntilClosed(fd) : "";
  close(fd);
  return answer.rfind("HTTP/1.0 ", 0) == 0;
}

void WaitForAnswer(uint16_t port) {
  while (!Answers(port)) usleep(2000);
}

int Svctool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{SVCTOOL_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  return testsupport::RunProgram(argv, &out, true);
}

// The simulator and the web server installed with svctool, for the whole run.
struct System {
  System() {
    sim.StartDefault();
    dir = state.path() + "/web";
    mkdir(dir.c_str(), 0755);
    symlink(STORWEBD_PATH, (dir + "/storwebd").c_str());
    port = testsupport::FreeLoopbackPort();
    Svctool({"-i", "dvn", dir, std::to_string(port)});
  }
  ~System() { Svctool({"-e", "dvn"}); }
  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;
  std::string dir;
  uint16_t port = 0;
};

System& TheSystem() {
  static System system;
  return system;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// svctool -b dvn; `toReturn` picks what is timed: its own return, or the
// first answer of the server.
void StartWithSvctool(benchmark::State& state, bool toReturn) {
  System& s = TheSystem();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    testsupport::ChildProcess svctool;
    svctool.Start({SVCTOOL_PATH, "-b", "dvn"});
    WaitForAnswer(s.port);
    const auto answered = Clock::now();
    svctool.Wait();
    const auto returned = Clock::now();
    state.SetIterationTime(Seconds(t0, toReturn ? returned : answered));
    Svctool({"-e", "dvn"});
  }
}

void BM_SvctoolStartToAnswer(benchmark::State& state) { StartWithSvctool(state, false); }
void BM_SvctoolStartToReturn(benchmark::State& state) { StartWithSvctool(state, true); }

// storwebd started directly (as the service it is), its port polled.
void DirectStart(benchmark::State& state) {
  System& s = TheSystem();
  setenv("SSA_SERVICE_NAME", "SSADVN", 1);
  for (auto _ : state) {
    const auto t0 = Clock::now();
    testsupport::ChildProcess server;
    server.Start({STORWEBD_PATH}, s.state.path() + "/direct.log");
    WaitForAnswer(s.port);
    state.SetIterationTime(Seconds(t0, Clock::now()));
    server.Stop(SIGTERM);
  }
  unsetenv("SSA_SERVICE_NAME");
}

void BM_SvctoolStartToAnswer_Baseline(benchmark::State& state) { DirectStart(state); }
void BM_SvctoolStartToReturn_Baseline(benchmark::State& state) { DirectStart(state); }

}  // namespace

BENCHMARK(BM_SvctoolStartToAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SvctoolStartToAnswer_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SvctoolStartToReturn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SvctoolStartToReturn_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
