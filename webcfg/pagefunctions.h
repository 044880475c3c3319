// The page generators and the framework pages that the dispatcher calls, as
// one table. Each page's issue fills its entry; until then an entry answers
// kNoSuchPage without writing anything.
#pragma once

#include <cstdint>

#include <string>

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
};

// The table the dispatcher uses. Tests and stand-in builds may replace
// entries before pages run.
PageFunctions& Pages();

// The adapter list (page 0): its action handler (goOn 1: the page is still
// to be written) and what it makes of the back-end's reply.
uint32_t AdapterList(StorPages& page);
uint32_t AdapterListActions(StorPages& page, int32_t& goOn);
uint32_t AdapterListReply(StorPages& page, const IpcMessage& message, uint32_t status);

// The pages of the window's frames and the version check.
uint32_t WriteFrameset(StorPages& page);
uint32_t WriteMenuBar(StorPages& page);
uint32_t WriteExplorer(StorPages& page);
uint32_t WriteCheckVersions(StorPages& page);
// What the explorer and the version check make of the back-end's reply.
uint32_t WriteExplorerReply(StorPages& page, const IpcMessage& message, uint32_t status);
uint32_t WriteCheckVersionsReply(StorPages& page, const IpcMessage& message, uint32_t status);
// The snapshot request of the explorer's query (a zero-filled 1152-byte body).
void BuildExplorerRequest(StorPages& page, uint8_t* body);
// The joint of a tree row and the line it leaves for the rows below it.
const char* TreeNodeImage(uint32_t remaining, int32_t childCount);
const char* TreeLineImage(uint32_t remaining);

// The window title: " - " + the product's name and version.
std::string ProductTitle(const StorPages& page);
// Begins a page of the menu or explorer frame (no toolbar, no footer) whose
// head script sets the status line to the page's title; `scriptLines` go into
// the script after it.
void BeginFramePage(StorPages& page, uint32_t pageId, const char* scriptLines);

// Sends a request to the back-end of the request's system context with four
// times the default wait; the message's status (kIpcNotSent without an
// application).
uint32_t AskStorBase(StorPages& page, IpcMessage& message);
// Removes every blank from the text, closing up.
void RemoveSpaces(char* text);
// The version query with each name and value %-encoded (letters, digits, '_',
// '-' and '.' stay as they are).
std::string LevelCheckQuery(const char* query);
