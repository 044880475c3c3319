/*
 * Tests the registry layer, kept in a text file in a temporary state directory. Names of keys and
 * values compare without case but keep the case they were written with. An open key reads as it
 * was when opened. Values of every type come back byte for byte after passing through the file. A
 * damaged file is refused with its line number and never rewritten, and a file changed by another
 * program reads as it is now.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"

using namespace plat;

class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets its own state directory, so no test sees another's keys.
  testsupport::TempStateDir state;
};

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  RegKey k;
  ASSERT_EQ(RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\qvxssa", k), 0);
  ASSERT_EQ(k.SetString("imagePath", "/x/qvxssa.sys", REG_EXPAND_SZ), 0);

  RegKey r;
  // The path differs in case from the one created and ends in a backslash, yet it opens the same
  // key.
  ASSERT_EQ(RegKey::Open("system\\currentcontrolset\\SERVICES\\QVXSSA\\", r), 0);
  std::string v;
  uint32_t type = 0;
  ASSERT_EQ(r.QueryString("IMAGEPATH", v, &type), 0);
  EXPECT_EQ(v, "/x/qvxssa.sys");
  EXPECT_EQ(type, REG_EXPAND_SZ);
  // Value names are listed as they were written, not as they were queried.
  EXPECT_EQ(r.ValueNames(), std::vector<std::string>{"imagePath"});
}

TEST_F(RegistryTest, MissingKeysAndValuesGiveTwo) {
  RegKey k;
  // A missing key and a missing value in an existing key give the same error; Create makes the key
  // with its missing parents.
  EXPECT_EQ(RegKey::Open("HARDWARE\\DEVICEMAP\\Scsi", k), kErrFileNotFound);
  ASSERT_EQ(RegKey::Create("HARDWARE\\DEVICEMAP\\Scsi", k), 0);
  std::string v;
  EXPECT_EQ(k.QueryString("Driver", v), kErrFileNotFound);
}

TEST_F(RegistryTest, QueryCountsTheNulAndRefusesShortBuffers) {
  RegKey k;
  ASSERT_EQ(RegKey::Create("K", k), 0);
  ASSERT_EQ(k.SetString("Driver", "qvxssa"), 0);
  ASSERT_EQ(k.SetString("Long", "0123456789abcdef"), 0);  // 16 characters

  char buf[16];
  uint32_t len = sizeof buf, type = 0;
  ASSERT_EQ(k.QueryValue("Driver", &type, buf, &len), 0);
  // The length counts the terminating NUL: "qvxssa" is 6 characters, so 7.
  EXPECT_EQ(len, 7u);
  EXPECT_STREQ(buf, "qvxssa");

  len = sizeof buf;
  // 16 characters need 17 bytes. A 16-byte buffer gets kErrMoreData, and len is set to the size
  // needed.
  EXPECT_EQ(k.QueryValue("Long", &type, buf, &len), kErrMoreData);
  EXPECT_EQ(len, 17u);

  len = 0;
  // With no buffer, the call succeeds and only reports the size, 17.
  EXPECT_EQ(k.QueryValue("Long", &type, nullptr, &len), 0);
  EXPECT_EQ(len, 17u);
}

TEST_F(RegistryTest, SubkeysEnumerateSortedWithoutCase) {
  for (const char* port : {"Scsi Port 2", "Scsi Port 10", "scsi port 1"}) {
    RegKey k;
    ASSERT_EQ(RegKey::Create(std::string("HARDWARE\\DEVICEMAP\\Scsi\\") + port, k), 0);
  }
  RegKey scsi;
  ASSERT_EQ(RegKey::Open("HARDWARE\\DEVICEMAP\\Scsi", scsi), 0);
  std::string name;
  std::vector<std::string> names;
  uint32_t i = 0;
  long rc;
  while ((rc = scsi.EnumSubkey(i++, name)) == 0) names.push_back(name);
  EXPECT_EQ(rc, kErrNoMoreItems);
  // Sorting ignores case and compares characters, not numbers, so "1" < "10" < "2". Enumerating
  // past the last subkey gives kErrNoMoreItems.
  EXPECT_EQ(names, (std::vector<std::string>{"scsi port 1", "Scsi Port 10", "Scsi Port 2"}));

  char small[5];
  uint32_t len = sizeof small;
  // The buffer form refuses a 5-byte buffer for the 11-character first name.
  EXPECT_EQ(scsi.EnumSubkey(0, small, &len), kErrMoreData);
}

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveTheFile) {
  RegKey k;
  ASSERT_EQ(RegKey::Create("T", k), 0);
  // A quote, a backslash, a newline and a byte above 127 must all pass through the file form
  // unchanged.
  const std::string odd("a\"b\\c\n\xff", 7);
  ASSERT_EQ(k.SetString("Text", odd), 0);
  ASSERT_EQ(k.SetDword("Port", 511), 0);
  const unsigned char bytes[] = {0, 1, 0x89, 0xff};
  ASSERT_EQ(k.SetValue("Bin", REG_BINARY, bytes, sizeof bytes), 0);

  RegKey r;
  ASSERT_EQ(RegKey::Open("t", r), 0);
  std::string s;
  ASSERT_EQ(r.QueryString("text", s), 0);
  EXPECT_EQ(s, odd);
  uint32_t d = 0;
  ASSERT_EQ(r.QueryDword("port", d), 0);
  EXPECT_EQ(d, 511u);
  unsigned char got[8];
  uint32_t len = sizeof got, type = 0;
  ASSERT_EQ(r.QueryValue("bin", &type, got, &len), 0);
  EXPECT_EQ(type, REG_BINARY);
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(0, memcmp(got, bytes, 4));
}

TEST_F(RegistryTest, DeleteTreeRemovesEverythingBelow) {
  RegKey k;
  ASSERT_EQ(RegKey::Create("A\\B\\C", k), 0);
  // DeleteTree takes the path without case and removes B and C but keeps A; deleting the gone key
  // again gives kErrFileNotFound.
  ASSERT_EQ(RegKey::DeleteTree("a\\b"), 0);
  EXPECT_EQ(RegKey::Open("A\\B\\C", k), kErrFileNotFound);
  EXPECT_EQ(RegKey::Open("A", k), 0);
  EXPECT_EQ(RegKey::DeleteTree("A\\B"), kErrFileNotFound);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  // Four threads write 25 values each to their own key at once. Every key must end with all 25, so
  // no change may drop another thread's changes.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      RegKey k;
      ASSERT_EQ(RegKey::Create("W\\T" + std::to_string(t), k), 0);
      for (int i = 0; i < 25; ++i) ASSERT_EQ(k.SetDword("V" + std::to_string(i), i), 0);
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) {
    RegKey k;
    ASSERT_EQ(RegKey::Open("W\\T" + std::to_string(t), k), 0);
    EXPECT_EQ(k.ValueNames().size(), 25u);
  }
}

TEST_F(RegistryTest, AnOpenKeyIsASnapshot) {
  RegKey w, r;
  ASSERT_EQ(RegKey::Create("S", w), 0);
  ASSERT_EQ(w.SetDword("V", 1), 0);
  ASSERT_EQ(RegKey::Open("S", r), 0);
  // r was opened while V was 1, so this write through w is not seen by r until r is opened again.
  ASSERT_EQ(w.SetDword("V", 2), 0);
  uint32_t v = 0;
  ASSERT_EQ(r.QueryDword("V", v), 0);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(RegKey::Open("S", r), 0);
  ASSERT_EQ(r.QueryDword("V", v), 0);
  EXPECT_EQ(v, 2u);
}

namespace {

// Puts `text` in place of the registry file.
void WriteRegistry(const std::string& text) {
  ASSERT_TRUE(EnsureStateDir("registry"));
  // The directory is made first; WriteFile then replaces the whole registry file with the text.
  ASSERT_TRUE(testsupport::WriteFile(RegistryFile(), text));
}

}  // namespace

TEST_F(RegistryTest, ADamagedFileIsRefusedWithItsLineAndNeverRewritten) {
  struct Case {
    const char* text;
    int line;
  } cases[] = {
      {"[A]\n\"x\"=sz:\"1\"\n[B\n\"y\"=sz:\"2\"\n", 3},   // header without its bracket
      {"\"x\"=sz:\"1\"\n[A]\n", 1},                     // a value outside any key
      {"[A]\n\"x\"=sz:\"open\n", 2},                    // unterminated text
      {"[A]\n\"x\"=sz:\"a\\q\"\n", 2},                  // an escape the writer never makes
      {"[A]\n\"x\"=sz:\"a\" junk\n", 2},                // text behind the value
      {"[A]\n\"x\"=dword:zz\n", 2},                     // not a number
      {"[A]\n\"x\"=dword:123456789\n", 2},              // more than 32 bits
      {"[A]\n\"x\"=hex(3):01,0g\n", 2},                 // not a byte
      {"[A]\n\"x\"=hex(3):01,\n", 2},                   // a trailing comma
      {"[A]\n\"x\"=hex(x):01\n", 2},                    // no type number
      {"[A]\n\"x\"=float:1\n", 2},                      // unknown type
      {"[A]\n\n; comment\nx=1\n", 4},                   // an unquoted name
  };
  for (auto& c : cases) {
    WriteRegistry(c.text);
    RegKey k;
    EXPECT_EQ(RegKey::Open("A", k), kErrBadDb) << c.text;
    const std::string problem = RegistryProblem();
    EXPECT_NE(problem.find(RegistryFile() + ", line " + std::to_string(c.line) + ": "), std::string::npos)
        << c.text << " -> " << problem;
    EXPECT_EQ(RegKey::Create("A", k), kErrBadDb) << c.text;
    EXPECT_EQ(RegKey::DeleteTree("A"), kErrBadDb) << c.text;
    EXPECT_EQ(testsupport::ReadFile(RegistryFile()), c.text);  // untouched
  }
  // A file that reads: comments, blank lines and carriage returns are fine.
  WriteRegistry("; made by hand\r\n[A]\r\n\"x\"=dword:0000000a\r\n  \n");
  // Comments after ';', space-only lines and CRLF line ends are all accepted, and no problem is
  // reported.
  EXPECT_EQ(RegistryProblem(), "");
  RegKey k;
  ASSERT_EQ(RegKey::Open("A", k), 0);
  uint32_t d = 0;
  EXPECT_EQ(k.QueryDword("x", d), 0);
  // Dword values are hexadecimal in the file: 0000000a reads as 10.
  EXPECT_EQ(d, 10u);
}

TEST_F(RegistryTest, AFileChangedByAnotherProgramReadsAsItIsNow) {
  // Each text replaces the file in place, as an editor or another program
  // would; the texts of a size are those that a kept reading could mistake.
  const char* texts[] = {
      "[A]\n\"x\"=dword:00000001\n",
      "[A]\n\"x\"=dword:00000002\n",  // the same size, one byte changed
      "[A]\n\"x\"=dword:0000000z\n",  // then damaged
      "[A]\n\"x\"=dword:00000001\n",  // and as at first again
  };
  const long results[] = {kOk, kOk, kErrBadDb, kOk};
  // The 0 for the damaged text is never checked, since that open fails.
  const uint32_t values[] = {1, 2, 0, 1};
  for (int i = 0; i < 4; ++i) {
    WriteRegistry(texts[i]);
    // Each text is opened twice. The first two texts have the same size, so a change must be seen
    // even when the file's size stays the same.
    for (int again = 0; again < 2; ++again) {
      RegKey k;
      ASSERT_EQ(RegKey::Open("A", k), results[i]) << texts[i];
      if (results[i] != kOk) continue;
      uint32_t d = 0;
      ASSERT_EQ(k.QueryDword("x", d), 0);
      EXPECT_EQ(d, values[i]) << texts[i];
    }
  }
}

TEST_F(RegistryTest, ARewriteGivesBackExactlyWhatWasRead) {
  // Values of the root key are kept.
  RegKey root;
  ASSERT_EQ(RegKey::Create("\\", root), 0);
  ASSERT_EQ(root.SetString("Name", "v"), 0);
  // Strings without their NUL, empty ones, and a NUL inside.
  RegKey k;
  ASSERT_EQ(RegKey::Create("T", k), 0);
  const std::string bare("abc", 3), inner("a\0b", 4);
  // SetValue stores exactly the bytes given, neither padded nor cut: a string without NUL, an
  // empty value, a NUL inside, and a 2-byte REG_DWORD.
  ASSERT_EQ(k.SetValue("Bare", REG_SZ, bare.data(), 3), 0);
  ASSERT_EQ(k.SetValue("Empty", REG_EXPAND_SZ, "", 0), 0);
  ASSERT_EQ(k.SetValue("Inner", REG_SZ, inner.data(), 4), 0);
  ASSERT_EQ(k.SetValue("Short", REG_DWORD, "ab", 2), 0);
  // Three more writes to the same key put the values above through repeated rewrites before they
  // are read back.
  for (int rewrite = 0; rewrite < 3; ++rewrite) ASSERT_EQ(k.SetDword("Touch", static_cast<uint32_t>(rewrite)), 0);
  // A key name the file form cannot hold is refused, not written.
  EXPECT_EQ(RegKey::Create("T\\line\nbreak", k), kErrInvalidParameter);
  // The refused key leaves no problem behind, so the file stayed readable.
  EXPECT_EQ(RegistryProblem(), "");

  ASSERT_EQ(RegKey::Open("\\", root), 0);
  std::string s;
  ASSERT_EQ(root.QueryString("name", s), 0);
  EXPECT_EQ(s, "v");
  ASSERT_EQ(RegKey::Open("T", k), 0);
  struct Want {
    const char* name;
    uint32_t type;
    std::string bytes;
  } want[] = {{"Bare", REG_SZ, bare}, {"Empty", REG_EXPAND_SZ, ""}, {"Inner", REG_SZ, inner}, {"Short", REG_DWORD, "ab"}};
  for (auto& w : want) {
    char buf[16];
    uint32_t len = sizeof buf, type = 0;
    ASSERT_EQ(k.QueryValue(w.name, &type, buf, &len), 0) << w.name;
    EXPECT_EQ(type, w.type) << w.name;
    // Bytes are compared by the length returned, so a NUL added or dropped on reading would show.
    EXPECT_EQ(std::string(buf, len), w.bytes) << w.name;
  }
}
