// The logger's control file as the back-end reads and writes it, and as the
// logger's own reader then reads what was written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/logger_control.h"
#include "errlog/ctrlfile.h"
#include "errlog/nls.h"
#include "platform/testsupport/testsupport.h"

namespace {

class LoggerControlTest : public ::testing::Test {
 protected:
  // Sets the zone to UTC before any test runs, so the text the writer makes from a fixed time_t
  // does not vary with the host's zone, which the comparison with the shipped file needs.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // The logger's reader knows the event types by the names of its messages.
    InitMessageArgCounts();
    ASSERT_EQ(NLS_Load(std::string(DATA_DIR) + "/evnlog.nls", kLoggerMessageCount, g_Messages).cls, 0);
  }
  // Frees the messages NLS_Load filled in, so each test starts with its own loaded set.
  void TearDown() override { NLS_Free(kLoggerMessageCount, g_Messages); }
  // Writes `text` to the one control-file path and reads it back, expecting status `expect` (0 by
  // default). EXPECT rather than ASSERT lets a table loop go on to its other rows after one bad
  // status.
  LoggerControlSettings Read(const std::string& text, uint32_t expect = 0) {
    testsupport::WriteFile(path, text);
    LoggerControlSettings s;
    EXPECT_EQ(ReadLoggerControlFile(path, s), expect);
    return s;
  }
  // Copies exactly 5 bytes, so `pattern` must hold at least 5 characters; the entry's pattern is
  // not terminated.
  static PopupEntry Entry(uint8_t type, const char* pattern) {
    PopupEntry e;
    e.type = type;
    std::memcpy(e.pattern, pattern, 5);
    return e;
  }
  testsupport::TempStateDir state;
  std::string path = state.path() + "/evnctrlf.txt";
};

// Renders each entry as "type:pattern " in the vector's order. No entries give an empty string,
// which is what a table row with no popups expects.
std::string Patterns(const LoggerControlSettings& s) {
  std::string out;
  for (const PopupEntry& e : s.popups) out += std::to_string(e.type) + ":" + std::string(e.pattern, 5) + " ";
  return out;
}

}  // namespace

// In each row a null name means hasName must be false, while size, flags and popups are checked in
// every row. In "keywords in any case", 11 is the three flags together; the carriage-return row
// shows SNMP alone is 2.
TEST_F(LoggerControlTest, LinesTheReaderTakesAndSkips) {
  const struct {
    const char* what;
    const char* text;
    const char* name;  // null: no name
    uint32_t size;
    uint8_t flags;
    const char* popups;
  } cases[] = {
      {"a name and a size", "Logfile = a_b.log    # c\nLogSize = 64    # KB\n", "a_b.log", 64, 0, ""},
      {"a name ending the line keeps its last character", "Logfile = ssa.log\n", "ssa.log", 0, 0, ""},
      {"no blanks round the equals sign", "Logfile=x.log    # c\nLogSize=64\n", nullptr, 0, 0, ""},
      {"a commented value", "Logfile = #x\n", nullptr, 0, 0, ""},
      {"a later name replaces an earlier", "Logfile = a    #\nLogfile = b    #\n", "b", 0, 0, ""},
      {"'-' and ':' are name characters", "Logfile = log-1.bin    #\nLogfile = c:ssa.log    #\n", "c:ssa.log", 0, 0,
       ""},
      {"a name of dots", "Logfile = ..    #\nLogfile = ../../etc/passwd\nLogfile = a..b    #\n", nullptr, 0, 0, ""},
      {"the name stops at a path separator", "Logfile = ab/cd\n", "ab", 0, 0, ""},
      {"or a control character", "Logfile = ab\x01" "cd\n", "ab", 0, 0, ""},
      {"a size beyond what the log holds", "LogSize = 2097152\n", nullptr, 0, 0, ""},
      {"the largest size", "LogSize = 2097151\n", nullptr, 2097151, 0, ""},
      {"a size of 0 and a negative size", "LogSize = 0\nLogSize = -5\n", nullptr, 0, 0, ""},
      {"keywords in any case start a line", "vantrel\nSNMP\nLinkSpeedHealthCheck\n", nullptr, 0, 11, ""},
      {"commented keywords set nothing", "# Vantrel\n#SNMP\n # LINKSPEEDHEALTHCHECK\n", nullptr, 0, 0, ""},
      {"two lines for one type give one entry, from the first",
       "POPUP  SSA_LINK_ERROR  12345\nPOPUP  SSA_LINK_ERROR  ?????\n", nullptr, 0, 0, "6:12345 "},
      {"a name inside a longer one is not found there",
       "POPUP  DISK_ERR1  1????\nPOPUP  SSA_DISK_ERR1  2????\n", nullptr, 0, 0, "4:1???? 14:2???? "},
      {"a pattern with a letter past F", "POPUP  SSA_HDW_ERROR  12G45\n", nullptr, 0, 0, ""},
      {"a short pattern", "POPUP  SSA_HDW_ERROR  123\n", nullptr, 0, 0, ""},
      {"lower-case digits", "POPUP  SSA_HDW_ERROR  ab?cd\n", nullptr, 0, 0, "10:ab?cd "},
      {"a POPUP without a type name", "POPUP  NO_SUCH_TYPE  12345\n", nullptr, 0, 0, ""},
      {"carriage returns", "Logfile = w.log    #\r\nSNMP\r\n", "w.log", 0, 2, ""},
  };
  // Every row rewrites the same file, so nothing carries over from one row to the next.
  for (const auto& c : cases) {
    LoggerControlSettings s = Read(c.text);
    EXPECT_EQ(s.hasName, c.name != nullptr) << c.what;
    if (c.name) {
      EXPECT_EQ(s.logFileName, c.name) << c.what;
    }
    EXPECT_EQ(s.logSize, c.size) << c.what;
    EXPECT_EQ(s.flags, c.flags) << c.what;
    EXPECT_EQ(Patterns(s), c.popups) << c.what;
  }
  LoggerControlSettings none;
  // A missing file fails at open, and a directory fails at read, giving two distinct statuses.
  EXPECT_EQ(ReadLoggerControlFile(state.path() + "/missing.txt", none), kStatusCtrlOpen);
  EXPECT_EQ(ReadLoggerControlFile(state.path(), none), kStatusCtrlRead);  // a directory opens but does not read
}

