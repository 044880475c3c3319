// The web host as a program: started on a free loopback port with the test
// plug-in, asked by curl and by raw sockets.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/filecache.h"
#include "platform/testsupport/testsupport.h"
#include "platform/vtlweb/webhost.h"

namespace {

using testsupport::RunProgram;

class WebHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = state_.path() + "/site";
    mkdir(dir_.c_str(), 0755);
    mkdir((dir_ + "/gifs").c_str(), 0755);
    mkdir((dir_ + "/help").c_str(), 0755);
    testsupport::WriteFile(dir_ + "/gifs/buttonba.gif", std::string("GIF89a\x01\x00\r\n", 10));
    testsupport::WriteFile(dir_ + "/help/ssaindex.htm", "<html>help\r\n</html>\r\n");
    testsupport::WriteFile(dir_ + "/secret.sec", "secret");
  }
  void TearDown() override {
    if (host_.Running()) host_.Stop();
  }

  // Starts the host; extra options come after the defaults.
  void StartHost(std::vector<std::string> extra = {}) {
    std::string portFile = state_.path() + "/port";
    std::vector<std::string> argv = {VTLWEB_PATH, "--plugin", TEST_PLUGIN_PATH, "--port", "0",
                                     "--port-file", portFile, "--dir", dir_, "--timeout-ms", "2000"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    ASSERT_TRUE(host_.Start(argv, state_.path() + "/vtlweb.log"));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !testsupport::ReadFile(portFile).empty(); }))
        << testsupport::ReadFile(state_.path() + "/vtlweb.log");
    port_ = std::stoi(testsupport::ReadFile(portFile));
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // curl's output (headers included) and its exit status.
  int Curl(std::vector<std::string> args, std::string* out) const {
    std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "-i", "--http1.0", "--max-time", "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, out);
  }
  int Connect() const {
    int s = testsupport::ConnectLoopback(static_cast<uint16_t>(port_));
    EXPECT_GE(s, 0);
    return s;
  }
  static std::string ReadAll(int s) { return testsupport::ReadUntilClosed(s); }
  // The connections the host has accepted: those open at its port while
  // none waits in its listening socket's queue (-1 while one does).
  int AcceptedConnections() const {
    const std::string port = "( sport = :" + std::to_string(port_) + " )";
    std::string listening, open;
    if (RunProgram({"/usr/bin/ss", "-Hltn", port}, &listening) != 0 ||
        RunProgram({"/usr/bin/ss", "-Htn", "state", "established", port}, &open) != 0)
      return -1;
    std::string state;
    long waiting = -1;
    if (!(std::istringstream(listening) >> state >> waiting) || waiting != 0) return -1;
    return static_cast<int>(std::count(open.begin(), open.end(), '\n'));
  }

  // The bytes a client sent on `s` that the host has not taken out of its
  // socket yet (-1 when they cannot be told).
  int UnreadAtHost(int s) const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return -1;
    const std::string filter =
        "( sport = :" + std::to_string(port_) + " and dport = :" + std::to_string(ntohs(local.sin_port)) + " )";
    std::string out;
    if (RunProgram({"/usr/bin/ss", "-Htn", "state", "established", filter}, &out) != 0) return -1;
    int unread = -1;
    if (!(std::istringstream(out) >> unread)) return -1;
    return unread;
  }

  testsupport::TempStateDir state_;
  testsupport::ChildProcess host_;
  std::string dir_;
  int port_ = 0;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(WebHostTest, GetPostAndCredentialsReachThePluginAsTheyWereSent) {
  StartHost();
  std::string out;
  ASSERT_EQ(Curl({Url("/ssa?pageid=0&node=12&name=a%20b")}, &out), 0);
  EXPECT_TRUE(Has(out, "HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_TRUE(Has(out, "method=GET\npath=/ssa\narg=pageid=0\narg=node=12\narg=name=a%20b\n")) << out;
  EXPECT_TRUE(Has(out, "host=127.0.0.1:" + std::to_string(port_) + "\n")) << out;
  EXPECT_TRUE(Has(out, "server=127.0.0.1:" + std::to_string(port_))) << out;
  // The host's own text reaches the plug-in.
  EXPECT_TRUE(Has(out, "hosttext=Web host index\n")) << out;

  ASSERT_EQ(Curl({"-u", "admin:pa:ss", "--data", "action=Delete&answer=Yes", Url("/A::B/ssa/main?pageid=5")}, &out),
            0);
  EXPECT_TRUE(Has(out, "method=POST\npath=/A::B/ssa/main\narg=pageid=5\narg=action=Delete\narg=answer=Yes\n"))
      << out;
  EXPECT_TRUE(Has(out, "user=admin\npassword=pa:ss\n")) << out;
}

TEST_F(WebHostTest, StaticFilesWithTheirTypesAndRefusedNames) {
  StartHost();
  std::string out;
  ASSERT_EQ(Curl({Url("/ssa/gifs/buttonbackground.gif")}, &out), 0);
  EXPECT_TRUE(Has(out, "Content-type: image/gif\r\n\r\n" + std::string("GIF89a\x01\x00\r\n", 10))) << out;
  ASSERT_EQ(Curl({Url("/ssa/help/ssaindex.htm")}, &out), 0);
  EXPECT_TRUE(Has(out, "Content-type: text/html\r\n\r\n<html>help\n</html>\n")) << out;

  for (const char* path : {"/ssa/gifs/..%2fsecret.sec", "/ssa/gifs/secret.sec.gif", "/ssa/gifs/nothere.gif",
                           "/ssa/help/..%5csecret.sec"}) {
    ASSERT_EQ(Curl({"--path-as-is", Url(path)}, &out), 0) << path;
    EXPECT_TRUE(Has(out, "HTTP/1.0 404 Error")) << path << "\n" << out;
    EXPECT_FALSE(Has(out, "secret\n")) << path;
  }
  // The host serves nothing but the plug-in's key.
  ASSERT_EQ(Curl({Url("/secret.sec")}, &out), 0);
  EXPECT_TRUE(Has(out, "HTTP/1.0 404 Error")) << out;
}

// The host keeps small files in memory: a change made by another program
// shows in the next answer.
TEST_F(WebHostTest, AStaticFileChangedOnDiskIsSentAsItIsNow) {
  StartHost();
  const std::string folder = dir_ + "/gifs";
  auto body = [&](const std::string& name) {
    std::string out;
    EXPECT_EQ(Curl({Url("/ssa/gifs/" + name)}, &out), 0);
    if (Has(out, "HTTP/1.0 404 Error")) return std::string("(none)");
    const size_t at = out.find("\r\n\r\n");
    return at == std::string::npos ? out : out.substr(at + 4);
  };
  testsupport::ExpectChangedFilesServedAsTheyAreNow(folder, plat::FileCache::kSettledNs, body);
}

TEST_F(WebHostTest, RequestsBeyondTheBoundsAreClosedUnanswered) {
  StartHost();
  const std::string refused[] = {
      "GET /ssa HTTP/1.0\r\nCookie: " + std::string(20000, 'c') + "\r\n\r\n",
      "POST /ssa HTTP/1.0\r\nContent-length: 70000\r\n\r\nx=1",
      "POST /ssa HTTP/1.0\r\nContent-length: -5\r\n\r\n",
  };
  for (const auto& request : refused) {
    int s = Connect();
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadAll(s), "") << request.substr(0, 50);
    close(s);
  }
  std::string out;
  EXPECT_EQ(Curl({"-H", "X-Long: " + std::string(9000, 'h'), Url("/ssa")}, &out), 52);  // empty reply
  ASSERT_EQ(Curl({Url("/ssa?still=1")}, &out), 0);
  EXPECT_TRUE(Has(out, "arg=still=1")) << out;
}

// A page of another site whose name was pointed at the loopback address
// sends its own name as Host: refused, pages and files alike.
TEST_F(WebHostTest, OnlyTheHostsOwnNamesAreServed) {
  StartHost({"--host-name", "storage.example"});
  const std::string port = std::to_string(port_);
  const struct {
    std::string host;  // empty: no Host header
    bool served;
  } cases[] = {{"127.0.0.1:" + port, true},           {"localhost:" + port, true},
               {"Storage.Example:" + port, true},     {"", true},
               {"rebound.attacker.example:" + port, false}, {"127.0.0.1:1", false},
               {"storage.example", false}};
  for (const auto& c : cases) {
    for (const char* path : {"/ssa?pageid=0", "/ssa/gifs/buttonbackground.gif"}) {
      std::string out;
      const std::string header = c.host.empty() ? "Host:" : "Host: " + c.host;
      ASSERT_EQ(Curl({"-H", header, Url(path)}, &out), 0) << c.host;
      EXPECT_EQ(out.starts_with("HTTP/1.0 200 OK\r\n"), c.served) << c.host << " " << path << "\n" << out;
      EXPECT_EQ(out.starts_with("HTTP/1.0 400 Bad Request\r\n"), !c.served) << c.host << " " << path;
    }
  }
}

TEST_F(WebHostTest, ARequestInManySmallWritesWhileAnotherClientSaysNothing) {
  StartHost({"--workers", "2"});
  int silent = Connect();  // holds one worker until its time-out
  int s = Connect();
  const std::string request = "GET /ssa?split=yes HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  for (char c : request) {
    send(s, &c, 1, MSG_NOSIGNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string answer = ReadAll(s);
  EXPECT_TRUE(Has(answer, "arg=split=yes\n")) << answer;
  close(s);
  // The silent client is dropped without an answer.
  EXPECT_EQ(ReadAll(silent), "");
  close(silent);
}

// Whether the host has left a connection open: nothing came on it, not even
// its end.
bool LeftOpen(int s) {
  char c;
  return recv(s, &c, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// Slow clients that have sent part of their request and wait hold no
// worker: with more of them than workers, all taken in by the host, a plain
// request is answered while every one of them is still open. (A host whose
// workers they held would answer it only once it had dropped some of them,
// after its time-out, which the wait for the answer outlasts.)
TEST_F(WebHostTest, SlowClientsHoldNoWorker) {
  StartHost({"--workers", "2", "--timeout-ms", "30000"});
  constexpr int kSlow = 4;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(Connect());
    const std::string part = "GET /ssa?slow=" + std::to_string(i) + " HTTP/1.0\r\nX-Line: 1\r\n";
    ASSERT_EQ(send(slow.back(), part.data(), part.size(), MSG_NOSIGNAL), static_cast<ssize_t>(part.size()));
  }
  ASSERT_TRUE(testsupport::WaitFor([&] { return AcceptedConnections() >= kSlow; })) << AcceptedConnections();
  std::string out;
  EXPECT_EQ(Curl({"--max-time", "40", Url("/ssa?beside=1")}, &out), 0);
  EXPECT_TRUE(Has(out, "arg=beside=1\n")) << out;
  for (int i = 0; i < kSlow; ++i) {
    EXPECT_TRUE(LeftOpen(slow[static_cast<size_t>(i)])) << "slow client " << i;
    close(slow[static_cast<size_t>(i)]);
  }
}

// A slow client is dropped unanswered once its whole request is overdue,
// however steadily it trickles.
TEST_F(WebHostTest, SlowClientsAreDroppedWhenOverdue) {
  StartHost({"--workers", "2", "--timeout-ms", "1500"});
  constexpr int kSlow = 2;
  std::vector<testsupport::Trickled> trickled(kSlow);
  // A header line every 200 ms: ten seconds of them, well beyond the
  // time-out.
  std::vector<std::string> lines;
  for (int n = 0; n < 50; ++n) lines.push_back("X-Line: " + std::to_string(n) + "\r\n");
  std::vector<std::thread> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.emplace_back([&, i] {
      int s = Connect();
      std::string line = "GET /ssa?slow=" + std::to_string(i) + " HTTP/1.0\r\n";
      send(s, line.data(), line.size(), MSG_NOSIGNAL);
      trickled[static_cast<size_t>(i)] = testsupport::Trickle(s, lines, 200);
      close(s);
    });
  }
  for (auto& t : slow) t.join();
  for (const auto& t : trickled) {
    EXPECT_TRUE(t.closed);
    EXPECT_EQ(t.answer, "");
    EXPECT_LT(t.sent, lines.size());
  }
}

// A line that begins with a carriage return ends the head for the gate and
// for the workers alike. Clients that send one and then hold their
// connections open, more of them than there are workers, half of them
// sending a byte now and then, each get their page at once, and a plain
// request beside them is answered. (Workers that read on for another end
// would each wait on such a client for the time-out, the tricklers' for as
// long as they trickle, and the plain request behind them.)
TEST_F(WebHostTest, ALineBeginningWithACarriageReturnEndsTheHeadForTheWorkersToo) {
  StartHost({"--timeout-ms", "30000"});
  constexpr int kClients = 8;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  std::vector<testsupport::Trickled> trickled(kClients);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      const int s = Connect();
      const std::string head = "GET /ssa?pageid=0&cr=" + std::to_string(i) + " HTTP/1.0\r\n" + host + "\rX: y\r\n";
      send(s, head.data(), head.size(), MSG_NOSIGNAL);
      // Past the time-out either way: a byte every half second, or nothing
      // more until the host answers.
      trickled[static_cast<size_t>(i)] = i % 2 == 0 ? testsupport::Trickle(s, std::vector<std::string>(80, "z"), 500)
                                                    : testsupport::Trickle(s, {""}, 40000);
      close(s);
    });
  }
  std::string out;
  EXPECT_EQ(Curl({Url("/ssa?pageid=0&beside=1")}, &out), 0);
  EXPECT_TRUE(Has(out, "arg=beside=1\n")) << out;
  for (auto& c : clients) c.join();
  for (int i = 0; i < kClients; ++i) {
    const testsupport::Trickled& t = trickled[static_cast<size_t>(i)];
    EXPECT_TRUE(t.closed) << "client " << i;
    EXPECT_TRUE(t.answer.starts_with("HTTP/1.0 200 OK\r\n")) << "client " << i << "\n" << t.answer;
    EXPECT_TRUE(Has(t.answer, "arg=cr=" + std::to_string(i) + "\n")) << "client " << i << "\n" << t.answer;
  }
}

