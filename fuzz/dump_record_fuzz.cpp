// The configuration record of request 530 as the dump page reads it: the
// file's text and the page's shortened text of the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "webcfg/pages/dumptext.h"
#include "webcfg/pages/tests/pagefixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  PageRun run(GetRequest("/ssa"));
  std::string text;
  WriteAdapterDump(run.page, data, size, text);
  text.clear();
  WriteDumpPageFallback(run.page, data, size, text);
  return 0;
}
