// The configuration actions of the array view and the disk view: each sends
// one back-end request about the shown resource or disk and turns its outcome
// into a page message. They return the request's status (0, a back-end code
// or an IPC status of kIpcNotSent and above).
#pragma once

#include <cstdint>
#include <vector>

#include "webcfg/framework/encoding.h"  // kNotHexadecimal

class StorPages;

// The pages whose requests these actions address.
constexpr uint32_t kPhysicalViewPage = 2;
constexpr uint32_t kArrayViewPage = 5;
constexpr uint32_t kDiskViewPage = 6;
constexpr uint32_t kExchangePage = 8;
constexpr uint32_t kAttachPage = 11;
constexpr uint32_t kPoolViewPage = 25;
constexpr uint32_t kEnclosureViewPage = 28;

// Messages of the actions and of the views that run them.
constexpr uint32_t kUnavailableAction = 5014;  // "Unavailable action."
constexpr uint32_t kInvalidAction = 5017;      // "Invalid action."
constexpr uint32_t kFormatFailed = 4635;       // "Failed to format resource."
constexpr uint32_t kNoValidNumber = 4971;      // "No valid resource number specified."
constexpr uint32_t kBadPoolNumber = 6814;      // "Invalid specified hot-spare pool number."

uint32_t SendFlash(StorPages& page, uint32_t actionCode);
uint32_t SendCertify(StorPages& page);
uint32_t SendFormat(StorPages& page, char letter);
uint32_t SendAttach(StorPages& page, uint32_t deleteBootRecord);
uint32_t SendDelete(StorPages& page, char letter, uint32_t fastWriteFlag);
uint32_t SendAccess(StorPages& page, char letter, uint32_t actionCode);
uint32_t SendExchange(StorPages& page, const char* newSerial);
uint32_t SendServiceMode(StorPages& page);
uint32_t SendDiskTest(StorPages& page);
uint32_t SendAssignPool(StorPages& page, uint32_t clear);
// The shown disk's record (104 bytes into `record`); on a failure the
// message page is written.
uint32_t ReadDiskRecord(StorPages& page, uint8_t* record);

// A disk number in hexadecimal: 0 with the value, or 5101.
uint32_t ParseHexNumber(const char* text, uint32_t& value);
// The message of a disk self-test's result code.
uint32_t DiskTestResultText(int32_t code);
// The filter letters of arrays: RAID 0 to 5, 10, 1e and copies.
bool IsArrayFilterLetter(uint32_t letter);
// "Attach" in its two steps. Without an answer: the attach page (goOn 0 once
// it is written; else the page ids are put back and the view is drawn with
// the message). With the answer "Attach" or "Delete MBR and Attach": the
// attach itself, *sent telling that it was tried (it attached when the
// result is 0).
uint32_t AttachAction(StorPages& page, const char* answer, uint32_t& goOn, bool& sent);
// The end of a view's action handler: the pending action is done (but for
// the fast-write wizard's, and while a wizard or modify page is shown), and a failure the view shows with its messages is
// not the page's result.
uint32_t FinishAction(StorPages& page, uint32_t goOn, uint32_t result);
// The letter of an access change: the fast-write resource's when the view
// shows one ('E'), else `letter`.
char AccessLetter(StorPages& page, char letter);
// "Create FW" and the wizard steps it leads to; goOn 0 when a wizard page
// was written. The pending action stays 3048 only while the wizard runs.
uint32_t CreateFastWriteAction(StorPages& page, uint32_t& goOn);
// "Modify Attribs" / "Modify FW Attr" for the letter: without an answer the
// modify page (goOn 0 once written, else the view is drawn with the
// message), with the answer "Modify" the modification itself, after which
// the view is shown again through a redirect (goOn 0).
uint32_t ModifyAttributesAction(StorPages& page, const char* answer, char letter, uint32_t& goOn);
// The read-only attribute rows of `sds` (24-byte entries) for the letter,
// written into the details table of a view.
void WriteAttributeRows(StorPages& page, const std::vector<uint8_t>& sds, char letter);
// Whether the query variable holds "1" exactly.
bool QueryIsOne(StorPages& page, const char* name);