TEST_F(LoggerControlTest, TheWrittenFileHasTheLinesOfTheFormat) {
  LoggerControlSettings s;
  s.hasName = true;
  s.logFileName = "ssaevent.log";
  s.logSize = 1024;
  s.flags = kCtrlSnmp;
  const time_t monday = 1797238800;  // Mon Dec 14 09:00:00 2026 UTC
  // The shipped default is exactly what the writer makes of its settings.
  EXPECT_EQ(ControlFileText(s, monday), testsupport::ReadFile(std::string(DATA_DIR) + "/evnctrlf.txt"));

  // The popups are given with type 23 before type 6, and the text below expects them in that
  // order, so the writer keeps the vector's order rather than sorting by type.
  s.flags = kCtrlSnmp | kCtrlFamilyLogging | kCtrlLinkSpeedCheck;
  s.popups = {Entry(23, "802??"), Entry(6, "D6FFF")};
  const std::string text = ControlFileText(s, monday);
  EXPECT_NE(text.find("\n#on\nLINKSPEEDHEALTHCHECK\n\n# Vantrel logging support is on\nVantrel\n\n"
                      "# SNMP logging support is on\nSNMP\n# POP UP LISTING\n"
                      "POPUP  SSA_ENCL_ERR2  802??\nPOPUP  SSA_LINK_ERROR  D6FFF\n"),
            std::string::npos)
      << text;
}

TEST_F(LoggerControlTest, TheShippedFileReadsTheSameInBothReaders) {
  const std::string shipped = std::string(DATA_DIR) + "/evnctrlf.txt";
  LoggerControlSettings mine;
  // The shipped file must pass both readers, and the two are then compared field by field.
  ASSERT_EQ(ReadLoggerControlFile(shipped, mine), 0u);
  LoggerConfig logger;
  CtrlFileResult r;
  ReadControlFile(shipped, logger, r);
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(mine.logFileName, logger.logFileName);
  // This reader keeps the size in KB, while the logger's keeps bytes as int32. The largest size,
  // 2097151, gives 2147482624 bytes, which fits; 2097152 would give 2^31, which does not, hence
  // the rejected row above.
  EXPECT_EQ(static_cast<int32_t>(mine.logSize * 1024), logger.logSize);
  EXPECT_EQ(mine.flags, logger.alertFlags);
  EXPECT_EQ(mine.flags & kCtrlLinkSpeedCheck, 0);  // the hourly check is off until switched on
  EXPECT_TRUE(mine.popups.empty());
  // The logger keeps one popup list per type, and every list must be empty.
  for (const auto& l : logger.popups) EXPECT_TRUE(l.empty());
}