// A head larger than a socket holds, sent in pieces by a client that then
// closes its side, reaches the plug-in whole, with the form body behind it.
TEST_F(WebHostTest, ALongHeadInPiecesIsServedWithItsBody) {
  StartHost();
  std::string request = "POST /ssa?long=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (int i = 0; i < 95; ++i) request += "X-Long-" + std::to_string(i) + ": " + std::string(8000, 'h') + "\r\n";
  request += "Authorization: Basic " + testsupport::Base64("admin:pw") + "\r\nContent-length: 11\r\n\r\nform=posted";
  int s = Connect();
  for (size_t at = 0; at < request.size(); at += 4096) {
    const size_t n = std::min<size_t>(4096, request.size() - at);
    ASSERT_EQ(send(s, request.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n)) << at;
  }
  shutdown(s, SHUT_WR);
  const std::string answer = ReadAll(s);
  close(s);
  EXPECT_TRUE(Has(answer, "arg=long=1\narg=form=posted\nuser=admin\npassword=pw\n")) << answer.substr(0, 300);
}

// A head that comes in pieces is taken out of the socket as it comes, and
// no further than its end: the start of the body that came with its last
// piece stays in the socket, where the request is whole once the body's
// rest has come behind it. (A gate that took those body bytes with the head
// would find the socket short of the body for good, and drop the request
// when it is overdue.)
TEST_F(WebHostTest, APostWhoseLastPieceOfHeadBringsTheStartOfItsBody) {
  StartHost();
  const std::string body = "first=part&second=xy";
  const std::string pieces[] = {
      "POST /ssa?pieces=1 HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n",
      "Content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 8),
      body.substr(8),
  };
  const int s = Connect();
  // Each piece goes once the host has looked at the one before: its bytes
  // have then left the socket, up to those of the body.
  ASSERT_EQ(send(s, pieces[0].data(), pieces[0].size(), MSG_NOSIGNAL), static_cast<ssize_t>(pieces[0].size()));
  ASSERT_TRUE(testsupport::WaitFor([&] { return UnreadAtHost(s) == 0; })) << UnreadAtHost(s);
  ASSERT_EQ(send(s, pieces[1].data(), pieces[1].size(), MSG_NOSIGNAL), static_cast<ssize_t>(pieces[1].size()));
  ASSERT_TRUE(testsupport::WaitFor([&] { return UnreadAtHost(s) >= 0 && UnreadAtHost(s) <= 8; }))
      << UnreadAtHost(s);
  EXPECT_EQ(UnreadAtHost(s), 8) << "the body's first bytes stay in the socket";
  ASSERT_EQ(send(s, pieces[2].data(), pieces[2].size(), MSG_NOSIGNAL), static_cast<ssize_t>(pieces[2].size()));
  const std::string answer = ReadAll(s);
  close(s);
  EXPECT_TRUE(Has(answer, "method=POST\npath=/ssa\narg=pieces=1\narg=first=part\narg=second=xy\n")) << answer;
}

