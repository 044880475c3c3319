// The page generators and the framework pages that the dispatcher calls, as
// one table. Each page's issue fills its entry; until then an entry answers
// kNoSuchPage without writing anything.
#pragma once

#include <cstdint>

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
};

// The table the dispatcher uses. Tests and stand-in builds may replace
// entries before pages run.
PageFunctions& Pages();
