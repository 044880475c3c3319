// The user store against files built byte by byte, its saves, and the
// log-in with the address lock-out on a clock the test moves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testsupport/testsupport.h"
#include "webserver/security.h"

using namespace web;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr uint8_t K = kDefaultScramble;

std::string U32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

std::string Field(const std::string& text, uint8_t access) {
  std::string f(kFieldSize, '\0');
  f.replace(0, text.size(), text);
  for (char& c : f) c = static_cast<char>(c ^ static_cast<uint8_t>(access + K));
  return f;
}

// One record as the file holds it; addresses only from version 2 on.
std::string Rec(const std::string& name, const std::string& pw, uint8_t access, const std::vector<uint32_t>* addresses) {
  std::string r = Field(name, access) + Field(pw, access) + static_cast<char>(access);
  if (addresses) {
    r += U32(static_cast<uint32_t>(addresses->size()));
    for (uint32_t a : *addresses) r += U32(a);
  }
  return r;
}

const std::vector<uint32_t> kNone;
std::string Header() { return std::string("\x89SCR", 4) + U32(2); }

class StoreTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.path() + "/RirAra.sec"; }
  std::string Trace() const { return dir_.path() + "/dvntrace.txt"; }
  testsupport::TempStateDir dir_;
};

TEST_F(StoreTest, ReadsRecordsInNameOrderWithLevelsAndAddresses) {
  const std::vector<uint32_t> two = {0x0A010203, 0x7F000001, 0x0A010203};
  WriteFile(Path(), Header() + Rec("bob", "pw1", 0x41, &kNone) + Rec("Alice", "secret", 0x70, &two));
  Security s(Path(), Trace());
  ASSERT_EQ(s.Count(), 2);
  EXPECT_STREQ(s.GetUserName(0), "Alice");  // upper case sorts first
  EXPECT_STREQ(s.GetPassword(0), "secret");
  EXPECT_EQ(s.Record(0)->AddressCount(), 2u);  // the duplicate is dropped
  EXPECT_EQ(s.Record(0)->AddressAt(0).address, 0x0A010203u);
  EXPECT_EQ(s.GetAccess(1), kLevelView);
  EXPECT_TRUE(s.Record(1)->HasTrace());
  EXPECT_STREQ(s.GetUserName(5), "");
}

TEST_F(StoreTest, SameTextsWithOtherAccessAreScrambledApartAndReadBack) {
  Security s(Path(), Trace());
  s.AddUnchecked(SecurityRecord("eve", "pw", 0x40));
  s.AddUnchecked(SecurityRecord("eve2", "pw", 0x60));
  std::string bytes = s.Serialize();
  EXPECT_EQ(bytes.find("pw"), std::string::npos);
  EXPECT_NE(bytes.substr(8 + 11, 11), bytes.substr(8 + 27 + 11, 11));
  Security t(Path(), Trace());
  ASSERT_TRUE(t.Parse(bytes));
  EXPECT_STREQ(t.GetPassword(0), "pw");
  EXPECT_STREQ(t.GetPassword(1), "pw");
}

