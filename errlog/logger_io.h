// Every adapter command the logger sends, in one place: the proxy event
// queue on node 1 (read, put, newest number, post as an adapter), and the
// commands to the adapters (hourly health check, serial number, notification).
// Each fills a DPB and hands it to the request dispatcher.
#pragma once

#include <cstdint>

#include "logresult.h"

constexpr uint32_t kProxyNode = 1;

// The result of a queue operation: transaction class in bits 16-23, the
// signed 16-bit ApplicationResult in bits 0-15.
constexpr int32_t IpnResult(int cls, int16_t app) {
  return (cls << 16) | static_cast<uint16_t>(app);
}
inline int IpnClass(int32_t r) { return (r >> 16) & 0xFF; }
inline int16_t IpnApp(int32_t r) { return static_cast<int16_t>(r & 0xFFFF); }

constexpr int16_t kIpnNoItemYet = -399;
constexpr int16_t kIpnItemsLost = -400;

struct DPB;

// Sets the request fields and dispatches. Gives the transaction class: 3
// when the completion byte is not 0 (the ApplicationResult then becomes that
// byte), 2 when the NetworkResult is not 0 (ApplicationResult -3), 1 when
// only the ApplicationResult is not 0, else 0.
int IPN_Transaction(uint32_t node, uint32_t service, uint8_t cls, uint16_t command, DPB& dpb);

// Reads the item numbered `*sequence` (or the next of a kind in `*maskKind`);
// waits up to `budgetSeconds` in steps of at most 5 seconds while there is
// none. On 0 or -400: `*sequence` and `*maskKind` become the delivered item's,
// and its first bytes are copied to `item` (64 for an adapter event, 128 for
// a record).
int32_t IPN_ReadEvent(uint32_t node, int32_t* sequence, uint8_t* maskKind, int budgetSeconds, uint8_t item[136]);
int32_t IPN_GetSequence(uint32_t node, int32_t* sequence);
int32_t IPN_Reply(uint32_t node, const uint8_t record[136]);
// Puts a 64-byte adapter event into the queue as if an adapter reported it.
int32_t IPN_PostEvent(const uint8_t event[64]);

// The reply code of a finished request (reply type already in byte 0).
int32_t ReplyCode(int32_t replyType, LogResult r);
int32_t ReplyToRequest(uint8_t record[136], LogResult r);

// The hourly asynchronous health check 2/30/1 to node numbers 0 to 47.
void PollAllAdapters();
// The node (11..48) whose adapter answers 3/8/1 with this serial; 1 found.
int FindAdapterBySerial(const char serial[8], uint32_t* node);
// 3/9/1 to the adapter that reported the event (64-byte adapter event).
void NotifyReportingAdapter(const uint8_t event[64]);