// The listening socket takes the system's usual queue of connections, not
// a short one that drops connection attempts under many clients.
TEST_F(WebHostTest, ListensWithTheSystemsUsualQueue) {
  StartHost();
  std::string out;
  ASSERT_EQ(RunProgram({"/usr/bin/ss", "-Hltn", "sport = :" + std::to_string(port_)}, &out), 0);
  std::istringstream fields(out);
  std::string state, received, queue;
  fields >> state >> received >> queue;
  const long somaxconn = std::stol(testsupport::ReadFile("/proc/sys/net/core/somaxconn"));
  EXPECT_EQ(std::stol(queue), std::min(somaxconn, static_cast<long>(SOMAXCONN))) << out;
}

TEST_F(WebHostTest, AClientThatLeavesMidAnswerDoesNotHurtTheHost) {
  StartHost({"--workers", "1"});
  for (int i = 0; i < 3; ++i) {
    int s = Connect();
    const std::string request = "GET /ssa/big?kb=8192 HTTP/1.0\r\n\r\n";
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[256];
    EXPECT_GT(recv(s, buf, sizeof buf, 0), 0);
    close(s);
  }
  std::string out;
  ASSERT_EQ(Curl({Url("/ssa?after=1")}, &out), 0);
  EXPECT_TRUE(Has(out, "arg=after=1")) << out;
}

