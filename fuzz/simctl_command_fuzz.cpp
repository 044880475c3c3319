// The simulator's control commands as qvxsimctl sends them, one a line,
// against an engine in this process on the default hardware (built once,
// put back before each input); simulated time passes on a manual clock.
#include <cstdint>
#include <string>

#include "fuzzsupport.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  // The engine is put back at the end of each input, not at its start: an
  // input that grew it then frees what it took, where the fuzzer would
  // otherwise take what it left for a leak, run it again and search the
  // whole heap.
  fuzz::Simulator& sim = fuzz::Simulator::Get();
  qvxsim::Engine& engine = sim.engine;
  fuzz::Reached(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    engine.Control(text.substr(at, end - at));
    sim.clock.Advance(100);
    at = end + 1;
  }
  sim.Restore();
  return 0;
}
