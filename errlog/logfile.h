// The binary event log: a circular, doubly linked list of records inside a
// file of bounded size.
//
// File layout (32-bit little-endian integers, offsets from the file start):
//   0 high-water mark (end of the highest byte a record ever used; 16 = empty)
//   4 offset of the oldest record      8 offset of the newest record
//  12 write position
//  16 records: {u32 previous (older), u32 next (newer)} + data
// The next link of the newest record is the oldest and the previous link of
// the oldest is the newest. A record's data length follows from its links,
// the write position and the high-water mark.
//
// One log is open per process; only the logger's worker uses it.
#pragma once

#include <cstdint>
#include <string>

#include "logresult.h"

constexpr uint32_t kLogHeaderSize = 16;
// The largest requested size (in bytes) that keeps every offset in 32 bits.
constexpr int64_t kLogMaxSize = 2097151LL * 1024;
// The longest record data the log reads back: far beyond the 64-byte records
// the logger writes, and a bound on what one damaged link can make a read
// allocate.
constexpr uint32_t kLogRecordMax = 64 * 1024;

struct LogFileHeader {
  uint32_t highWater = kLogHeaderSize;
  uint32_t oldest = kLogHeaderSize;
  uint32_t newest = kLogHeaderSize;
  uint32_t writePos = kLogHeaderSize;
};

// The file calls of the log, replaceable so that tests can fail any of them.
// Each returns -1 with errno set on failure.
class LogFileIo {
 public:
  virtual ~LogFileIo() = default;
  enum Mode { Read, Update, Create };
  virtual int Open(const char* name, Mode mode);
  virtual int Close(int fd);
  virtual long ReadAt(int fd, uint64_t offset, void* buffer, size_t n);
  virtual long WriteAt(int fd, uint64_t offset, const void* buffer, size_t n);
  virtual long Size(int fd);
  virtual int Truncate(int fd, uint64_t size);
  virtual int Rename(const char* from, const char* to);
  virtual int Remove(const char* name);
};

// Installs the file calls (nullptr: the real ones).
void LOG_SetFileIo(LogFileIo* io);

// Told of every change of the records the log holds, so that an index of
// them can be kept in step with the log without reading it again.
class LogListener {
 public:
  virtual ~LogListener() = default;
  // A record was appended at `offset`; `data` and `length` are the record as
  // a read of it gives them (LOG_ReadAt), which may be longer than what was
  // appended. The append overwrote the oldest records before the one at
  // `oldest`, the new oldest record; when that is the new record itself, it
  // overwrote all of them.
  virtual void Appended(uint32_t offset, const uint8_t* data, uint32_t length, uint32_t oldest) = 0;
  // Any other change: another file opened, made or closed, the log cleared
  // or resized, a record rewritten in place.
  virtual void Replaced() = 0;
};

// One listener at a time (nullptr: none).
void LOG_SetListener(LogListener* listener);

LogResult LOG_Open(int readOnly, const char* name, int32_t requestedSize);
LogResult LOG_Create(const char* name);
// Whether the file holds the log the header in memory describes, as appends
// leave it: records every walk reads whole, chained in the order they lie in
// the file, the write position behind the newest of them.
LogResult LOG_Check();
// Appends one record at the write position. A header or link that names a
// place the append may not write (in the header, or past the file's end) is
// refused as damage, -207 or -208, and nothing is written.
LogResult LOG_Append(uint32_t length, const void* data);
// The record at `offset`: its links, data length and data (valid until the
// next read or append).
LogResult LOG_ReadAt(uint32_t offset, uint32_t* previous, uint32_t* next, uint32_t* length, const uint8_t** data);
// direction 1 forwards (newer), 0 backwards. Code 2: a forward read returned
// the newest record; 1: a backward read returned the oldest.
LogResult LOG_ReadNext(int direction, uint32_t* length, const uint8_t** data);
// 0: both cursors on the oldest record, 1: on the newest.
void LOG_SetCursor(int which);
LogResult LOG_Rewrite(int lastDirection, uint32_t length, const void* data);
bool LOG_IsEmpty();
LogResult LOG_Clear();
LogResult LOG_CountRecords();
LogResult LOG_Resize(const char* name, int32_t newSize);
void LOG_Close();
void LOG_PrintError(LogResult r);

// State for callers and tests.
const LogFileHeader& LOG_Header();
int32_t LOG_Size();
const std::string& LOG_FileName();
bool LOG_IsOpen();
// How many records LOG_ReadAt and LOG_ReadNext were asked for, over the
// process's life: what a walk or a search costs.
uint64_t LOG_RecordsRead();
// The name with everything from its first '.' replaced by `extension`
// (".bak", ".err"), or `extension` appended when there is no '.'.
std::string LOG_SiblingName(const std::string& name, const char* extension);
