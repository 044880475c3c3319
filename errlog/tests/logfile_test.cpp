#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "errlog/logfile.h"
#include "logreader.h"
#include "platform/testsupport/testsupport.h"

namespace {

std::string Data(int i, size_t n = 64) {
  std::string s(n, static_cast<char>('a' + i % 26));
  s[0] = 'C';
  std::memcpy(&s[1], &i, sizeof i < n - 1 ? sizeof i : n - 1);
  return s;
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override { path = state.path() + "/ssaevent.log"; }
  void TearDown() override {
    LOG_Close();
    LOG_SetFileIo(nullptr);
  }
  LogResult Append(int i, size_t n = 64) {
    std::string d = Data(i, n);
    return LOG_Append(static_cast<uint32_t>(d.size()), d.data());
  }
  std::vector<uint32_t> Header() {
    auto b = testsupport::ReadFile(path);
    return {logreader::U32(b, 0), logreader::U32(b, 4), logreader::U32(b, 8), logreader::U32(b, 12)};
  }
  // Reads every record through the log's own walk.
  std::vector<std::string> Walk(int direction) {
    std::vector<std::string> out;
    LOG_SetCursor(direction == 1 ? 0 : 1);
    if (LOG_IsEmpty()) return out;
    for (int guard = 0; guard < 100000; ++guard) {
      uint32_t len = 0;
      const uint8_t* data = nullptr;
      LogResult r = LOG_ReadNext(direction, &len, &data);
      EXPECT_EQ(r.cls, 0);
      if (r.cls) break;
      out.emplace_back(reinterpret_cast<const char*>(data), std::min<uint32_t>(len, 64));
      if (r.code != 0) {
        EXPECT_EQ(r.code, direction == 1 ? 2 : 1);
        break;
      }
    }
    return out;
  }
  testsupport::TempStateDir state;
  std::string path;
};

}  // namespace

TEST_F(LogFileTest, FirstAppendAndTheIndependentReader) {
  ASSERT_EQ(LOG_Open(0, path.c_str(), 1024), LogOk());
  EXPECT_EQ(Header(), (std::vector<uint32_t>{16, 16, 16, 16}));
  EXPECT_TRUE(LOG_IsEmpty());
  ASSERT_EQ(Append(1), LogOk());
  EXPECT_EQ(Header(), (std::vector<uint32_t>{88, 16, 16, 88}));
  auto log = logreader::Read(path);
  ASSERT_TRUE(log.ok) << log.why;
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0], Data(1));
  auto b = testsupport::ReadFile(path);
  EXPECT_EQ(logreader::U32(b, 16), 16u);  // links to itself both ways
  EXPECT_EQ(logreader::U32(b, 20), 16u);
  EXPECT_EQ(LOG_CountRecords(), LogOk(1));
  EXPECT_EQ(LOG_Check(), LogOk());
}

TEST_F(LogFileTest, WrappingDropsTheOldestAndEveryReaderAgrees) {
  // 72 bytes a record: the 1000-byte log holds 13 of them.
  ASSERT_EQ(LOG_Open(0, path.c_str(), 1000), LogOk());
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(Append(i), LogOk()) << i;
    ASSERT_EQ(LOG_Check(), LogOk()) << i;
    auto log = logreader::Read(path);
    ASSERT_TRUE(log.ok) << i << ": " << log.why;
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records.back().substr(0, 64), Data(i)) << i;
    // The records present are the newest ones, in order.
    for (size_t k = 0; k < log.records.size(); ++k)
      EXPECT_EQ(log.records[k].substr(0, 64), Data(i - static_cast<int>(log.records.size() - 1 - k)));
    EXPECT_LE(log.hwm, 1000u);
    EXPECT_EQ(LOG_CountRecords().code, static_cast<int32_t>(log.records.size()));
  }
  auto forward = Walk(1);
  auto backward = Walk(0);
  ASSERT_EQ(forward.size(), backward.size());
  for (size_t k = 0; k < forward.size(); ++k) EXPECT_EQ(forward[k], backward[backward.size() - 1 - k]);
  EXPECT_EQ(forward.back(), Data(39));
}

