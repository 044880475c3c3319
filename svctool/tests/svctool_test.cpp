// svctool's command line, texts and result codes, run in the test's process
// against the service stand-in; and the inimerge stand-in's merge.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "inimerge.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "svctool/svctool.h"

namespace {

// code is a long because svctool::Main returns one; out and err hold the two streams apart so that
// each case can compare both whole.
struct Outcome {
  long code;
  std::string out, err;
};

// svctool with these arguments; what it printed on each stream and its
// result code.
Outcome RunSvctool(const std::vector<std::string>& args) {
  // "svctool" stands as argv[0], so the test's arguments are counted from argv[1] as on a real
  // command line.
  std::vector<std::string> all{"svctool"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers point into the strings held by `all`, which lives until Main returns; `all` must
  // not grow or change after this, or they would dangle.
  for (auto& a : all) argv.push_back(a.data());
  // argv[argc] is null, as main's argv is.
  argv.push_back(nullptr);
  char* outBuffer = nullptr;
  char* errBuffer = nullptr;
  size_t outLength = 0, errLength = 0;
  // open_memstream grows its own buffer; outBuffer and outLength are only valid after the stream
  // is closed, which is why the strings are built after fclose.
  FILE* out = open_memstream(&outBuffer, &outLength);
  FILE* err = open_memstream(&errBuffer, &errLength);
  // Main writes to the two memory streams in place of stdout and stderr.
  const long code = svctool::Main(static_cast<int>(all.size()), argv.data(), out, err);
  std::fclose(out);
  std::fclose(err);
  Outcome o{code, std::string(outBuffer, outLength), std::string(errBuffer, errLength)};
  // The buffers open_memstream allocates belong to the caller, who frees them with free.
  std::free(outBuffer);
  std::free(errBuffer);
  return o;
}

// The help text as svctool's own Help writes it, so the cases below compare against the tool's
// text rather than a copy of it.
std::string HelpText() {
  char* buffer = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&buffer, &length);
  svctool::Tool(out).Help();
  std::fclose(out);
  std::string text(buffer, length);
  std::free(buffer);
  return text;
}

std::string Value(const std::string& key, const std::string& name) {
  plat::RegKey k;
  std::string v;
  if (plat::RegKey::Open(key, k) != 0 || k.QueryString(name, v) != 0) return "<none>";
  return v;
}

uint32_t Dword(const std::string& key, const std::string& name) {
  plat::RegKey k;
  // When the key cannot be opened, 0xDEAD comes back, a number none of the expected Type, Start or
  // ErrorControl values in these tests equals.
  uint32_t v = 0xDEAD;
  if (plat::RegKey::Open(key, k) == 0) k.QueryDword(name, v);
  return v;
}

// The event logger's service key: the "elog" install writes ImagePath, DisplayName and the rest
// here.
const char kELogKey[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru";
const char kELogParameters[] = "SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru\\Parameters";

// Each test gets its own TempStateDir, made before the test body and removed after it.
class SvctoolTest : public ::testing::Test {
 protected:
  testsupport::TempStateDir state;
};

}  // namespace

TEST_F(SvctoolTest, CommandLinesAndTheirResults) {
  const std::string help = HelpText();
  // rfind(text, 0) == 0 is a prefix test: the help must begin with the usage line.
  ASSERT_EQ(help.rfind("svctool.exe [-b [servicename], -e [servicename], -i [servicename] [path], -d]\n", 0), 0u);
  const std::string notUnderstood = " is not understood (the options are -b, -e, -i, -rm, -d, -h and -?, each -b, "
                                    "-e, -i and -rm with its service); nothing was done\n";
  // Codes seen here: 0 for help, 2 for a word no option takes, 50003 for an unknown service, 50004
  // for a missing value, 50005 for kx's removal and 1060 for a service that is not installed.
  // Without -d most failures print only "\nERROR n\n"; with -d each step and its result are
  // printed, followed by "\nFinished.".
  const struct {
    const char* what;
    std::vector<std::string> args;
    long code;
    std::string out;  // the whole output
    std::string err;  // the whole of what it says besides
  } cases[] = {
      {"only -d: nothing asked either", {"-d"}, 0, "????\n" + help, ""},
      {"-h anywhere: help and nothing else", {"-b", "kx", "-h"}, 0, "????\n" + help, ""},
      {"-? anywhere", {"-d", "-?"}, 0, "????\n" + help, ""},
      // Words no option takes: said, and nothing done.
      {"an unknown option with a service", {"-x", "elog"}, 2, help, "svctool: '-x'" + notUnderstood},
      {"options are case-sensitive", {"-B", "elog"}, 2, help, "svctool: '-B'" + notUnderstood},
      {"a word after a whole operation", {"-b", "kx", "now"}, 2, help, "svctool: 'now'" + notUnderstood},
      {"a word after an install's values", {"-i", "dvn", "/opt/ssa", "80", "x"}, 2, help,
       "svctool: 'x'" + notUnderstood},
      {"a word after the merge's path", {"-d", "-i", "kx", "/opt/ssa", "x"}, 2, help, "svctool: 'x'" + notUnderstood},
      {"a service that is not in the table", {"-b", "foo"}, 50003, "\nERROR 50003\n" + help, ""},
      {"no service after the option", {"-d", "-b"}, 50004,
       "START service\n (Error) \nError Wrong number of parameters: Wrong number of parameters.\n" + help +
           "\nFinished.\n",
       ""},
      {"an option where the service should be", {"-b", "-e", "kx"}, 50003, "\nERROR 50003\n" + help, ""},
      {"the Vantrel entry cannot be removed", {"-rm", "kx"}, 50005, "\nERROR 50005\n", ""},
      {"nor installed as a service... it is merged", {"-d", "-rm", "kx"}, 50005,
       "REMOVE service\n\tSearching for the service information ... (Okay)\n (Error) \n"
       "Error removing service : This operation is not supported.\n\nFinished.\n",
       ""},
      {"starting a service that is not installed", {"-b", "kx"}, 1060, "\nERROR 1060\n", ""},
      {"verbose", {"-b", "kx", "-d"}, 1060,
       "START service\n\tSearching for the service information ... (Okay)\n\n\tVantrel service\n"
       "\tOpening service control manager database ... (Okay)\n"
       "\tOpening service . (Error) \nError opening service: The service doesn't exist.\n\nFinished.\n",
       ""},
      {"the event logger needs its PFA file name", {"-i", "elog", "/opt/ssa"}, 50004, "\nERROR 50004\n" + help, ""},
      {"the merge needs its path", {"-d", "-i", "kx"}, 50004,
       "INSTALL service\n\tSearching for the service information ... (Okay)\n (Error) \n"
       "Error updating parameters value: Wrong number of parameters.\n" +
           help + "\nFinished.\n",
       ""},
      // Starts come before stops, whatever the order of the options; the
      // first failure ends the run.
      {"-b is taken before -e", {"-d", "-e", "kx", "-b", "foo"}, 50003,
       "START service\n\tSearching for the service information . (Error) \n"
       "Error searching for service: No valid service specified.\n" +
           help + "\nFinished.\n",
       ""},
      {"repeated options stop at the first failure", {"-b", "kx", "-b", "foo"}, 1060, "\nERROR 1060\n", ""},
  };
  // All cases share the one state directory; none installs anything, so kx stays uninstalled from
  // case to case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome o = RunSvctool(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
  }
}

