// A request and its reply between two processes through the IPC layer,
// against a plain Unix-socket exchange of the same bytes between two
// processes, with the times the client process went to sleep per round
// trip. Prints the ratio of the medians.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "appfw/ipcapplication.h"
#include "platform/unixsock.h"
#include "platform/testsupport/benchrun.h"
#include "platform/testsupport/testsupport.h"

namespace {

// A request like the pages send: node, local flag and SSA UID.
void FillRequest(IpcMessage& m) {
  uint32_t node = 11, local = 1;
  uint8_t uid[8] = {0x50, 0x05, 0x07, 0x6a, 0x01, 0x02, 0x03, 0x04};
  m.SetDestination("BenchPeer");
  m.AddParam(&node, 4);
  m.AddParam(&local, 4);
  m.AddParam(uid, 8);
}

// The times this process's threads went to sleep waiting, per round trip
// since `before`: the plain exchange waits once, for the reply; through the
// IPC layer a sender waiting on an event reads its reply on the connection it
// sent the request on, and waits as often.
long VoluntarySwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw;
}

void CountWaits(benchmark::State& state, long before) {
  if (state.iterations() > 0)
    state.counters["waits_per_round_trip"] =
        static_cast<double>(VoluntarySwitches() - before) / static_cast<double>(state.iterations());
}

void BM_IpcRoundTrip(benchmark::State& state) {
  testsupport::TempStateDir dir;
  testsupport::ChildProcess peer;
  if (!peer.Start({IPC_TEST_PEER, "BenchPeer"}) ||
      !testsupport::WaitFor([] { return ServiceNodeExists("BenchPeer") != 0; })) {
    state.SkipWithError("peer did not start");
    return;
  }
  {
    IpcApplication app("BenchClient");
    const long before = VoluntarySwitches();
    for (auto _ : state) {
      IpcMessage m(1);
      FillRequest(m);
      if (app.SendAndWait(&m) != 1 || m.Status() != 1) {
        state.SkipWithError("request failed");
        break;
      }
    }
    CountWaits(state, before);
  }
  peer.Stop();
}

// The same bytes over one kept connection: the client writes the request's
// wire form, the other process reads it whole and writes back as many bytes.
void BM_SocketRoundTrip(benchmark::State& state) {
  // Header 32, sender "BenchClient" 12, destination "BenchPeer" 10, three
  // sizes 12, fields 16; the reply has the same names swapped and the same
  // fields.
  const uint32_t requestSize = 32 + 12 + 10 + 12 + 16, replySize = requestSize;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  pid_t child = fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string in(requestSize, '\0'), out(replySize, 'r');
    while (plat::ReadAll(fds[1], in.data(), in.size()))
      if (!plat::WriteAll(fds[1], out.data(), out.size())) break;
    _exit(0);
  }
  ::close(fds[1]);
  std::string request(requestSize, 'q'), reply(replySize, '\0');
  const long before = VoluntarySwitches();
  for (auto _ : state) {
    if (!plat::WriteAll(fds[0], request.data(), request.size()) ||
        !plat::ReadAll(fds[0], reply.data(), reply.size())) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  CountWaits(state, before);
  ::close(fds[0]);
  waitpid(child, nullptr, 0);
}

BENCHMARK(BM_SocketRoundTrip)->Repetitions(testsupport::Repetitions(9))->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_IpcRoundTrip)->Repetitions(testsupport::Repetitions(9))->ReportAggregatesOnly(true)->UseRealTime();

// Keeps the medians to print their ratio at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  MedianReporter reporter;
  const int status = testsupport::RunBenchmarks(argc, argv, &reporter);
  auto ipc = reporter.medians.find("BM_IpcRoundTrip");
  auto plain = reporter.medians.find("BM_SocketRoundTrip");
  if (ipc != reporter.medians.end() && plain != reporter.medians.end() && plain->second > 0)
    std::printf("ratio of medians (IPC layer / plain socket): %.2f\n", ipc->second / plain->second);
  return status;
}
