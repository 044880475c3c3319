// An is-running round trip from the configurator's event-log client (the
// request put into the proxy queue and its reply awaited, as the event-log
// menu asks whether the logger runs) against `storelogctl running` in the
// same run, both beside the simulator daemon and the logger service.
//
// The logger looks at the queue every few seconds, and the client first
// looks one second after its request, then every five: each round trip
// starts after a random pause so that together they sample every point of
// the logger's cycle. Run with repetitions; each repetition is one round
// trip, and the ratio of the medians is the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "config/errorlog.h"
#include "config/eventlog.h"
#include "config/replytimeout.h"
#include "config/storcfg.h"
#include "errlog/logrecord.h"
#include "errlog/testing/loggerservice.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"

namespace {

// The logger reads the queue at least every 3 seconds.
constexpr int kLoggerCycleMs = 3000;
// A round trip of the configurator's client longer than this waited past
// its first look, one second after the request.
constexpr double kFirstLookSeconds = 2.5;

struct Rig {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  errlog::testing::LoggerService logger;
  std::mt19937 random{std::random_device{}()};
  bool ok = false;

  Rig() {
    ok = sim.Start("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n") &&
         logger.Install(dir.path() + "/app") && logger.Start();
    if (ok) InjectInit();
  }
  ~Rig() {
    if (ok) InjectTerm();
  }
  void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % kLoggerCycleMs));
  }
};

void RoundTrips(benchmark::State& state, bool (*roundTrip)(), bool countFirstLooks) {
  Rig rig;
  if (!rig.ok) {
    state.SkipWithError("the simulator or the logger did not start");
    return;
  }
  int first = 0, all = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.Pause();
    const auto start = std::chrono::steady_clock::now();
    state.ResumeTiming();
    if (!roundTrip()) {
      state.SkipWithError("the logger did not answer");
      break;
    }
    state.PauseTiming();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    first += took.count() < kFirstLookSeconds;
    ++all;
    state.ResumeTiming();
  }
  if (countFirstLooks && all > 0) state.counters["answered_at_first_look"] = static_cast<double>(first) / all;
}

bool StorcfgAsks() {
  uint32_t sequence = 0, id = 0;
  if (SendIsRunning(&sequence, &id) != 1) return false;
  LoadReplyTimeout();
  return AwaitResponse(sequence, id, kFnRunningReply, ReplyTimeout) == ElSuccess;
}

bool StorelogctlAsks() {
  std::string said;
  return testsupport::RunProgram({STORELOGCTL_PATH, "running"}, &said) == 0;
}

void BM_IsRunning(benchmark::State& state) { RoundTrips(state, StorcfgAsks, true); }
void BM_IsRunning_Baseline(benchmark::State& state) { RoundTrips(state, StorelogctlAsks, false); }

}  // namespace

BENCHMARK(BM_IsRunning)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IsRunning_Baseline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
