/*
 * Turns logged events into findings and SRN text, both for a client's analysis of a time window
 * and for the check made on each new event. CountAnalysisRecord is the shared core: Rule decides
 * whether a record is a finding by itself or only after its SRN repeats, and AnalysisState keeps
 * per-device counters. AnalyseLog walks the whole log from cursor 0, writing report lines into an
 * atomic file. EventFinding asks the device index for the records that can change the answer and
 * falls back to the same count over a full walk.
 */
#include "analysis.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alerts.h"
#include "logfile.h"
#include "logindex.h"
#include "nls.h"

// Indexed by type - 1; WriteReportLine takes the type's name from the slot field.
const EventTypeInfo kEventTypes[kEventTypeCount] = {
    {6, 0},   {8, 0},   {10, 0},  {12, 0},  {14, 0},  {16, 11}, {18, 8},  {20, 12},
    {22, 5},  {24, 1},  {26, 6},  {28, 7},  {30, 9},  {32, 0},  {34, 13}, {36, 2},
    {38, 10}, {40, 0},  {42, 3},  {44, 0},  {46, 4},  {48, 0},  {50, 0},
};

namespace {

// Prints three bytes as six hex digits and drops the first, e.g. 0x31 0x10 0x22 gives 11022: the
// high nibble of d[0] never shows.
std::string FiveDigits(const uint8_t* d) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X", d[0], d[1], d[2]);
  return std::string(buf + 1);
}

// A 1 and then bytes 20 and 21 in hex, e.g. 0x31 0x10 gives 13110.
std::string UnitSrn(const uint8_t* d) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "1%02X%02X", d[20], d[21]);
  return buf;
}

// A new key starts at count zero; the reference is valid only until the next push_back into the
// same list.
SrnCounter& Counter(std::vector<SrnCounter>& list, const uint8_t key[3]) {
  for (auto& c : list)
    if (std::memcmp(c.key, key, 3) == 0) return c;
  list.push_back(SrnCounter{{key[0], key[1], key[2]}, 0});
  return list.back();
}

// Whether a record of this kind is a finding by itself (1), only when
// counted often enough (2), or never (0).
int Rule(int analysisType, uint8_t type, uint8_t deviceKind) {
  const uint8_t prio = EventPriority(type);
  int column;
  // E.g. type 8 falls in column 2, which under analysis type 1 is a finding by itself.
  if (type == 1 || type == 14 || (type == 6 && deviceKind == kDeviceDisk))
    column = 0;
  else if (type == 3 || type == 5)
    column = 1;
  else if (type == 8)
    column = 2;
  else if (prio)
    column = 3;
  else
    column = 4;
  static const int kTable[4][5] = {
      {0, 0, 2, 2, 0},  // analysis type 0
      {1, 0, 1, 0, 2},  // 1
      {1, 0, 2, 2, 2},  // 2
      {1, 0, 0, 0, 0},  // any other
  };
  // Analysis types outside 0 to 2 use the last row, where only column 0 is a finding.
  int row = analysisType >= 0 && analysisType <= 2 ? analysisType : 3;
  return kTable[row][column];
}

void WriteReportLine(FILE* f, const LogRecord& r, const std::string& when, bool& ok) {
  const char* word = DeviceWord(r);
  const char* name = Msg(kEventTypes[r.Type() - 1].slot);
  std::string srn = FormatReportSrn(r.Data(), r.Type());
  int n;
  // DeviceWord returns Msg results, so its word is compared with them by pointer. Disk lines add
  // the enclosure id and slot only when the id is set and the slot is 1 to 16.
  if (word == Msg(MSG_WordDisk) && r.EnclosureId()[0] != 0 && r.Slot() >= 1 && r.Slot() <= 16) {
    n = std::fprintf(f, "%s|%15.15s|%s|%s|%s|%4.4s|%d\n", when.c_str(), r.Serial(), word, name, srn.c_str(),
                     r.EnclosureId(), r.Slot());
  } else if (word == Msg(MSG_WordEnclosure)) {
    char id[17];
    // Data bytes 4 to 11 become 16 lowercase hex digits; id holds them and the terminator.
    for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02x", r.Data()[4 + i]);
    n = std::fprintf(f, "%s|%16.16s|%s|%s|%s|%4.4s\n", when.c_str(), id, word, name, srn.c_str(), r.Serial());
  } else {
    n = std::fprintf(f, "%s|%15.15s|%s|%s|%s\n", when.c_str(), r.Serial(), word, name, srn.c_str());
  }
  ok = n >= 0;
}

}  // namespace

