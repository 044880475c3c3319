#include "webcfg/pagefunctions.h"

#include "webcfg/storpages.h"

namespace {

uint32_t NotYet(StorPages&) { return kNoSuchPage; }
uint32_t NotYetFlag(StorPages&, int32_t&) { return kNoSuchPage; }
uint32_t NotYetMode(StorPages&, int32_t) { return kNoSuchPage; }

}  // namespace

PageFunctions& Pages() {
  static PageFunctions table = {
      NotYet,     NotYetFlag, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet,
      NotYet,     NotYet,     NotYet, NotYetMode, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet, NotYetMode,
  };
  return table;
}
