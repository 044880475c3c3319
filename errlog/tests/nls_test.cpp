/*
 * Tests the message-file loader and formatter. The first test loads the shipped message file into
 * the global table and expands every message with placeholder arguments. The others cover the
 * loader's class, code, row and column for malformed lines, escapes and continuation lines, the
 * search along a PATH-like variable, and argument printing. Small files are written into a
 * temporary state directory and loaded through a one-slot table. TearDown frees the global table
 * after every test, since the shipped-file test fills it.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

#include "errlog/logrecord.h"
#include "errlog/nls.h"
#include "platform/testsupport/testsupport.h"

namespace {

class NlsTest : public ::testing::Test {
 protected:
  void TearDown() override { NLS_Free(kLoggerMessageCount, g_Messages); }
  // Loads a one-message file whose message expects `args` arguments.
  NlsResult LoadOne(const std::string& text, int args, std::string* stored = nullptr) {
    std::string file = state.path() + "/one.nls";
    testsupport::WriteFile(file, text);
    NlsSlot table[1];
    table[0].expectedArgs = args;
    NlsResult r = NLS_Load(file, 1, table);
    // The slot's text is copied out before the local table goes away, so a caller can check what
    // was stored.
    if (stored) *stored = table[0].text;
    return r;
  }
  testsupport::TempStateDir state;
};

}  // namespace

TEST_F(NlsTest, TheShippedMessageFileLoadsAndEveryMessageExpands) {
  InitMessageArgCounts();
  NlsResult r = NLS_Load(std::string(ERRLOG_DATA) + "/evnlog.nls", kLoggerMessageCount, g_Messages);
  ASSERT_EQ(r.cls, 0) << r.code << " row " << r.row << " col " << r.column;
  const char* names[] = {"SSA_DISK_ERR4",      "DISK_ERR4",         "SSA_DISK_ERR2",       "DISK_ERR1",
                         "SSA_DISK_ERR3",      "SSA_LINK_ERROR",    "SSA_DETECTED_ERROR",  "SSA_DEVICE_ERROR",
                         "SSA_DEGRADED_ERROR", "SSA_HDW_ERROR",     "SSA_HDW_RECOVERED",   "SSA_SOFTWARE_ERROR",
                         "SSA_LINK_OPEN",      "SSA_DISK_ERR1",     "SSA_LOGGING_ERROR",   "SSA_ARRAY_ERROR",
                         "SSA_SETUP_ERROR",    "SSA_REMOTE_ERROR",  "SSA_CACHE_ERROR",     "SSA_CONFIG_COMPLETE",
                         "SSA_CACHE_BATTERY",  "SSA_ENCL_ERR1",     "SSA_ENCL_ERR2"};
  // Event type t sits at slot 4 + 2t, with its text in the next slot: for t = 1, slot 6 must read
  // SSA_DISK_ERR4 and slot 7 must be non-empty.
  for (int t = 1; t <= kEventTypeCount; ++t) {
    EXPECT_STREQ(Msg(4 + 2 * t), names[t - 1]) << t;
    EXPECT_EQ(kEventTypes[t - 1].slot, 4 + 2 * t);
    EXPECT_STRNE(Msg(5 + 2 * t), "") << t;
  }
  EXPECT_STREQ(Msg(MSG_TimeFormat), "%d %b %Y %H:%M:%S");
  for (int k : {4, 5, 98}) EXPECT_STREQ(Msg(k), "") << k;
  const std::vector<int> unused = {4, 5, 98};
  for (int k = 0; k < kLoggerMessageCount; ++k) {
    if (std::find(unused.begin(), unused.end(), k) != unused.end()) continue;
    EXPECT_STRNE(Msg(k), "") << k;
    // Every argument the code passes appears in the text.
    int n = g_Messages[k].expectedArgs;
    std::vector<std::string> args;
    // The placeholders <arg0>, <arg1> and so on are distinct, so finding each one in the expansion
    // shows that message has a directive for that argument.
    for (int i = 0; i < n; ++i) args.push_back("<arg" + std::to_string(i) + ">");
    std::vector<const char*> p;
    for (auto& a : args) p.push_back(a.c_str());
    std::string text;
    switch (n) {
      case 0: text = NLS_Format(Msg(k), {}); break;
      case 1: text = NLS_Format(Msg(k), {p[0]}); break;
      case 2: text = NLS_Format(Msg(k), {p[0], p[1]}); break;
      case 3: text = NLS_Format(Msg(k), {p[0], p[1], p[2]}); break;
      case 4: text = NLS_Format(Msg(k), {p[0], p[1], p[2], p[3]}); break;
      case 5: text = NLS_Format(Msg(k), {p[0], p[1], p[2], p[3], p[4]}); break;
      case 6: text = NLS_Format(Msg(k), {p[0], p[1], p[2], p[3], p[4], p[5]}); break;
      case 8: text = NLS_Format(Msg(k), {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]}); break;
      // Only counts 0 to 6 and 8 are handled; a message expecting 7 arguments, or more than 8,
      // fails the test here.
      default: FAIL() << k;
    }
    for (auto& a : args) EXPECT_NE(text.find(a), std::string::npos) << k << ": " << text;
  }
}

TEST_F(NlsTest, FormatErrorsOfTheLoader) {
  struct Case {
    const char* text;
    int args;
    int cls, code;
  } cases[] = {
      {"%(0)s and %(1)s\n", 2, 0, 0},  {"%(0)s and %(1)s\n", 1, 1, 6}, {"%(1)s\n", 1, 1, 2},
      {"%(0)S\n", 1, 1, 4},            {"plain %s\n", 1, 1, 0},        {"no directive\n", 1, 1, 7},
      {"%(x)s\n", 1, 1, 1},            {"%(0s\n", 1, 1, 3},            {"%-12.3(0)s\n", 1, 0, 0},
      {"# only a comment\n\n  \n", 0, 1, 5},
  };
  // Each case gives the text, the argument count the slot expects, and the class and code the
  // loader must return; class 0 with code 0 is a clean load, and the width and precision in
  // %-12.3(0)s are accepted.
  for (auto& c : cases) {
    NlsResult r = LoadOne(c.text, c.args);
    EXPECT_EQ(r.cls, c.cls) << c.text;
    EXPECT_EQ(r.code, c.code) << c.text;
  }
  // The column counts characters of the line: an escape is two of them.
  struct Where {
    const char* text;
    int code, row, column;
  } where[] = {
      {"\n\nab %(0)S\n", 4, 3, 8},
      {"a\\tb %(0)S\n", 4, 1, 10},
      {"\\\\%(0)s %(1)s\n", 6, 1, 9},
      {"x %(0)\n", 4, 1, 7},
  };
  // Row and column are 1-based: in "\n\nab %(0)S" the S is at row 3, column 8; the two-character
  // escape in a\tb puts the S at column 10; an unclosed %(0) at the end of the line reports column
  // 7, one past its last character.
  for (auto& w : where) {
    NlsResult r = LoadOne(w.text, 1);
    EXPECT_EQ(r.code, w.code) << w.text;
    EXPECT_EQ(r.row, w.row) << w.text;
    EXPECT_EQ(r.column, w.column) << w.text;
  }
}

TEST_F(NlsTest, PercentSignsEscapesAndContinuationLines) {
  std::string stored;
  ASSERT_EQ(LoadOne("100%% sure\n", 0, &stored).cls, 0);
  EXPECT_EQ(stored, "100% sure");
  ASSERT_EQ(LoadOne("a\\tb\\\\c\\n\r\n", 0, &stored).cls, 0);
  EXPECT_EQ(stored, "a\tb\\c\n");
  // A backslash continues the message onto the next line and discards the rest of its own line; an
  // empty line after a continuation ends the message with only the first part.
  ASSERT_EQ(LoadOne("first \\ ignored\nsecond\n", 0, &stored).cls, 0);
  EXPECT_EQ(stored, "first second");
  ASSERT_EQ(LoadOne("first \\\n\nnext message\n", 0, &stored).cls, 0);
  EXPECT_EQ(stored, "first ");
}

TEST_F(NlsTest, TooFewMessagesAndMissingFiles) {
  std::string file = state.path() + "/short.nls";
  std::string text;
  // 98 messages are fewer than the table's slots, which gives the same code 5 as a file holding
  // only a comment and blank lines.
  for (int i = 0; i < 98; ++i) text += "m" + std::to_string(i) + "\n";
  testsupport::WriteFile(file, text);
  NlsSlot table[kLoggerMessageCount];
  NlsResult r = NLS_Load(file, kLoggerMessageCount, table);
  EXPECT_EQ(r.cls, 1);
  EXPECT_EQ(r.code, 5);
  EXPECT_FALSE(table[0].loaded);  // what was loaded is freed

  // A file that cannot be opened gives class 2 with errno as the code, and NlsErrorText adds the
  // system's message.
  r = NLS_Load("no-such-file.nls", 1, table);
  EXPECT_EQ(r.cls, 2);
  EXPECT_EQ(r.code, ENOENT);
  EXPECT_NE(NlsErrorText(r, "no-such-file.nls").find("No such file"), std::string::npos);
  EXPECT_EQ(NlsErrorText({1, 2, 7, 9}, "x.nls"),
            "NLS file error, file name: x.nls around row 7 and column 9\n\nArgument number is too big.\n\nExit "
            "program.");
}

TEST_F(NlsTest, FilesAreFoundAlongThePath) {
  std::string dir = state.path() + "/bin";
  mkdir(dir.c_str(), 0755);
  testsupport::WriteFile(dir + "/found.nls", "x\n");
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // The first entry does not exist, so finding the file shows the search moves on to the next
  // entry.
  setenv("PATH", ("/nonexistent:" + dir).c_str(), 1);
  std::string path;
  EXPECT_EQ(FindFileOnPath("found.nls", "PATH", R_OK, path), 0);
  EXPECT_EQ(path, dir + "/found.nls");
  EXPECT_EQ(FindFileOnPath("missing.nls", "PATH", R_OK, path), -1);
  EXPECT_EQ(FindFileOnPath(dir + "/../nothing", "PATH", R_OK, path), -1);  // a path is not searched
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(NlsTest, PrintingArguments) {
  // Width and precision work as in printf: %-5(0)s pads ab on the right, %5(0)s pads it on the
  // left, and %.2(1)s cuts xyz to xy; arguments may come out of order and be used twice.
  EXPECT_EQ(NLS_Format("[%(1)s|%-5(0)s|%5(0)s|%.2(1)s]", {"ab", "xyz"}), "[xyz|ab   |   ab|xy]");
  EXPECT_EQ(NLS_Format("50% %(0)s %%", {"ok"}), "50% ok %");
  std::string out;
  // With NLS_Buffer the text goes into the string and the return value is its length; destination
  // 7 with a null target returns -1.
  EXPECT_EQ(NLS_Print("a %(0)s", NLS_Buffer, &out, {"b"}), 3);
  EXPECT_EQ(out, "a b");
  EXPECT_EQ(NLS_Print("x", 7, nullptr, {"b"}), -1);
  EXPECT_STREQ(FileOpenMode(2), "a");
  EXPECT_STREQ(FileOpenMode(1), "r");
}