TEST_F(LogFileTest, EdgeCasesOfTheWritePosition) {
  // A single record in a log too small for two is replaced.
  ASSERT_EQ(LOG_Open(0, path.c_str(), 100), LogOk());
  ASSERT_EQ(Append(1), LogOk());
  ASSERT_EQ(Append(2), LogOk());
  EXPECT_EQ(Header(), (std::vector<uint32_t>{88, 16, 16, 88}));
  auto log = logreader::Read(path);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0], Data(2));
  LOG_Close();

  // An append that ends exactly at the size sets the next write position to 16.
  std::string other = state.path() + "/exact.log";
  ASSERT_EQ(LOG_Open(0, other.c_str(), 16 + 2 * 72), LogOk());
  ASSERT_EQ(Append(1), LogOk());
  ASSERT_EQ(Append(2), LogOk());
  EXPECT_EQ(LOG_Header().writePos, 16u);
  EXPECT_EQ(LOG_Header().highWater, 160u);
  ASSERT_EQ(Append(3), LogOk());
  EXPECT_EQ(LOG_Header().oldest, 88u);
  EXPECT_EQ(LOG_Check(), LogOk());
  EXPECT_EQ(Walk(1), (std::vector<std::string>{Data(2), Data(3)}));
  LOG_Close();

  // The first record of an empty log, even one that fills the smallest
  // log or ends exactly at its size, leaves the write position at its end.
  for (int32_t size : {25, 88}) {
    std::string small = state.path() + "/small" + std::to_string(size) + ".log";
    ASSERT_EQ(LOG_Open(0, small.c_str(), size), LogOk());
    ASSERT_EQ(Append(1), LogOk());
    EXPECT_EQ(LOG_Header().writePos, 88u) << size;
    path = small;
    EXPECT_EQ(Header(), (std::vector<uint32_t>{88, 16, 16, 88})) << size;
    EXPECT_EQ(LOG_Check(), LogOk()) << size;
    ASSERT_EQ(Append(2), LogOk());  // wraps and replaces it
    EXPECT_EQ(LOG_Check(), LogOk()) << size;
    EXPECT_EQ(Walk(1), (std::vector<std::string>{Data(2)})) << size;
    LOG_Close();
  }
}

TEST_F(LogFileTest, ReadDirectionsRewriteClearAndErrors) {
  EXPECT_EQ(LOG_Clear(), LogError(LOGERROR_NoFileOpen));
  EXPECT_EQ(LOG_CountRecords(), LogError(LOGERROR_NoFileOpen));
  EXPECT_EQ(LOG_Check(), LogError(LOGERROR_FileNotOpen));
  EXPECT_EQ(LOG_Open(1, path.c_str(), 0).cls, kLogSystemError);  // read-only and missing
  ASSERT_EQ(LOG_Open(0, path.c_str(), 4096), LogOk());
  for (int i = 0; i < 3; ++i) Append(i);
  EXPECT_EQ(Walk(1), (std::vector<std::string>{Data(0), Data(1), Data(2)}));
  EXPECT_EQ(Walk(0), (std::vector<std::string>{Data(2), Data(1), Data(0)}));
  EXPECT_EQ(LOG_ReadNext(2, nullptr, nullptr), LogError(LOGERROR_WrongDirection));

  // Rewrite the record a forward read returned.
  LOG_SetCursor(0);
  LOG_ReadNext(1, nullptr, nullptr);
  LOG_ReadNext(1, nullptr, nullptr);
  std::string fixed = Data(1);
  fixed[0] = 'F';
  ASSERT_EQ(LOG_Rewrite(1, 64, fixed.data()), LogOk());
  EXPECT_EQ(logreader::Read(path).records[1], fixed);
  EXPECT_EQ(LOG_Check(), LogOk());

  ASSERT_EQ(LOG_Clear(), LogOk());
  EXPECT_EQ(Header(), (std::vector<uint32_t>{16, 16, 16, 16}));
  EXPECT_GT(testsupport::ReadFile(path).size(), 16u);  // the bytes behind stay
  EXPECT_EQ(LOG_CountRecords(), LogOk(0));
  EXPECT_EQ(LOG_Append(0, ""), LogError(LOGERROR_READING_WrongLength));
}