TEST_F(StoreTest, VersionZeroFileIsReadFromTheStartAndRewrittenAsVersionTwo) {
  WriteFile(Path(), Rec("old", "pw", 0x70, nullptr) + Rec("older", "pw2", 0x60, nullptr));
  chmod(Path().c_str(), 0644);
  Security s(Path(), Trace());
  ASSERT_EQ(s.Count(), 2);
  EXPECT_STREQ(s.GetPassword(1), "pw2");
  const std::string now = ReadFile(Path());
  EXPECT_EQ(now, Header() + Rec("old", "pw", 0x70, &kNone) + Rec("older", "pw2", 0x60, &kNone));
  struct stat st{};
  ASSERT_EQ(stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoreTest, ACutTailDropsTheRecordItCuts) {
  const std::vector<uint32_t> one = {0x01020304};
  const std::string whole = Header() + Rec("a", "1", 0x70, &kNone) + Rec("b", "2", 0x70, &one);
  struct Case {
    size_t cut;
    int count;
  } cases[] = {
      {whole.size(), 2},      // whole file
      {whole.size() - 1, 1},  // in the address
      {whole.size() - 4, 1},  // address missing
      {whole.size() - 6, 1},  // in the count
      {8 + 27 + 22, 1},       // in the second record's fields
      {8 + 26, 0},            // in the first record's count
      {6, 0},                 // in the header
  };
  for (const Case& c : cases) {
    WriteFile(Path(), whole.substr(0, c.cut));
    Security s(Path() + ".none", Trace());
    s.SetFileName(Path());
    EXPECT_EQ(s.Load(), 0) << c.cut;
    EXPECT_EQ(s.Count(), c.count) << c.cut;
  }
  // A count that claims more addresses than the file holds.
  WriteFile(Path(), Header() + Rec("a", "1", 0x70, &kNone).substr(0, 23) + U32(0x40000000));
  Security s(Path(), Trace());
  EXPECT_EQ(s.Count(), 0);
}

TEST_F(StoreTest, SaveRewritesOnlyAnExistingFile) {
  Security s(Path(), Trace());
  s.AddUnchecked(SecurityRecord("admin", "pw", kLevelAdmin));
  EXPECT_FALSE(s.Save());
  EXPECT_NE(access(Path().c_str(), F_OK), 0);
  WriteFile(Path(), "");
  EXPECT_TRUE(s.Save());
  EXPECT_EQ(ReadFile(Path()), Header() + Rec("admin", "pw", kLevelAdmin, &kNone));
}

// Each step of a save fails in turn: the old file stays whole and no
// temporary file is left.
int g_failStep = -1;
int FailingOpen(const char* p, int f, int m) { return g_failStep == 0 ? (errno = EACCES, -1) : ::open(p, f, m); }
long FailingWrite(int fd, const void* d, unsigned long n) {
  if (g_failStep == 1) return (errno = ENOSPC, -1);
  if (g_failStep == 4) return ::write(fd, d, n > 3 ? 3 : n) > 0 ? (errno = EIO, -1) : -1;  // part, then failure
  return ::write(fd, d, n);
}
int FailingSync(int fd) { return g_failStep == 2 ? (errno = EIO, -1) : ::fsync(fd); }
int FailingRename(const char* a, const char* b) { return g_failStep == 3 ? (errno = EXDEV, -1) : ::rename(a, b); }
const SaveSteps kFailing = {FailingOpen, FailingWrite, FailingSync, FailingRename};

TEST_F(StoreTest, AFailingSaveStepLeavesTheOldFile) {
  const std::string old = Header() + Rec("admin", "pw", kLevelAdmin, &kNone);
  for (int step = 0; step < 5; ++step) {
    WriteFile(Path(), old);
    Security s(Path(), Trace());
    s.SetSaveSteps(&kFailing);
    s.AddUnchecked(SecurityRecord("more", "pw2", kLevelView));
    g_failStep = step;
    EXPECT_FALSE(s.Save()) << step;
    EXPECT_EQ(ReadFile(Path()), old) << step;
    EXPECT_NE(access((Path() + ".new").c_str(), F_OK), 0) << step;
    g_failStep = -1;
    EXPECT_TRUE(s.Save());
    EXPECT_NE(ReadFile(Path()), old);
  }
}

TEST(AddressLockTest, FailureWindowsAndLocks) {
  const int64_t t = 1000000;
  // Failures from one listed address at these seconds after t: what the
  // last one answers (1 locked), the count it leaves, and the end of the
  // window or lock then.
  const struct {
    const char* what;
    std::vector<int64_t> at;
    int answer;
    int failures;
    int64_t until;
  } cases[] = {
      {"the third locks, whenever it comes", {0, 10, 7200}, 1, 3, 10800},
      {"outside the first window: a new one", {0, 4000}, 0, 1, 7600},
      {"the window's last second is still in it", {0, 3600}, 0, 2, 3600},
      {"so a third after it locks", {0, 3600, 3601}, 1, 3, 7201},
      {"a second after the window: a new one", {0, 3601}, 0, 1, 7201},
      {"locked: nothing changes", {0, 1, 2, 100}, 1, 3, 3602},
      {"still locked in the lock's last second", {0, 1, 2, 3601}, 1, 3, 3602},
      {"an expired lock starts over", {0, 1, 2, 3602}, 0, 1, 7202},
  };
  for (const auto& c : cases) {
    IPAddrRecord a{1};
    int answer = -1;
    for (int64_t at : c.at) answer = a.CountFailure(t + at);
    EXPECT_EQ(answer, c.answer) << c.what;
    EXPECT_EQ(a.failures, c.failures) << c.what;
    EXPECT_EQ(a.until, t + c.until) << c.what;
  }
  // A lock refuses even the right password until its end.
  IPAddrRecord a{1};
  for (int64_t at : {0, 10, 7200}) a.CountFailure(t + at);
  EXPECT_EQ(a.CheckLocked(t + 10799), 1);
  EXPECT_EQ(a.CheckLocked(t + 10800), 0);
  EXPECT_EQ(a.failures, 0);
}

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(path_, "");
    store_ = std::make_unique<Security>(path_, "trace");
  }
  Security& S() { return *store_; }
  const char* Logged() { return S().LoggedRecord() ? S().LoggedRecord()->Name() : "-"; }
  testsupport::TempStateDir dir_;
  std::string path_ = dir_.path() + "/RirAra.sec";
  std::unique_ptr<Security> store_;
  plat::ManualClock clock_;
  plat::ScopedClock useClock_{&clock_};
};

