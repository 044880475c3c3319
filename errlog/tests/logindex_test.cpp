// The analysis of a new event through the log's index against the walk of
// the whole log it replaces: on logs of random records that wrap, are
// cleared, fixed, reopened, resized and changed on disk while closed, and in
// the storms of one failing device, both must find the same for every event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "errlog/analysis.h"
#include "errlog/view.h"
#include "fixture.h"

using namespace errlogtest;

namespace {

class LogIndexTest : public LoggerFixture {
 protected:
  // A record of one of a few devices, with the fields the analysis reads
  // drawn from few values, so that counts reach their thresholds.
  LogRecord RandomRecord() {
    static const char* const kDisks[] = {"0004AC00000100D", "0004AC00000200D", "0004AC00000300D"};
    static const char* const kAdapters[] = {"S0000011", "S0000022"};
    static const uint8_t kTypes[] = {1, 3, 4, 4, 4, 6, 7, 8, 8, 10, 10, 14, 22, 23, 24};
    const uint8_t type = kTypes[rng() % sizeof kTypes];
    const int device = static_cast<int>(rng() % 6);
    LogRecord r;
    const uint32_t time = kT0 + static_cast<uint32_t>(rng() % (30 * 3600));  // some beyond 24 hours
    const uint8_t unit = rng() % 3 ? 0 : 1;
    const char kind = rng() % 20 == 0 ? 'F' : 'C';
    if (device < 3) {
      r = Rec(type, kDisks[device], kDeviceDisk, {{20, static_cast<uint8_t>(0x30 + rng() % 2)}, {21, 0x10}}, time,
              kind, unit);
    } else if (device < 5) {
      r = Rec(type, kAdapters[device - 3], kDeviceAdapter,
              {{0, static_cast<uint8_t>((rng() % 3) << 4 | 1)}, {1, static_cast<uint8_t>(rng() % 2)}}, time, kind,
              unit);
      if (unit) std::memcpy(r.b + kRecData + 4, kDisks[rng() % 3], 15);
    } else {
      r = Rec(type, "ENC1", kDeviceEnclosure, {{0, 0x21}, {4, 0xE1}, {11, static_cast<uint8_t>(rng() % 2)}}, time,
              kind);
    }
    if (rng() % 50 == 0) {  // adapter events lost here
      r = LogRecord();
      r.b[kRecKind] = 'L';
      plat::StoreLE32(r.b + kRecTime, time);
    }
    return r;
  }

  void Compare(const LogRecord& current, const char* step) {
    const bool walked = EventFindingByWalk(current);
    ASSERT_EQ(EventFinding(current), walked) << step << ", event type " << int(current.Type()) << " of "
                                             << std::string(current.Serial(), 15);
    ++(walked ? found : notFound);
  }

  std::mt19937 rng{54};
  int found = 0, notFound = 0;
};

}  // namespace

TEST_F(LogIndexTest, FindsWhatTheWalkFinds) {
  // Room for 3 to 40 records; some sizes leave a gap before the wrap.
  std::vector<LogRecord> recent;
  int32_t size = 16 + 40 * 72;
  ASSERT_EQ(LOG_Open(0, logPath.c_str(), size), LogOk());
  for (int step = 0; step < 6000; ++step) {
    const LogRecord r = RandomRecord();
    Add(r);
    recent.push_back(r);
    Compare(r, "append");
    if (step % 7 == 0) Compare(recent[rng() % recent.size()], "earlier event");
    switch (rng() % 400) {
      case 0:
        ASSERT_EQ(LOG_Clear(), LogOk());
        Compare(r, "clear");
        break;
      case 1:
        MarkDeviceFixed(r.Serial());
        Compare(r, "fix");
        break;
      case 2:  // the logger restarted, perhaps with another size (a resize)
        LOG_Close();
        size = 16 + static_cast<int32_t>(3 + rng() % 38) * 72 + static_cast<int32_t>(rng() % 2) * 40;
        ASSERT_EQ(LOG_Open(0, logPath.c_str(), size), LogOk());
        Compare(r, "restart");
        break;
      case 3: {  // changed on disk while the logger was stopped
        LOG_Close();
        std::string bytes = testsupport::ReadFile(logPath);
        const uint32_t oldest = plat::LoadLE32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4);
        if (bytes.size() > oldest + 8 + kRecSerial + 15) bytes.replace(oldest + 8 + kRecSerial, 15, "0004AC00000300D");
        ASSERT_TRUE(testsupport::WriteFile(logPath, bytes));
        ASSERT_EQ(LOG_Open(0, logPath.c_str(), size), LogOk());
        Compare(r, "changed while stopped");
        break;
      }
      case 4: {  // a reload that names another log, and back
        const std::string other = state.path() + "/other.log";
        ASSERT_EQ(LOG_Open(0, other.c_str(), 16 + 5 * 72), LogOk());
        Compare(r, "other log");
        ASSERT_EQ(LOG_Open(0, logPath.c_str(), size), LogOk());
        Compare(r, "log again");
        break;
      }
    }
  }
  // Both answers came up often: the comparison saw findings and their lack.
  EXPECT_GT(found, 300);
  EXPECT_GT(notFound, 300);
}

