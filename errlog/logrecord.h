// The records of the event logger: the 64-byte log record, the adapter event
// and logger request that travel through the driver's proxy event queue, and
// the table of event types.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/bytes.h"

// ---- LogRecord (64 bytes, the data of every record storelog writes) --------
//   0 kind: 'C' logged, 'F' marked fixed, 'L' adapter events lost before it
//   4 u32 time (seconds since 1970)      8 event type 1..23 (0 in 'L')
//   9 qualifier                          10 serial, 15 characters
//  25 event data, up to 36 bytes; later writes put the device kind at 28, a
//     disk's enclosure ID at 56 (4 bytes) and its slot at 60 (1..16, 0xFF)
constexpr uint32_t kLogRecordSize = 64;
constexpr uint32_t kRecKind = 0;
constexpr uint32_t kRecTime = 4;
constexpr uint32_t kRecType = 8;
constexpr uint32_t kRecQualifier = 9;
constexpr uint32_t kRecSerial = 10;
constexpr uint32_t kRecData = 25;
constexpr uint32_t kRecDataMax = 36;
constexpr uint32_t kRecDeviceKind = 28;
constexpr uint32_t kRecEnclosureId = 56;
constexpr uint32_t kRecSlot = 60;
constexpr uint32_t kSerialLength = 15;

struct LogRecord {
  uint8_t b[kLogRecordSize] = {};

  char Kind() const { return static_cast<char>(b[kRecKind]); }
  uint32_t Time() const { return plat::LoadLE32(b + kRecTime); }
  uint8_t Type() const { return b[kRecType]; }
  uint8_t Qualifier() const { return b[kRecQualifier]; }
  const char* Serial() const { return reinterpret_cast<const char*>(b + kRecSerial); }
  // data[n] is record byte 25 + n.
  const uint8_t* Data() const { return b + kRecData; }
  uint8_t DeviceKind() const { return b[kRecDeviceKind]; }
  const char* EnclosureId() const { return reinterpret_cast<const char*>(b + kRecEnclosureId); }
  uint8_t Slot() const { return b[kRecSlot]; }
};

// A record as read from the log: shorter data (only from other writers) is
// padded with zeros, so that every field reads safely.
inline LogRecord RecordFromData(const uint8_t* data, uint32_t length) {
  LogRecord r;
  std::memcpy(r.b, data, length < kLogRecordSize ? length : kLogRecordSize);
  return r;
}

// ---- AdapterEvent (queue item kind 1, 64 bytes) ----------------------------
constexpr uint32_t kEvDeviceKind = 0;
constexpr uint32_t kEvType = 1;
constexpr uint32_t kEvQualifier = 2;
constexpr uint32_t kEvSerial = 4;
constexpr uint32_t kEvDataLength = 24;
constexpr uint32_t kEvData = 28;
constexpr uint32_t kAdapterEventSize = 64;

constexpr uint8_t kDeviceDisk = 0;
constexpr uint8_t kDeviceAdapter = 1;
constexpr uint8_t kDeviceEnclosure = 2;

// ---- LoggerRequest (queue item kind 16, 136 bytes) --------------------------
//   0 i32 function type    4 u32 request id (the client's; returned as sent)
//   8 request data, or the reply code of a reply
constexpr uint32_t kLoggerRequestSize = 136;
// Only the first 128 bytes of a record come back through Get Event.
constexpr uint32_t kItemDeliveredBytes = 128;
constexpr uint32_t kReqFunction = 0;
constexpr uint32_t kReqId = 4;
constexpr uint32_t kReqData = 8;

enum LoggerFunction : int32_t {
  kFnStop = 0,
  kFnRunning = 1,
  kFnAnalyse = 2,
  kFnView = 3,
  kFnFix = 4,
  kFnRunningReply = 5,
  kFnAnalyseReply = 6,
  kFnViewReply = 7,
  kFnFixReply = 8,
  kFnReload = 9,
  kFnReloadReply = 10,
  kFnClear = 11,
  kFnClearReply = 12,
  kFnLinkCheck = 13,
  kFnLinkCheckReply = 14,
};

// Request data offsets (from the record's start).
constexpr uint32_t kAnaType = 8, kAnaTime = 12, kAnaHours = 16, kAnaFile = 20;
constexpr uint32_t kViewTime = 8, kViewDirection = 12, kViewFile = 16;
constexpr uint32_t kFixSerial = 8;
constexpr uint32_t kReloadFile = 8;

constexpr char kLoggerVersion[] = "1.43";

// ---- event types -----------------------------------------------------------
constexpr int kEventTypeCount = 23;

struct EventTypeInfo {
  int slot;          // message with the type's name (the report text)
  uint8_t priority;  // 1 most important; 0 none
};
extern const EventTypeInfo kEventTypes[kEventTypeCount];

inline uint8_t EventPriority(uint8_t type) {
  return type >= 1 && type <= kEventTypeCount ? kEventTypes[type - 1].priority : 0;
}
