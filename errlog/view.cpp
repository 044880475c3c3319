/*
 * Turns log records into readable view text and marks a device's records fixed. ViewLog walks the
 * log in one direction and writes each record on the chosen side of the time bound through
 * WriteRecord, or as a single lost-events line. It commits the output file only when every write
 * succeeded. MarkDeviceFixed walks the log forward and rewrites the kind byte of each matching
 * record.
 */
#include "view.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "analysis.h"
#include "logfile.h"
#include "logrecord.h"
#include "nls.h"

namespace {

// A text inside the event data, never read past the end of the data area.
std::string DataText(const LogRecord& r, uint32_t from) {
  const char* p = reinterpret_cast<const char*>(r.Data() + from);
  // The room left after `from` bounds strnlen, so a text that fills the data to its end without a
  // NUL still stops there, as with the 16 characters the test puts at offset 20.
  size_t room = kRecDataMax - from;
  return std::string(p, strnlen(p, room));
}

// The view names the device by the event type and the device kind alone
// (the analysis report looks further, at the serial of a type-6 event).
const char* ViewDeviceWord(const LogRecord& r) {
  if (EventPriority(r.Type())) return Msg(MSG_WordAdapter);
  if (r.DeviceKind() == kDeviceEnclosure) return Msg(MSG_WordEnclosure);
  return Msg(MSG_WordDisk);
}

// An event record: its line, the dump or text of its data and an empty line.
bool WriteRecord(FILE* f, const LogRecord& r) {
  const std::string when = FormatLogTime(r.Time());
  const char* recordWord = r.Kind() == 'C' ? Msg(MSG_RecordC) : Msg(MSG_RecordOther);
  const uint8_t type = r.Type();
  const char* word;
  std::string eventText;
  // Known types take their name from the table at type - 1; type 0 does not come here, since
  // ViewLog writes it as a lost-events line.
  if (type <= kEventTypeCount) {
    eventText = Msg(kEventTypes[type - 1].slot);
    word = ViewDeviceWord(r);
  } else {
    eventText = std::to_string(type);
    word = r.DeviceKind() == kDeviceAdapter     ? Msg(MSG_WordAdapter)
           : r.DeviceKind() == kDeviceEnclosure ? Msg(MSG_WordEnclosure)
                                                : Msg(MSG_WordDisk);
  }
  const std::string srn = FormatReportSrn(r.Data(), type);
  const std::string serial(r.Serial(), kSerialLength);
  int n;
  // A disk with a slot from 1 to 16 and an enclosure id uses the enclosure form of the line,
  // placed by that id and slot.
  if (word == Msg(MSG_WordDisk) && r.Slot() >= 1 && r.Slot() <= 16 && r.EnclosureId()[0] != 0) {
    std::string id(r.EnclosureId(), 4), slot = std::to_string(r.Slot());
    n = NLS_Print(Msg(MSG_ViewLineEnclosure), NLS_File, f,
                  {when.c_str(), serial.c_str(), id.c_str(), slot.c_str(), word, eventText.c_str(), srn.c_str(),
                   recordWord});
  } else if (word == Msg(MSG_WordEnclosure)) {
    char id[17];
    // Data bytes 4 to 11 become 16 lowercase hex digits; each snprintf of size 3 writes two digits
    // and a NUL that the next pair overwrites, and the last NUL lands in id[16].
    for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02x", r.Data()[4 + i]);
    n = NLS_Print(Msg(MSG_ViewLineEnclosure), NLS_File, f,
                  {when.c_str(), id, serial.c_str(), "", word, eventText.c_str(), srn.c_str(), recordWord});
  } else {
    n = NLS_Print(Msg(MSG_ViewLine), NLS_File, f,
                  {when.c_str(), serial.c_str(), word, eventText.c_str(), srn.c_str(), recordWord});
  }
  if (n < 0) return false;
  if (word == Msg(MSG_WordDisk) || word == Msg(MSG_WordEnclosure)) {
    // Disks and enclosures get the first 36 data bytes as four rows of nine, each byte followed by
    // a space.
    for (int line = 0; line < 4; ++line) {
      if (std::fprintf(f, "               ") < 0) return false;
      for (int i = 0; i < 9; ++i)
        if (std::fprintf(f, "%2.2X ", r.Data()[line * 9 + i]) < 0) return false;
      if (std::fputc('\n', f) == EOF) return false;
    }
  } else if (r.Qualifier() == 1 || r.Qualifier() == 2) {
    if (NLS_Print(Msg(MSG_ViewText), NLS_File, f, {DataText(r, 4).c_str()}) < 0) return false;
    if (r.Qualifier() == 2 && std::fprintf(f, "               %s\n", DataText(r, 20).c_str()) < 0) return false;
  }
  return std::fputc('\n', f) != EOF;
}

}  // namespace