TEST_F(LogFileTest, CheckFindsEachKindOfDamage) {
  struct Case {
    const char* what;
    std::function<void(int fd)> spoil;
    int32_t code;
  } cases[] = {
      {"header differs", [](int fd) { uint32_t v = 17; pwrite(fd, &v, 4, 8); }, LOGERROR_WrongFileHeader},
      {"truncated", [](int fd) { ftruncate(fd, 100); }, LOGERROR_WrongFileSize},
      {"next link out of range", [](int fd) { uint32_t v = 5000; pwrite(fd, &v, 4, 88 + 4); }, LOGERROR_WrongPointers},
      {"previous link wrong", [](int fd) { uint32_t v = 16; pwrite(fd, &v, 4, 160); }, LOGERROR_WrongPointers},
      {"chain loops without the oldest", [](int fd) { uint32_t v = 88; pwrite(fd, &v, 4, 88 + 4); },
       LOGERROR_WrongPointers},
      // 16 -> 88 -> 16 with every previous link matching: a closed circle
      // that leaves the newest record out.
      {"chain closes before the newest", [](int fd) { uint32_t v = 16; pwrite(fd, &v, 4, 88 + 4); },
       LOGERROR_WrongPointers},
  };
  for (auto& c : cases) {
    std::remove(path.c_str());
    ASSERT_EQ(LOG_Open(0, path.c_str(), 4096), LogOk());
    for (int i = 0; i < 4; ++i) Append(i);
    ASSERT_EQ(LOG_Check(), LogOk());
    int fd = ::open(path.c_str(), O_RDWR);
    c.spoil(fd);
    ::close(fd);
    EXPECT_EQ(LOG_Check(), LogError(c.code)) << c.what;
    LOG_Close();
  }
}

TEST_F(LogFileTest, ADamagedLogOpenedWithoutTheCheckIsNeverWalkedPastItsSize) {
  // A control-file reload once opened logs unchecked: every walk, record
  // read and append must stay within the file, whatever header and links
  // say. An append grows the file by its record at most; one that would
  // write anywhere else is refused and leaves the file as it was.
  const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> three = {
      {16, {160, 88}}, {88, {16, 160}}, {160, {88, 16}}};
  struct Case {
    const char* what;
    std::vector<uint32_t> header;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> links;
    size_t size;
    LogResult append;  // what an append gives
  } cases[] = {
      // 16 <-> 88 closed on itself, never reaching the newest at 160.
      {"circle without the newest", {232, 16, 160, 232}, {{16, {160, 88}}, {88, {16, 16}}, {160, {88, 16}}}, 232,
       LogOk()},
      // One record whose end would be the claimed high-water mark, 4 GB on.
      {"high-water mark beyond the file", {0xF0000000u, 16, 16, 0xF0000000u}, {{16, {16, 16}}}, 88, LogOk()},
      // A high-water mark below the header: no bound may wrap round.
      {"header below its own size", {0, 24, 40, 16}, {{24, {0, 24}}}, 88, LogError(LOGERROR_WrongPointers)},
      // The newest record's next link and the oldest's previous link, which
      // an append sets, 128 MB and 3.5 GB past the file.
      {"newest record past the file", {232, 16, 0x08000000u, 232}, three, 232, LogError(LOGERROR_WrongFileHeader)},
      {"oldest record past the file", {232, 0xE0000000u, 160, 232}, three, 232, LogError(LOGERROR_WrongFileHeader)},
      // The append at 16 drops the oldest record there and takes its next
      // link for the new oldest.
      {"link to a record past the file", {232, 16, 160, 16},
       {{16, {160, 0xE0000000u}}, {88, {16, 160}}, {160, {88, 16}}}, 232, LogError(LOGERROR_WrongPointers)},
      {"write position past the file's end", {232, 16, 160, 1000}, three, 232, LogError(LOGERROR_WrongFileHeader)},
      // One byte past: the record would start behind the file's end, and
      // the newest record's links would end one byte beyond it.
      {"write position one byte past the file", {232, 16, 160, 233}, three, 232,
       LogError(LOGERROR_WrongFileHeader)},
      {"newest record's links one byte past the file", {232, 16, 225, 232}, three, 232,
       LogError(LOGERROR_WrongFileHeader)},
      {"write position in the header", {232, 16, 160, 8}, three, 232, LogError(LOGERROR_WrongFileHeader)},
      {"file shorter than its header", {16, 16, 16}, {}, 12, LogError(LOGERROR_WrongFileHeader)},
  };
  for (auto& c : cases) {
    logreader::WriteLayout(path, c.header, c.links, c.size);
    ASSERT_EQ(LOG_Open(0, path.c_str(), 4096), LogOk()) << c.what;
    EXPECT_NE(LOG_Check().cls, kLogOk) << c.what;
    for (int direction : {1, 0}) {
      LOG_SetCursor(direction == 1 ? 0 : 1);
      LogResult r;
      int reads = 0;
      do {
        uint32_t len = 0;
        r = LOG_ReadNext(direction, &len, nullptr);
        EXPECT_LE(len, kLogRecordMax) << c.what;
      } while (r.cls == kLogOk && r.code == 0 && ++reads < 1000);
      EXPECT_LT(reads, 100) << c.what << " direction " << direction;
    }
    const std::string before = testsupport::ReadFile(path);
    EXPECT_EQ(LOG_Append(64, Data(1).data()), c.append) << c.what;
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const size_t size = static_cast<size_t>(st.st_size);
    if (c.append.cls == kLogOk) {
      EXPECT_LE(size, before.size() + 8 + 64) << c.what;
    } else {
      EXPECT_EQ(size, before.size()) << c.what;
      if (size == before.size()) {
        EXPECT_EQ(testsupport::ReadFile(path), before) << c.what;
      }
    }
    LOG_Close();
  }
}