namespace {

// One failing device: the log filled with its records of one kind, then a
// storm of its events, from 10 minutes to 6 hours apart, with now and then a
// record of the first kind among them.
struct OneDeviceStorm {
  const char* name;
  LogRecord fill;
  uint32_t fillAge;  // seconds before the storm
  LogRecord event;
};

const char kDisk[] = "0004AC00000100D";
const char kAdapter[] = "S0000011";

const OneDeviceStorm kOneDeviceStorms[] = {
    {"a disk's records from before the window",
     Rec(4, kDisk, kDeviceDisk, {{21, 0x10}}), 2 * 86400,
     Rec(4, kDisk, kDeviceDisk, {{21, 0x10}})},
    {"a disk's recent records of another type",
     Rec(2, kDisk, kDeviceDisk, {{21, 0x10}}), 3600,
     Rec(4, kDisk, kDeviceDisk, {{21, 0x10}})},
    // Their findings stop the count of the storm's type.
    {"an adapter's recent records of a more important type",
     Rec(10, kAdapter, kDeviceAdapter, {{0, 0x21}}), 3600,
     Rec(7, kAdapter, kDeviceAdapter, {{0, 0x21}})},
    {"an adapter's recent records of a less important type",
     Rec(8, kAdapter, kDeviceAdapter, {{0, 0x21}}), 3600,
     Rec(7, kAdapter, kDeviceAdapter, {{0, 0x21}})},
};

}  // namespace

TEST_F(LogIndexTest, FindsWhatTheWalkFindsInTheStormOfOneDevice) {
  for (const OneDeviceStorm& storm : kOneDeviceStorms) {
    SCOPED_TRACE(storm.name);
    found = notFound = 0;
    // Room for 64 records; the window holds about 8 of the storm's.
    LOG_Close();
    std::remove(logPath.c_str());
    ASSERT_EQ(LOG_Open(0, logPath.c_str(), 16 + 64 * 72), LogOk());
    const uint32_t start = kT0 + 3 * 86400;
    for (int i = 0; i < 64; ++i) {
      LogRecord r = storm.fill;
      plat::StoreLE32(r.b + kRecTime, start - storm.fillAge + static_cast<uint32_t>(i));
      Add(r);
    }
    std::vector<LogRecord> events;
    uint32_t time = start;
    for (int i = 0; i < 400; ++i) {
      LogRecord r = rng() % 5 ? storm.event : storm.fill;
      time += 600 + static_cast<uint32_t>(rng() % (6 * 3600));
      plat::StoreLE32(r.b + kRecTime, time);
      // A few SRNs, so that counts reach their thresholds now and then.
      r.b[kRecData + (r.DeviceKind() == kDeviceDisk ? 20 : 1)] = static_cast<uint8_t>(rng() % 16);
      Add(r);
      events.push_back(r);
      Compare(r, "storm");
      Compare(events[rng() % events.size()], "earlier event");
    }
    EXPECT_GT(found, 50);
    EXPECT_GT(notFound, 50);
  }
}

namespace {

// A record of `length` bytes: the start of `record`, padded with zeros.
std::string Sized(const LogRecord& record, size_t length) {
  std::string data(length, '\0');
  std::memcpy(data.data(), record.b, std::min<size_t>(length, kLogRecordSize));
  return data;
}

}  // namespace