TEST_F(WebHostTest, ConcurrentClientsEachGetTheirOwnAnswer) {
  StartHost({"--workers", "4"});
  constexpr int kClients = 8;
  std::vector<std::string> answers(kClients);
  std::vector<int> status(kClients, -1);
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      status[static_cast<size_t>(i)] =
          Curl({Url("/ssa/slow?ms=300&client=" + std::to_string(i))}, &answers[static_cast<size_t>(i)]);
    });
  }
  for (auto& c : clients) c.join();
  int peak = 0;
  for (int i = 0; i < kClients; ++i) {
    ASSERT_EQ(status[static_cast<size_t>(i)], 0);
    const std::string& a = answers[static_cast<size_t>(i)];
    EXPECT_TRUE(Has(a, "arg=client=" + std::to_string(i) + "\n")) << a;
    for (int j = 0; j < kClients; ++j)
      if (j != i) {
        EXPECT_FALSE(Has(a, "arg=client=" + std::to_string(j) + "\n"));
      }
    size_t at = a.find("peak=");
    if (at != std::string::npos) peak = std::max(peak, std::stoi(a.substr(at + 5)));
  }
  EXPECT_GE(peak, 2);  // pages ran side by side
}

TEST_F(WebHostTest, RefusesAPluginItCannotUse) {
  std::string out;
  int rc = RunProgram({VTLWEB_PATH, "--plugin", state_.path() + "/missing.so", "--port", "0"}, &out);
  EXPECT_EQ(rc, 1);
}

