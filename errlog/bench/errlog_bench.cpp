// The event log's append against plain writes of the same bytes, and event
// storms logged and analysed by the worker into a full log of 16 KB to 2 MB.
// The analysis of each event counts the records that can change its answer:
// those of its device and type (and of the more important types of the
// device) in the last 24 hours, which the log's index finds without reading
// the rest of the log. Every storm should cost about the same on every log
// (the 2 MB case against the 16 KB one), as it does without the analysis
// (the _Baseline companions):
// - BM_Storm: every event from a disk of its own;
// - BM_StormOneDisk: one failing disk, its older records (from before the
//   24 hours) filling the log;
// - BM_StormOneDiskRecent: one failing disk, its recent records of another
//   type filling the log;
// - BM_StormOneDiskClockSetBack: as BM_StormOneDisk, with one of the older
//   records, half way through the log, an hour before the storm: written
//   before the clock was set back two days.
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
#include "platform/clock.h"
#include "platform/testsupport/benchrun.h"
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

enum class Fill {
  OtherDisks,      // one record of each of as many other disks
  OlderSameDisk,   // the storm's disk, 2 days ago, the storm's type
  RecentSameDisk,  // the storm's disk, an hour ago, another type
  ClockSetBack,    // as OlderSameDisk, the record half way an hour ago
};

// A full log of `kb` kilobytes, then 10,000 disk events handled as the worker
// handles them: logged, analysed (an alert flag is set) and matched against
// the POPUP patterns. With `analyse` false the alert flags are off.
void Storm(benchmark::State& state, Fill fill, bool analyse) {
  testsupport::TempStateDir dir;
  InitMessageArgCounts();
  NLS_Load(std::string(ERRLOG_DATA) + "/evnlog.nls", kLoggerMessageCount, g_Messages);
  const int32_t size = static_cast<int32_t>(state.range(0)) * 1024;
  std::string path = dir.path() + "/storm.log";
  g_Config = LoggerConfig{};
  g_Config.alertFlags = analyse ? kAlertSnmp : 0;
  constexpr uint8_t kStormType = 4, kOtherType = 2;
  uint8_t ev[kLoggerRequestSize] = {};
  ev[kEvDeviceKind] = kDeviceDisk;
  ev[kEvType] = kStormType;
  plat::StoreLE32(ev + kEvDataLength, 36);
  ev[kEvData + 20] = 0x31;
  ev[kEvData + 21] = 0x10;
  auto serial = [&](int i) {
    char text[16];
    std::snprintf(text, sizeof text, "STORM%010d", fill == Fill::OtherDisks ? i : 1);
    std::memcpy(ev + kEvSerial, text, 15);
  };
  for (auto _ : state) {
    state.PauseTiming();
    std::remove(path.c_str());
    LOG_Open(0, path.c_str(), size);
    const uint32_t now = static_cast<uint32_t>(plat::Time());
    std::memset(g_record, 0, sizeof g_record);
    g_record[kRecKind] = 'C';
    g_record[kRecType] = fill == Fill::RecentSameDisk ? kOtherType : kStormType;
    g_record[kRecDeviceKind] = kDeviceDisk;
    std::memcpy(g_record + kRecData, ev + kEvData, kRecDataMax);
    const int records = size / 72 + 1;
    for (int i = 0; i < records; ++i) {
      if (fill != Fill::OtherDisks) {
        const bool older = fill == Fill::OlderSameDisk || (fill == Fill::ClockSetBack && i != records / 2);
        plat::StoreLE32(g_record + kRecTime, older ? now - 2 * 86400 : now - 3600);
      }
      serial(-i);
      std::memcpy(g_record + kRecSerial, ev + kEvSerial, 15);
      LOG_Append(kLogRecordSize, g_record);
    }
    int32_t seq = 1;
    state.ResumeTiming();
    for (int i = 0; i < kStormEvents; ++i) {
      serial(i);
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

void BM_Storm(benchmark::State& state) { Storm(state, Fill::OtherDisks, true); }
void BM_Storm_Baseline(benchmark::State& state) { Storm(state, Fill::OtherDisks, false); }
void BM_StormOneDisk(benchmark::State& state) { Storm(state, Fill::OlderSameDisk, true); }
void BM_StormOneDisk_Baseline(benchmark::State& state) { Storm(state, Fill::OlderSameDisk, false); }
void BM_StormOneDiskRecent(benchmark::State& state) { Storm(state, Fill::RecentSameDisk, true); }
void BM_StormOneDiskRecent_Baseline(benchmark::State& state) { Storm(state, Fill::RecentSameDisk, false); }
void BM_StormOneDiskClockSetBack(benchmark::State& state) { Storm(state, Fill::ClockSetBack, true); }
void BM_StormOneDiskClockSetBack_Baseline(benchmark::State& state) { Storm(state, Fill::ClockSetBack, false); }

}  // namespace

BENCHMARK(BM_Append);
BENCHMARK(BM_Append_Baseline);
namespace {

// Each storm once a repetition, on logs from 16 KB to 2 MB, or on the
// smallest and the largest only.
void StormRuns(benchmark::internal::Benchmark* b) {
  b->Iterations(1)->Repetitions(testsupport::Repetitions(3))->Unit(benchmark::kMillisecond)->UseRealTime();
}
void AllSizes(benchmark::internal::Benchmark* b) { StormRuns(b->RangeMultiplier(8)->Range(16, 2048)); }
void SmallestAndLargest(benchmark::internal::Benchmark* b) { StormRuns(b->Arg(16)->Arg(2048)); }

}  // namespace

BENCHMARK(BM_Storm)->Apply(AllSizes);
BENCHMARK(BM_Storm_Baseline)->Apply(AllSizes);
BENCHMARK(BM_StormOneDisk)->Apply(SmallestAndLargest);
BENCHMARK(BM_StormOneDisk_Baseline)->Apply(SmallestAndLargest);
BENCHMARK(BM_StormOneDiskRecent)->Apply(SmallestAndLargest);
BENCHMARK(BM_StormOneDiskRecent_Baseline)->Apply(SmallestAndLargest);
BENCHMARK(BM_StormOneDiskClockSetBack)->Apply(SmallestAndLargest);
BENCHMARK(BM_StormOneDiskClockSetBack_Baseline)->Apply(SmallestAndLargest);