// The system's reasons for a change that could not be written have words
// of their own, not "Other".
TEST(SvctoolTexts, TheSystemsReasonsForAFailedWriteAreWorded) {
  // 4242 is a code with no text of its own and falls back to "Other".
  const std::pair<long, const char*> cases[] = {
      {19, "The media is write protected"},
      {112, "There is not enough space on the disk"},
      {1117, "The request could not be performed because of an I/O device error"},
      {4242, "Other"},
  };
  // EXPECT_STREQ compares the texts, not the pointers; the code is streamed into the failure
  // message.
  for (const auto& [code, text] : cases) EXPECT_STREQ(svctool::ErrorCodeText(code), text) << code;
}

TEST_F(SvctoolTest, InstallWritesTheServiceAndItsParameters) {
  // -d after the install's values still turns on the step-by-step output: it is read wherever it
  // stands. elog's two values are the directory and the PFA file name.
  Outcome o = RunSvctool({"-i", "elog", "/opt/ssa/", "/var/pfa.txt", "-d"});
  ASSERT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.out,
            "INSTALL service\n\tSearching for the service information ... (Okay)\n"
            "\tOpening service controler manager database ... (Okay)\n"
            "\tChecking service existens ... (Doesn't exist)\n"
            "\tCreating service ... (Okay)\n"
            "\tOpening service key ... (Okay)\n"
            "\tCreating subkey Parameters ... (Okay)\n"
            "\tUpdating the application parameter AppDirectory ... (Okay)\n"
            "\tUpdating the application parameter PFAFilename ... (Okay)\n"
            "\t>>>> Service installed <<<<\n\nFinished.\n");
  // The directory already ends in '/', so "storelog" is appended without another slash; "/srv"
  // further down becomes "/srv/storwebd".
  EXPECT_EQ(Value(kELogKey, "ImagePath"), "/opt/ssa/storelog");
  EXPECT_EQ(Value(kELogKey, "DisplayName"), "PC's SSA Event Logger");
  EXPECT_EQ(Value(kELogKey, "ObjectName"), "LocalSystem");
  EXPECT_EQ(Dword(kELogKey, "Type"), 0x110u);
  EXPECT_EQ(Dword(kELogKey, "Start"), plat::SERVICE_AUTO_START);
  EXPECT_EQ(Dword(kELogKey, "ErrorControl"), plat::SERVICE_ERROR_NORMAL);
  EXPECT_EQ(Value(kELogParameters, "AppDirectory"), "/opt/ssa");
  EXPECT_EQ(Value(kELogParameters, "PFAFilename"), "/var/pfa.txt");
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Open(kELogParameters, k), 0);
  uint32_t type = 0, length = 0;
  // A null data pointer asks only for the type and the length.
  ASSERT_EQ(k.QueryValue("AppDirectory", &type, nullptr, &length), 0);
  EXPECT_EQ(type, static_cast<uint32_t>(plat::REG_SZ));
  // sizeof "/opt/ssa" is 9: 8 characters and the zero.
  EXPECT_EQ(length, sizeof "/opt/ssa");  // the terminating zero counts

  // Again: the service exists and is re-configured; one final '/' goes.
  o = RunSvctool({"-i", "elog", "/srv//", "pfa2"});
  // Without -d, a successful install prints only its final line, with no "Finished.".
  ASSERT_EQ(o.code, 0);
  EXPECT_EQ(o.out, ">>>> Service installed <<<<\n");
  // ImagePath keeps "/srv//" as given and appends "storelog", while AppDirectory loses just one
  // final '/': "/srv//" becomes "/srv/".
  EXPECT_EQ(Value(kELogKey, "ImagePath"), "/srv//storelog");
  EXPECT_EQ(Value(kELogParameters, "AppDirectory"), "/srv/");
  EXPECT_EQ(Value(kELogParameters, "PFAFilename"), "pfa2");
  // Two installs in one run: dvn takes a directory and a port, elog a directory and a PFA name;
  // both services exist by now.
  o = RunSvctool({"-d", "-i", "dvn", "/srv", "18080", "-i", "elog", "/opt", "p"});
  ASSERT_EQ(o.code, 0) << o.out;
  // "(Exist)" followed by "Changing service configuration" shows that an existing service is
  // re-configured, not created again.
  EXPECT_NE(o.out.find("\tChecking service existens ... (Exist)\n\tChanging service configuration ... (Okay)\n"),
            std::string::npos)
      << o.out;
  EXPECT_EQ(Value(kELogKey, "ImagePath"), "/opt/storelog");
  EXPECT_EQ(Value("SYSTEM\\CurrentControlSet\\Services\\SSADVN", "ImagePath"), "/srv/storwebd");
  EXPECT_EQ(Value("SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters", "AppPortNumber"), "18080");
}

