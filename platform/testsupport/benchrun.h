// The benchmarks' main: every benchmark program's exit status says whether
// one of its benchmarks failed its own checks.
#pragma once

#include <benchmark/benchmark.h>

namespace testsupport {

// Runs the benchmarks that the command line selects, as BENCHMARK_MAIN()
// does, shown by `display` (by the reporter --benchmark_format names when
// null). Gives the exit status: 0 when every benchmark ran without an error,
// 1 when one reported an error (SkipWithError), when none ran or when the
// command line was not understood.
int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* display = nullptr);

// The repetitions a benchmark fixes for itself, or one where a run only
// shows that every benchmark still works (SSA_BENCH_ONCE set, as in
// script/test's run of each benchmark program).
int Repetitions(int wanted);

}  // namespace testsupport