// A command line it does not take names the word, before the usage.
TEST(WebHostCommandLineTest, NamesTheWordItDoesNotTake) {
  testsupport::ExpectRefusals(VTLWEB_PATH, 2, {
      {{"--port", "0"}, "vtlweb: --plugin is needed\nusage: vtlweb"},
      {{"--bogus", "x"}, "vtlweb: unknown option '--bogus'\nusage: vtlweb"},
      {{"--plugin", "p.so", "--bogus"}, "vtlweb: unknown option '--bogus'\n"},
      {{"--plugin", "p.so", "--port"}, "vtlweb: --port needs a value\n"},
      {{"--plugin", "p.so", "--port", "http"}, "vtlweb: 'http' is not a value for --port\n"},
      {{"--plugin", "p.so", "--workers", "0"}, "vtlweb: '0' is not a value for --workers\n"},
  });
}

// The host reads a head to the line where the gate's framing ends it, with
// the framing's bounds and its rule for Content-length, so that a worker
// never waits for more than the gate found whole.
TEST(RequestHeadTest, EndsWhereTheFramingEndsIt) {
  std::string hundred = "GET /ssa HTTP/1.0\r\n";
  for (int i = 0; i < 100; ++i) hundred += "X: y\r\n";
  const struct {
    std::string bytes;
    HeadReading want;
    size_t headers;
  } cases[] = {
      {"GET /ssa?a=1 HTTP/1.0\r\nHost: h\r\n\r\nrest", HeadReading::kRead, 1},
      {"GET /ssa HTTP/1.0\nHost: h\n\nrest", HeadReading::kRead, 1},
      // A line that begins with a carriage return ends the head, whatever follows it.
      {"GET /ssa HTTP/1.0\r\nHost: h\r\n\rX: y\r\nHost: other\r\n\r\n", HeadReading::kRead, 1},
      {"GET /ssa HTTP/1.0\r\nHost: h\r\n\r\r\n", HeadReading::kRead, 1},
      {"GET /ssa HTTP/1.0\r\nHost: h\r\n", HeadReading::kShort, 1},
      {hundred + "\r\n", HeadReading::kRead, 100},
      {hundred + "X: y\r\n\r\n", HeadReading::kRefused, 100},
      {"GET /ssa HTTP/1.0\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", HeadReading::kRefused, 0},
      {"POST /ssa HTTP/1.0\r\nContent-length: 3\r\nContent-length: 3\r\n\r\nabc", HeadReading::kRead, 2},
      {"POST /ssa HTTP/1.0\r\nContent-length: 2\r\nContent-length: 3\r\n\r\nabc", HeadReading::kRefused, 1},
      {"POST /ssa HTTP/1.0\r\nContent-length: +3\r\n\r\nabc", HeadReading::kRefused, 0},
      {"POST /ssa HTTP/1.0\r\nContent-length: 65537\r\n\r\n", HeadReading::kRefused, 0},
      {"\r\nGET /ssa HTTP/1.0\r\n\r\n", HeadReading::kRefused, 0},
      {"\rGET /ssa HTTP/1.0\r\n\r\n", HeadReading::kRefused, 0},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    RequestHead head;
    EXPECT_EQ(ReadRequestHead(in, head, false), c.want) << c.bytes.substr(0, 60);
    EXPECT_EQ(head.headers.size(), c.headers) << c.bytes.substr(0, 60);
    plat::FrameState state;
    const plat::Framing framing = FrameRequest(c.bytes, state);
    if (c.want == HeadReading::kRead) {
      in.clear();
      EXPECT_EQ(static_cast<size_t>(in.tellg()), state.headEnd) << c.bytes.substr(0, 60);
    } else {
      EXPECT_EQ(framing, c.want == HeadReading::kShort ? plat::Framing::kIncomplete : plat::Framing::kRefused)
          << c.bytes.substr(0, 60);
    }
  }
}

