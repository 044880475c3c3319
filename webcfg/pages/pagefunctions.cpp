/*
 * Builds the table through which each page is reached from its generator function, once per
 * process. Entries set to NotYet answer kNoSuchPage for their pages. The page tail goes through a
 * small wrapper, because the table needs a plain function rather than the StorPages member.
 */
#include "webcfg/pages/pages.h"

#include "webcfg/framework/storpages.h"
#include "webcfg/pages/enclosurepages.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/wizard.h"

namespace {

uint32_t NotYet(StorPages&) { return kNoSuchPage; }
// Adapts the member WritePageTail to the table's function form, passing the answer flag through
// unchanged.
uint32_t PageTail(StorPages& page, int32_t answerFlag) { return page.WritePageTail(answerFlag); }

}  // namespace

PageFunctions& Pages() {
  // A function-local static, so the table is filled on the first call and every caller shares it.
  static PageFunctions table = {
      .AdapterList = AdapterList,
      .AdapterView = AdapterView,
      .PhysicalView = PhysicalView,
      .LogicalView = LogicalView,
      .ResourceList = ResourceList,
      .ArrayView = ArrayView,
      .DiskView = DiskView,
      .AllResouvcesList = AllResouvcesList,
      .PoolList = PoolList,
      .PoolView = PoolView,
      .CArr10Confirm = CArr10Confirm,
      .EventLogger = EventLogger,
      .ViewELog = ViewELog,
      .AnalyseELog = AnalyseELog,
      .ELogModifyCtrlFile = ELogModifyCtrlFile,
      .DumpAdpCfg = DumpAdpCfg,
      .EnclosureList = NotYet,
      .EnclosureView = NotYet,
      .WriteFrameset = WriteFrameset,
      .WriteMenuBar = WriteMenuBar,
      .WriteExplorer = WriteExplorer,
      .WriteCheckVersions = WriteCheckVersions,
      .WritePageTail = PageTail,
      .Security = NotYet,
      .SecurityModifyNew = NotYet,
      .SecurityRecordView = NotYet,
      .Trace = NotYet,
  };
  // The pages built since, one a line.
  static const bool filled = [] {
    // This runs once, after the initializer, because the static flag's lambda is evaluated only on
    // the first call; it replaces the two enclosure entries that the initializer set to NotYet.
    table.EnclosureList = EnclosureList;
    table.EnclosureView = EnclosureView;
    return true;
  }();
  (void)filled;
  return table;
}
