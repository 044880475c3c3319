/*
 * Tests DynString and RandomBelow, then Pfa. DynString tells a null text apart from an empty one,
 * grows with a set amount of spare room, and reads words or lines of any length from streams. Pfa
 * keeps one line per key in a text file, of the form key, first report, last report, count. Each
 * Pfa object reads and rewrites that file, so several writers can share it. The fixture points the
 * file into a temporary state directory and clears PFA_FILENAME, so each test chooses where the
 * file name comes from.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <thread>

#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "ssalibrary/dynstring.h"
#include "ssalibrary/pfa.h"

TEST(DynStringTest, NullEmptyAndCopies) {
  DynString s;
  EXPECT_TRUE(s.IsNull());
  s = "";
  EXPECT_FALSE(s.IsNull());
  EXPECT_EQ(s.Length(), 0u);
  s = nullptr;
  EXPECT_TRUE(s.IsNull());
  // operator== returns an int, and a null string compares unequal even to an empty text.
  EXPECT_EQ(s == "", 0);  // a null string equals nothing

  DynString ten("0123456789", 0);
  char out[9];
  std::memset(out, 'x', sizeof out);
  // Copies 8 characters and a terminator into out[8], so the buffer needs 9 bytes; a null
  // destination gives -1.
  EXPECT_EQ(ten.CopyTo(out, 8), 0);
  EXPECT_STREQ(out, "01234567");
  EXPECT_EQ(ten.CopyTo(nullptr, 8), -1);
  EXPECT_EQ(ten[3], '3');
  // Reading at or past the length gives '\0' instead of failing.
  EXPECT_EQ(ten[10], '\0');
  EXPECT_EQ(s[0], '\0');  // a null string gets an empty text first
  EXPECT_FALSE(s.IsNull());
}

TEST(DynStringTest, GrowthAppendsAndSearches) {
  DynString s("abc", 10);
  // The capacity is the length 3, plus 1 for the terminator, plus the 10 extra asked for.
  EXPECT_EQ(s.Capacity(), 14u);
  s += "def";
  EXPECT_EQ(s.Capacity(), 14u);  // appended in place
  s += "0123456789";
  EXPECT_STREQ(s.CStr(), "abcdef0123456789");
  // The append outgrew 14, so the new capacity is the 16-character length, plus 1, plus the same
  // 10 spare.
  EXPECT_EQ(s.Capacity(), 16u + 1 + 10);
  // Appending a string to itself must still double it correctly.
  s += s;
  EXPECT_STREQ(s.CStr(), "abcdef0123456789abcdef0123456789");
  s = "xyz";
  // Appends 3 characters starting at index 2 of the source, which gives "234".
  EXPECT_EQ(s.AppendRange("0123456", 2, 3), 0);
  EXPECT_STREQ(s.CStr(), "xyz234");
  EXPECT_EQ(s.AppendRange(nullptr, 0, 1), -1);
  EXPECT_EQ(s.Find("z2"), 2);
  EXPECT_EQ(s.Find("q"), -1);
  EXPECT_EQ(s.StartsWithNoCase("XY"), 1);
  // A prefix longer than the text never matches.
  EXPECT_EQ(s.StartsWithNoCase("xyz2345"), 0);
  EXPECT_EQ(s == DynString("xyz234", 0), 1);
  // Reserve returns the new capacity and keeps the text.
  EXPECT_EQ(s.Reserve(100), 100u);
  EXPECT_STREQ(s.CStr(), "xyz234");
}

TEST(DynStringTest, WordsAndLinesOfAnyLength) {
  std::string longWord(130, 'w'), longLine(250, 'l');
  std::istringstream in(" \t\r\nfirst  " + longWord + "\n" + longLine + "\nlast");
  DynString s;
  // ReadWord skips leading spaces, tabs, carriage returns and line feeds, then stops at the next
  // whitespace.
  s.ReadWord(in);
  EXPECT_STREQ(s.CStr(), "first");
  s.ReadWord(in);
  EXPECT_EQ(std::string(s.CStr()), longWord);
  in.get();  // the line feed after the word
  in >> s;
  EXPECT_EQ(std::string(s.CStr()), longLine);
  s.ReadLine(in);
  EXPECT_STREQ(s.CStr(), "last");
  std::ostringstream out;
  // Streaming an empty DynString adds nothing.
  out << s << DynString("", 0);
  EXPECT_EQ(out.str(), "last");
}

TEST(DynStringTest, RandomBelowStaysInRange) {
  for (int i = 0; i < 1000; ++i) {
    int32_t r = RandomBelow(100000);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 100000);
  }
}

class PfaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::EnsureStateDir();
    file = plat::StatePath("pfa.txt");
    unsetenv("PFA_FILENAME");
  }
  void TearDown() override { unsetenv("PFA_FILENAME"); }
  void SetRegistryName(uint32_t type, const std::string& value) {
    plat::RegKey k;
    ASSERT_EQ(plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters", k), 0);
    ASSERT_EQ(k.SetString("PFAFilename", value, type), 0);
  }
  testsupport::TempStateDir state;
  std::string file;
};

TEST_F(PfaTest, WithoutAFileNameEveryCallFails) {
  Pfa pfa;
  PFA_ErrorStructure_t r;
  // Failure codes differ by call: GetDetail gives 2, and SetDetail gives 0.
  EXPECT_EQ(pfa.GetDetail("K", r), 2);
  EXPECT_EQ(pfa.SetDetail("K", "1"), 0);
  EXPECT_STREQ(pfa.GetErrorText().CStr(), "No filename passed, no environment value \"PFA_FILENAME\"");
}

TEST_F(PfaTest, TheFileNameComesFromTheRegistryOrTheEnvironment) {
  setenv("PFA_FILENAME", "/env/pfa", 1);
  EXPECT_STREQ(Pfa().GetFileName().CStr(), "/env/pfa");
  // An expandable registry string is ignored, so the environment value still wins. A plain string
  // overrides the environment, and a name passed to the constructor overrides both.
  SetRegistryName(plat::REG_EXPAND_SZ, "/reg/expand");  // only a plain string counts
  EXPECT_STREQ(Pfa().GetFileName().CStr(), "/env/pfa");
  SetRegistryName(plat::REG_SZ, "/reg/pfa");
  EXPECT_STREQ(Pfa().GetFileName().CStr(), "/reg/pfa");
  EXPECT_STREQ(Pfa(DynString("/given", 0)).GetFileName().CStr(), "/given");
}

TEST_F(PfaTest, ReportsAppendThenUpdateTheirLine) {
  Pfa pfa(DynString(file.c_str(), 0));
  // 3 means the key is not there, whether or not the file exists.
  EXPECT_EQ(pfa.HasDetail("AAAAAAAAAAAAAAA"), 3);  // no file yet
  // A new key is appended with first and last both set to the value and a count of 1.
  EXPECT_EQ(pfa.SetDetail("AAAAAAAAAAAAAAA", "100"), 1);
  EXPECT_EQ(pfa.SetDetail("BBBBBBBBBBBBBBB", "150"), 1);
  EXPECT_EQ(testsupport::ReadFile(file), "AAAAAAAAAAAAAAA 100 100 1\nBBBBBBBBBBBBBBB 150 150 1\n");
  // The existing line is rewritten in place, keeping the first report, replacing the last and
  // counting 2.
  EXPECT_EQ(pfa.SetDetail("AAAAAAAAAAAAAAA", "200"), 1);
  EXPECT_EQ(testsupport::ReadFile(file), "AAAAAAAAAAAAAAA 100 200 2\nBBBBBBBBBBBBBBB 150 150 1\n");
  PFA_ErrorStructure_t r;
  ASSERT_EQ(pfa.GetDetail("AAAAAAAAAAAAAAA", r), 1);
  EXPECT_STREQ(r.LastReport.CStr(), "200");
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(pfa.HasDetail("CCCCCCCCCCCCCCC"), 3);
  EXPECT_EQ(pfa.GetErrorFlag(), 0u);
}

TEST_F(PfaTest, ABadCountStopsTheSearchUntilCleared) {
  testsupport::WriteFile(file, "AAAAAAAAAAAAAAA 1 1 x\nBBBBBBBBBBBBBBB 1 1 1\n");
  Pfa pfa(DynString(file.c_str(), 0));
  // The bad count is on the first line, yet it stops the search for a key on a later line, sets
  // the error flag and makes the result 2.
  EXPECT_EQ(pfa.HasDetail("BBBBBBBBBBBBBBB"), 2);
  EXPECT_EQ(pfa.GetErrorFlag(), 1u);
  EXPECT_EQ(std::string(pfa.GetErrorText().CStr()), "Error reading " + file);
  EXPECT_EQ(pfa.SetDetail("BBBBBBBBBBBBBBB", "2"), 0);  // refused while the flag is set
  testsupport::WriteFile(file, "BBBBBBBBBBBBBBB 1 1 1\n");
  pfa.ClearError();
  EXPECT_EQ(pfa.HasDetail("BBBBBBBBBBBBBBB"), 1);
}

// Each thread has its own Pfa and its own key. A count of 20, with first "0" and last "19", shows
// that no write was lost.
TEST_F(PfaTest, ConcurrentWritersLoseNoReport) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      Pfa pfa(DynString(file.c_str(), 0));
      for (int i = 0; i < 20; ++i) {
        std::string key = "DISK" + std::to_string(t) + "00000000000";
        ASSERT_EQ(pfa.SetDetail(key.c_str(), std::to_string(i).c_str()), 1) << pfa.GetErrorText().CStr();
      }
    });
  }
  for (auto& th : threads) th.join();
  Pfa pfa(DynString(file.c_str(), 0));
  for (int t = 0; t < 4; ++t) {
    PFA_ErrorStructure_t r;
    std::string key = "DISK" + std::to_string(t) + "00000000000";
    ASSERT_EQ(pfa.GetDetail(key.c_str(), r), 1);
    EXPECT_EQ(r.Count, 20);
    EXPECT_STREQ(r.FirstReport.CStr(), "0");
    EXPECT_STREQ(r.LastReport.CStr(), "19");
  }
}

TEST_F(PfaTest, TheFileStaysReadableWhateverItHeld) {
  const std::string a = "AAAAAAAAAAAAAAA", b = "BBBBBBBBBBBBBBB";
  struct Case {
    const char* what;
    std::string before;
    const char* key;
    std::string after;
  } cases[] = {
      {"no line feed at the end", a + " 1 1 1", b.c_str(), a + " 1 1 1\n" + b + " 7 7 1\n"},
      {"a NUL inside a field", std::string("A\0Z 1 1 1\n", 10) + b + " 1 1 1\n", b.c_str(),
       std::string("A\0Z 1 1 1\n", 10) + b + " 1 7 2\n"},
  };
  // A file without a final line feed gets one before the new line. A line holding a NUL is kept
  // byte for byte.
  for (auto& c : cases) {
    testsupport::WriteFile(file, c.before);
    Pfa pfa(DynString(file.c_str(), 0));
    ASSERT_EQ(pfa.SetDetail(c.key, "7"), 1) << c.what << ": " << pfa.GetErrorText().CStr();
    EXPECT_EQ(testsupport::ReadFile(file), c.after) << c.what;
    EXPECT_EQ(pfa.HasDetail(c.key), 1) << c.what;
  }
  // A count that cannot grow refuses the report and keeps the file.
  testsupport::WriteFile(file, a + " 1 1 2147483647\n");
  {
    Pfa pfa(DynString(file.c_str(), 0));
    EXPECT_EQ(pfa.SetDetail(a.c_str(), "7"), 0);
    EXPECT_EQ(testsupport::ReadFile(file), a + " 1 1 2147483647\n");
  }
  // Counts beyond 32 bits or below zero are not a count.
  for (const char* count : {"2147483648", "99999999999999999999", "-1"}) {
    testsupport::WriteFile(file, a + " 1 1 " + count + "\n");
    Pfa pfa(DynString(file.c_str(), 0));
    EXPECT_EQ(pfa.HasDetail(a.c_str()), 2) << count;
  }
  // A field that would not read back as one word is refused, the file kept.
  testsupport::WriteFile(file, a + " 1 1 1\n");
  // A key holding spaces, a value holding a line feed, and an empty value are each refused with
  // the flag set. The file check after the loop shows none of them changed it.
  for (auto [key, value] : {std::pair{"Invalid S/N !  ", "7"}, std::pair{b.c_str(), "7\n8"}, std::pair{b.c_str(), ""}}) {
    Pfa pfa(DynString(file.c_str(), 0));
    EXPECT_EQ(pfa.SetDetail(key, value), 0) << key;
    EXPECT_EQ(pfa.GetErrorFlag(), 1u);
  }
  EXPECT_EQ(testsupport::ReadFile(file), a + " 1 1 1\n");
}
