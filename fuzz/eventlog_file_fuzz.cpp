// The binary event log as the logger finds it on disk: opened and checked as
// at start; a log that checks must then read whole both ways. It is viewed
// both ways, analysed, a device marked fixed and one record appended, after
// which the log must check again. Then opened without the check, as a reload
// of the control file opens a new log, and viewed and analysed as it is.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "errlog/analysis.h"
#include "errlog/logfile.h"
#include "errlog/logrecord.h"
#include "errlog/view.h"
#include "fuzzsupport.h"

namespace {

void ViewAndAnalyse(const std::string& dir, uint32_t newestTime) {
  ViewLog({0, 1, dir + "/view-forwards.txt"});
  ViewLog({0xFFFFFFFFu, 0, dir + "/view-backwards.txt"});
  for (int32_t type : {0, 1, 2}) {
    AnalysisRequest req;
    req.type = type;
    req.refTime = newestTime;
    req.hours = 24 * 366;
    req.reportFile = type == 2 ? dir + "/report.txt" : "";
    AnalyseLog(req);
  }
}

// Every record of the count, walking either way, the last one read the
// newest or the oldest.
void MustReadWhole() {
  const LogResult count = LOG_CountRecords();
  if (count.cls) std::abort();
  for (int direction : {1, 0}) {
    LOG_SetCursor(direction == 1 ? 0 : 1);
    for (int32_t read = 1; read <= count.code; ++read) {
      const LogResult r = LOG_ReadNext(direction, nullptr, nullptr);
      if (r.cls || (r.code != 0) != (read == count.code)) std::abort();
    }
  }
}

// The newest record, when there is one.
bool Newest(LogRecord& out) {
  if (LOG_IsEmpty()) return false;
  LOG_SetCursor(1);
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  if (LOG_ReadNext(0, &length, &data).cls) return false;
  out = RecordFromData(data, length);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::LoadLoggerMessages();
  fuzz::Scratch scratch;
  const std::string& dir = scratch.dir();
  std::string path = scratch.Write("ssaevent.log", data, size);
  fuzz::Reached(data, size);
  // The size the control file asks for: the file's own, and room for a
  // record or two in a log that is nearly empty.
  const int32_t logSize = size < 256 ? 256 : static_cast<int32_t>(size);

  if (LOG_Open(0, path.c_str(), logSize).cls == kLogOk && LOG_Check().cls == kLogOk) {
    MustReadWhole();
    LogRecord newest;
    const bool any = Newest(newest);
    ViewAndAnalyse(dir, any ? newest.Time() : 0);
    if (any) MarkDeviceFixed(newest.Serial());

    LogRecord r;
    r.b[kRecKind] = 'C';
    r.b[kRecType] = 14;
    std::memcpy(r.b + kRecSerial, "0004AC00000100D", kSerialLength);
    if (LOG_Append(kLogRecordSize, r.b).cls == kLogOk && LOG_Check().cls != kLogOk) std::abort();
  }
  LOG_Close();

  if (LOG_Open(0, path.c_str(), logSize).cls == kLogOk) {
    LogRecord newest;
    ViewAndAnalyse(dir, Newest(newest) ? newest.Time() : 0);
  }
  LOG_Close();
  return 0;
}
