/*
 * Tests the TCP stream buffer and its socket helpers on real sockets: tcpstream wraps one end of a
 * socketpair or a loopback connection, and the test reads and writes the other end directly. The
 * cases cover preloaded input, output conversion between code-page mappings, double-byte
 * characters split at the put area's end, failing peers, time-outs and deadlines, detached
 * buffers, address values and listening sockets. Tests that change the global TCP time-out restore
 * the old value before they end.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

#include "codepage/cpxlate.h"
#include "platform/clock.h"
#include "webcfg/framework/tcpstream.h"

namespace {

// Two connected sockets; the test reads and writes the far end directly.
struct Pair {
  explicit Pair(int type = SOCK_STREAM) { EXPECT_EQ(socketpair(AF_UNIX, type, 0, fds), 0); }
  // Only the far end is closed here; a test that closes it early sets it to -1 so it is not closed
  // twice.
  ~Pair() {
    if (fds[1] >= 0) close(fds[1]);
  }
  int fds[2] = {-1, -1};
  // A single recv of at most 4096 bytes, empty on error or end of file; on a SOCK_SEQPACKET pair
  // each call returns exactly one message.
  std::string Receive() {
    char buf[4096];
    ssize_t n = recv(fds[1], buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
};

struct Mappings {
  Mappings(uint32_t local, uint32_t client) : local(KXLoadCPMapping(local)), client(KXLoadCPMapping(client)) {}
  ~Mappings() {
    KXFreeCPMapping(local);
    KXFreeCPMapping(client);
  }
  CPMapping* local;
  CPMapping* client;
};

TEST(TcpStream, PreloadedBytesComeBeforeTheConnectionsAndHighBytesAreNotEndOfFile) {
  Pair p;
  tcpstream s(std::make_unique<tcpstreambuf>(p.fds[0]));
  ASSERT_EQ(send(p.fds[1], "\xff" "de", 3, 0), 3);
  s.ConnectionBuffer()->Preload("abc", 3);
  std::string got;
  // The bytes sent to the socket come after the preloaded "abc"; get() must return 0xFF as 255,
  // since a sign-extended -1 would read as end of file.
  for (int i = 0; i < 6; ++i) got += static_cast<char>(s.get());
  EXPECT_EQ(got, "abc\xff" "de");
  EXPECT_TRUE(s.good());

  const char* unread = nullptr;
  EXPECT_EQ(s.ConnectionBuffer()->Unread(&unread), 0);
  // A 600-byte preload is cut to the area's size, and the return value is the count kept.
  EXPECT_EQ(s.ConnectionBuffer()->Preload(std::string(600, 'x').c_str(), 600), tcpstreambuf::kAreaSize);
}

TEST(TcpStream, SendsUnconvertedUnlessBothMappingsAreSet) {
  Pair p;
  Mappings m(1252, 37);
  ASSERT_NE(m.local, nullptr);
  tcpstream s(std::make_unique<tcpstreambuf>(p.fds[0]));
  s.ConnectionBuffer()->SetMappings(m.local, nullptr);
  s << "A\xe9" << std::flush;
  // With only the local mapping set, the bytes go out unchanged.
  EXPECT_EQ(p.Receive(), "A\xe9");
  s.ConnectionBuffer()->SetMappings(m.local, m.client);
  s << "A\xe9" << std::flush;
  EXPECT_EQ(p.Receive(), "\xc1\x51");
}

TEST(TcpStream, ALeadByteAtTheEndOfThePutAreaWaitsForItsTrailByte) {
  Pair p(SOCK_SEQPACKET);  // one message per send
  // The same mapping on both sides, so converted output still equals the input text.
  Mappings m(942, 942);
  ASSERT_NE(m.local, nullptr);
  tcpstream s(std::make_unique<tcpstreambuf>(p.fds[0]));
  s.ConnectionBuffer()->SetMappings(m.local, m.client);
  std::string text(511, 'a');
  text += "\x82\xa0";  // one double-byte character across the area's end
  text += std::string(600, 'b');
  s << text << std::flush;
  std::string first = p.Receive();
  // The lead byte would fill the area's last slot, so it is held back and only the 511 bytes
  // before it are sent.
  EXPECT_EQ(first, std::string(511, 'a'));
  std::string second = p.Receive();
  // The second message is the held pair plus 510 'b's; the remaining 90 come in the third.
  EXPECT_EQ(second.size(), 512u);  // the put area keeps its size
  EXPECT_EQ(second.substr(0, 2), "\x82\xa0");
  std::string rest = p.Receive();
  EXPECT_EQ(first + second + rest, text);
}

TEST(TcpStream, APeerThatLeftMakesWritesFailWithoutEndingTheProcess) {
  Pair p;
  tcpstream s(std::make_unique<tcpstreambuf>(p.fds[0]));
  close(p.fds[1]);
  p.fds[1] = -1;
  // Repeated 1000-byte writes until one fails once the peer is gone; the loop stops at the first
  // failure.
  for (int i = 0; i < 100 && s.good(); ++i) s << std::string(1000, 'x') << std::flush;
  EXPECT_TRUE(s.bad());
  EXPECT_EQ(s.get(), std::char_traits<char>::eof());
}

TEST(TcpStream, AReceiveGivesUpAfterTheTimeOut) {
  Pair p;
  int old = plat::TcpTimeout();
  plat::SetTcpTimeout(50);
  tcpstream s(std::make_unique<tcpstreambuf>(p.fds[0]));
  EXPECT_EQ(s.get(), std::char_traits<char>::eof());
  plat::SetTcpTimeout(old);
}

// A read with a deadline ends at it however steadily the peer sends: a
// byte now and then, well within the time-out each, does not stretch it.
TEST(TcpStream, AReadWithADeadlineEndsAtItWhileThePeerStillSends) {
  Pair p;
  const int old = plat::TcpTimeout();
  plat::SetTcpTimeout(5000);
  constexpr int kBytes = 500;
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread peer([&] {
    // One byte every 10 ms, each well inside the 5000 time-out; MSG_NOSIGNAL avoids SIGPIPE once
    // the reader is gone.
    for (; !stop && sent < kBytes; ++sent) {
      send(p.fds[1], "x", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto buffer = std::make_unique<tcpstreambuf>(p.fds[0]);
  // The 200 ms deadline should end the read after about 20 bytes, far below the 500 the peer would
  // send.
  buffer->SetDeadline(plat::GetClock().SteadyMs() + 200);
  tcpstream s(std::move(buffer));
  int got = 0;
  while (s.get() != std::char_traits<char>::eof()) ++got;
  const int sentWhenEnded = sent;
  stop = true;
  peer.join();
  plat::SetTcpTimeout(old);
  EXPECT_GT(got, 0);
  EXPECT_LT(sentWhenEnded, kBytes) << "the read went on while the peer sent";
}

TEST(TcpStream, WithoutAConnectionEveryOperationFails) {
  tcpstreambuf detached(static_cast<plat::TcpConnection*>(nullptr));
  std::iostream s(&detached);
  EXPECT_EQ(s.get(), std::char_traits<char>::eof());
  // Clears the failbit left by the failed read so the write's own result can be checked.
  s.clear();
  s << "x" << std::flush;
  EXPECT_TRUE(s.bad());

  // The .invalid domain never resolves, so no connection buffer is made.
  tcpstream unresolved("no-such-host.invalid", htons(80));
  EXPECT_EQ(unresolved.ConnectionBuffer(), nullptr);
  EXPECT_FALSE(unresolved.good());
}

TEST(PeerAddressValue, FirstByteMostSignificantAndUnsigned) {
  struct Case {
    const char* address;
    uint32_t value;
  } cases[] = {{"10.1.2.3", 0x0A010203u}, {"200.129.2.255", 0xC88102FFu}, {"127.0.0.1", 0x7F000001u}};
  for (const auto& c : cases) {
    in_addr a{};
    ASSERT_EQ(inet_pton(AF_INET, c.address, &a), 1);
    EXPECT_EQ(PeerAddressValue(a), c.value) << c.address;
  }
}

TEST(ListenSocket, AcceptsAClientAndNamesItsAddress) {
  // Port 0 lets the system choose a free port, which Port() then reports.
  ListenSocket listener(0, htonl(INADDR_LOOPBACK));
  ASSERT_TRUE(listener.Valid());
  ASSERT_NE(listener.Port(), 0);

  tcpstream client("127.0.0.1", htons(listener.Port()));
  ASSERT_NE(client.ConnectionBuffer(), nullptr);
  uint32_t peer = 0;
  plat::SOCKET s = listener.Accept(&peer);
  ASSERT_NE(s, plat::INVALID_SOCKET);
  EXPECT_EQ(peer, 0x7F000001u);

  tcpstream served(std::make_unique<tcpstreambuf>(s));
  client << "ping\n" << std::flush;
  std::string line;
  std::getline(served, line);
  EXPECT_EQ(line, "ping");

  // A second listener on the same port is refused.
  ListenSocket second(listener.Port(), htonl(INADDR_LOOPBACK));
  EXPECT_FALSE(second.Valid());
  EXPECT_EQ(second.Accept(&peer), plat::INVALID_SOCKET);
}

TEST(TcpStream, AFailedConnectionGivesABufferOnAClosedSocket) {
  uint16_t port;
  {
    // The listener closes at the end of this scope, so nothing listens on the port and the connect
    // fails.
    ListenSocket listener(0, htonl(INADDR_LOOPBACK));
    port = listener.Port();
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  tcpstream s(to);
  ASSERT_NE(s.ConnectionBuffer(), nullptr);
  s << "x" << std::flush;
  EXPECT_TRUE(s.bad());
}

}  // namespace
