// regctl and scctl as a user meets them: what they refuse, the error numbers
// with their text, and exit statuses that say whether they did it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/testsupport/testsupport.h"

namespace {

struct ToolRun {
  int status;
  std::string text;  // standard output and error
};

ToolRun Tool(const std::vector<std::string>& argv) {
  ToolRun r;
  r.status = testsupport::RunProgram(argv, &r.text, true);
  return r;
}

// A command line, the exit status it must give and what it must say.
struct Case {
  std::vector<std::string> argv;
  int status;
  const char* says;
};

void ExpectAll(const std::vector<Case>& cases) {
  for (auto& c : cases) {
    ToolRun r = Tool(c.argv);
    EXPECT_EQ(r.status, c.status) << c.argv[1] << " " << r.text;
    EXPECT_NE(r.text.find(c.says), std::string::npos) << c.argv[1] << " said: " << r.text;
  }
}

class ToolsTest : public ::testing::Test {
 protected:
  testsupport::TempStateDir state;
};

}  // namespace

TEST(ErrorTextTest, ExitStatusIsNeverZeroForAFailure) {
  EXPECT_EQ(plat::ExitStatus(0), 0);
  EXPECT_EQ(plat::ExitStatus(2), 2);
  EXPECT_EQ(plat::ExitStatus(1060), 1060 & 0xFF);
  EXPECT_EQ(plat::ExitStatus(256), 1);  // its low byte would read as success
  EXPECT_EQ(plat::ErrorMessage(1060), "error 1060 (the service does not exist)");
  EXPECT_EQ(plat::ErrorMessage(4242), "error 4242 (unknown error)");
}