// Content-length spelt as HTTP lets a client spell it, and as it must not:
// the gate's framing, the host's reader and storwebd's reader (which also
// reads the host's record for the plug-in) take the same body, or all
// refuse the request. A reader that took none where the gate waited for one
// would answer a posted form as a bare request; one that read a request the
// gate refused would serve what the gate closed.
TEST(RequestHeadTest, EveryReaderTakesTheLengthTheFramingTakes) {
  const std::string form = "pageid=20&node=12345";
  const struct {
    const char* lines;
    int length;  // -1: refused
  } cases[] = {
      {"Content-length: 20\r\n", 20},
      {"Content-Length:20\r\n", 20},
      {"Content-Length:\t20\r\n", 20},
      {"CONTENT-LENGTH: 20 \r\n", 20},
      {"content-length: 0020\r\n", 20},
      {"Content-length: 20\r\nContent-Length:020\r\n", 20},
      {"", 0},
      {"Content-length: 0\r\n", 0},
      {"Content-length: 20\r\nContent-length: 21\r\n", -1},
      {"Content-length: 0\r\nContent-length: 20\r\n", -1},
      {"Content-length: +20\r\n", -1},
      {"Content-length: 20x\r\n", -1},
      {"Content-length:\r\n", -1},
      {"Content-length: 65537\r\n", -1},
  };
  for (const auto& c : cases) {
    const std::string bytes = std::string("POST /ssa?a=1 HTTP/1.0\r\nHost: h\r\n") + c.lines + "\r\n" + form;
    std::vector<std::string> arguments = {"a=1"};
    if (c.length > 0) arguments.insert(arguments.end(), {"pageid=20", "node=12345"});

    plat::FrameState state;
    const plat::Framing framing = FrameRequest(bytes, state);
    if (c.length < 0) {
      EXPECT_EQ(framing, plat::Framing::kRefused) << c.lines;
    } else {
      EXPECT_EQ(framing, plat::Framing::kComplete) << c.lines;
      EXPECT_EQ(std::max(state.length, 0LL), c.length) << c.lines;
      // The gate waits for the body's last byte, and for no more.
      EXPECT_EQ(FrameRequest(std::string_view(bytes).substr(0, bytes.size() - 1)),
                c.length > 0 ? plat::Framing::kIncomplete : plat::Framing::kComplete)
          << c.lines;
    }

    std::istringstream in(bytes);
    RequestHead head;
    const HeadReading hosts = ReadRequestHead(in, head);
    EXPECT_EQ(hosts, c.length < 0 ? HeadReading::kRefused : HeadReading::kRead) << c.lines;
    if (hosts == HeadReading::kRead) {
      EXPECT_EQ(head.arguments, arguments) << c.lines;
    }

    const http storwebds(std::make_unique<std::stringbuf>(bytes, std::ios::in));
    EXPECT_EQ(storwebds.Refused(), c.length < 0) << c.lines;
    if (!storwebds.Refused()) {
      EXPECT_EQ(storwebds.ContentLength(), c.length) << c.lines;
      std::vector<std::string> taken;
      for (int32_t i = 0; i < storwebds.ArgCount(); ++i) taken.emplace_back(storwebds.Arg(i));
      EXPECT_EQ(taken, arguments) << c.lines;
    }
  }
}

