/*
 * Runs the benchmarks the command line selects through a reporter that passes every report on to
 * the display reporter and records each run that reported an error. The display is the caller's,
 * or else one picked from the arguments: console, coloured only when standard output is a
 * terminal. After the runs, each failure is printed to standard error, and any failure, or no run
 * at all, makes the exit status 1.
 */
#include "platform/testsupport/benchrun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {
namespace {

// Passes everything on to the reporter that shows it and keeps the names of
// the runs that reported an error.
class FailureWatch : public benchmark::BenchmarkReporter {
 public:
  explicit FailureWatch(benchmark::BenchmarkReporter* shown) : shown_(shown) {}
  bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
  void ReportRuns(const std::vector<Run>& runs) override {
    // Each errored run is recorded as "name: message" before the display sees it.
    for (const Run& run : runs)
      if (run.error_occurred) failed.push_back(run.benchmark_name() + ": " + run.error_message);
    shown_->ReportRuns(runs);
  }
  void Finalize() override { shown_->Finalize(); }

  std::vector<std::string> failed;

 private:
  benchmark::BenchmarkReporter* shown_;
};

// The reporter that --benchmark_format asks for (console unless json).
std::unique_ptr<benchmark::BenchmarkReporter> NamedReporter(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--benchmark_format=json") == 0) return std::make_unique<benchmark::JSONReporter>();
  return std::make_unique<benchmark::ConsoleReporter>(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                                            : benchmark::ConsoleReporter::OO_None);
}

}  // namespace

int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* display) {
  std::unique_ptr<benchmark::BenchmarkReporter> named;
  if (display == nullptr) {
    // The format is read before Initialize, which removes the flags it recognises from argv.
    named = NamedReporter(argc, argv);
    display = named.get();
  }
  benchmark::Initialize(&argc, argv);
  // Arguments left unrecognised end the program with 1 before any benchmark runs.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  FailureWatch watch(display);
  const size_t ran = benchmark::RunSpecifiedBenchmarks(&watch);
  benchmark::Shutdown();
  for (const std::string& failure : watch.failed) std::fprintf(stderr, "FAILED %s\n", failure.c_str());
  if (ran == 0) std::fprintf(stderr, "no benchmark ran\n");
  // For example, three runs without errors give 0, and zero runs give 1.
  return watch.failed.empty() && ran > 0 ? 0 : 1;
}

// Any value of SSA_BENCH_ONCE, even an empty one, gives 1.
int Repetitions(int wanted) { return std::getenv("SSA_BENCH_ONCE") != nullptr ? 1 : wanted; }

}  // namespace testsupport
