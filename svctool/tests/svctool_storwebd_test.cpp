// svctool and the real web server storwebd beside the simulator daemon: its
// values, its answer on its port, the status sequence of a start and a stop,
// a start on a taken port, and the service under its old name.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include "qvxsim/testing/simdaemon.h"
#include "svctool_program.h"

using namespace svctooltest;

TEST_F(SvctoolProgram, TheRealWebServerAndItsOldName) {
  qvxsim::testing::SimDaemon sim;
  ASSERT_TRUE(sim.StartDefault()) << sim.log();
  ASSERT_EQ(symlink(STORWEBD_PATH, (bin + "/storwebd").c_str()), 0);
  const uint16_t port = testsupport::FreeLoopbackPort();
  Outcome o = Svctool({"-i", "dvn", bin + "/", std::to_string(port)});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(Value("SYSTEM\\CurrentControlSet\\Services\\SSADVN", "ImagePath"), bin + "/storwebd");
  EXPECT_EQ(Value(kDvnParameters, "AppDirectory"), bin);
  EXPECT_EQ(Value(kDvnParameters, "AppPortNumber"), std::to_string(port));

  const size_t before = plat::ServiceStatusLog("SSADVN").size();
  o = Svctool({"-b", "dvn"});
  ASSERT_EQ(o.status, 0) << o.out << testsupport::ReadFile(plat::StatePath("services/SSADVN/output.log"));
  // Its answer to a page without a log-in.
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/ssa?pageid=0";
  std::string answer;
  EXPECT_EQ(testsupport::RunProgram({"/usr/bin/curl", "-sS", "-i", "--http1.0", "--max-time", "20", url}, &answer), 0);
  EXPECT_EQ(answer.rfind("HTTP/1.0 401 Error\r\n", 0), 0u) << answer;
  EXPECT_EQ(Svctool({"-b", "dvn"}).status, 81);
  EXPECT_EQ(Svctool({"-e", "dvn"}).status, 0);
  EXPECT_EQ(StatesSince("SSADVN", before),
            (std::vector<uint32_t>{plat::SERVICE_START_PENDING, plat::SERVICE_RUNNING, plat::SERVICE_STOP_PENDING,
                                   plat::SERVICE_STOPPED}));
  EXPECT_EQ(Svctool({"-e", "dvn"}).status, 82);

  // Its port taken: it stops at once with 0, and the start fails.
  const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // not left open in what svctool starts
  const int on = 1;
  setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // past the server's closed connections
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(taken, 1), 0);
  o = Svctool({"-b", "dvn"});
  close(taken);
  EXPECT_EQ(o.status, plat::kErrServiceNotActive & 0xFF) << o.out;
  EXPECT_EQ(Svctool({"-rm", "dvn"}).status, 0);
  EXPECT_EQ(State("SSADVN"), 0u);

  // Only the old service is there: -b starts it, -i replaces it. The server
  // reads its values under SSADVN's key whatever its service's name.
  plat::RegKey k;
  ASSERT_EQ(plat::RegKey::Create(kDvnParameters, k), 0);
  ASSERT_EQ(k.SetString("AppDirectory", bin), 0);
  ASSERT_EQ(k.SetString("AppPortNumber", std::to_string(port)), 0);
  ASSERT_EQ(testsupport::RunProgram({SCCTL_PATH, "create", "SSA_Drovane", bin + "/storwebd"}), 0);
  EXPECT_EQ(Svctool({"-b", "dvn"}).status, 0) << testsupport::ReadFile(plat::StatePath("services/SSA_Drovane/output.log"));
  EXPECT_EQ(State("SSA_Drovane"), plat::SERVICE_RUNNING);
  EXPECT_EQ(testsupport::RunProgram({"/usr/bin/curl", "-sS", "-i", "--http1.0", "--max-time", "20", url}, &answer), 0);
  EXPECT_EQ(answer.rfind("HTTP/1.0 401 Error\r\n", 0), 0u) << answer;
  o = Svctool({"-d", "-i", "dvn", bin, std::to_string(port)});
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_NE(o.out.find("\tOld SSA Drovane\n"), std::string::npos) << o.out;
  EXPECT_EQ(State("SSA_Drovane"), 0u);
  EXPECT_EQ(State("SSADVN"), plat::SERVICE_STOPPED);
  EXPECT_EQ(Svctool({"-b", "dvn"}).status, 0);
  EXPECT_EQ(Svctool({"-rm", "dvn"}).status, 0);
}
