// The pieces of the adapter view that read an adapter's vital product data
// and write its link speeds.
#pragma once

#include <cstdint>

class ExtNHttp;
class StorPages;

// The VPD head record: "VPD" and 4 further bytes.
constexpr uint32_t kVpdHead = 7;
constexpr int32_t kVpdBadRecord = -6508;  // a record does not start as it must
constexpr int32_t kVpdBadLength = -6509;  // no data, or more than the bytes received

// Reads the record at `cursor` (the head record while `index` is 0), never
// past `end`: its value into `value` (at most valueSize - 1 bytes and a NUL),
// its data length, and moves the cursor behind it and the index on. Returns
// the record's size, or kVpdBadRecord / kVpdBadLength with the value empty
// and the cursor where it was.
int32_t NextVpdRecord(const uint8_t*& cursor, const uint8_t* end, uint32_t& index, uint32_t& dataLength,
                      char* value, uint32_t valueSize);
// The string id of a record's label by its first three bytes.
uint32_t VpdKeywordText(const char* keyword);
// Each word (a run of letters) of the text; one that starts with a capital
// shows it in blue.
void WriteInitialCapsText(ExtNHttp& stream, const char* text);
// The button whose alert lists the speeds of the adapter record's four
// links; nothing without an operating link. 6818 (and nothing) when a link
// is in the error state.
uint32_t WriteAdapterLinkSpeeds(StorPages& page, const uint8_t* adapterRecord);

// The actions of the adapter view's buttons, run before the view is written.
// goOn 1: the view is written next; 0: the answer is complete (a
// confirmation, the dump page, a report or a redirect was written, or the
// request could not reach the back-end).
uint32_t AdapterViewActions(StorPages& page, uint32_t& goOn);
// Each sends its request and adds its messages; the reply status (at or above
// kIpcNotSent when it never reached the back-end, with no message).
uint32_t RequestSwitchPrimary(StorPages& page);
uint32_t RequestConcurrentDiagnostics(StorPages& page, uint32_t& goOn);
uint32_t RequestNonConcurrentDiagnostics(StorPages& page);
uint32_t RequestAsyncHealthCheck(StorPages& page);
uint32_t RequestFormatCache(StorPages& page);
uint32_t RequestBatteryReset(StorPages& page);
uint32_t RequestFlashAllOff(StorPages& page);
