/*
 * Builds the one page-function table the dispatcher reads, as a function-local static filled in
 * the header's member order. Pages not yet written point at NotYet, which answers kNoSuchPage.
 * PageTail passes the answer flag on to WritePageTail.
 */
#include "webcfg/pagefunctions.h"

#include "webcfg/enclosurepages.h"
#include "webcfg/storpages.h"

namespace {

uint32_t NotYet(StorPages&) { return kNoSuchPage; }
uint32_t PageTail(StorPages& page, int32_t answerFlag) { return page.WritePageTail(answerFlag); }

}  // namespace

PageFunctions& Pages() {
  // The list is positional, so reordering the struct's members moves every entry to another page.
  static PageFunctions table = {
      AdapterList,
      AdapterView,
      NotYet,
      LogicalView,
      ResourceList,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
      DumpAdpCfg,
      NotYet,
      NotYet,
      WriteFrameset,
      WriteMenuBar,
      WriteExplorer,
      WriteCheckVersions,
      PageTail,
      NotYet,
      NotYet,
      NotYet,
      NotYet,
  };
  // The pages built since, one a line.
  static const bool filled = [] {
    // Runs once, on the first call, after the aggregate, replacing the two NotYet entries in the
    // enclosure slots.
    table.EnclosureList = EnclosureList;
    table.EnclosureView = EnclosureView;
    return true;
  }();
  (void)filled;
  return table;
}
