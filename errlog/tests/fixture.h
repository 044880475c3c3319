// A logger in a fresh state directory: the shipped messages loaded and an
// open log, with helpers that build records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <sys/stat.h>
#include <utility>

#include "errlog/logfile.h"
#include "errlog/logrecord.h"
#include "errlog/nls.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"

namespace errlogtest {

constexpr uint32_t kT0 = 946684800;  // 1 Jan 2000 00:00:00 UTC

// Builds a record in which the serial is padded with blanks or cut to 15 characters, and each data
// pair sets one byte at that offset from kRecData.
inline LogRecord Rec(uint8_t type, const std::string& serial, uint8_t deviceKind,
                     std::initializer_list<std::pair<int, uint8_t>> data = {}, uint32_t time = kT0,
                     char kind = 'C', uint8_t qualifier = 0) {
  LogRecord r;
  r.b[kRecKind] = static_cast<uint8_t>(kind);
  plat::StoreLE32(r.b + kRecTime, time);
  r.b[kRecType] = type;
  r.b[kRecQualifier] = qualifier;
  std::string s = serial;
  s.resize(15, ' ');
  std::memcpy(r.b + kRecSerial, s.data(), 15);
  for (auto [at, v] : data) r.b[kRecData + at] = v;
  r.b[kRecDeviceKind] = deviceKind;
  return r;
}

class LoggerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Pins the time zone so that record times format as UTC, as in the report lines the tests
    // expect.
    setenv("TZ", "UTC", 1);
    tzset();
    InitMessageArgCounts();
    ASSERT_EQ(NLS_Load(std::string(ERRLOG_DATA) + "/evnlog.nls", kLoggerMessageCount, g_Messages).cls, 0);
    logPath = state.path() + "/ssaevent.log";
    // Every test starts with a fresh 64 KB log in its own state directory.
    ASSERT_EQ(LOG_Open(0, logPath.c_str(), 64 * 1024), LogOk());
  }
  void TearDown() override {
    LOG_Close();
    NLS_Free(kLoggerMessageCount, g_Messages);
  }
  // A failed append ends only this helper, not the calling test, which then fails on its later
  // checks.
  void Add(const LogRecord& r) { ASSERT_EQ(LOG_Append(kLogRecordSize, r.b), LogOk()); }
  testsupport::TempStateDir state;
  std::string logPath;
};

}  // namespace errlogtest