// The chain 88 -> 160 -> 232 -> 16 with the newest at 16 (a log that has
// gone round) or at 232 (one that has not, its oldest then at 16). The next
// record goes behind the newest one's links and first byte, and no further
// than the oldest; a write position anywhere else would have the append
// write over records the chain holds.
TEST_F(LogFileTest, TheWritePositionLiesBehindTheNewestRecord) {
  const struct {
    uint32_t oldest, newest, writePos;
    bool sound;
  } cases[] = {
      {88, 16, 156, false}, {88, 16, 300, false}, {88, 16, 89, false}, {88, 16, 16, false},
      {88, 16, 17, false},  {88, 16, 24, false},  {88, 16, 25, true},  {88, 16, 60, true},
      {88, 16, 88, true},   {16, 232, 233, false}, {16, 232, 240, false}, {16, 232, 241, true},
      {16, 232, 16, true},
  };
  for (const auto& c : cases) {
    logreader::WriteLayout(path, {304, c.oldest, c.newest, c.writePos},
             {{16, {232, 88}}, {88, {16, 160}}, {160, {88, 232}}, {232, {160, 16}}}, 304);
    ASSERT_EQ(LOG_Open(0, path.c_str(), 304), LogOk());
    if (!c.sound) {
      EXPECT_EQ(LOG_Check(), LogError(LOGERROR_WrongFileHeader)) << c.newest << " " << c.writePos;
    } else {
      ASSERT_EQ(LOG_Check(), LogOk()) << c.newest << " " << c.writePos;
      ASSERT_EQ(Append(7, 40), LogOk()) << c.newest << " " << c.writePos;
      EXPECT_EQ(LOG_Check(), LogOk()) << c.newest << " " << c.writePos;
    }
    LOG_Close();
  }
}