std::string FormatSrn(const LogRecord& r) {
  const uint8_t type = r.Type();
  // Types with a priority and types 22 and 23 use the first three data bytes, and the rest use
  // bytes 20 and 21.
  if (type > kEventTypeCount) return "";
  if (type == 3 || type == 5) return "None";
  if (EventPriority(type) || type == 22 || type == 23) return FiveDigits(r.Data());
  return UnitSrn(r.Data());
}

std::string FormatReportSrn(const uint8_t* data, uint8_t type) {
  // Unlike FormatSrn, an enclosure record uses the first three bytes whatever its type, and a type
  // beyond the table gives ?.
  if (data[3] == kDeviceEnclosure || (type >= 1 && type <= kEventTypeCount && EventPriority(type)))
    return FiveDigits(data);
  if (type == 3 || type == 5) return "None";
  if (type > kEventTypeCount) return "?";
  return UnitSrn(data);
}

std::string FormatLogTime(uint32_t time, size_t limit) {
  time_t t = static_cast<time_t>(time);
  struct tm tmv;
  localtime_r(&t, &tmv);
  char buf[256];
  // Passing limit + 1 keeps the text within limit characters, capped by the buffer; text that does
  // not fit makes strftime return 0, giving an empty string.
  size_t n = strftime(buf, std::min(limit + 1, sizeof buf), Msg(MSG_TimeFormat), &tmv);
  return std::string(buf, n);
}

const char* DeviceWord(const LogRecord& r) {
  const uint8_t type = r.Type();
  // Types with a priority name the adapter, except type 6 when the serial's ninth character is not
  // a space.
  if (EventPriority(type) && (type != 6 || r.Serial()[8] == ' ')) return Msg(MSG_WordAdapter);
  if (r.DeviceKind() == kDeviceEnclosure) return Msg(MSG_WordEnclosure);
  return Msg(MSG_WordDisk);
}

bool CreateClientFile(const std::string& name, plat::AtomicFile& file) {
  if (name.empty()) {
    errno = ENOENT;
    return false;
  }
  // Refuses .. only as a whole path component, e.g. a/../b or .., while a..b passes.
  for (size_t pos = 0; (pos = name.find("..", pos)) != std::string::npos; pos += 2) {
    bool startOk = pos == 0 || name[pos - 1] == '/';
    bool endOk = pos + 2 == name.size() || name[pos + 2] == '/';
    if (startOk && endOk) {
      errno = EACCES;
      return false;
    }
  }
  plat::AtomicFileOptions options;
  options.mode = 0640;
  options.refuseLinks = true;
  if (file.Open(name, options)) return true;
  errno = file.Error();
  return false;
}

