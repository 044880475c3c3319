// A logger request from the back-end through the driver's proxy queue to the
// logger's worker and back, in one process on the simulator's engine, against
// the queue's own put-and-get of the same items (the request, then the
// reply). The client's waits pass on the clock seam: they cost no time and
// are reported apart, as the milliseconds the client would have slept.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "base/logger_client.h"
#include "errlog/alerts.h"
#include "errlog/logger.h"
#include "errlog/logger_io.h"
#include "errlog/nls.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transaction.h"
#include "ssalibrary/transport.h"

namespace {

// Sleeps take no time; each lets the logger's worker read what is queued.
class PumpingClock : public plat::ManualClock {
 public:
  void SleepMs(uint32_t ms) override {
    plat::ManualClock::SleepMs(ms);
    slept += ms;
    if (pump) pump();
  }
  std::function<void()> pump;
  uint64_t slept = 0;
};

struct Setup {
  Setup() {
    std::string err;
    engine.Load("adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100\n", err);
    engine.WriteDeviceMap();
    app = state.path() + "/app";
    mkdir(app.c_str(), 0755);
    testsupport::WriteFile(app + "/evnlog.nls", testsupport::ReadFile(std::string(DATA_DIR) + "/evnlog.nls"));
    testsupport::WriteFile(app + "/evnctrlf.txt", "Logfile = ssaevent.log    # x\nLogSize = 64    # x\n");
    home = getcwd(nullptr, 0);
    if (chdir(app.c_str()) != 0) return;
    SetTransportBuild(TransportBuild::Extended);
    InjectInit();
    SetLoggerExitHook([](int) {});
    ok = LoggerStartup(nullptr, &wanted);
    clock.pump = [this] { Pump(); };
  }
  ~Setup() {
    ResetLoggerForTest();
    InjectTerm();
    SetTransportBuild(TransportBuild::Standard);
    SetLoggerExitHook(nullptr);
    if (home && chdir(home) != 0) {
    }
    std::free(home);
  }
  void Pump() {
    for (;;) {
      uint8_t item[kLoggerRequestSize] = {};
      uint8_t kind = 17;
      int32_t r = IPN_ReadEvent(kProxyNode, &wanted, &kind, 0, item);
      if (IpnClass(r) == 1 && IpnApp(r) == kIpnNoItemYet) return;
      HandleLoggerItem(r, kind, item, &wanted);
    }
  }
  testsupport::TempStateDir state;
  PumpingClock clock;
  plat::ScopedClock scoped{&clock};
  qvxsim::Engine engine;
  qvxsim::InProcessDriver driver{engine};
  std::string app;
  char* home = nullptr;
  int32_t wanted = 0;
  bool ok = false;
};

void BM_StatusRequest(benchmark::State& state) {
  Setup s;
  if (!s.ok) {
    state.SkipWithError("the logger did not start");
    return;
  }
  for (auto _ : state) {
    uint32_t answer = 0;
    if (EventLoggerRequest(kFnRunning, 0, "", 0, 0, &answer, 15) != 0) {
      state.SkipWithError("no answer");
      return;
    }
  }
  state.counters["slept_ms"] = benchmark::Counter(static_cast<double>(s.clock.slept) / state.iterations());
}

// The same items through the queue: the request put and read back, the
// reply put and read back.
void BM_StatusRequest_Baseline(benchmark::State& state) {
  Setup s;
  LoggerRequest request = LoggerRequest::Make(kFnRunning);
  for (auto _ : state) {
    for (int32_t function : {kFnRunning, kFnRunningReply}) {
      request.PutU32(kReqFunction, static_cast<uint32_t>(function));
      uint32_t newest = 0;
      int16_t failing = 0;
      Transaction::ProxyPutEvent(request.bytes, kLoggerRequestSize, newest, failing);
      uint8_t item[kLoggerRequestSize];
      int32_t seq = static_cast<int32_t>(newest) + 1;
      uint8_t kind = 16;
      IPN_ReadEvent(kProxyNode, &seq, &kind, 0, item);
      benchmark::DoNotOptimize(item);
    }
  }
}

BENCHMARK(BM_StatusRequest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatusRequest_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace
