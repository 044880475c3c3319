// The table of page generators and framework pages that the dispatcher
// calls. The pages fill it (pages/pagefunctions.cpp); until a page is built
// its entry answers kNoSuchPage without writing anything.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "appfw/resstring.h"

class IpcMessage;
class StorPages;

struct PageFunctions {
  using Page = uint32_t (*)(StorPages&);
  using PageWithFlag = uint32_t (*)(StorPages&, int32_t&);
  using PageWithMode = uint32_t (*)(StorPages&, int32_t);

  Page AdapterList;
  PageWithFlag AdapterView;  // the answer flag it may change goes on to the tail
  Page PhysicalView;
  Page LogicalView;
  Page ResourceList;
  Page ArrayView;
  Page DiskView;
  Page AllResouvcesList;
  Page PoolList;
  Page PoolView;
  Page CArr10Confirm;
  Page EventLogger;
  Page ViewELog;
  Page AnalyseELog;
  Page ELogModifyCtrlFile;
  PageWithMode DumpAdpCfg;  // 0 dump, 1 view the dump file
  Page EnclosureList;
  Page EnclosureView;
  Page WriteFrameset;
  Page WriteMenuBar;
  Page WriteExplorer;
  Page WriteCheckVersions;
  PageWithMode WritePageTail;  // with the answer flag
  // The standalone server's security and trace pages (20, 21, 32, 34).
  Page Security;
  Page SecurityModifyNew;
  Page SecurityRecordView;
  Page Trace;
};

// The table the dispatcher uses. Tests and stand-in builds may replace
// entries before pages run.
PageFunctions& Pages();