int CountAnalysisRecord(const LogRecord& r, int analysisType, AnalysisState& state) {
  const uint8_t type = r.Type();
  const int rule = Rule(analysisType, type, r.DeviceKind());
  if (rule != 2) return rule;
  const uint8_t prio = EventPriority(type);
  const std::string key(DeviceKey(r));
  // try_emplace adds the next index only for a new key; a new device starts at priority 14.
  auto [slot, added] = state.byKey.try_emplace(key, state.devices.size());
  if (added) state.devices.push_back(AnalysedDevice{key, 14, {}});
  AnalysedDevice* dev = &state.devices[slot->second];
  // Records of a type with a larger priority number than the device's last finding stop counting;
  // types without a priority (0) always count.
  if (dev->priority < prio) return 0;
  auto entry = std::find_if(dev->types.begin(), dev->types.end(), [&](const TypeEntry& e) { return e.type == type; });
  if (entry == dev->types.end()) {
    dev->types.push_back(TypeEntry{type, {}, {}});
    entry = dev->types.end() - 1;
  }
  const uint8_t* d = r.Data();
  uint8_t srnKey[3];
  int threshold;
  std::vector<SrnCounter>* counters;
  if (prio) {
    // Records with a qualifier are counted per serial taken from data bytes 4 on; those without
    // one share a single unit.
    const bool withSerial = r.Qualifier() != 0;
    auto unit = std::find_if(entry->units.begin(), entry->units.end(), [&](const ReportingUnit& u) {
      return u.hasSerial == withSerial && (!withSerial || std::memcmp(u.serial, d + 4, kSerialLength) == 0);
    });
    if (unit == entry->units.end()) {
      ReportingUnit u;
      u.hasSerial = withSerial;
      if (withSerial) std::memcpy(u.serial, d + 4, kSerialLength);
      entry->units.push_back(u);
      unit = entry->units.end() - 1;
    }
    srnKey[0] = d[0] & 0x0F;
    srnKey[1] = d[1];
    srnKey[2] = d[2];
    // The high nibble of byte 0 is the threshold, e.g. 0x31 needs a fourth record with the same
    // key before it is a finding.
    threshold = d[0] >> 4;
    counters = &unit->counters;
  } else {
    counters = &entry->counters;
    if (r.DeviceKind() == kDeviceEnclosure) {
      srnKey[0] = d[0] & 0x0F;
      srnKey[1] = d[1];
      srnKey[2] = d[2];
      threshold = d[0] >> 4;
    } else {
      srnKey[0] = d[20];
      srnKey[1] = d[21];
      srnKey[2] = 0;
      // Disk records of types without a priority key on bytes 20 and 21 and become a finding on
      // the third.
      threshold = 2;
    }
  }
  SrnCounter& c = Counter(*counters, srnKey);
  // Saturates at 65535 rather than wrapping back to zero.
  if (c.count < UINT16_MAX) ++c.count;
  if (c.count <= threshold) return 0;
  if (prio) dev->priority = prio;
  return 1;
}

void FreeAnalysisState(AnalysisState& state) {
  state.byKey.clear();
  state.devices.clear();
  state.devices.shrink_to_fit();
}

LogResult AnalyseLog(const AnalysisRequest& req) {
  if (LOG_IsEmpty()) return LogError(LOGERROR_LogEmpty);
  plat::AtomicFile reportFile;
  FILE* report = nullptr;
  if (!req.reportFile.empty()) {
    if (!CreateClientFile(req.reportFile, reportFile)) return LogFileErr(errno ? errno : EIO);
    report = reportFile.Stream();
  }
  // In 64 bits a window longer than refTime gives a negative start, e.g. refTime 10000 over 24
  // hours gives -76400, so every record counts.
  const int64_t from = static_cast<int64_t>(req.refTime) - static_cast<int64_t>(req.hours) * 3600;
  AnalysisState state;
  int32_t inWindow = 0, findings = 0;
  LogResult result = LogOk();
  LOG_SetCursor(0);
  for (;;) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    LogResult r = LOG_ReadNext(1, &length, &data);
    // A nonzero class ends the walk as the result; code 2 marks the last record, which is still
    // counted.
    if (r.cls) {
      result = r;
      break;
    }
    const LogRecord rec = RecordFromData(data, length);
    const bool last = r.code == 2;
    // Records of type 0 are neither in the window nor counted.
    if (static_cast<int64_t>(rec.Time()) >= from && rec.Type() != 0) {
      ++inWindow;
      if (rec.Kind() == 'C' && rec.Type() <= kEventTypeCount && CountAnalysisRecord(rec, req.type, state)) {
        if (report) {
          bool ok = false;
          WriteReportLine(report, rec, FormatLogTime(rec.Time()), ok);
          if (ok) ++findings;
        } else {
          ++findings;
        }
      }
    }
    if (last) break;
  }
  FreeAnalysisState(state);
  // The report replaces the file only when all of it was written.
  if (report && result.cls == kLogOk && !reportFile.Commit()) result = LogFileErr(reportFile.Error());
  if (result.cls) return result;
  // Findings as a positive count; with none, minus the records in the window, e.g. -12.
  return LogOk(findings > 0 ? findings : -inWindow);
}