// Appends lay the records out one behind the other from 16 and go back to
// 16 when the next would pass the log's size: from the oldest round to the
// oldest again the chain runs forwards in the file and steps back once, to
// 16. Such logs are accepted, read whole both ways and take appends that go
// round again; a chain in any other order, or a record with no room for its
// data below the high-water mark, is refused before a walk fails on it or an
// append writes over a record it holds.
TEST_F(LogFileTest, TheChainRunsForwardsInTheFileAndStepsBackOnceTo16) {
  const struct {
    const char* what;
    logreader::Layout log;
    bool sound;
  } cases[] = {
      {"one record", {{88, 16, 16, 88}, {16}, 88}, true},
      {"not gone round, written behind the newest", {{304, 16, 160, 232}, {16, 88, 160}, 304}, true},
      {"not gone round, full", {{304, 16, 232, 16}, {16, 88, 160, 232}, 304}, true},
      {"gone round, full", {{304, 88, 16, 88}, {88, 160, 232, 16}, 304}, true},
      {"gone round, room before the oldest", {{304, 160, 16, 88}, {160, 232, 16}, 304}, true},
      {"gone round, the newest past the middle", {{304, 232, 160, 232}, {232, 16, 88, 160}, 304}, true},
      {"a record beyond the newest", {{232, 16, 88, 160}, {16, 160, 88}, 232}, false},
      {"a record beyond the newest, written behind the newest", {{232, 16, 88, 232}, {16, 160, 88}, 232}, false},
      {"a record at the high-water mark", {{160, 88, 16, 88}, {88, 160, 16}, 232}, false},
      {"the last record's data above the high-water mark", {{96, 16, 88, 16}, {16, 88}, 160}, false},
      {"not gone round, the oldest not at 16", {{232, 88, 160, 232}, {88, 160}, 232}, false},
      {"gone round to a record behind 16", {{304, 160, 88, 120}, {160, 232, 88}, 304}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.log.Write(path);
    ASSERT_EQ(LOG_Open(0, path.c_str(), static_cast<int32_t>(c.log.size)), LogOk());
    if (!c.sound) {
      EXPECT_EQ(LOG_Check(), LogError(LOGERROR_WrongPointers));
      LOG_Close();
      continue;
    }
    ASSERT_EQ(LOG_Check(), LogOk());
    EXPECT_EQ(Walk(1).size(), c.log.chain.size());
    EXPECT_EQ(Walk(0).size(), c.log.chain.size());
    // Round the log twice: each append leaves a log that checks and reads
    // as the independent reader reads it.
    for (int i = 0; i < 10; ++i) {
      ASSERT_EQ(Append(i), LogOk()) << i;
      ASSERT_EQ(LOG_Check(), LogOk()) << i;
      const auto log = logreader::Read(path);
      ASSERT_TRUE(log.ok) << i << ": " << log.why;
      EXPECT_EQ(log.records.back().substr(0, 64), Data(i)) << i;
      EXPECT_EQ(Walk(1).size(), log.records.size()) << i;
    }
    LOG_Close();
  }
}

// Every small log the check accepts, whatever its layout, reads whole both
// ways and checks again after an append of any length: records on a few
// places in every order, with high-water marks and write positions on and
// around each record.
TEST_F(LogFileTest, EveryLogThatChecksReadsWholeAndTakesAnAppend) {
  const std::vector<uint32_t> places = {16, 48, 88};
  int accepted = 0;
  std::vector<uint32_t> chain;
  // Every ordered choice of one to three places.
  std::function<void()> each = [&] {
    if (HasFatalFailure()) return;
    if (!chain.empty()) {
      const uint32_t last = *std::max_element(chain.begin(), chain.end());
      for (uint32_t highWater : {last + 8, last + 9, last + 40, 200u}) {
        std::vector<uint32_t> writePositions = {16, highWater};
        for (uint32_t at : chain)
          for (uint32_t d : {0u, 1u, 8u, 9u}) writePositions.push_back(at + d);
        for (uint32_t writePos : writePositions)
          for (uint32_t length : {1u, 100u})
            for (int32_t size : {static_cast<int32_t>(highWater), 1000}) {
              logreader::Layout{{highWater, chain.front(), chain.back(), writePos}, chain, highWater}.Write(path);
              ASSERT_EQ(LOG_Open(0, path.c_str(), size), LogOk());
              if (LOG_Check() == LogOk()) {
                ++accepted;
                const std::string where = "high-water mark " + std::to_string(highWater) + ", write position " +
                                          std::to_string(writePos) + ", chain from " +
                                          std::to_string(chain.front()) + " of " + std::to_string(chain.size());
                const int32_t count = LOG_CountRecords().code;
                EXPECT_EQ(static_cast<int32_t>(Walk(1).size()), count) << where;
                EXPECT_EQ(static_cast<int32_t>(Walk(0).size()), count) << where;
                ASSERT_EQ(Append(1, length), LogOk()) << where << ", " << length;
                ASSERT_EQ(LOG_Check(), LogOk()) << where << ", appended " << length << " bytes at " << writePos;
              }
              LOG_Close();
            }
      }
    }
    if (chain.size() == 3) return;
    for (uint32_t at : places) {
      if (std::find(chain.begin(), chain.end(), at) != chain.end()) continue;
      chain.push_back(at);
      each();
      chain.pop_back();
    }
  };
  each();
  // The sweep met logs of each kind the check accepts.
  EXPECT_GT(accepted, 100);
}

TEST_F(LogFileTest, OpeningSmallerShrinksThroughABackupAndLargerGrows) {
  ASSERT_EQ(LOG_Open(0, path.c_str(), 16 + 10 * 72), LogOk());
  for (int i = 0; i < 10; ++i) Append(i);
  LOG_Close();
  // Room for 4 records: the newest four are kept, and the backup stays.
  ASSERT_EQ(LOG_Open(0, path.c_str(), 16 + 4 * 72), LogOk());
  EXPECT_EQ(LOG_Size(), 16 + 4 * 72);
  auto log = logreader::Read(path);
  ASSERT_TRUE(log.ok) << log.why;
  ASSERT_EQ(log.records.size(), 4u);
  EXPECT_EQ(log.records[0], Data(6));
  EXPECT_EQ(log.records[3], Data(9));
  EXPECT_EQ(LOG_Check(), LogOk());
  auto backup = logreader::Read(state.path() + "/ssaevent.bak");
  EXPECT_TRUE(backup.ok);
  EXPECT_EQ(backup.records.size(), 10u);
  LOG_Close();
  // A size below one record keeps the newest record alone.
  ASSERT_EQ(LOG_Open(0, path.c_str(), 50), LogOk());
  log = logreader::Read(path);
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0], Data(9));
  LOG_Close();
  // Larger: the file stays and may grow; a size of 24 or less is ignored.
  ASSERT_EQ(LOG_Open(0, path.c_str(), 10000), LogOk());
  EXPECT_EQ(LOG_Size(), 10000);
  Append(10);
  EXPECT_EQ(logreader::Read(path).records.size(), 2u);
  Append(11);
  EXPECT_EQ(logreader::Read(path).records.size(), 3u);
  LOG_Close();
  ASSERT_EQ(LOG_Open(0, path.c_str(), 24), LogOk());
  EXPECT_EQ(LOG_Size(), 16 + 3 * 72);
}

