// The event log's append against plain writes of the same bytes, and an
// event storm logged and analysed by the worker into a full log of growing
// size, 16 KB to 2 MB. The analysis of each event counts its device's
// records, which the log's index finds without reading the rest of the log:
// the storm should cost about the same on every log (BM_Storm/2048 against
// BM_Storm/16), as it does without the analysis (BM_Storm_Baseline).
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "errlog/logfile.h"
#include "errlog/logger.h"
#include "errlog/logrecord.h"
#include "errlog/nls.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"

namespace {

constexpr int32_t kAppendLogSize = 1024 * 1024;
constexpr int kStormEvents = 10000;

uint8_t g_record[kLogRecordSize];

// One append of a 64-byte record into a 1 MB log that wraps.
void BM_Append(benchmark::State& state) {
  testsupport::TempStateDir dir;
  std::string path = dir.path() + "/bench.log";
  LOG_Open(0, path.c_str(), kAppendLogSize);
  std::memset(g_record, 'C', sizeof g_record);
  for (auto _ : state) {
    LogResult r = LOG_Append(kLogRecordSize, g_record);
    if (r.cls) state.SkipWithError("append failed");
  }
  LOG_Close();
  state.SetItemsProcessed(state.iterations());
}

// The bytes an append puts on disk (header, two links, record links and
// data), written with plain positioned writes to a file kept open.
void BM_Append_Baseline(benchmark::State& state) {
  testsupport::TempStateDir dir;
  std::string path = dir.path() + "/plain.log";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0640);
  uint8_t head[16] = {}, link[8] = {};
  uint64_t at = 16;
  for (auto _ : state) {
    if (at + 72 > static_cast<uint64_t>(kAppendLogSize)) at = 16;
    bool ok = pwrite(fd, head, 16, 0) == 16 && pwrite(fd, link, 4, at + 4) == 4 && pwrite(fd, link, 4, 16) == 4 &&
              pwrite(fd, link, 8, at) == 8 && pwrite(fd, g_record, 64, at + 8) == 64;
    if (!ok) state.SkipWithError("write failed");
    at += 72;
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations());
}

// A full log of `kb` kilobytes, then 10,000 adapter events handled as the
// worker handles them: logged, analysed (an alert flag is set) and matched
// against the POPUP patterns. With `analyse` false the alert flags are off.
void Storm(benchmark::State& state, bool analyse) {
  testsupport::TempStateDir dir;
  InitMessageArgCounts();
  NLS_Load(std::string(ERRLOG_DATA) + "/evnlog.nls", kLoggerMessageCount, g_Messages);
  const int32_t size = static_cast<int32_t>(state.range(0)) * 1024;
  std::string path = dir.path() + "/storm.log";
  g_Config = LoggerConfig{};
  g_Config.alertFlags = analyse ? kAlertSnmp : 0;
  uint8_t ev[kLoggerRequestSize] = {};
  ev[kEvDeviceKind] = kDeviceDisk;
  ev[kEvType] = 4;
  plat::StoreLE32(ev + kEvDataLength, 36);
  ev[kEvData + 20] = 0x31;
  ev[kEvData + 21] = 0x10;
  auto event = [&](int i) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "STORM%010d", i);
    std::memcpy(ev + kEvSerial, serial, 15);
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    LOG_Open(0, path.c_str(), size);
    for (int i = 0; i < size / 72 + 1; ++i) {
      event(-i);
      std::memcpy(g_record + kRecSerial, ev + kEvSerial, 15);
      g_record[kRecKind] = 'C';
      g_record[kRecType] = 4;
      LOG_Append(kLogRecordSize, g_record);
    }
    int32_t seq = 1;
    state.ResumeTiming();
    for (int i = 0; i < kStormEvents; ++i) {
      event(i);
      HandleLoggerItem(0, 1, ev, &seq);
    }
    state.PauseTiming();
    LOG_Close();
    state.ResumeTiming();
  }
  NLS_Free(kLoggerMessageCount, g_Messages);
  state.counters["events_per_s"] = benchmark::Counter(
      static_cast<double>(kStormEvents) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["log_KB"] = static_cast<double>(state.range(0));
}

void BM_Storm(benchmark::State& state) { Storm(state, true); }
void BM_Storm_Baseline(benchmark::State& state) { Storm(state, false); }

}  // namespace

BENCHMARK(BM_Append);
BENCHMARK(BM_Append_Baseline);
BENCHMARK(BM_Storm)->RangeMultiplier(8)->Range(16, 2048)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Storm_Baseline)->RangeMultiplier(8)->Range(16, 2048)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