// A failed write says why with the error number of the system's reason, so
// that a full disk does not read as a refusal.
TEST(ErrorTextTest, ErrorFromErrnoGivesTheSystemsReason) {
  const struct {
    int errnum;
    long error;
    const char* text;
  } cases[] = {
      {ENOSPC, 112, "there is not enough space on the disk"},
      {EDQUOT, 112, "there is not enough space on the disk"},
      {EROFS, 19, "the media is write protected"},
      {EIO, 1117, "an I/O device error"},
      {EACCES, 5, "access is denied"},
      {EPERM, 5, "access is denied"},
      {ENOENT, 2, "the file or key does not exist"},
      {ENOTDIR, 2, "the file or key does not exist"},
      {EMFILE, 4, "too many files are open"},
      {ENOMEM, 8, "not enough memory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.errnum));
    EXPECT_EQ(plat::ErrorFromErrno(c.errnum), c.error);
    EXPECT_EQ(plat::ErrorFromErrno(c.errnum, plat::kErrGenFailure), c.error);  // its own number wins
    EXPECT_STREQ(plat::ErrorText(c.error), c.text);
  }
  // An errno without a number of its own gives what the caller names.
  EXPECT_EQ(plat::ErrorFromErrno(EBUSY), plat::kErrAccessDenied);
  EXPECT_EQ(plat::ErrorFromErrno(EBUSY, plat::kErrGenFailure), plat::kErrGenFailure);
  EXPECT_EQ(plat::ErrorFromErrno(0, plat::kErrGenFailure), plat::kErrGenFailure);
}

TEST_F(ToolsTest, BadCommandLinesAreRefusedWithTheReason) {
  ExpectAll({
      {{SCCTL_PATH, "frob", "S"}, 2, "scctl: unknown command 'frob'"},
      {{SCCTL_PATH, "create", "S", "/bin/true", "sometimes"}, 2, "unknown start type 'sometimes'"},
      {{SCCTL_PATH, "wait", "S", "sleeping"}, 2, "unknown state 'sleeping'; running or stopped"},
      {{SCCTL_PATH, "wait", "S", "running", "soon"}, 2, "'soon' is not a number of seconds"},
      {{SCCTL_PATH, "start"}, 2, "scctl: start takes a service name\nusage: scctl"},
      {{SCCTL_PATH, "query", "S", "now"}, 2, "scctl: query does not take 'now'\nusage: scctl"},
      {{SCCTL_PATH, "bogus"}, 2, "scctl: unknown command 'bogus'\nusage: scctl"},
      {{SCCTL_PATH}, 2, "scctl: a command and a service name are needed\nusage: scctl"},
      {{REGCTL_PATH, "set", "K", "V", "qword", "1"}, 2, "unknown type 'qword'; sz, expand_sz or dword"},
      {{REGCTL_PATH, "set", "K", "V", "dword", "12x"}, 2, "'12x' is not a dword"},
      {{REGCTL_PATH, "set", "K", "V", "dword", "4294967296"}, 2, "'4294967296' is not a dword"},
      {{REGCTL_PATH, "set", "K", "V", "dword", "-1"}, 2, "'-1' is not a dword"},
      {{REGCTL_PATH, "set", "K", "V", "dword", ""}, 2, "'' is not a dword"},
      {{REGCTL_PATH, "copy", "K"}, 2, "regctl: unknown command 'copy'"},
      {{REGCTL_PATH, "get", "K"}, 2, "get takes a key and a value name"},
      {{REGCTL_PATH, "delete"}, 2, "regctl: delete takes a key\nusage: regctl"},
      {{REGCTL_PATH, "bogus"}, 2, "regctl: unknown command 'bogus'\nusage: regctl"},
      {{REGCTL_PATH}, 2, "regctl: a command and a key are needed\nusage: regctl"},
  });
  // Nothing was written by a refused command.
  EXPECT_NE(Tool({REGCTL_PATH, "get", "K", "V"}).status, 0);
}

TEST_F(ToolsTest, FailuresGiveTheErrorNumberWithItsText) {
  ExpectAll({
      {{SCCTL_PATH, "query", "Missing"}, 1060 & 0xFF, "error 1060 (the service does not exist)"},
      {{SCCTL_PATH, "start", "Missing"}, 1060 & 0xFF, "scctl: opening Missing failed: error 1060"},
      {{REGCTL_PATH, "get", "SOFTWARE\\Nothing", "V"}, 2, "regctl: cannot open key SOFTWARE\\Nothing: error 2 ("},
      {{REGCTL_PATH, "delete", "SOFTWARE\\Nothing"}, 2, "error 2"},
      {{SCCTL_PATH, "create", "Dup", "/bin/true"}, 0, ""},
      {{SCCTL_PATH, "create", "Dup", "/bin/true"}, 1073 & 0xFF, "error 1073 (the service exists already)"},
  });
}

TEST_F(ToolsTest, DwordsAreReadAsWritten) {
  for (auto [given, shown] : {std::pair{"0x10", "16\n"}, std::pair{"4294967295", "4294967295\n"}, std::pair{"0", "0\n"}}) {
    ASSERT_EQ(Tool({REGCTL_PATH, "set", "SOFTWARE\\T", "D", "dword", given}).status, 0) << given;
    ToolRun r = Tool({REGCTL_PATH, "get", "SOFTWARE\\T", "D"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, shown) << given;
  }
}

TEST_F(ToolsTest, AMissingStateDirectoryIsNamed) {
  const std::string dir = state.path();
  unsetenv("SSA_STATE_DIR");
  std::vector<ToolRun> runs = {Tool({SCCTL_PATH, "query", "S"}), Tool({REGCTL_PATH, "get", "K", "V"})};
  setenv("SSA_STATE_DIR", dir.c_str(), 1);
  for (auto& r : runs) {
    EXPECT_EQ(r.status, 2) << r.text;
    EXPECT_NE(r.text.find("SSA_STATE_DIR is not set"), std::string::npos) << r.text;
  }
}

// A query and a wait write nothing, so they work where the state directory
// may only be read (by its mode bits, which stop root here too).
TEST_F(ToolsTest, AQueryNeedsNoWriteAccess) {
  ASSERT_EQ(Tool({SCCTL_PATH, "create", "Q", "/bin/true"}).status, 0);
  auto readOnly = [](std::vector<std::string> argv) {
    std::vector<std::string> as = testsupport::ObeyingModeBits();
    argv.insert(argv.begin(), as.begin(), as.end());
    return Tool(argv);
  };
  ASSERT_EQ(chmod(state.path().c_str(), 0555), 0);
  ToolRun query = readOnly({SCCTL_PATH, "query", "Q"});
  EXPECT_EQ(query.status, 0) << query.text;
  EXPECT_NE(query.text.find("Q state=STOPPED"), std::string::npos) << query.text;
  ToolRun wait = readOnly({SCCTL_PATH, "wait", "Q", "stopped", "0"});
  EXPECT_EQ(wait.status, 0) << wait.text;
  // A new service still needs to be written.
  ToolRun create = readOnly({SCCTL_PATH, "create", "R", "/bin/true"});
  EXPECT_EQ(create.status, plat::kErrAccessDenied) << create.text;
  chmod(state.path().c_str(), 0770);
}

namespace {

// A state directory on a small file system of its own, whose registry holds
// SOFTWARE\T V = "before".
class ToolsOnASmallDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
    setenv("SSA_STATE_DIR", fs.path().c_str(), 1);
    ASSERT_EQ(Tool({REGCTL_PATH, "set", "SOFTWARE\\T", "V", "sz", "before"}).status, 0);
  }

  testsupport::SmallFileSystem fs;
  testsupport::TempStateDir state;  // gives the variable back afterwards
};

}  // namespace