TEST_F(LogFileTest, ADamagedLogIsNotShrunk) {
  ASSERT_EQ(LOG_Open(0, path.c_str(), 4096), LogOk());
  for (int i = 0; i < 10; ++i) Append(i);
  LOG_Close();
  int fd = ::open(path.c_str(), O_RDWR);
  uint32_t loop = 88;
  pwrite(fd, &loop, 4, 88 + 4);  // a chain that never returns to the oldest
  ::close(fd);
  ASSERT_EQ(LOG_Open(0, path.c_str(), 300), LogOk());
  EXPECT_NE(access((state.path() + "/ssaevent.bak").c_str(), F_OK), 0);
  EXPECT_EQ(LOG_Check(), LogError(LOGERROR_WrongPointers));
}

namespace {

// Fails the n-th call (counted over the calls named in `kinds`), once.
class FailingIo : public LogFileIo {
 public:
  enum Kind { kOpen = 1, kClose = 2, kRead = 4, kWrite = 8, kSize = 16 };
  int failAt = -1, kinds = kOpen | kClose | kWrite | kSize, count = 0, failed = 0;
  bool Fail(Kind k) {
    if (!(kinds & k)) return false;
    if (count++ == failAt) {
      failed = k;
      errno = EIO;
      return true;
    }
    return false;
  }
  int Open(const char* n, Mode m) override { return Fail(kOpen) ? -1 : LogFileIo::Open(n, m); }
  int Close(int fd) override {
    int rc = LogFileIo::Close(fd);
    return Fail(kClose) ? -1 : rc;
  }
  long ReadAt(int fd, uint64_t o, void* b, size_t n) override { return Fail(kRead) ? -1 : LogFileIo::ReadAt(fd, o, b, n); }
  long WriteAt(int fd, uint64_t o, const void* b, size_t n) override {
    return Fail(kWrite) ? -1 : LogFileIo::WriteAt(fd, o, b, n);
  }
  long Size(int fd) override { return Fail(kSize) ? -1 : LogFileIo::Size(fd); }
};

}  // namespace

