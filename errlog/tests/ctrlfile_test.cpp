/*
 * Tests for the logger's control file. Control text is parsed into a LoggerConfig and checked for
 * values, flags and popup patterns, and for the error code, row and column of each rejected line.
 * Error codes are also turned into message texts. ReloadControlFile then switches the open log to
 * the one a rewritten file names. Every test loads the shipped message catalogue first and closes
 * any log it opened afterwards.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "errlog/alerts.h"
#include "errlog/ctrlfile.h"
#include "errlog/logfile.h"
#include "errlog/nls.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"

namespace {

class CtrlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitMessageArgCounts();
    ASSERT_EQ(NLS_Load(std::string(ERRLOG_DATA) + "/evnlog.nls", kLoggerMessageCount, g_Messages).cls, 0);
  }
  void TearDown() override {
    NLS_Free(kLoggerMessageCount, g_Messages);
    LOG_Close();
  }
  // Resets cfg to defaults before each parse, so no value from an earlier case leaks into the
  // next; the parsed settings stay in cfg for the test to inspect.
  CtrlFileResult Parse(const std::string& text) {
    cfg = LoggerConfig{};
    CtrlFileResult r;
    ParseControlText(text, cfg, r);
    return r;
  }
  testsupport::TempStateDir state;
  LoggerConfig cfg;
};

// Has both required lines: without Logfile the parse fails with -14, and without LogSize with -11,
// each reported at column 1 of the row after the last line.
const std::string kBase = "Logfile = a.log    # comment\nLogSize = 64\n";

}  // namespace

TEST_F(CtrlFileTest, TheShippedDefaultFile) {
  CtrlFileResult r;
  ReadControlFile(std::string(ERRLOG_DATA) + "/evnctrlf.txt", cfg, r);
  ASSERT_EQ(r.code, 0) << r.row << ":" << r.column;
  EXPECT_EQ(cfg.logFileName, "ssaevent.log");
  EXPECT_EQ(cfg.logSize, 1024 * 1024);
  EXPECT_EQ(cfg.alertFlags, kAlertSnmp);
  EXPECT_EQ(cfg.nonEmptyLists, 0);
}

// Rows count from 1, and a bad word is reported just past its end: in the first case
// "Logfile=a.log" is read as one 13-character word, so the error sits at column 14.
TEST_F(CtrlFileTest, ErrorTable) {
  struct Case {
    std::string text;
    int code, row, column;
  } cases[] = {
      {"Logfile=a.log\nLogSize 1\n", -7, 1, 14},                   // keyword against the '='
      {kBase + "Nonsense here\n", -7, 3, 9},
      {kBase + "1abc\n", -6, 3, 1},
      {kBase + "LogSize = 0\n", -10, 3, 12},
      {kBase + "LogSize = 1x2\n", 0, 0, 0},                        // read up to the first non-digit
      {kBase + "LogSize = 4194305\n", -12, 3, 18},                 // would not fit the offsets
      {kBase + "LogSize = = 2\n", -9, 3, 11},
      {kBase + "Logfile = a/b\n", -13, 3, 12},                    // a plain name only
      {kBase + "Logfile = ..\n", -13, 3, 13},
      {kBase + "Logfile = a..b\n", -13, 3, 15},
      {kBase + "Logfile = a\x01" "b\n", -13, 3, 12},
      {kBase + "Logfile = log-1.bin\n", 0, 0, 0},                 // '-' and ':' are name characters
      {kBase + "Logfile = c:ssa.log\n", 0, 0, 0},
      {kBase + "Logfile =\n", -13, 3, 10},
      {kBase + "Logfile = " + std::string(51, 'n') + "\n", -15, 3, 62},
      {kBase + "POPUP  SSA_LINK_ERROR  12?4\n", -1, 3, 28},
      {kBase + "POPUP  ssa_link_error  12345\n", -5, 3, 22},
      {kBase + "POPUP  SSA_LINK_ERROR  123456\n", -1, 3, 29},
      {kBase + "Vantrel\nPOPUP  SSA_LINK_ERROR  12345 9\n", -16, 4, 30},
      {kBase + "POPUP " + std::string(200, 'X') + "\n", -4, 3, 206},
      {std::string(200, 'K') + "\n", -8, 1, 200},
      {"LogSize = 8\n", -14, 2, 1},
      {"Logfile = a.log\n", -11, 2, 1},
  };
  // Row and column are compared only for failures, since an accepted text gives no position.
  for (auto& c : cases) {
    CtrlFileResult r = Parse(c.text);
    EXPECT_EQ(r.code, c.code) << c.text;
    if (c.code) {
      EXPECT_EQ(r.row, c.row) << c.text;
      EXPECT_EQ(r.column, c.column) << c.text;
    }
  }
}

TEST_F(CtrlFileTest, ValuesFlagsAndPatterns) {
  // Keywords match in any case and the '=' may be left out; a size counts kilobytes, so 2048 gives
  // 2048 * 1024 = 2097152 bytes.
  ASSERT_EQ(Parse("logfile a.log\nLOGSIZE   =   2048\n").code, 0);
  EXPECT_EQ(cfg.logFileName, "a.log");
  EXPECT_EQ(cfg.logSize, 2097152);
  // "10K" is 10 * 1024 = 10240; the four keywords together leave exactly these three bits in
  // alertFlags.
  ASSERT_EQ(Parse(kBase + "LogSize = 10K\nvantrel\nsnmp\nLinkSpeedHealthCheck\nPLANTER\n").code, 0);
  EXPECT_EQ(cfg.logSize, 10240);
  EXPECT_EQ(cfg.alertFlags, kAlertCommand | kAlertSnmp | kLinkSpeedCheck);

  ASSERT_EQ(Parse(kBase +
                  "Vantrel\n"
                  "POPUP  SSA_LINK_ERROR  1a?f0 3\n"
                  "POPUP  SSA_LINK_ERROR  1????  4\n"
                  "POPUP  DISK_ERR1  12345\n")
                .code,
            0);
  // Popup patterns are kept upper-cased in one list per event name, and nonEmptyLists counts the
  // lists that hold at least one entry: here two.
  ASSERT_EQ(cfg.popups[5].size(), 2u);
  EXPECT_EQ(std::string(cfg.popups[5][0].pattern, 5), "1A?F0");
  EXPECT_EQ(cfg.popups[5][0].level, 3);
  EXPECT_EQ(cfg.popups[5][1].level, 7);  // two blanks: the digit is not read
  EXPECT_EQ(cfg.popups[3].size(), 1u);
  EXPECT_EQ(cfg.nonEmptyLists, 2);

  // Adopting moves the popup lists, so the new config ends up empty and the current one holds
  // them.
  LoggerConfig fresh = cfg, current;
  AdoptLoggerConfig(current, fresh);
  EXPECT_EQ(current.popups[5].size(), 2u);
  EXPECT_TRUE(fresh.popups[5].empty());
}

// A positive code is an errno from opening the file; negative codes are syntax errors whose text,
// taken from the loaded catalogue, names the row and column.
TEST_F(CtrlFileTest, ErrorTexts) {
  EXPECT_NE(ControlFileErrorText({0, 0, ENOENT}, "x.txt").find("x.txt cannot be opened"), std::string::npos);
  std::string level = ControlFileErrorText({4, 30, -16}, "x.txt");
  EXPECT_NE(level.find("Alert level above 7"), std::string::npos) << level;
  EXPECT_NE(level.find("row 4, column 30"), std::string::npos) << level;
  EXPECT_NE(ControlFileErrorText({1, 1, -7}, "x.txt").find("Unknown keyword"), std::string::npos);
}

TEST_F(CtrlFileTest, Reload) {
  std::string file = state.path() + "/evnctrlf.txt";
  std::string first = state.path() + "/first.log", second = state.path() + "/second.log";
  ASSERT_TRUE(testsupport::WriteFile(file, kBase));
  LoggerConfig current;
  current.logFileName = first;
  current.logSize = 64 * 1024;
  ASSERT_EQ(LOG_Open(0, first.c_str(), current.logSize), LogOk());

  // Only the logger's own control file may be read.
  std::string other = state.path() + "/other.txt";
  testsupport::WriteFile(other, kBase);
  // Reloading any path other than the logger's own file is refused with EACCES, but a path that
  // does not exist reports ENOENT instead.
  EXPECT_EQ(ReloadControlFile(other, current, file), (LogResult{kLogLoggerError, EACCES}));
  EXPECT_EQ(ReloadControlFile(state.path() + "/none.txt", current, file), (LogResult{kLogLoggerError, ENOENT}));
  // A bad file changes nothing.
  testsupport::WriteFile(file, kBase + "Bogus\n");
  // A syntax error returns the parse code and leaves current untouched.
  EXPECT_EQ(ReloadControlFile(file, current, file), LogError(-7));
  EXPECT_EQ(current.logFileName, first);

  // Another log: the log switches to it.
  testsupport::WriteFile(file, "Logfile = second.log\nLogSize = 32\nSNMP\n");
  // The new log name is relative, so it is opened in the state directory; the test returns to "/"
  // at the end.
  ASSERT_EQ(chdir(state.path().c_str()), 0);
  EXPECT_EQ(ReloadControlFile(file, current, file), LogOk());
  EXPECT_EQ(current.logFileName, "second.log");
  EXPECT_EQ(current.alertFlags, kAlertSnmp);
  EXPECT_EQ(LOG_FileName(), "second.log");

  // A log that cannot be opened: the old one stays.
  testsupport::WriteFile(file, "Logfile = third.log\nLogSize = 32\n");
  // A directory named third.log makes opening that log fail, so the reload returns
  // LOGERROR_ReloadKeptOld and second.log stays open.
  ASSERT_EQ(mkdir((state.path() + "/third.log").c_str(), 0755), 0);
  EXPECT_EQ(ReloadControlFile(file, current, file), LogError(LOGERROR_ReloadKeptOld));
  EXPECT_EQ(current.logFileName, "second.log");
  EXPECT_EQ(LOG_FileName(), "second.log");

  // A damaged log is checked as at start-up: set aside as ".err" and
  // started afresh, never walked.
  std::string damaged(232, 'x');
  // Each pair is an offset and a value, stored little-endian into 232 bytes of 'x'.
  const uint32_t words[][2] = {{0, 232}, {4, 16}, {8, 160}, {12, 232}, {16, 160}, {20, 88},
                               {88, 16}, {92, 16}, {160, 88}, {164, 16}};  // 16 <-> 88, never 160
  for (auto [at, v] : words) plat::StoreLE32(reinterpret_cast<uint8_t*>(&damaged[at]), v);
  testsupport::WriteFile(state.path() + "/fourth.log", damaged);
  testsupport::WriteFile(file, "Logfile = fourth.log\nLogSize = 32\n");
  EXPECT_EQ(ReloadControlFile(file, current, file), LogOk());
  EXPECT_EQ(LOG_FileName(), "fourth.log");
  EXPECT_TRUE(LOG_IsEmpty());
  EXPECT_EQ(LOG_Check(), LogOk());
  // The damaged bytes survive unchanged in the ".err" copy, while the log itself starts out empty
  // and passes LOG_Check.
  EXPECT_EQ(testsupport::ReadFile(state.path() + "/fourth.err"), damaged);
  WaitForPopups();
  ASSERT_EQ(chdir("/"), 0);
}