namespace {

// The analysis of a new event: type 2, the 24 hours up to the event's own
// time. The counts are kept per device, so the records of other devices
// cannot make a finding of the event's device; only its own are counted, in
// the log's order, up to the first finding of the event's type.
class EventCount {
 public:
  explicit EventCount(const LogRecord& current)
      : current_(current), from_(static_cast<int64_t>(current.Time()) - 24 * 3600) {}
  bool Finding(const LogRecord& rec) {
    if (static_cast<int64_t>(rec.Time()) < from_ || rec.Type() == 0 || DeviceKey(rec) != DeviceKey(current_))
      return false;
    // Every record of the device is counted so earlier findings lower its priority, but only a
    // finding of the event's own type answers true.
    return rec.Kind() == 'C' && rec.Type() <= kEventTypeCount && CountAnalysisRecord(rec, 2, state_) &&
           rec.Type() == current_.Type();
  }
  // The oldest time the window holds.
  int64_t From() const { return from_; }

 private:
  const LogRecord& current_;
  const int64_t from_;
  AnalysisState state_;
};

// The types whose records can change whether a record of `type` is a
// finding: its own, and for a type with a priority the more important ones,
// since a finding of one of those stops the count of the less important ones
// on its device. A type beyond the table is never a finding.
uint32_t DecidingTypes(uint8_t type) {
  if (type < 1 || type > kEventTypeCount) return 0;
  // Bit t stands for type t, e.g. type 5 sets bit 5.
  uint32_t types = 1u << type;
  const uint8_t priority = EventPriority(type);
  for (int t = 1; t <= kEventTypeCount; ++t) {
    const uint8_t other = EventPriority(static_cast<uint8_t>(t));
    // A smaller nonzero priority number is the more important type.
    if (other && other < priority) types |= 1u << t;
  }
  return types;
}

DeviceIndex& Index() {
  static DeviceIndex index;
  // The static initializer registers the index as the log's listener once, on first use.
  static const bool listening = (LOG_SetListener(&index), true);
  (void)listening;
  return index;
}

}  // namespace

bool EventFindingByWalk(const LogRecord& current) {
  if (LOG_IsEmpty()) return false;
  EventCount count(current);
  LOG_SetCursor(0);
  for (;;) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    LogResult r = LOG_ReadNext(1, &length, &data);
    if (r.cls) return false;
    if (count.Finding(RecordFromData(data, length))) return true;
    if (r.code == 2) return false;
  }
}

bool EventFinding(const LogRecord& current) {
  EventCount count(current);
  DeviceIndex::Records records;
  // When the index cannot answer, the walk counts the same records.
  if (!Index().Find(current, DecidingTypes(current.Type()), count.From(), records))
    return EventFindingByWalk(current);
  for (uint32_t at; records.Next(at);) {
    uint32_t prev = 0, next = 0, length = 0;
    const uint8_t* data = nullptr;
    // A record that cannot be read ends the check with no finding.
    if (LOG_ReadAt(at, &prev, &next, &length, &data).cls) return false;
    if (count.Finding(RecordFromData(data, length))) return true;
  }
  return false;
}

int AnalyseEvent(const LogRecord& record, uint8_t alertFlags) {
  if (!EventFinding(record)) return 0;
  RaiseAlert(record, "FLT", 0, alertFlags);
  return 1;
}