TEST_F(LogFileTest, AnAppendWithEachFileStepFailingLosesNothing) {
  // A full log, so that the append wraps and drops a record: the hardest case.
  // Once over the open, size, write and close calls, once over all of them
  // with the reads.
  for (int kinds : {FailingIo::kOpen | FailingIo::kClose | FailingIo::kWrite | FailingIo::kSize, 31}) {
  int rolledBack = 0;
  for (int step = 0;; ++step) {
    std::remove(path.c_str());
    ASSERT_EQ(LOG_Open(0, path.c_str(), 16 + 5 * 72), LogOk());
    for (int i = 0; i < 7; ++i) ASSERT_EQ(Append(i), LogOk());
    const std::string before = testsupport::ReadFile(path);
    const LogFileHeader header = LOG_Header();
    FailingIo io;
    io.failAt = step;
    io.kinds = kinds;
    LOG_SetFileIo(&io);
    LogResult r = Append(100);
    LOG_SetFileIo(nullptr);
    if (io.count <= step) {  // every step ran: the sweep is complete
      EXPECT_EQ(r, LogOk());
      EXPECT_GE(step, 8);
      LOG_Close();
      break;
    }
    const std::string after = testsupport::ReadFile(path);
    auto log = logreader::Read(path);
    ASSERT_TRUE(log.ok) << step << ": " << log.why;
    if (r.cls == kLogOk) {
      // Only closing the read-only handle may fail unnoticed: nothing hangs
      // on it.
      EXPECT_EQ(io.failed, FailingIo::kClose) << step;
      EXPECT_EQ(log.records.back(), Data(100));
    } else if (after == before) {
      // Rolled back: the file is exactly as it was.
      EXPECT_EQ(r, LogSysError(EIO)) << step;
      EXPECT_EQ(LOG_Header().newest, header.newest) << step;
      ++rolledBack;
    } else {
      // Failed after the last write (closing or reopening): the record is
      // in, whole, behind every record that was kept.
      EXPECT_TRUE(r.cls == kLogSystemError || r.cls == kLogFileError) << step;
      EXPECT_EQ(log.records.back(), Data(100)) << step;
      EXPECT_EQ(log.records[log.records.size() - 2], Data(6)) << step;
    }
    // Either way the log goes on.
    EXPECT_EQ(LOG_Check(), LogOk()) << step;
    EXPECT_EQ(Append(101), LogOk()) << step;
    log = logreader::Read(path);
    ASSERT_TRUE(log.ok) << step << ": " << log.why;
    EXPECT_EQ(log.records.back(), Data(101)) << step;
    LOG_Close();
  }
  // The open and the four writes: the header, two links, the record with
  // its own links.
  EXPECT_GE(rolledBack, 5) << kinds;
  }
}

TEST_F(LogFileTest, SiblingNames) {
  EXPECT_EQ(LOG_SiblingName("ssaevent.log", ".err"), "ssaevent.err");
  EXPECT_EQ(LOG_SiblingName("a.b.c", ".bak"), "a.bak");
  EXPECT_EQ(LOG_SiblingName("plain", ".bak"), "plain.bak");
  EXPECT_EQ(LOG_SiblingName("./ssaevent.log", ".bak"), "./ssaevent.bak");
  EXPECT_EQ(LOG_SiblingName("/tmp/x.y/log", ".err"), "/tmp/x.y/log.err");
}

// Walks between appends read what the appends wrote, also where a walk's
// read window holds the bytes an append then overwrote, while the log grows
// past the window and after it wraps.
TEST_F(LogFileTest, WalksBetweenAppendsSeeEveryAppend) {
  struct Case {
    int32_t size;
    int appends;
  } cases[] = {{16 + 30 * 72, 100}, {200 * 1024, 3000}};
  for (const Case& c : cases) {
    std::remove(path.c_str());
    ASSERT_EQ(LOG_Open(0, path.c_str(), c.size), LogOk());
    for (int i = 0; i < c.appends; ++i) {
      ASSERT_EQ(Append(i), LogOk()) << i;
      if (i % 7 != 0) continue;
      const std::vector<std::string> newest = Walk(0);
      ASSERT_FALSE(newest.empty());
      ASSERT_EQ(newest.front(), Data(i)) << i;
      const auto fresh = logreader::Read(path);
      ASSERT_TRUE(fresh.ok) << fresh.why;
      ASSERT_EQ(Walk(1).size(), fresh.records.size()) << i;
    }
    EXPECT_EQ(LOG_Check(), LogOk());
    LOG_Close();
  }
}
