// The simulator's hardware description, read from disk as the daemon reads
// it and built into a world; a world that builds is then shown by the
// engine's status.
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "qvxsim/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  std::string path = scratch.Write("system.hw", data, size);
  qvxsim::Engine engine;
  std::string error;
  if (engine.LoadFile(path, error)) engine.Control("status");
  return 0;
}
