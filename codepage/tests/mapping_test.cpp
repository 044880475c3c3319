/*
 * Tests cpx's code-page tables: decoding single records, choosing a code page from a request or
 * from SSA_ACP, loading .UNI files, and looking characters up in both directions. Tables are built
 * in memory with unifile::File. Its lead entries turn code bytes into Unicode, and its high slots,
 * indexed by a value's high byte, turn Unicode back into codes. MappingFileTest writes these
 * tables into a temporary directory for CPMapping::LoadFile. A load must come before any lookup, a
 * failed load leaves the mapping without tables, and Release drops them so the file can be loaded
 * again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <latch>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "codepage/cpmapping.h"
#include "platform/testsupport/testsupport.h"
#include "unifile.h"

using namespace cpx;
using unifile::Linear;
using unifile::Table;
using unifile::Two;

namespace {

// Lays out a record as its four range bytes a1, b1, a2, b2, followed by each value low byte first;
// this is the form RecordLookup and RecordSize read.
std::vector<uint8_t> Bytes(const unifile::Record& r) {
  std::vector<uint8_t> out = {r.a1, r.b1, r.a2, r.b2};
  for (uint16_t v : r.values) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  return out;
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Keeps the old value so the destructor can restore it; a null value unsets the variable for the
  // scope.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) previous_ = old, had_ = true;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, previous_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::string previous_;
  bool had_ = false;
};

// A small double-byte code page: ASCII letters single, lead byte 0x81 with
// trail bytes 0x40 to 0x42, and the way back.
unifile::File SmallDoubleByte() {
  unifile::File f;
  f.lead[0] = Linear(0x20, 0x7E, 0x20);
  // 0xFFFF marks a gap: the trail byte 0x41 after 0x81 has no value.
  f.lead[0x81] = Table(0x40, {0x3042, 0xFFFF, 0x3044});
  f.high[0x00] = Linear(0x20, 0x7E, 0x20);
  // Slot 0x30 covers U+3042 and U+3044 in two ranges, which leaves U+3043 between them unmapped.
  f.high[0x30] = Two(Table(0x42, {0x8140}), Table(0x44, {0x8142}));
  // Every value from U+4E00 to U+4EFF goes to the one code 0x8143.
  f.high[0x4E] = Table(0x00, std::vector<uint16_t>(256, 0x8143));
  return f;
}

// How many times this process has the file mapped.
int MappingsOf(const std::string& path) {
  // Reads the Linux /proc/self/maps listing and counts the lines that end in the path.
  std::istringstream maps(testsupport::ReadFile("/proc/self/maps"));
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0) count++;
  }
  return count;
}

class MappingFileTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function
  // that returns a value.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_.path() + "/" + name;
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
  }
  testsupport::TempStateDir dir_;
};

}  // namespace

// A value of 0xFFFF in a table is a gap. A linear run maps x to its start plus x minus its low
// byte, modulo 65536, so 0xFFF0 + (0x20 - 0x10) wraps to 0. Where two ranges both hold x, the
// first one decides.
TEST(RecordTest, RangesMapTheirBytesAndNothingElse) {
  struct Case {
    const char* what;
    unifile::Record record;
    uint8_t x;
    uint16_t expected;
  } cases[] = {
      {"table, first byte", Table(0x41, std::vector<uint16_t>(26, 0x1234)), 0x41, 0x1234},
      {"table, past the last byte", Table(0x41, std::vector<uint16_t>(26, 0x1234)), 0x5B, kUnmappable},
      {"table, before the first byte", Table(0x41, {0x1234}), 0x40, kUnmappable},
      {"table, gap", Table(0x41, {0x1234, 0xFFFF, 0x1236}), 0x42, kUnmappable},
      {"linear run, its low end", Linear(0x20, 0x80, 0x0500), 0x20, 0x0500},
      {"linear run, its high end", Linear(0x20, 0x80, 0x0500), 0x80, 0x0560},
      {"linear run, outside", Linear(0x20, 0x80, 0x0500), 0x81, kUnmappable},
      {"linear run wraps in 16 bits", Linear(0x10, 0x20, 0xFFF0), 0x20, 0x0000},
      {"second range, table", Two(Table(0x10, {1, 2}), Table(0x80, {7, 8, 9})), 0x82, 9},
      {"second range, linear run", Two(Linear(0x10, 0x11, 1), Linear(0x80, 0x90, 0x100)), 0x85, 0x105},
      {"first range wins", Two(Table(0x10, {1}), Linear(0x05, 0x20, 0x100)), 0x10, 1},
      {"between the ranges", Two(Table(0x10, {1, 2}), Table(0x80, {7})), 0x40, kUnmappable},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = Bytes(c.record);
    EXPECT_EQ(RecordLookup(bytes.data(), c.x), c.expected) << c.what;
    EXPECT_EQ(RecordSize(bytes.data()), bytes.size()) << c.what;
  }
}

// A linear run stores one value, its start, so four range bytes plus two value bytes make six.
TEST(RecordTest, ALinearRunAloneIsSixBytesLong) {
  std::vector<uint8_t> bytes = Bytes(Linear(0x00, 0xFF, 0));
  EXPECT_EQ(bytes.size(), 6u);
  EXPECT_EQ(RecordSize(bytes.data()), 6u);
}

// Init replaces 932, 934, 936 and 938 with the tables 942, 944, 946 and 948 and keeps other
// numbers. It takes 0 as the local code page, which is 850 here from SSA_ACP.
TEST(CodepageTest, InitNamesTheTablesThatServeDoubleByteCodePages) {
  ScopedEnv acp("SSA_ACP", "850");
  struct Case {
    uint32_t asked, loaded;
  } cases[] = {{932, 942}, {934, 944}, {936, 946}, {938, 948}, {1252, 1252}, {942, 942}, {0, 850}};
  for (const Case& c : cases) {
    CPMapping m;
    m.Init(c.asked);
    EXPECT_EQ(m.CodePage(), c.loaded) << c.asked;
  }
}

// Anything that is not a plain number in range falls back to 1252: empty, non-numeric, negative,
// zero, 70000, trailing text or an overflowing value. Here 936 and 946 give 1381.
TEST(CodepageTest, TheLocalCodePageComesFromTheEnvironment) {
  struct Case {
    const char* acp;
    uint32_t local;
  } cases[] = {
      {nullptr, 1252}, {"1252", 1252}, {"850", 850},   {"932", 942},   {"934", 944}, {"936", 1381},
      {"946", 1381},   {"938", 948},   {"", 1252},     {"abc", 1252},  {"-5", 1252}, {"0", 1252},
      {"70000", 1252}, {"12x", 1252},  {"99999999999999999999", 1252},
  };
  for (const Case& c : cases) {
    ScopedEnv acp("SSA_ACP", c.acp);
    EXPECT_EQ(LocalCodepage(), c.local) << (c.acp ? c.acp : "unset");
  }
  // Init(0) follows LocalCodepage, so 936 in the environment loads 1381 rather than the 946 that
  // Init(936) gives.
  ScopedEnv acp("SSA_ACP", "936");
  CPMapping m;
  m.Init(0);
  EXPECT_EQ(m.CodePage(), 1381u);
}

TEST_F(MappingFileTest, DoubleByteLookupsBothWays) {
  CPMapping m;
  m.Init(942);
  ASSERT_EQ(m.LoadFile(Write("CP942.UNI", SmallDoubleByte().Build()).c_str()), 1);

  struct Case {
    const char* bytes;
    uint16_t value;
    int twoByte;
  } cases[] = {
      {"A", 0x41, 0},
      {"\x81\x40", 0x3042, 1},
      {"\x81\x41", kUnmappable, 1},  // a gap in the lead byte's table
      {"\x81\x7F", kUnmappable, 1},  // past it
      {"\x81", kUnmappable, 0},      // the text ends after the lead byte
      {"\x82", kUnmappable, 0},      // no record, so a single byte; not in slot 0
      {"", kUnmappable, 0},          // 0 is never a lead byte; slot 0 does not map it
  };
  // twoByte is 1 only when a lead byte with a record is followed by a nonzero byte. A lead byte
  // before the terminator, or a byte with no record, reads as one byte and is looked up in slot 0,
  // which covers only 0x20 to 0x7E.
  for (const Case& c : cases) {
    int twoByte = -1;
    EXPECT_EQ(m.CodeToUnicode(reinterpret_cast<const uint8_t*>(c.bytes), &twoByte), c.value) << c.bytes;
    EXPECT_EQ(twoByte, c.twoByte) << c.bytes;
  }

  EXPECT_EQ(m.UnicodeToCode(0x41), 0x41);
  EXPECT_EQ(m.UnicodeToCode(0x3042), 0x8140);
  EXPECT_EQ(m.UnicodeToCode(0x3044), 0x8142);
  EXPECT_EQ(m.UnicodeToCode(0x3043), kUnmappable);
  EXPECT_EQ(m.UnicodeToCode(0x0141), kUnmappable);  // slot without a record
  EXPECT_EQ(m.UnicodeToCode(0x5041), kUnmappable);  // beyond the highest slot
}

TEST_F(MappingFileTest, TheLoaderStepsOverSixByteRecords) {
  // Two linear runs in a row in each area: the second record starts right
  // after the six bytes of the first.
  unifile::File f;
  // Linear records are six bytes long, so the 0x91 and 0x4F records that follow them are found
  // only if the loader advances by each record's real size.
  f.lead[0] = Linear(0x00, 0x7F, 0);
  f.lead[0x90] = Linear(0x40, 0x4F, 0x4E00);
  f.lead[0x91] = Table(0x40, {0x4E10});
  f.high[0x00] = Linear(0x00, 0x7F, 0);
  f.high[0x4E] = Linear(0x00, 0x0F, 0x9040);
  f.high[0x4F] = Table(0x00, {0x9140});
  CPMapping m;
  ASSERT_EQ(m.LoadFile(Write("CP1.UNI", f.Build()).c_str()), 1);
  int twoByte;
  // 0x4E00 plus (0x45 - 0x40) gives U+4E05; the way back, 0x9040 plus 5, gives 0x9045.
  EXPECT_EQ(m.CodeToUnicode(reinterpret_cast<const uint8_t*>("\x90\x45"), &twoByte), 0x4E05);
  EXPECT_EQ(m.CodeToUnicode(reinterpret_cast<const uint8_t*>("\x91\x40"), &twoByte), 0x4E10);
  EXPECT_EQ(m.UnicodeToCode(0x4E05), 0x9045);
  EXPECT_EQ(m.UnicodeToCode(0x4F00), 0x9140);
}

TEST_F(MappingFileTest, AMalformedFileIsNeverUsed) {
  const std::string good = SmallDoubleByte().Build();
  const size_t size = good.size();
  // Overwrites one 32-bit header word. As the case names show, offset 0 holds the file size and
  // offsets 8 and 12 hold the offsets of the code-page and Unicode areas.
  auto with32 = [&](size_t at, uint32_t value) {
    std::string s = good;
    unifile::Put32(s, at, value);
    return s;
  };
  // Cuts or zero-pads the file and writes the new length into the size word, so only the intended
  // rule is broken.
  auto resized = [&](size_t n) {
    std::string s = good;
    s.resize(n, '\0');
    unifile::Put32(s, 0, static_cast<uint32_t>(n));
    return s;
  };
  // The 0x81 record follows the six bytes of slot 0's; widening its table to
  // 0xFF makes it run past its area but not past the file.
  std::string runsIntoNextArea = good;
  // The code-page area starts at offset 80; after slot 0's six bytes, offset 87 is the b1 byte of
  // the 0x81 record.
  runsIntoNextArea[80 + 6 + 1] = static_cast<char>(0xFF);

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"shorter than the header", resized(79)},
      {"size word larger than the file", with32(0, static_cast<uint32_t>(size + 2))},
      {"size word smaller than the file", with32(0, static_cast<uint32_t>(size - 2))},
      {"larger than 262,144 bytes", resized(0x40002)},
      {"code-page area inside the header", with32(8, 40)},
      {"code-page area past the end", with32(8, static_cast<uint32_t>(size + 4))},
      {"Unicode area past the end", with32(12, static_cast<uint32_t>(size + 1))},
      {"record runs into the next area", runsIntoNextArea},
      {"last record cut by the end of the file", resized(size - 2)},
      {"bitmap names a record that is not there", with32(48 + 4 * 7, 1u << 30)},
  };
  // Every bad file must make LoadFile return 0 and leave no table behind, so that even 'A' is
  // unmappable. The size limit 262,144 is 0x40000, and resized(0x40002) goes two bytes past it.
  for (const Case& c : cases) {
    CPMapping m;
    EXPECT_EQ(m.LoadFile(Write("CP9.UNI", c.bytes).c_str()), 0) << c.what;
    EXPECT_EQ(m.UnicodeToCode(0x41), kUnmappable) << c.what;
  }

  CPMapping m;
  // The same object fails on a missing file and on a directory, and it still loads the good file
  // afterwards.
  EXPECT_EQ(m.LoadFile((dir_.path() + "/CP8.UNI").c_str()), 0) << "missing file";
  EXPECT_EQ(m.LoadFile(dir_.path().c_str()), 0) << "a directory";
  EXPECT_EQ(m.LoadFile(Write("CP7.UNI", good).c_str()), 1) << "the unchanged file";
  EXPECT_EQ(m.UnicodeToCode(0x41), 0x41);
}

TEST_F(MappingFileTest, ReleaseForgetsTheTables) {
  CPMapping m;
  m.Init(942);
  std::string path = Write("CP942.UNI", SmallDoubleByte().Build());
  ASSERT_EQ(m.LoadFile(path.c_str()), 1);
  // After Release, lookups fail as they do before any load, and the same file can be loaded again.
  m.Release();
  EXPECT_EQ(m.UnicodeToCode(0x41), kUnmappable);
  EXPECT_EQ(m.LoadFile(path.c_str()), 1);
  EXPECT_EQ(m.UnicodeToCode(0x41), 0x41);
}

// Runs twenty rounds of eight threads, held at a latch so they call LoadFile together. Each thread
// checks a lookup in both directions. Afterwards the file must be mapped exactly once, and not at
// all after Release.
TEST_F(MappingFileTest, ThreadsLoadingOneMappingMapItOnceAndSeeWholeTables) {
  std::string path = Write("CP942.UNI", SmallDoubleByte().Build());
  for (int round = 0; round < 20; round++) {
    CPMapping m;
    m.Init(942);
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<int> results(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        int twoByte;
        results[t] = m.LoadFile(path.c_str()) == 1 && m.UnicodeToCode(0x3044) == 0x8142 &&
                     m.CodeToUnicode(reinterpret_cast<const uint8_t*>("\x81\x40"), &twoByte) == 0x3042;
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(results, std::vector<int>(kThreads, 1)) << round;
    // A second load by a racing thread would leave a mapping behind.
    EXPECT_EQ(MappingsOf(path), 1) << round;
    m.Release();
    EXPECT_EQ(MappingsOf(path), 0) << round;
  }
}