TEST_F(SvctoolTest, AStopNotReachedIn30PollsLeavesTheStatusUnknown) {
  plat::ScHandle mgr = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_ALL_ACCESS);
  // Made directly with TESTSERVICE_PATH rather than storelog, so svctool finds an installed
  // DOZIzuDiroru it did not write.
  plat::ScHandle svc = plat::CreateService(mgr, "DOZIzuDiroru", "", plat::SERVICE_ALL_ACCESS,
                                           plat::SERVICE_DEMAND_START, TESTSERVICE_PATH);
  ASSERT_NE(svc, nullptr);
  const char* slow[] = {"slow"};
  // Started with "slow", which, as the expectations below show, leaves the service still stopping
  // when svctool's 30 polls are done.
  ASSERT_TRUE(plat::StartService(svc, 1, slow));
  // The ManualClock records the sleeps svctool asks for; ScopedClock puts it in use only inside
  // each block.
  plat::ManualClock clock;
  {
    plat::ScopedClock use(&clock);
    Outcome o = RunSvctool({"-d", "-e", "elog"});
    // A stop that is not seen to finish still gives 0; only the text says the status is unknown.
    EXPECT_EQ(o.code, 0);
    // One '.' per poll, 30 in all, then the unknown-status line.
    EXPECT_NE(o.out.find("\tStopping service ... (Okay)\n" + std::string(30, '.') +
                         "\n\n\t>>>> Service status unknown! <<<<\n"),
              std::string::npos)
        << o.out;
  }
  // 30 polls, each after a sleep of 1000.
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>(30, 1000));
  // The service does stop in the end, outside svctool, before it is started again.
  EXPECT_TRUE(testsupport::WaitFor([&] {
    plat::ServiceStatus st;
    return plat::QueryServiceStatus(svc, &st) && st.currentState == plat::SERVICE_STOPPED;
  }));
  // A start waits in the stand-in until the service runs: no poll sleeps.
  clock.ClearSleeps();
  {
    plat::ScopedClock use(&clock);
    Outcome o = RunSvctool({"-b", "elog", "-d"});
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("\tStarting service ... (Okay)\n (Okay)\n\t>>>> Service started! <<<<\n"),
              std::string::npos)
        << o.out;
  }
  // A start asks for no sleeps at all.
  EXPECT_TRUE(clock.Sleeps().empty());
  plat::ServiceStatus st;
  // The service is stopped and both handles closed, so the test leaves nothing running.
  plat::ControlService(svc, plat::SERVICE_CONTROL_STOP, &st);
  testsupport::WaitFor([&] { return plat::QueryServiceStatus(svc, &st) && st.currentState == plat::SERVICE_STOPPED; });
  plat::CloseServiceHandle(svc);
  plat::CloseServiceHandle(mgr);
}