// The whole answer to a request sent as it stands on a raw connection.
std::string Exchange(int port, const std::string& request) {
  const int s = testsupport::ConnectLoopback(static_cast<uint16_t>(port));
  if (s < 0) return "";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = testsupport::ReadUntilClosed(s);
  close(s);
  return answer;
}

std::string HeadOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n\r\n") + 4); }

// Every answer, the host's own and the plug-in's, may be shown in a frame of
// a page of its own origin only: another site cannot lay a decoy over it.
TEST_F(WebHostTest, EveryAnswerMayBeFramedByItsOwnOriginOnly) {
  StartHost();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  const struct {
    std::string request;
    const char* status;
  } cases[] = {
      {"GET /ssa?pageid=0 HTTP/1.0\r\n" + host + "\r\n", "200"},
      {"GET /ssa/gifs/buttonbackground.gif HTTP/1.0\r\n" + host + "\r\n", "200"},
      {"GET /gifs/buttonba.gif HTTP/1.0\r\n" + host + "\r\n", "200"},
      {"GET /index HTTP/1.0\r\n" + host + "\r\n", "200"},
      {"GET / HTTP/1.0\r\n" + host + "\r\n", "302"},
      {"GET /nothere.gif HTTP/1.0\r\n" + host + "\r\n", "404"},
      {"GET /ssa HTTP/1.0\r\nHost: elsewhere.example\r\n\r\n", "400"},
      {"GET /ssa HTTP/1.0\r\n" + host + host + "\r\n", "400"},
  };
  for (const auto& c : cases) {
    const std::string head = HeadOf(Exchange(port_, c.request));
    EXPECT_TRUE(head.starts_with(std::string("HTTP/1.0 ") + c.status)) << c.request << head;
    EXPECT_TRUE(Has(head, "\r\nX-Frame-Options: SAMEORIGIN\r\n")) << c.request << head;
    EXPECT_TRUE(Has(head, "\r\nContent-Security-Policy: frame-ancestors 'self'\r\n")) << c.request << head;
  }
}

