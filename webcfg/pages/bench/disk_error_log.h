// The event log that the logger pages' benchmarks give the logger at its
// start, so that its views and analysis have rows to show.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "errlog/logfile.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"
#include "platform/clock.h"

// Writes `events` disk errors (type 14, reported as they come) of `devices`
// disks, in turn, spread over `span` seconds from an hour ago, to a log of
// the control file's 1024 KB at `path`. False when the log cannot be written.
inline bool WriteDiskErrorLog(const std::string& path, int events, int devices, uint32_t span) {
  if (LOG_Open(0, path.c_str(), 1024 * 1024).cls) return false;
  const uint32_t now = static_cast<uint32_t>(plat::Time());
  for (int i = 0; i < events; ++i) {
    LogRecord r;
    r.b[kRecKind] = 'C';
    plat::StoreLE32(r.b + kRecTime, now - 3600 + static_cast<uint32_t>(i) * span / static_cast<uint32_t>(events));
    r.b[kRecType] = 14;
    char serial[16];
    std::snprintf(serial, sizeof serial, "ACD%08X000D", i % devices);
    std::memcpy(r.b + kRecSerial, serial, kSerialLength);
    r.b[kRecData] = 0x70;
    r.b[kRecData + 20] = 0x04;
    r.b[kRecData + 21] = 0x10;
    std::memset(r.b + kRecSlot, 0xFF, 1);
    if (LOG_Append(kLogRecordSize, r.b).cls) return false;
  }
  LOG_Close();
  return true;
}
