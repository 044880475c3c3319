// The server's parameters, the address texts of the security pages, the
// static file names, and the answer to a page that throws.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/testsupport/testsupport.h"
#include "webcfg/framework/pagefunctions.h"
#include "webserver/parameters.h"
#include "webserver/securitypages.h"
#include "webserver/security.h"
#include "webserver/server.h"

using namespace web;

namespace {

// A registry read result, its type, its text and its length in bytes; the length counts the
// closing zero, as in "8080" with 5.
TEST(ParametersTest, PortRules) {
  struct Case {
    long rc;
    uint32_t type;
    const char* text;
    uint32_t length;
    uint16_t port;
  } cases[] = {
      {0, plat::REG_SZ, "8080", 5, 8080},   {0, plat::REG_SZ, "0", 2, 511},
      {0, plat::REG_SZ, "", 1, 511},        {0, plat::REG_SZ, "", 0, 511},
      {2, plat::REG_SZ, "", 0, 511},        {0, plat::REG_DWORD, "\x90\x1f\0\0", 4, 511},
      {234, plat::REG_SZ, "1234567", 8, 511}, {0, plat::REG_SZ, "70000", 6, 511},
      {0, plat::REG_SZ, "-5", 3, 511},      {0, plat::REG_SZ, "80x", 4, 80},
  };
  // A nonzero result code, a type other than REG_SZ, zero, a value above 65535 or a negative one
  // gives 511. Digits followed by other characters count up to the first non-digit, so "80x" gives
  // 80.
  for (const Case& c : cases) EXPECT_EQ(PortFromValue(c.rc, c.type, c.text, c.length), c.port) << c.text;
}

// The first read runs against a fresh state directory with no Parameters key and fails with error
// 2. Each later read reuses the same key, so a value set earlier stays in force.
TEST(ParametersTest, RegistryValues) {
  testsupport::TempStateDir state;
  ServerParameters p;
  ParametersResult r = ReadServerParameters(p);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 2);
  plat::RegKey key;
  ASSERT_EQ(plat::RegKey::Create(kParametersKey, key), 0);
  key.SetDword("AppDirectory", 7);
  r = ReadServerParameters(p);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, 0);  // wrong type: service-specific code 0
  key.SetString("AppDirectory", std::string(300, 'd'));
  r = ReadServerParameters(p);
  // A 300-character directory fails with 234.
  EXPECT_EQ(r.error, 234);
  key.SetString("AppDirectory", "/srv/web");
  r = ReadServerParameters(p);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(p.appDirectory, "/srv/web");
  EXPECT_EQ(p.port, 511);
  EXPECT_EQ(p.bindAddress, 0u);
  // With only AppDirectory set, the port, bind address and timeout take their defaults.
  EXPECT_EQ(p.requestSeconds, 5u);
  key.SetString("AppPortNumber", "18080");
  key.SetString("AppBindAddress", "127.0.0.1");
  key.SetDword("AppRequestTimeout", 9);
  key.SetDword("UserStoreKey", 7);
  r = ReadServerParameters(p);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(p.port, 18080);
  // The bind address is kept in network byte order.
  EXPECT_EQ(p.bindAddress, htonl(0x7F000001));
  EXPECT_EQ(p.requestSeconds, 9u);
  EXPECT_EQ(p.scramble, 7);
  key.SetString("AppBindAddress", "localhost; rm");
  r = ReadServerParameters(p);
  EXPECT_FALSE(r.ok);
  // A bind address that is no dotted address fails the whole read with error 13.
  EXPECT_EQ(r.error, 13);
}

TEST(AddressTextTest, ParseAndWrite) {
  struct Case {
    const char* text;
    uint32_t code;
    uint32_t address;
  } cases[] = {
      {"10.1.2.3", 0, 0x0A010203}, {"255.255.255.255", 0, 0xFFFFFFFF}, {"127.0.0.2xyz", 0, 0x7F000002},
      {"10.1.2", kAddressFormat, 0}, {"10.a.2.3", kAddressLetters, 0}, {"", kAddressLetters, 0},
      {"256.1.1.1", kAddressFormat, 0}, {"1.1.1.99999999999", kAddressFormat, 0},
  };
  for (const Case& c : cases) {
    uint32_t address = 0;
    EXPECT_EQ(ParseAddress(c.text, &address), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(AddressToText(address), std::string(c.text).substr(0, AddressToText(address).size()));
    }
  }
  // An empty name counts as a bad record, and a name with a space counts as a bad name.
  EXPECT_EQ(CheckRecordName("Bob7"), 0u);
  EXPECT_EQ(CheckRecordName(""), kBadRecord);
  EXPECT_EQ(CheckRecordName("bob smith"), kBadName);
}