TEST_F(LoginTest, TheTableOfLogIns) {
  S().AddUnchecked(SecurityRecord("", "any", kLevelView));
  S().AddUnchecked(SecurityRecord("Bob", "pw", kLevelAdmin));
  S().AddUnchecked(SecurityRecord("bob", "pw2", kLevelConfigure));
  S().AddUnchecked(SecurityRecord("open", "", kLevelView));
  S().AddUnchecked(SecurityRecord("none", "pw", 0x01));
  struct Case {
    const char* user;
    const char* password;
    const char* logged;
    uint8_t level;
  } cases[] = {
      {"Bob", "pw", "Bob", kLevelAdmin},      // the exact name, though "" sorts first
      {"bob", "pw2", "bob", kLevelConfigure}, // names differ by case
      {"bob", "pw", "-", 0},
      {"carol", "any", "", kLevelView},       // no record of her own: the empty name
      {"carol", "pw", "-", 0},
      {"open", "whatever", "open", kLevelView},
      {"open", "", "open", kLevelView},
      {"open", nullptr, "-", 0},              // no credentials at all
      {nullptr, nullptr, "-", 0},
      {"none", "pw", "none", 0},              // trace flag only: level 0
      {"Bob", "pwpwpwpwpwX", "-", 0},         // longer than a stored password
  };
  for (const Case& c : cases) {
    S().Login(c.user, c.password);
    EXPECT_STREQ(Logged(), c.logged) << (c.user ? c.user : "(none)");
    EXPECT_EQ(S().LoggedLevel(), c.level) << (c.user ? c.user : "(none)");
  }
}

TEST_F(LoginTest, ListedAddressesAreCheckedAndLockedOut) {
  SecurityRecord r("ann", "pw", kLevelView);
  r.AddAddress(0x0A000001);
  S().AddUnchecked(r);
  auto login = [&](uint32_t from, const char* pw) {
    S().SetClientAddress(from);
    S().Login("ann", pw);
    return S().LoggedRecord() != nullptr;
  };
  EXPECT_FALSE(login(0x0A000002, "pw"));  // not listed
  EXPECT_FALSE(login(0x0A000002, "x"));
  EXPECT_EQ(S().Record(0)->AddressAt(0).failures, 0);  // unlisted failures are not counted
  EXPECT_FALSE(login(0x0A000001, "x"));
  EXPECT_TRUE(login(0x0A000001, "pw"));  // resets the count
  EXPECT_EQ(S().Record(0)->AddressAt(0).failures, 0);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(login(0x0A000001, "x"));
  EXPECT_FALSE(login(0x0A000001, "pw"));  // locked: even the right password
  clock_.Advance(3600 * 1000);
  EXPECT_TRUE(login(0x0A000001, "pw"));
}

// Only a user with a list of addresses is locked out: wrong passwords for
// one without are not counted, as the store keeps no address to count them on.
TEST_F(LoginTest, AUserWithoutAnAddressListIsNeverLockedOut) {
  S().AddUnchecked(SecurityRecord("dan", "pw", kLevelView));
  S().SetClientAddress(0x0A000001);
  for (int i = 0; i < 10; ++i) {
    S().Login("dan", "wrong");
    EXPECT_EQ(S().LoggedRecord(), nullptr);
  }
  S().Login("dan", "pw");
  EXPECT_NE(S().LoggedRecord(), nullptr);
}

TEST_F(LoginTest, ChangesNeedAnAdminAndReplacingOwnLevelIsRefused) {
  S().AddUnchecked(SecurityRecord("root", "pw", kLevelAdmin));
  S().AddUnchecked(SecurityRecord("viewer", "pw", kLevelView));
  ASSERT_TRUE(S().Save());
  S().Login("viewer", "pw");
  EXPECT_EQ(S().AddRecord(SecurityRecord("x", "y", kLevelView)), kNotAdmin);
  EXPECT_EQ(S().ReplaceRecord(SecurityRecord("viewer", "pw", kLevelAdmin), 1), kNotAdmin);
  S().Load();
  S().Login("root", "pw");
  EXPECT_EQ(S().AddRecord(SecurityRecord("root", "y", kLevelView)), kNameExists);
  EXPECT_EQ(S().AddRecord(SecurityRecord("new", "y", kLevelView)), 0);
  EXPECT_NE(ReadFile(path_).size(), 8u);
  EXPECT_EQ(S().ReplaceRecord(SecurityRecord("root", "pw", kLevelView), S().FindUser("root")), kReplaceFailed);
  EXPECT_EQ(S().GetAccess(S().FindUser("root")), kLevelAdmin);
  EXPECT_EQ(S().DeleteUser("nobody"), kNotFound);
  EXPECT_EQ(S().DeleteUser("root"), 0);  // his own: written, then logged out
  EXPECT_EQ(S().LoggedRecord(), nullptr);
  Security again(path_, "trace");
  EXPECT_EQ(again.FindUser("root"), -1);
  EXPECT_GE(again.FindUser("new"), 0);
}

TEST(PasswordTest, ComparesWholeTexts) {
  EXPECT_TRUE(SamePassword("abc", "abc"));
  EXPECT_FALSE(SamePassword("abc", "abcd"));
  EXPECT_FALSE(SamePassword("abcd", "abc"));
  EXPECT_TRUE(SamePassword("", ""));
  EXPECT_FALSE(SamePassword("0123456789", "0123456789X"));
}

}  // namespace