// Every reader takes a record's length from its links: a short record that
// lies last in the file reads on to the high-water mark, over what an older,
// longer record left there, until a record is appended behind it. The index
// must see each record as the walk reads it, then and after.
TEST_F(LogIndexTest, ARecordReadsTheSameThroughTheIndexAsOnTheWalk) {
  const LogRecord adapter = Rec(10, "S0000011", kDeviceAdapter, {{0, 0x01}, {1, 0x23}}, kT0);  // a finding alone
  const LogRecord other = Rec(4, "0004AC00000200D", kDeviceDisk, {}, kT0);
  // The events of the device the short record names as it reads alone and
  // as it reads on over the adapter's record.
  const std::string alone = Sized(adapter, 20);
  const LogRecord events[] = {adapter, RecordFromData(reinterpret_cast<const uint8_t*>(alone.data()), 20)};
  LOG_Close();
  ASSERT_EQ(LOG_Open(0, logPath.c_str(), 300), LogOk());
  for (const LogRecord& event : events) Compare(event, "empty");
  const struct {
    const char* step;
    std::string data;
  } appends[] = {
      {"first at 16", Sized(other, 100)},
      {"the adapter's at 124", Sized(adapter, 100)},
      {"gone round to 16, the oldest at 124", Sized(other, 100)},
      // Over the adapter's record, which it drops: 20 bytes of the adapter's
      // kind, time, type and the start of its serial, reading on to 232
      // over the rest of the record it replaced.
      {"a short record at 124, last in the file", alone},
      {"a record behind it: the short one reads 20 bytes", Sized(other, 64)},
  };
  for (const auto& a : appends) {
    ASSERT_EQ(LOG_Append(static_cast<uint32_t>(a.data.size()), a.data.data()), LogOk()) << a.step;
    for (const LogRecord& event : events) Compare(event, a.step);
  }
  // The short record was read both ways.
  EXPECT_GT(found, 0);
  EXPECT_GT(notFound, 0);
}

namespace {

// The records read for one event's analysis.
uint64_t ReadsFor(const LogRecord& event) {
  const uint64_t before = LOG_RecordsRead();
  EventFinding(event);
  return LOG_RecordsRead() - before;
}

}  // namespace

// A storm of one disk's events on a log full of the disk's records from two
// days before: each event reads the records of its window through the
// index, never the older ones, also when one of those older records carries
// a later time than the rest (written before the clock was set back).
TEST_F(LogIndexTest, AnEventReadsOnlyTheRecordsOfItsWindow) {
  const uint32_t now = kT0 + 3 * 86400;
  const struct {
    const char* what;
    int late;         // the older record with a later time, or -1
    int32_t lateAge;  // its age, in seconds
  } cases[] = {
      {"every older record from before the window", -1, 0},
      {"one older record an hour before the storm", 300, 3600},
      {"one older record an hour after the storm", 300, -3600},
  };
  constexpr int kRecords = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    found = notFound = 0;
    LOG_Close();
    std::remove(logPath.c_str());
    ASSERT_EQ(LOG_Open(0, logPath.c_str(), 16 + kRecords * 72), LogOk());
    for (int i = 0; i < kRecords; ++i)
      Add(Rec(4, "0004AC00000100D", kDeviceDisk, {{20, 0x31}, {21, 0x10}},
              i == c.late ? static_cast<uint32_t>(now - c.lateAge) : now - 2 * 86400 + static_cast<uint32_t>(i)));
    // The index is built once from a walk of the log, then kept by appends.
    ReadsFor(Rec(4, "0004AC00000100D", kDeviceDisk, {}, now));
    const uint64_t inWindow = c.late >= 0 ? 1 : 0;
    for (uint32_t i = 0; i < 20; ++i) {
      // An SRN of its own for each event: no earlier one ends its count.
      const LogRecord event = Rec(4, "0004AC00000100D", kDeviceDisk, {{20, static_cast<uint8_t>(i)}, {21, 0x10}}, now + i);
      Add(event);
      EXPECT_LE(ReadsFor(event), inWindow + i + 1) << i;
      Compare(event, "storm");
    }
  }
}