// The cases show the rules: section names match whatever their case, and key names whatever their
// case and the spaces around them. A replaced key takes the addition's line; a new key goes after
// the last key line of its section, before any blank line. A new line takes the line end of the
// one before it, and the last of repeated keys in the addition wins (X=9 then X=10 gives X=10).
TEST(IniMerge, SectionsAndKeysGoIntoTheBase) {
  const struct {
    const char* what;
    std::string base, addition, merged;
  } cases[] = {
      {"a new section at the end", "[Host]\nName=a\n", "[SSA]\nPort=511\n", "[Host]\nName=a\n\n[SSA]\nPort=511\n"},
      {"a new key after the last line of its section", "[SSA]\nA=1\n\n[B]\nX=2\n", "[ssa]\nC=3\n",
       "[SSA]\nA=1\nC=3\n\n[B]\nX=2\n"},
      {"a key replaced, whatever its case and spaces", "; top\n[SSA]\n port = 80\nOther=1\n", "[SSA]\nPORT=511\n",
       "; top\n[SSA]\nPORT=511\nOther=1\n"},
      {"CR LF line ends stay", "[A]\r\nX=1\r\n", "[A]\r\nY=2\r\n", "[A]\r\nX=1\r\nY=2\r\n"},
      {"an empty base", "", "[A]\nX=1\n", "[A]\nX=1\n"},
      {"comments and lines outside a section of the addition pass", "[A]\nX=1\n",
       "Loose=1\n; note\n[A]\n# c\nnot a key\nX=9\nX=10\n", "[A]\nX=10\n"},
      {"a base without a final line end", "[A]\nX=1", "[A]\nX=2\n", "[A]\nX=2"},
      {"a new key after a last line without its end", "[A]\nX=1", "[A]\nY=2\n", "[A]\nX=1\nY=2"},
      {"mixed line ends stay each as it is", "[A]\r\nX=1\n[B]\nY=1\r\n", "[B]\nZ=3\n",
       "[A]\r\nX=1\n[B]\nY=1\r\nZ=3\r\n"},
      {"what the base already says changes nothing", "[A]\r\n  X = 1 \n; c\r\n", "[a]\nX = 1\n",
       "[A]\r\n  X = 1 \n; c\r\n"},
      {"an empty addition changes nothing", "[A]\r\nX=1\n\r\nY", "", "[A]\r\nX=1\n\r\nY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string merged = inimerge::Merge(c.base, c.addition);
    EXPECT_EQ(merged, c.merged);
    // Merging the same addition into the result changes nothing more.
    EXPECT_EQ(inimerge::Merge(merged, c.addition), merged);  // once is enough
  }
}
