// Downloading to the default system with the engine in this process: the
// requests per enclosure and per disk against the least the sequences need,
// and the time; and loading a 32 KB Intel Hex file against binutils'
// objcopy converting the same file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "download/diskdl.h"
#include "download/encdl.h"
#include "download/frame.h"
#include "download/intelhex.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/inject.h"

namespace {

constexpr size_t kEnclosures = 2, kSesDisks = 2, kReachedDisks = 40, kNodes = 38;

// The engine with the default system behind this process's device calls.
struct Simulator {
  testsupport::TempStateDir state;
  qvxsim::Engine engine;
  std::unique_ptr<qvxsim::InProcessDriver> driver;
  Simulator() {
    std::string error;
    engine.Load(testsupport::ReadFile(QVXSIM_DEFAULT_HARDWARE), error);
    engine.WriteDeviceMap();
    driver = std::make_unique<qvxsim::InProcessDriver>(engine);
    InjectInit();
  }
  ~Simulator() { InjectTerm(); }
  size_t Requests() {
    const size_t n = engine.Trace().size();
    engine.ClearTrace();
    return n;
  }
};

// Standard output (the failed disk's line) goes nowhere while it runs.
class Quiet {
 public:
  Quiet() : saved_(dup(1)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_;
};

std::string HexFile() {
  std::string text;
  for (uint32_t at = 0; at < kMicrocodeImageSize; at += 16) {
    uint8_t body[20] = {16, static_cast<uint8_t>((0x8000 + at) >> 8), static_cast<uint8_t>(at), 0};
    for (int i = 0; i < 16; ++i) body[4 + i] = static_cast<uint8_t>(at * 7 + i);
    uint8_t sum = 0;
    char line[48];
    size_t n = 0;
    line[n++] = ':';
    for (uint8_t b : body) {
      n += std::snprintf(line + n, sizeof line - n, "%02X", b);
      sum = static_cast<uint8_t>(sum + b);
    }
    std::snprintf(line + n, sizeof line - n, "%02X\n", static_cast<uint8_t>(0x100 - sum));
    text += line;
  }
  return text + ":00000001FF\n";
}

void BM_EnclosureDownloads(benchmark::State& state) {
  Simulator sim;
  static EnclosureRun run;
  Settings.verbose = false;
  Settings.force = true;
  size_t requests = 0, runs = 0;
  {
    Quiet quiet;
    for (auto _ : state) {
      run.done.clear();
      ScanNodes(EnclosureDevice, &run);
      requests += sim.Requests();
      ++runs;
    }
  }
  Settings.force = false;
  // Each node's list; every disk its serial and inquiry; the first disk of
  // each enclosure its open, pages 0 and 1, the microcode page and close
  // (-f reads no page 7).
  const size_t least = kNodes + 2 * kReachedDisks + kSesDisks * 5;
  state.counters["requests"] = static_cast<double>(requests) / runs;
  state.counters["least"] = static_cast<double>(least);
  state.counters["per_enclosure"] = static_cast<double>(requests) / runs / kEnclosures;
}
BENCHMARK(BM_EnclosureDownloads)->Unit(benchmark::kMillisecond);

void BM_DiskDownloads(benchmark::State& state) {
  Simulator sim;
  static DiskRun run;
  run.image.assign(64 * 1024, 0x5A);
  std::memcpy(run.type, "TPWM", 4);
  Settings.verbose = false;
  Settings.force = true;
  size_t requests = 0, runs = 0;
  {
    Quiet quiet;
    for (auto _ : state) {
      ScanNodes(DiskDevice, &run);
      requests += sim.Requests();
      ++runs;
    }
  }
  Settings.force = false;
  // Each node's list; each of the 39 disks that answer its serial, inquiry,
  // open, download and close; the failed disk its serial and inquiry.
  const size_t least = kNodes + 39 * 5 + 2;
  state.counters["requests"] = static_cast<double>(requests) / runs;
  state.counters["least"] = static_cast<double>(least);
  state.counters["per_disk"] = static_cast<double>(requests) / runs / kReachedDisks;
}
BENCHMARK(BM_DiskDownloads)->Unit(benchmark::kMillisecond);

void BM_ReadIntelHex(benchmark::State& state) {
  const std::string text = HexFile();
  static uint8_t image[kMicrocodeImageSize];
  for (auto _ : state) {
    bool last = false;
    benchmark::DoNotOptimize(ReadIntelHex(reinterpret_cast<const uint8_t*>(text.data()), text.size(), image, &last));
  }
}
BENCHMARK(BM_ReadIntelHex)->Unit(benchmark::kMicrosecond);

// The baseline: binutils converting the same file, a process each time.
void BM_ObjcopyIntelHex(benchmark::State& state) {
  testsupport::TempStateDir dir;
  const std::string hex = dir.path() + "/mcode001.hex", bin = dir.path() + "/image.bin";
  testsupport::WriteFile(hex, HexFile());
  for (auto _ : state)
    if (testsupport::RunProgram({"/usr/bin/objcopy", "-I", "ihex", "-O", "binary", hex, bin}) != 0)
      state.SkipWithError("objcopy failed");
}
BENCHMARK(BM_ObjcopyIntelHex)->Unit(benchmark::kMicrosecond);

}  // namespace