// On a full disk a change says so (not that access was refused) and leaves
// the registry as it was; with room again it is made.
TEST_F(ToolsOnASmallDiskTest, AChangeThatFindsNoRoomSaysTheDiskIsFull) {
  ASSERT_TRUE(fs.Fill());
  const char* full = "error 112 (there is not enough space on the disk)";
  ExpectAll({
      {{REGCTL_PATH, "set", "SOFTWARE\\T", "V", "sz", "after"}, 112, full},
      {{REGCTL_PATH, "delete", "SOFTWARE\\T"}, 112, full},
      {{SCCTL_PATH, "create", "S", "/bin/true"}, 112, full},
  });
  ToolRun kept = Tool({REGCTL_PATH, "get", "SOFTWARE\\T", "V"});
  EXPECT_EQ(kept.text, "before\n");
  fs.Unfill();
  ExpectAll({
      {{REGCTL_PATH, "set", "SOFTWARE\\T", "V", "sz", "after"}, 0, ""},
      {{SCCTL_PATH, "create", "S", "/bin/true"}, 0, ""},
  });
  EXPECT_EQ(Tool({REGCTL_PATH, "get", "SOFTWARE\\T", "V"}).text, "after\n");
}

// A state directory on a read-only file system: every change, of a value or
// of the service database, says so (not that access was refused), and what
// only reads still works.
TEST_F(ToolsOnASmallDiskTest, AChangeOnAReadOnlyFileSystemSaysTheMediaIsWriteProtected) {
  ASSERT_EQ(Tool({SCCTL_PATH, "create", "S", "/bin/true"}).status, 0);
  ASSERT_TRUE(fs.SetReadOnly(true));
  const char* readOnly = "error 19 (the media is write protected)";
  ExpectAll({
      {{REGCTL_PATH, "set", "SOFTWARE\\T", "V", "sz", "after"}, 19, readOnly},
      {{REGCTL_PATH, "delete", "SOFTWARE\\T"}, 19, readOnly},
      {{SCCTL_PATH, "create", "R", "/bin/true"}, 19, "scctl: opening the services of"},
      {{SCCTL_PATH, "create", "R", "/bin/true"}, 19, readOnly},
      {{SCCTL_PATH, "delete", "S"}, 19, readOnly},
      {{SCCTL_PATH, "query", "S"}, 0, "S state=STOPPED"},
      {{REGCTL_PATH, "get", "SOFTWARE\\T", "V"}, 0, "before\n"},
  });
  ASSERT_TRUE(fs.SetReadOnly(false));
  ExpectAll({
      {{SCCTL_PATH, "create", "R", "/bin/true"}, 0, ""},
      {{SCCTL_PATH, "delete", "S"}, 0, ""},
  });
}