TEST_F(LoggerControlTest, WhatIsWrittenReadsBackTheSameInBothReaders) {
  // "c:a#b" checks that a '#' inside a name survives both readers. "1a2B3" checks case: this
  // reader keeps the pattern as written, while the logger's reader stores it upper-cased (see the
  // check inside the popup loop).
  const LoggerControlSettings cases[] = {
      {true, "ssaevent.log", 1024, 0, {}},
      {true, "log-1.bin", 2048, 0, {}},
      {true, "c:a#b", 2048, 0, {}},
      {true, "a.b_c", 1, kCtrlFamilyLogging | kCtrlSnmp | kCtrlLinkSpeedCheck,
       {Entry(1, "?????"), Entry(14, "1a2B3"), Entry(4, "00000"), Entry(23, "802??")}},
      {true, std::string(kMaxLogNameLength, 'n'), kMaxLogSizeKb, kCtrlLinkSpeedCheck, {Entry(22, "FFFFF")}},
  };
  for (const LoggerControlSettings& want : cases) {
    ASSERT_EQ(CheckControlSettings(want), 0u) << want.logFileName;
    // The time is 0 here because no comparison below looks at the stamp.
    const std::string text = ControlFileText(want, 0);
    LoggerControlSettings got = Read(text);
    EXPECT_EQ(got.logFileName, want.logFileName);
    EXPECT_EQ(got.logSize, want.logSize);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(Patterns(got), Patterns(want));

    LoggerConfig config;
    CtrlFileResult r;
    // The logger's parser reads the same text without a file. On failure, row and column locate
    // the line it refused.
    ParseControlText(text, config, r);
    ASSERT_EQ(r.code, 0) << "row " << r.row << " column " << r.column << "\n" << text;
    EXPECT_EQ(config.logFileName, want.logFileName);
    EXPECT_EQ(config.logSize, static_cast<int32_t>(want.logSize * 1024));
    EXPECT_EQ(config.alertFlags, want.flags);
    size_t entries = 0;
    for (const PopupEntry& e : want.popups) {
      // The logger's lists are indexed by type minus 1, so types run from 1 to 23. Each case uses
      // distinct types, so every list holds exactly one entry.
      ASSERT_EQ(config.popups[e.type - 1].size(), 1u) << int(e.type);
      for (int i = 0; i < 5; ++i)
        EXPECT_EQ(config.popups[e.type - 1][0].pattern[i], std::toupper(e.pattern[i])) << int(e.type);
      ++entries;
    }
    // Counts every entry across all lists. An entry placed under a wrong type would pass the
    // per-type checks but raise this total.
    size_t lists = 0;
    for (const auto& l : config.popups) lists += l.size();
    EXPECT_EQ(lists, entries);
  }
}

TEST_F(LoggerControlTest, SettingsThatMustNotBeWritten) {
  const struct {
    const char* what;
    LoggerControlSettings s;
    uint32_t status;
  } cases[] = {
      {"no name", {false, "", 64, 0, {}}, kStatusCtrlBadName},
      {"a path", {true, "../ssa.log", 64, 0, {}}, kStatusCtrlBadName},
      {"a name of two dots", {true, "..", 64, 0, {}}, kStatusCtrlBadName},
      {"a blank in the name", {true, "a b", 64, 0, {}}, kStatusCtrlBadName},
      {"a control character in the name", {true, "a\tb", 64, 0, {}}, kStatusCtrlBadName},
      {"two dots inside the name", {true, "a..b", 64, 0, {}}, kStatusCtrlBadName},
      {"a name longer than the logger takes", {true, std::string(51, 'n'), 64, 0, {}}, kStatusCtrlBadName},
      {"size 0", {true, "a", 0, 0, {}}, kStatusCtrlBadSize},
      {"a size the log's offsets do not hold", {true, "a", 2097152, 0, {}}, kStatusCtrlBadSize},
      {"type 0", {true, "a", 64, 0, {Entry(0, "?????")}}, kStatusCtrlBadType},
      {"type 24", {true, "a", 64, 0, {Entry(24, "?????")}}, kStatusCtrlBadType},
      {"a line break in a pattern", {true, "a", 64, 0, {Entry(6, "1\nSNM")}}, kStatusCtrlBadPattern},
  };
  // Each row breaks exactly one rule, so the status names which check caught it.
  for (const auto& c : cases) EXPECT_EQ(CheckControlSettings(c.s), c.status) << c.what;
}
