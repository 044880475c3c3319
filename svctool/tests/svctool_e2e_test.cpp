// svctool run as a program on a fresh state directory: it installs, starts,
// stops, re-configures and removes the real event logger beside the
// simulator daemon, and merges the Vantrel ini file with the inimerge
// stand-in. The shell sees the low byte of a result code (50001 as 81).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "qvxsim/testing/simdaemon.h"
#include "svctool_program.h"

using namespace svctooltest;

TEST_F(SvctoolProgram, TheEventLoggerFromInstallToRemoval) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start(kHardware)) << sim.log();
  EXPECT_EQ(Svctool({"-i", "elog", bin}).status, 84);  // its PFA file name is missing
  Outcome o = Svctool({"-i", "elog", bin + "/", bin + "/pfa.txt"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(o.out, ">>>> Service installed <<<<\n");
  EXPECT_EQ(Value("SYSTEM\\CurrentControlSet\\Services\\DOZIzuDiroru", "ImagePath"), bin + "/storelog");
  EXPECT_EQ(Value(kELogParameters, "AppDirectory"), bin);
  EXPECT_EQ(Value(kELogParameters, "PFAFilename"), bin + "/pfa.txt");

  const size_t before = plat::ServiceStatusLog("DOZIzuDiroru").size();
  o = Svctool({"-b", "elog"});
  ASSERT_EQ(o.status, 0) << o.out << testsupport::ReadFile(plat::StatePath("services/DOZIzuDiroru/output.log"));
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(testsupport::RunProgram({STORELOGCTL_PATH, "running"}), 0);
  o = Svctool({"-b", "elog"});
  EXPECT_EQ(o.status, 50001 & 0xFF);
  EXPECT_EQ(o.out, "\nERROR 50001\n");

  // Re-configured while it runs; it goes on as it started.
  o = Svctool({"-d", "-i", "elog", state.path(), "other.pfa"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("(Exist)"), std::string::npos) << o.out;
  EXPECT_EQ(Value(kELogParameters, "PFAFilename"), "other.pfa");
  EXPECT_EQ(State("DOZIzuDiroru"), plat::SERVICE_RUNNING);

  // Removed while it runs: stopped first, then deleted with its values.
  o = Svctool({"-rm", "elog", "-d"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find(">>>> Service stopped! <<<<\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(">>>> Service removed <<<<\n\nFinished.\n"), std::string::npos) << o.out;
  EXPECT_EQ(State("DOZIzuDiroru"), 0u);
  EXPECT_EQ(Value(kELogParameters, "AppDirectory"), "<none>");
  EXPECT_EQ(StatesSince("DOZIzuDiroru", before),
            (std::vector<uint32_t>{plat::SERVICE_START_PENDING, plat::SERVICE_RUNNING, plat::SERVICE_STOP_PENDING,
                                   plat::SERVICE_STOPPED}));

  // Removed while stopped: "already stopped" does not stop the removal.
  ASSERT_EQ(Svctool({"-i", "elog", bin, "p"}).status, 0);
  o = Svctool({"-rm", "elog"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, "\nERROR 50002\n>>>> Service removed <<<<\n");
  EXPECT_EQ(State("DOZIzuDiroru"), 0u);
  EXPECT_EQ(Svctool({"-e", "elog"}).status, 1060 & 0xFF);
  EXPECT_EQ(Svctool({"-rm", "elog"}).status, 1060 & 0xFF);
}

TEST_F(SvctoolProgram, AServiceThatEndsInsteadOfStartingIsAFailedStart) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start(kHardware)) << sim.log();
  ASSERT_EQ(Svctool({"-i", "elog", bin, "p"}).status, 0);
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Open(kELogParameters, k), 0);
  ASSERT_EQ(k.SetString("AppDirectory", state.path() + "/missing"), 0);
  Outcome o = Svctool({"-b", "elog", "-d"});
  // storelog reports its own code: it cannot enter its directory.
  EXPECT_EQ(o.status, plat::kErrServiceSpecificError & 0xFF) << o.out;
  EXPECT_NE(o.out.find("\tStarting service ... (Okay)\n (Error) \nError starting service: Other.\n"), std::string::npos)
      << o.out;
  // An image that is not there.
  ASSERT_EQ(Svctool({"-i", "elog", state.path() + "/nowhere", "p"}).status, 0);
  o = Svctool({"-b", "elog"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.out, "\nERROR 2\n");
}

// The reason a service gave for ending as it started is shown with the
// error code: the message box it showed, from the journal where it went.
TEST_F(SvctoolProgram, AFailedStartSaysWhatTheServiceSaid) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.Start(kHardware)) << sim.log();
  ASSERT_EQ(Svctool({"-i", "elog", bin, "p"}).status, 0);
  ASSERT_EQ(unlink((bin + "/evnlog.nls").c_str()), 0);
  // A box of another time before this start is not its word.
  ASSERT_TRUE(testsupport::WriteFile(plat::StatePath("msgbox.log"), "an older box\n"));
  Outcome o = Svctool({"-b", "elog"});
  EXPECT_EQ(o.status, plat::kErrServiceSpecificError & 0xFF) << o.out;
  EXPECT_EQ(o.out.rfind("\nERROR 1066\nsvctool: DOZIzuDiroru ended as it started, with its own error 2; it said (" +
                            plat::StatePath("msgbox.log") + "):\n  ",
                        0),
            0u)
      << o.out;
  EXPECT_NE(o.out.find("NLS file error, file name: evnlog.nls\\nNo such file or directory"), std::string::npos)
      << o.out;
  EXPECT_EQ(o.out.find("an older box"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.back(), '\n');

  // Without a box: where its output is.
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Open(kELogParameters, k), 0);
  ASSERT_EQ(k.SetString("AppDirectory", state.path() + "/missing"), 0);
  o = Svctool({"-b", "elog"});
  const std::string output = plat::StatePath("services/DOZIzuDiroru/output.log");
  EXPECT_EQ(o.out, "\nERROR 1066\nsvctool: DOZIzuDiroru ended as it started, with its own error 2; what it wrote is in " +
                       output + "\n");
}

// Command lines it does not understand end with 2 and say which word; one
// that lacks a service ends with 84, the missing argument; help is asked
// for or given when nothing is asked.
TEST_F(SvctoolProgram, ACommandLineItDoesNotUnderstandIsRefused) {
  std::string help;
  ASSERT_EQ(testsupport::RunProgram({SVCTOOL_PATH, "-h"}, &help), 0);
  ASSERT_EQ(help.rfind("????\nsvctool.exe [-b [servicename]", 0), 0u) << help;
  help.erase(0, 5);
  const std::string options = " is not understood (the options are -b, -e, -i, -rm, -d, -h and -?, each -b, -e, "
                              "-i and -rm with its service); nothing was done\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;  // standard error, then standard output
  } cases[] = {
      {{}, 0, "????\n" + help},
      {{"-?"}, 0, "????\n" + help},
      {{"--bogus"}, 2, "svctool: '--bogus'" + options + help},
      {{"-x", "elog"}, 2, "svctool: '-x'" + options + help},
      {{"frobnicate", "1", "2"}, 2, "svctool: 'frobnicate'" + options + help},
      {{"-e", "elog", "-b"}, 84, "\nERROR 50004\n" + help},
      {{"-b"}, 84, "\nERROR 50004\n" + help},
      {{"-b", "elog", "now"}, 2, "svctool: 'now'" + options + help},
      {{"-b", "nothing"}, 83, "\nERROR 50003\n" + help},
  };
  for (const auto& c : cases) {
    const Outcome o = Svctool(c.args);
    const std::string line = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(o.status, c.status) << line;
    EXPECT_EQ(o.out, c.says) << line;
  }
  // Nothing was started on the way.
  EXPECT_EQ(State("DOZIzuDiroru"), 0u);
}

TEST_F(SvctoolProgram, TheWebServerAndItsOldName) {
  // Until the web server is there: a service program under its name.
  ASSERT_EQ(symlink(TESTSERVICE_PATH, (bin + "/storwebd").c_str()), 0);
  Outcome o = Svctool({"-i", "dvn", bin + "/", "18081"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(Value("SYSTEM\\CurrentControlSet\\Services\\SSADVN", "ImagePath"), bin + "/storwebd");
  EXPECT_EQ(Value(kDvnParameters, "AppDirectory"), bin);
  EXPECT_EQ(Value(kDvnParameters, "AppPortNumber"), "18081");
  const size_t before = plat::ServiceStatusLog("SSADVN").size();
  EXPECT_EQ(Svctool({"-b", "dvn"}).status, 0);
  EXPECT_EQ(State("SSADVN"), plat::SERVICE_RUNNING);
  EXPECT_EQ(Svctool({"-b", "dvn"}).status, 81);
  EXPECT_EQ(Svctool({"-e", "dvn"}).status, 0);
  EXPECT_EQ(Svctool({"-e", "dvn"}).status, 82);
  EXPECT_EQ(StatesSince("SSADVN", before),
            (std::vector<uint32_t>{plat::SERVICE_START_PENDING, plat::SERVICE_RUNNING, plat::SERVICE_STOP_PENDING,
                                   plat::SERVICE_STOPPED}));
  EXPECT_EQ(Svctool({"-rm", "dvn"}).status, 0);
  EXPECT_EQ(State("SSADVN"), 0u);

  // Only the old service is there: -b starts it, -i replaces it.
  ASSERT_EQ(testsupport::RunProgram({SCCTL_PATH, "create", "SSA_Drovane", bin + "/storwebd"}), 0);
  EXPECT_EQ(Svctool({"-b", "dvn"}).status, 0);
  EXPECT_EQ(State("SSA_Drovane"), plat::SERVICE_RUNNING);
  o = Svctool({"-d", "-i", "dvn", bin, "18082"});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("\tOld SSA Drovane\n"), std::string::npos) << o.out;
  EXPECT_EQ(State("SSA_Drovane"), 0u);
  EXPECT_EQ(State("SSADVN"), plat::SERVICE_STOPPED);
  EXPECT_EQ(Value(kDvnParameters, "AppPortNumber"), "18082");
}

TEST_F(SvctoolProgram, AReadOnlyStateDirectoryRefusesTheServiceDatabase) {
  ASSERT_EQ(chmod(state.path().c_str(), 0555), 0);
  // The mode bits stop root here too.
  auto run = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = testsupport::ObeyingModeBits();
    argv.push_back(SVCTOOL_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome o;
    o.status = testsupport::RunProgram(argv, &o.out, true);
    return o;
  };
  Outcome o = run({"-i", "elog", bin, "p"});
  EXPECT_EQ(o.status, 5);
  EXPECT_EQ(o.out, "\nERROR 5\n");
  o = run({"-d", "-b", "elog"});
  EXPECT_EQ(o.status, 5);
  EXPECT_NE(o.out.find("\tOpening service control manager database . (Error) \n"
                       "Error opening service controler manager database: "
                       "Service control manager handle does not have the right access.\n"),
            std::string::npos)
      << o.out;
  chmod(state.path().c_str(), 0700);
}

// A change that the state directory's file system cannot take gives the
// system's reason: its number, and with -d its words.
TEST_F(SvctoolProgram, AChangeTheFileSystemCannotTakeSaysWhy) {
  testsupport::SmallFileSystem fs;
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  testsupport::TempStateDir restore;  // gives the variable back afterwards
  setenv("SSA_STATE_DIR", fs.path().c_str(), 1);
  ASSERT_EQ(Svctool({"-i", "elog", bin, "p"}).status, 0);
  const struct {
    const char* what;
    bool readOnly;  // else full
    int status;
    std::string says;  // with -d
  } cases[] = {
      {"a full disk", false, 112, "Error creating service: There is not enough space on the disk.\n"},
      {"a read-only file system", true, 19,
       "Error opening service controler manager database: The media is write protected.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.readOnly ? fs.SetReadOnly(true) : fs.Fill());
    Outcome o = Svctool({"-i", "dvn", bin, "80"});
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.out, "\nERROR " + std::to_string(c.status) + "\n");
    o = Svctool({"-d", "-i", "dvn", bin, "80"});
    EXPECT_EQ(o.status, c.status);
    EXPECT_NE(o.out.find(" (Error) \n" + c.says), std::string::npos) << o.out;
    if (c.readOnly)
      ASSERT_TRUE(fs.SetReadOnly(false));
    else
      fs.Unfill();
    EXPECT_EQ(State("SSADVN"), 0u);
  }
  EXPECT_EQ(Svctool({"-i", "dvn", bin, "80"}).status, 0);
}

TEST_F(SvctoolProgram, TheVantrelEntryIsMergedWithoutAShell) {
  const std::string ssaIni = "[SSA]\nService=SSADVN\nPort=511\n";
  const std::string hostIni = "[Host]\nName=x\n";
  // Directory names that a command line would have taken apart.
  for (const char* name : {"vantrel", "Vantrel Manager", "a&b", "q\"uote", "x' & echo y"}) {
    SCOPED_TRACE(name);
    const std::string dir = state.path() + "/" + name;
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(symlink(INIMERGE_PATH, (dir + "/inimerge").c_str()), 0);
    ASSERT_TRUE(testsupport::WriteFile(dir + "/hostsvc.ini", hostIni));
    ASSERT_TRUE(testsupport::WriteFile(dir + "/ssa.ini", ssaIni));
    Outcome o = Svctool({"-i", "kx", dir});
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out, "");  // inimerge's own output is discarded
    EXPECT_EQ(testsupport::ReadFile(dir + "/hostsvc.old"), hostIni);
    EXPECT_EQ(testsupport::ReadFile(dir + "/hostsvc.ini"), hostIni + "\n" + ssaIni);
    // The backup is made once only.
    ASSERT_TRUE(testsupport::WriteFile(dir + "/hostsvc.ini", "[Host]\nName=changed\n"));
    o = Svctool({"-d", "-i", "kx", dir + "/"});
    ASSERT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(o.out,
              "INSTALL service\n\tSearching for the service information ... (Okay)\n\tUpdate Vantrel\n"
              "\tBacking up Vantrel Service Manager INI file ... (Okay)\n"
              "\tMerging SSA DVN ini file ... (Okay)\n\nFinished.\n");
    EXPECT_EQ(testsupport::ReadFile(dir + "/hostsvc.old"), hostIni);
    EXPECT_EQ(testsupport::ReadFile(dir + "/hostsvc.ini"), "[Host]\nName=changed\n\n" + ssaIni);
  }
}

TEST_F(SvctoolProgram, MergeFailuresAndTheirCodes) {
  const std::string dir = state.path() + "/vantrel";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  // No hostsvc.ini to back up: the copy's code 1 ends the merge.
  Outcome o = Svctool({"-i", "kx", dir});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "\nERROR 1\n");
  o = Svctool({"-d", "-i", "kx", dir});
  EXPECT_NE(o.out.find(" (Error) \nError coping hostsvc.ini to hostsvc.old :  No such file or directory.\n"),
            std::string::npos)
      << o.out;

  // No inimerge in the directory nor along PATH.
  ASSERT_TRUE(testsupport::WriteFile(dir + "/hostsvc.ini", "[Host]\n"));
  const std::string path = std::getenv("PATH");
  setenv("PATH", state.path().c_str(), 1);
  o = Svctool({"-d", "-i", "kx", dir});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.out.find("Error merging ssa.ini into hostsvc.ini: No such file or directory.\n"), std::string::npos)
      << o.out;
  // One along PATH, which fails: its code is svctool's (no ssa.ini: 2).
  const std::string tools = state.path() + "/tools";
  ASSERT_EQ(mkdir(tools.c_str(), 0755), 0);
  ASSERT_EQ(symlink(INIMERGE_PATH, (tools + "/inimerge").c_str()), 0);
  setenv("PATH", tools.c_str(), 1);
  o = Svctool({"-i", "kx", dir});
  EXPECT_EQ(o.status, 2);
  ASSERT_TRUE(testsupport::WriteFile(dir + "/ssa.ini", "[SSA]\nPort=511\n"));
  o = Svctool({"-i", "kx", dir});
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(testsupport::ReadFile(dir + "/hostsvc.ini"), "[Host]\n\n[SSA]\nPort=511\n");
}