LogResult ViewLog(const ViewRequest& req) {
  if (LOG_IsEmpty()) return LogError(LOGERROR_LogEmpty);
  // Any direction other than 1 reads backwards, but the take test below accepts records only for
  // 0.
  const int readDir = req.direction == 1 ? 1 : 0;
  LOG_SetCursor(readDir == 1 ? 0 : 1);
  plat::AtomicFile file;
  FILE* out = nullptr;
  int32_t count = 0;
  LogResult result = LogOk();
  for (;;) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    LogResult r = LOG_ReadNext(readDir, &length, &data);
    if (r.cls) {
      result = r;
      break;
    }
    const LogRecord rec = RecordFromData(data, length);
    // The read code marks the last record in the walk's direction, so the loop reads the whole log
    // rather than stopping at the bound.
    const bool last = (readDir == 1 && r.code == 2) || (readDir == 0 && r.code == 1);
    bool take = req.direction == 1 ? rec.Time() >= req.bound : req.direction == 0 && rec.Time() <= req.bound;
    if (take) {
      // The file is made on the first record taken, so a view that takes none leaves no file and
      // returns a count of 0.
      if (!out) {
        if (!CreateClientFile(req.outputFile, file)) return LogFileErr(errno ? errno : EIO);
        out = file.Stream();
      }
      // A record without event type (adapter events were lost here) is
      // one line of its own and is not one of the records viewed.
      const bool lost = rec.Type() == 0;
      const bool written = lost ? NLS_Print(Msg(MSG_ViewLost), NLS_File, out, {FormatLogTime(rec.Time()).c_str()}) >= 0
                                : WriteRecord(out, rec);
      if (!written) {
        result = LogFileErr(file.WriteError() ? file.WriteError() : EIO);
        file.Abandon();
        break;
      }
      if (!lost) ++count;
    }
    if (last) break;
  }
  // The view replaces the file only when all of it was written.
  if (out && result.cls == kLogOk && !file.Commit()) result = LogFileErr(file.Error());
  return result.cls ? result : LogOk(count);
}

LogResult MarkDeviceFixed(const char serial[15]) {
  if (LOG_IsEmpty()) return LogError(LOGERROR_LogEmpty);
  LOG_SetCursor(0);
  int32_t marked = 0;
  for (;;) {
    uint32_t length = 0;
    const uint8_t* data = nullptr;
    LogResult r = LOG_ReadNext(1, &length, &data);
    if (r.cls) return r;
    const bool last = r.code == 2;
    LogRecord rec = RecordFromData(data, length);
    // Lost-events records and records already fixed are skipped, so a second call on the same
    // serial marks 0.
    if (rec.Kind() != 'L' && rec.Kind() != 'F' && std::memcmp(rec.Serial(), serial, kSerialLength) == 0) {
      rec.b[kRecKind] = 'F';
      // The changed copy goes back through LOG_Rewrite, its length capped at kLogRecordSize.
      LOG_Rewrite(1, length < kLogRecordSize ? length : kLogRecordSize, rec.b);
      ++marked;
    }
    if (last) break;
  }
  return LogOk(marked);
}
