// The logger's message file: loaded against the argument counts the logger
// expects; each message it loads is then formatted with that many
// arguments, and a refused file gets its error text.
#include <cstdint>
#include <string>

#include "errlog/nls.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One directory for the process: the file is written over by each input.
  static fuzz::Scratch scratch;
  std::string path = scratch.Write("evnlog.nls", data, size);
  fuzz::Reached(data, size);
  NlsSlot table[kLoggerMessageCount];
  InitMessageArgCounts(table);
  NlsResult r = NLS_Load(path, kLoggerMessageCount, table);
  if (r.cls) {
    NlsErrorText(r, path);
  } else {
    for (const NlsSlot& slot : table) {
      if (!slot.loaded) continue;
      NLS_Format(slot.text.c_str(), {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"});
    }
  }
  NLS_Free(kLoggerMessageCount, table);
  return 0;
}
