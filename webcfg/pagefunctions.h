// The page generators and the framework pages that the dispatcher calls, as
// one table. Each page's issue fills its entry; until then an entry answers
// kNoSuchPage without writing anything.
#pragma once

#include <cstdint>

#include <string>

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

// The one road of every page's back-end request. In the plug-in it is sent
// to the back-end of the request's system context with four times the
// default wait (kIpcNotSent without an application). In a program that holds
// the back-end's handlers itself (the standalone server), they answer it
// directly on the calling thread. Gives the message's status; the reply
// fields are in the message either way.
uint32_t AskStorBase(StorPages& page, IpcMessage& message);
// Makes `answer` (the back-end's dispatcher) answer every page request of
// this process in place; null sends them again.
using InProcessAnswer = void (*)(IpcMessage* message);
void SetInProcessRequests(InProcessAnswer answer);
// The adapter's address as a request's first three fields: u32 node, u32
// Local flag, the 8-byte SSA UID.
void AddAddressFields(const StorPages& page, IpcMessage& message);
void AddU32Field(IpcMessage& message, uint32_t value);
// A copy of a reply field that holds a u32 count at `countAt` and that many
// records of `recordSize` bytes from `recordsAt`: null with *status 6822
// when the field is empty or its count passes its size (or 111), else the
// copy, which the caller frees with delete[], and the count.
uint8_t* CopyCountedField(const IpcMessage& message, uint32_t index, uint32_t countAt, uint32_t recordsAt,
                          uint32_t recordSize, uint32_t* count, uint32_t* status);
// Sends the request and copies its reply field 0 as a counted field. The
// status: an IPC status (nothing copied), 0 with the copy in *field, or a
// failure with its record in *failure.
struct RequestStatus;
uint32_t AskForCountedField(StorPages& page, IpcMessage& message, uint32_t countAt, uint32_t recordsAt,
                            uint32_t recordSize, uint8_t** field, uint32_t* count, RequestStatus* failure);

// A loaded text to write: "" where the string table has none (as for some
// adapter types and resource kinds).
inline const char* TextOf(const ResString& text) { return text.Text() ? text.Text() : ""; }

// The three-coloured "SSA " that begins the device pages' titles.
constexpr const char* kTitleSsa =
    "<font color=#ff0000>S</font><font color=#00ff00>S</font><font color=#0000ff>A</font> ";

// Asks the administrator to confirm the pending action (the context's action
// id) of the calling page; the answer comes back to that page. 0, or the
// page header's failure.
uint32_t Confirmation(StorPages& page, uint32_t question, uint32_t explanation);
// The adapter, logical and resource-list pages.
uint32_t AdapterView(StorPages& page, int32_t& adapterCount);
uint32_t LogicalView(StorPages& page);
uint32_t ResourceList(StorPages& page);
// The configuration dump page: mode 0 makes the dump, 1 shows the stored one.
uint32_t DumpAdpCfg(StorPages& page, int32_t mode);
// The picture link of a hot-spare pool of network 0 (A) or 1 (B) from its
// 14-byte summary in the pool list reply, with its hint.
void WritePoolIcon(StorPages& page, uint32_t network, const uint8_t* summary);
// Removes every blank from the text, closing up.
void RemoveSpaces(char* text);
// The version query with each name and value %-encoded (letters, digits, '_',
// '-' and '.' stay as they are).
std::string LevelCheckQuery(const char* query);
