// The ini merge of the Vantrel stand-in: the input is the base file, a NUL,
// and the addition. Merging must not fail on any text, and merging the
// same addition again, or nothing at all, must change nothing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzzsupport.h"
#include "inimerge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string base = input.substr(0, nul);
  const std::string addition = nul == std::string::npos ? std::string() : input.substr(nul + 1);
  const std::string merged = inimerge::Merge(base, addition);
  if (inimerge::Merge(merged, addition) != merged) std::abort();
  // Nothing to add leaves every byte, line ends included.
  if (inimerge::Merge(base, std::string()) != base) std::abort();
  return 0;
}