// The user form shows every password as a mask of stars: what comes back
// with a star in it was not typed, whole mask or mask edited in part.
TEST(NewPasswordTest, RefusalsOfTheTypedPassword) {
  const struct {
    const char* first;
    const char* second;
    uint32_t code;
  } cases[] = {
      {"seven77", "seven77", 0},
      {"ten4567890", "ten4567890", 0},
      {"a", "a", 0},
      {nullptr, nullptr, kBadRecord},
      {"", "", kBadRecord},
      {"seven77", nullptr, kBadRecord},
      {"seven77", "", kBadRecord},
      {"eleven78901", "eleven78901", kBadRecord},
      {"seven77", "seven78", kPasswordsDiffer},
      {"********", "********", kPasswordFormat},
      {"*******", "*******", kPasswordFormat},     // the mask with one star taken out
      {"********ab", "********ab", kPasswordFormat},  // typed behind the mask
      {"pass*word", "pass*word", kPasswordFormat},
      {"********", "n3wpass", kPasswordsDiffer},  // only one field retyped
  };
  // Checked in order: a missing or empty entry, or one over 10 characters, gives kBadRecord before
  // the two entries are compared. Any star gives kPasswordFormat, unless the entries differ.
  for (const auto& c : cases)
    EXPECT_EQ(CheckNewPassword(c.first, c.second), c.code)
        << (c.first ? c.first : "(none)") << " " << (c.second ? c.second : "(none)");
}

// A .gif at the top goes under gifs/ and a .htm under help/; gifs/ and help/ paths are kept as
// they are. A parent step, a deeper path, a dot name, a backslash or a space gives no file.
TEST(StaticFileTest, Names) {
  struct Case {
    const char* path;
    const char* file;
  } cases[] = {
      {"/background.gif", "gifs/background.gif"}, {"/gifs/Bmain.gif", "gifs/Bmain.gif"},
      {"/help/ssa00.htm", "help/ssa00.htm"},      {"/ssa01.htm", "help/ssa01.htm"},
      {"/", ""},                                  {"/index", ""},
      {"/gifs/../RirAra.sec.gif", ""},            {"/x/gifs/a.gif", ""},
      {"/help/sub/a.htm", ""},                    {"/gifs/.hidden.gif", ""},
      {"/a\\b.gif", ""},                          {"/gifs/a b.gif", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StaticFileName(c.path), c.file) << c.path;
}

// What the server, listening on loopback, answers to one request.
std::string Answered(uint16_t port, const std::string& request) {
  const int fd = testsupport::ConnectLoopback(port);
  // An empty answer stands for a failed connect or send, so the expectations on its text fail
  // instead of waiting. ReadUntilClosed needs the server to close the connection after its answer.
  if (fd < 0) return "";
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    ::close(fd);
    return "";
  }
  const std::string out = testsupport::ReadUntilClosed(fd);
  ::close(fd);
  return out;
}

// Port 0 lets Open take a free loopback port, which Port then reports to the requests.
TEST(ServerTest, APageThatThrowsGetsAnErrorPageAndTheServerGoesOn) {
  testsupport::TempStateDir dir;
  Security security(dir.path() + "/RirAra.sec", dir.path() + "/dvntrace.txt");
  ASSERT_TRUE(security.AddUnchecked(SecurityRecord("admin", "pw", kLevelAdmin)));
  ServerParameters parameters;
  parameters.port = 0;
  parameters.bindAddress = htonl(INADDR_LOOPBACK);
  WebServer server(parameters, security);
  std::string error;
  ASSERT_TRUE(server.Open(error)) << error;
  std::thread serving([&] { server.Serve(); });
  // The page table is shared by every test, so the throwing handler is removed again at the end.
  const PageFunctions saved = Pages();
  // The request for pageid 0 is expected to reach this handler.
  Pages().AdapterList = [](StorPages&) -> uint32_t { throw std::logic_error("a fault of the page"); };
  const std::string login = " HTTP/1.0\r\nAuthorization: Basic YWRtaW46cHc=\r\n\r\n";  // admin:pw
  std::string out = Answered(server.Port(), "GET /ssa?pageid=0" + login);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 500 Error\r\n")) << out;
  EXPECT_NE(out.find("The page could not be completed."), std::string::npos) << out;
  // The next request is served as ever, and logged in afresh.
  out = Answered(server.Port(), "GET /ssa?pageid=31" + login);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  // The second request was answered as a logged-in admin, yet no one is logged in afterwards: a
  // log-in lasts only for its own request.
  EXPECT_FALSE(security.IsLoggedUser("admin"));
  // Serve returns only after Stop, so the join ends the serving thread before the page table is
  // restored.
  server.Stop();
  serving.join();
  Pages() = saved;
}

}  // namespace
