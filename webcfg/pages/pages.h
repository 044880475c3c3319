// The page generators and what the pages share: the back-end requests and
// their reply fields, error and confirmation pages, texts and small helpers.
#pragma once

#include <cstdint>

#include <string>
#include <vector>

#include "appfw/resstring.h"
#include "webcfg/framework/pagefunctions.h"

class IpcMessage;
class StorPages;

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
// The same with a reply wait of its own, in milliseconds.
uint32_t AskStorBaseWithin(StorPages& page, IpcMessage& message, uint32_t timeoutMs);
// Makes `answer` (the back-end's dispatcher) answer every page request of
// this process in place; null sends them again.
using InProcessAnswer = void (*)(IpcMessage* message);
void SetInProcessRequests(InProcessAnswer answer);
// The adapter's address as a request's first three fields: u32 node, u32
// Local flag, the 8-byte SSA UID.
void AddAddressFields(const StorPages& page, IpcMessage& message);
void AddU32Field(IpcMessage& message, uint32_t value);
// Reply field `index` as a u32; 0 when the field is missing or shorter.
uint32_t ReplyU32(const IpcMessage& message, uint32_t index);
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
// Sends a request whose reply field 0 is a counted list of resource records:
// 0 with the records, an IPC status, or the failure's code after its message
// (`failedId`, an error) and the message page.
uint32_t AskForResources(StorPages& page, IpcMessage& message, uint32_t failedId, std::vector<uint8_t>& records,
                         uint32_t& count);

// A copy of reply field `index`; empty when the reply has none.
std::vector<uint8_t> ReplyField(const IpcMessage& message, uint32_t index);
// Adds the error message `id` and answers with the message page; gives `id`.
uint32_t ErrorPage(StorPages& page, uint32_t id);
// The `filter` of a page that lists one filter's resources into the page's
// filter letter: 0, or 4402 on the message page for a letter no list has.
uint32_t ReadListFilter(StorPages& page);
// The button id of the request's first `action` into the page's action id
// (0 without one).
uint32_t ReadAction(StorPages& page);
// The end of an action that asked first (the browser's question, the
// confirmation page or a page of the action's own), or of one of the adapter
// view's that change the adapter, done or refused: the
// page the context is on, through a redirect with the action's messages, so
// that the address the browser keeps, and reloads, does not send the action
// once more. kRedirected; the status of a back-end that was not reached
// stays the result, and nothing is written. Either way the page ends here.
uint32_t RedirectAfterAction(StorPages& page, uint32_t result);
// The same for an action handler whose page goes on while goOn is 1.
inline uint32_t RedirectAfterAction(StorPages& page, uint32_t& goOn, uint32_t result) {
  goOn = 0;
  return RedirectAfterAction(page, result);
}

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
// The array view (also the NVRAM entry view) and the disk view, each with
// the actions of its buttons.
uint32_t ArrayView(StorPages& page);
uint32_t DiskView(StorPages& page);
// The attach page (0 when it was written; else the status, with the view
// that asked to draw itself again) and the component exchange page of the
// array with filter `letter` (0, 4811 without candidates, or the status).
uint32_t AttachPg(StorPages& page);
uint32_t ComponentExchange(StorPages& page, uint32_t letter);
// The physical view of an adapter's loops.
uint32_t PhysicalView(StorPages& page);
// One filter's resources on every adapter.
uint32_t AllResouvcesList(StorPages& page);
// The hot-spare pool list and one pool's view.
uint32_t PoolList(StorPages& page);
uint32_t PoolView(StorPages& page);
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
