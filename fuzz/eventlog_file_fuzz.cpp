// The binary event log as the logger finds it on disk: opened and checked as
// at start; a log that checks must then read whole both ways. It is viewed
// both ways, analysed, a device marked fixed and one record appended, after
// which the log must check again. Then opened without the check, viewed and
// analysed as it is, and one record appended: whatever the header and links
// say, an append grows the file by one record at most, and one that is
// refused leaves the file as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "errlog/analysis.h"
#include "errlog/logfile.h"
#include "errlog/logrecord.h"
#include "errlog/view.h"
#include "fuzzsupport.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"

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

uint64_t FileSize(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) std::abort();
  return static_cast<uint64_t>(st.st_size);
}

// Appends one record to the open log at `path` and gives the result. The
// file grows by the record at most; an append that is refused leaves it as
// it was, and one that is made leaves its header in the file whole.
LogResult AppendWithinTheFile(const std::string& path) {
  LogRecord r;
  r.b[kRecKind] = 'C';
  r.b[kRecType] = 14;
  std::memcpy(r.b + kRecSerial, "0004AC00000100D", kSerialLength);
  const std::string before = testsupport::ReadFile(path);
  const LogResult appended = LOG_Append(kLogRecordSize, r.b);
  const uint64_t size = FileSize(path);
  if (size > before.size() + 8 + kLogRecordSize) std::abort();
  const std::string after = testsupport::ReadFile(path);
  if (appended.cls != kLogOk && after != before) std::abort();
  if (appended.cls == kLogOk) {
    const LogFileHeader& h = LOG_Header();
    const auto* b = reinterpret_cast<const uint8_t*>(after.data());
    if (after.size() < kLogHeaderSize || plat::LoadLE32(b) != h.highWater || plat::LoadLE32(b + 4) != h.oldest ||
        plat::LoadLE32(b + 8) != h.newest || plat::LoadLE32(b + 12) != h.writePos)
      std::abort();
  }
  return appended;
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
    if (AppendWithinTheFile(path).cls == kLogOk && LOG_Check().cls != kLogOk) std::abort();
  }
  LOG_Close();

  if (LOG_Open(0, path.c_str(), logSize).cls == kLogOk) {
    LogRecord newest;
    ViewAndAnalyse(dir, Newest(newest) ? newest.Time() : 0);
    AppendWithinTheFile(path);
  }
  LOG_Close();
  return 0;
}
