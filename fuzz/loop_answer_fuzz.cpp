// The adapters' answers about their loops that the library parses: loop positions and probes (2/93/7) and port states
// (2/99/7). The simulator answers with the fuzzing system (fuzz/system.hw: built once, put back before each input);
// each of these answers is then replaced in turn by the next 33 bytes of the input: one byte that picks the application
// result, then the 32-byte Status area. Once the input is used up the simulator's own answers stand. The library reads
// the topology of both SICs, looks an entity up, checks the network and reads the ports.
#include <cstdint>
#include <cstring>

#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/topology.h"

namespace {

// Results the readers tell apart: success, the walk's error, nothing at
// the position, port absent, configuring, another failure.
const int16_t kResults[] = {0, 0, 0, 0, -1, -2, -8, -693, -7};
constexpr size_t kRecord = 33;
constexpr uint32_t kStatusSize = 32;

struct Feed {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

void Replace(uint8_t* b, uint32_t length, Feed& feed) {
  namespace mp = plat::miniport;
  const uint16_t command = plat::LoadLE16(b + mp::kOffCommand);
  if (b[mp::kOffClass] != 2 || (command != 93 && command != 99) || feed.at + kRecord > feed.size) return;
  const uint32_t n = plat::LoadLE32(b + mp::kOffStatDdr + mp::kDdrLength);
  const uint64_t where =
      uint64_t(plat::LoadLE32(b + mp::kOffStatDdr + mp::kDdrAddress)) + plat::LoadLE32(b + mp::kOffStatDdr + mp::kDdrOffset);
  const uint8_t* record = feed.data + feed.at;
  feed.at += kRecord;
  b[mp::kOffCompletion] = 0;
  b[mp::kOffNetworkResult] = 0;
  plat::StoreLE16(b + mp::kOffApplicationResult,
                  static_cast<uint16_t>(kResults[record[0] % (sizeof kResults / sizeof kResults[0])]));
  if (n == 0 || mp::kOffData + where + n > length) return;
  std::memcpy(b + mp::kOffData + where, record + 1, n < kStatusSize ? n : kStatusSize);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::System& system = fuzz::System::Get();
  fuzz::System::Input input(system);
  Feed feed{data, size};
  {
    Adapter a(11, nullptr);
    system.SetAnswerHook([&](uint8_t* b, uint32_t length) { Replace(b, length, feed); });
    for (uint32_t s = 0; s < 2; ++s) {
      if (AdapterSic* sic = a.GetSic(s)) {
        const TopologyEntity* e = nullptr;
        for (int32_t rc = sic->GetFirstEntity(e); rc == 0; rc = sic->GetNextEntity(e)) e->GetAdapterLevel();
      }
    }
    uint32_t sic = 0, port = 0, index = 0;
    a.FindTopologyEntity("ACD00000010000D", sic, port, index);
    CheckNetwork(&a, nullptr);
    for (uint32_t s = 0; s < 2; ++s)
      for (uint32_t p = 0; p < 2; ++p) a.GetSicPort(s, p, 1);
    system.SetAnswerHook(nullptr);
  }
  if (feed.at > 0) fuzz::Reached(data, size);
  return 0;
}
