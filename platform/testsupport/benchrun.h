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

}  // namespace testsupport
