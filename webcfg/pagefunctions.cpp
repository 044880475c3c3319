#include "webcfg/pagefunctions.h"

#include "webcfg/loggerpages.h"
#include "webcfg/storpages.h"

namespace {

uint32_t NotYet(StorPages&) { return kNoSuchPage; }
uint32_t NotYetMode(StorPages&, int32_t) { return kNoSuchPage; }
uint32_t PageTail(StorPages& page, int32_t answerFlag) { return page.WritePageTail(answerFlag); }

}  // namespace

PageFunctions& Pages() {
  static PageFunctions table = [] {
    PageFunctions t = {
        AdapterList, AdapterView, NotYet, LogicalView, ResourceList, NotYet, NotYet, NotYet, NotYet, NotYet, NotYet,
        NotYet,      NotYet,      NotYet, NotYet,      NotYetMode,   NotYet, NotYet, WriteFrameset, WriteMenuBar,
        WriteExplorer, WriteCheckVersions, PageTail, NotYet, NotYet, NotYet, NotYet,
    };
    t.EventLogger = EventLogger;
    t.ViewELog = ViewELog;
    t.AnalyseELog = AnalyseELog;
    t.ELogModifyCtrlFile = ELogModifyCtrlFile;
    return t;
  }();
  return table;
}
