#include "webcfg/pagefunctions.h"

#include "webcfg/storpages.h"

namespace {

uint32_t NotYet(StorPages&) { return kNoSuchPage; }
uint32_t NotYetMode(StorPages&, int32_t) { return kNoSuchPage; }
uint32_t PageTail(StorPages& page, int32_t answerFlag) { return page.WritePageTail(answerFlag); }

}  // namespace

PageFunctions& Pages() {
  // Each page's entry on its own line.
  static PageFunctions table = [] {
    PageFunctions t = {
        AdapterList, AdapterView, NotYet, LogicalView, ResourceList, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet,
        NotYet,      NotYet,      NotYet, NotYet,      NotYetMode,   NotYet, NotYet, WriteFrameset, WriteMenuBar,
        WriteExplorer, WriteCheckVersions, PageTail, NotYet, NotYet, NotYet, NotYet,
    };
    t.PhysicalView = PhysicalView;
    t.AllResouvcesList = AllResouvcesList;
    t.PoolList = PoolList;
    t.PoolView = PoolView;
    return t;
  }();
  return table;
}