// The Host the host checks is the one the plug-in's pages name: read with
// any spacing, and a request with two, or with blanks before the colon, is
// refused before the plug-in sees it.
TEST_F(WebHostTest, TheCheckedHostIsThePagesHost) {
  StartHost();
  const std::string own = "127.0.0.1:" + std::to_string(port_);
  std::string answer = Exchange(port_, "GET /ssa HTTP/1.0\r\nHost:" + own + "\r\n\r\n");
  EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << answer;
  EXPECT_TRUE(Has(answer, "host=" + own + "\n")) << answer;
  answer = Exchange(port_, "GET /ssa HTTP/1.0\r\nHost:\t " + own + "\r\n\r\n");
  EXPECT_TRUE(Has(answer, "host=" + own + "\n")) << answer;
  for (const std::string& headers : {"Host: " + own + "\r\nHost: evil.example\r\n",
                                     "Host: evil.example\r\nHost: " + own + "\r\n",
                                     "Host : " + own + "\r\n"}) {
    answer = Exchange(port_, "GET /ssa HTTP/1.0\r\n" + headers + "\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\n")) << headers << answer;
    EXPECT_FALSE(Has(answer, "method=")) << "the plug-in never saw it: " << headers;
  }
}

// HEAD gets the head alone, the site's root sends the browser to the pages,
// and a NUL in a path is refused.
TEST_F(WebHostTest, HeadRootAndNulInAPath) {
  StartHost();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  for (const char* path : {"/ssa?pageid=0", "/gifs/buttonba.gif", "/index", "/nothere.gif", "/"}) {
    const std::string get = Exchange(port_, std::string("GET ") + path + " HTTP/1.0\r\n" + host + "\r\n");
    const std::string head = Exchange(port_, std::string("HEAD ") + path + " HTTP/1.0\r\n" + host + "\r\n");
    EXPECT_EQ(head, HeadOf(get)) << path;
    EXPECT_LT(head.size(), get.size()) << path;
  }
  std::string out;
  ASSERT_EQ(Curl({"-L", Url("/")}, &out), 0);
  EXPECT_TRUE(Has(out, "HTTP/1.0 302 Found\r\n")) << out;
  EXPECT_TRUE(Has(out, "Location: /ssa\r\n")) << out;
  EXPECT_TRUE(Has(out, "path=/ssa\n")) << "the browser arrives at the pages\n" << out;
  for (const char* path : {"/ssa%00.gif", "/gifs/buttonba.gif%00.htm", "/ssa/x%00"}) {
    const std::string answer = Exchange(port_, std::string("GET ") + path + " HTTP/1.0\r\n" + host + "\r\n");
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\n")) << path << answer;
  }
}

}  // namespace
