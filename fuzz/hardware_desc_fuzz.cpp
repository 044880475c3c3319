// The simulator's hardware description, read from disk as the daemon reads
// it and built into a world; a world that builds is then shown by the
// engine's status.
//
// Input that starts as the configuration the daemon keeps is read as one,
// over the default hardware. The harness closes it with the record count
// and checksum the daemon writes, so that the records themselves are read
// and not only refused for their checksum.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include <zlib.h>

#include "fuzzsupport.h"
#include "qvxsim/engine.h"
#include "qvxsim/hardware.h"

namespace {

const char kConfigHead[] = "qvxsim-configuration 1\n";

void ReadConfiguration(fuzz::Simulator& sim, const fuzz::Scratch& scratch, std::string text) {
  std::vector<qvxsim::HwRecord> records;
  std::string error;
  if (qvxsim::ParseHardware(text.substr(sizeof kConfigHead - 1), records, error)) {
    if (text.back() != '\n') text += '\n';
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
    char end[64];
    std::snprintf(end, sizeof end, "end records=%zu crc=%08lx\n", records.size(), crc & 0xFFFFFFFFUL);
    text += end;
  }
  if (sim.engine.PersistConfig(scratch.Write("configuration", text), error)) {
    sim.engine.Control("config");
    sim.engine.Control("clock step=40000");
    sim.engine.Control("config");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  // One engine for the process (a new one registers all its command
  // handlers first). A configuration is read over the default hardware, put
  // back for it; a description replaces whatever world the engine had (a
  // world just built has nothing to write to the file a configuration left
  // it keeping), and the status only reads it.
  fuzz::Simulator& sim = fuzz::Simulator::Get();
  fuzz::Reached(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (text.rfind(kConfigHead, 0) == 0) {
    sim.Restore();
    ReadConfiguration(sim, scratch, text);
    return 0;
  }
  std::string path = scratch.Write("system.hw", data, size);
  std::string error;
  if (sim.engine.LoadFile(path, error)) sim.engine.Control("status");
  return 0;
}
