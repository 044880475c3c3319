// The keyboard's bytes as the terminal delivers them: every byte is taken,
// each call gives a key or a key the screens do not see, and the decoder
// never asks for more than there is.
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "platform/console.h"

namespace pc = plat::console;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  size_t at = 0;
  // The bytes arrive together; a blocking read after the last one ends the
  // run, a timed one finds nothing.
  auto next = [&](int timeoutMs) -> int {
    if (at < size) return data[at++];
    return timeoutMs < 0 ? pc::kResized : pc::kNoByte;
  };
  pc::KeyDecoder decoder;
  for (size_t calls = 0;; ++calls) {
    const int32_t key = decoder.Next(next);
    if (key == pc::kResized) break;
    if (key < 0 && key != pc::kIgnoredKey) std::abort();
    if (calls > size) std::abort();  // every key takes at least one byte
  }
  if (at != size) std::abort();
  return 0;
}
