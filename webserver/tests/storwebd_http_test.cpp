// storwebd as a client other than the pages' own meets it: the headers of
// every answer, the Host it reads, HEAD, the site's icon and a NUL in a
// path, the log-out and the message box asked for by a link from elsewhere,
// and the user forms and password masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "webserver/tests/storwebd_fixture.h"

using namespace storwebdtest;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string HeadOf(const std::string& answer) {
  const size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? answer : answer.substr(0, end + 4);
}

// The target of a redirect; empty when the answer is none.
std::string LocationOf(const std::string& answer) {
  const size_t at = answer.find("\r\nLocation: ");
  if (at == std::string::npos) return "";
  const size_t from = at + 12;
  return answer.substr(from, answer.find("\r\n", from) - from);
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class StorwebdHttpTest : public StorwebdTest {
 protected:
  void SetUp() override {
    StorwebdTest::SetUp();
    AddUser("al", "a1", "view");
    ASSERT_TRUE(Start()) << Query();
    own_ = "127.0.0.1:" + std::to_string(port_);
  }
  // The whole answer to a request sent as it stands; `headers` end in CR LF
  // each, and `body` follows the head. The Admin's credentials go with it
  // unless `logIn` is false.
  std::string Send(const std::string& line, const std::string& headers, bool logIn = true,
                   const std::string& body = "") {
    const int s = testsupport::ConnectLoopback(port_);
    if (s < 0) return "";
    std::string request = line + "\r\n" + headers;
    if (logIn) request += "Authorization: Basic " + testsupport::Base64(Admin()) + "\r\n";
    request += "\r\n" + body;
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = testsupport::ReadUntilClosed(s);
    close(s);
    return answer;
  }
  std::string Host() const { return "Host: " + own_ + "\r\n"; }

  std::string own_;
};

// Every answer may be shown in a frame of a page of its own origin only.
TEST_F(StorwebdHttpTest, EveryAnswerMayBeFramedByItsOwnOriginOnly) {
  const struct {
    std::string line, headers;
    bool logIn;
    const char* status;
  } cases[] = {
      {"GET /ssa?pageid=20 HTTP/1.0", Host(), true, "200"},
      {"GET /ssa HTTP/1.0", Host(), true, "200"},  // the frameset
      {"GET /ssa?pageid=20 HTTP/1.0", Host(), false, "401"},
      {"GET /ssa?pageid=20&action=New HTTP/1.0", Host(), true, "302"},  // refused without the token
      {"GET /background.gif HTTP/1.0", Host(), true, "200"},
      {"GET /help/ssa20.htm HTTP/1.0", Host(), true, "200"},
      {"GET /favicon.ico HTTP/1.0", Host(), true, "404"},
      {"GET /ssa HTTP/1.0", "Host: elsewhere.example\r\n", true, "400"},
      {"GET /ssa%00.gif HTTP/1.0", Host(), true, "400"},
  };
  for (const auto& c : cases) {
    const std::string head = HeadOf(Send(c.line, c.headers, c.logIn));
    EXPECT_TRUE(head.starts_with(std::string("HTTP/1.0 ") + c.status)) << c.line << "\n" << head;
    EXPECT_TRUE(Has(head, "\r\nX-Frame-Options: SAMEORIGIN\r\n")) << c.line << "\n" << head;
    EXPECT_TRUE(Has(head, "\r\nContent-Security-Policy: frame-ancestors 'self'\r\n")) << c.line << "\n" << head;
  }
}

// The Host the server checks is the one its pages name, read with any
// spacing HTTP allows; two, or one with blanks before its colon, are
// refused; without one the base link still names the server whole.
TEST_F(StorwebdHttpTest, TheCheckedHostIsThePagesHost) {
  const std::string base = "<base href=\"http://" + own_ + "/ssa\">";
  for (const std::string& host : {"Host:" + own_ + "\r\n", "host: \t" + own_ + "\r\n", std::string()}) {
    const std::string answer = Send("GET /ssa?pageid=20 HTTP/1.0", host);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << host << HeadOf(answer);
    EXPECT_TRUE(Has(answer, base)) << host << answer.substr(0, 600);
  }
  for (const std::string& host : {std::string("Host:evil.example\r\n"), Host() + "Host: evil.example\r\n",
                                  "Host: evil.example\r\n" + Host(), Host() + Host(), "Host : " + own_ + "\r\n"}) {
    const std::string answer = Send("GET /ssa?pageid=20 HTTP/1.0", host);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\n")) << host << answer;
    EXPECT_FALSE(Has(answer, "<base href")) << host;
  }
}

// HEAD gets the head of the answer a GET gets; the site's icon is answered
// 404; a NUL in a path is refused, not cut off where it stands.
TEST_F(StorwebdHttpTest, HeadTheSitesIconAndANulInAPath) {
  for (const char* path : {"/ssa?pageid=20", "/background.gif", "/help/ssa20.htm", "/favicon.ico"}) {
    const std::string get = Send(std::string("GET ") + path + " HTTP/1.0", Host());
    const std::string head = Send(std::string("HEAD ") + path + " HTTP/1.0", Host());
    EXPECT_EQ(head, HeadOf(get)) << path;
    EXPECT_LT(head.size(), get.size()) << path;
  }
  EXPECT_TRUE(Send("GET /favicon.ico HTTP/1.0", Host()).starts_with("HTTP/1.0 404 Not Found\r\n"));
  for (const char* path : {"/ssa%00.gif", "/background.gif%00.htm", "/help/ssa20.htm%00"}) {
    const std::string answer = Send(std::string("GET ") + path + " HTTP/1.0", Host());
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 400 Bad Request\r\n")) << path << "\n" << answer.substr(0, 300);
  }
  // The root and other paths stay unanswered, as the server's dispatch has
  // it for anything that is neither a page nor a file.
  EXPECT_EQ(Send("GET / HTTP/1.0", Host()), "");
  EXPECT_EQ(Send("GET /index HTTP/1.0", Host()), "");
}

// Logging out is an action: a link from another site, without the form
// token or sent from its page, is refused and the user stays logged in.
TEST_F(StorwebdHttpTest, ReLoginNeedsTheFormToken) {
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=20&action=Re-login", out, Admin(), {}, false), 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302")) << out;
  EXPECT_TRUE(Has(out, "appropriate%20privileges")) << out;
  ASSERT_EQ(Get("/ssa?pageid=20&action=Re-login", out, Admin(), {"-H", "Referer: http://elsewhere.example/p"}), 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302")) << out;
  ASSERT_EQ(Get("/ssa?pageid=20&action=Re-login", out, Admin()), 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 401 Error\r\n")) << out;
  // The menu bar's Re-login carries the token.
  ASSERT_EQ(Get("/ssa?pageid=31", out, Admin()), 0);
  EXPECT_TRUE(Has(out, "action=Re-login&ftoken=" + Token(Admin()) + "\"")) << out;
}

// The message box shows what the server put into its own redirect, never
// the words of a link made elsewhere.
TEST_F(StorwebdHttpTest, TheMessageBoxShowsOnlyTheServersOwnMessages) {
  const std::string phishing = "Your+disks+are+failing.+Call+555";
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=20&Error=" + phishing + "&Info=" + phishing, out, Admin()), 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200 OK\r\n")) << out;
  EXPECT_FALSE(Has(out, "Your disks are failing")) << out;
  ASSERT_EQ(Get("/ssa?pageid=20&Error=" + phishing + "&ftoken=" + Token(Viewer()), out, Admin()), 0);
  EXPECT_FALSE(Has(out, "Your disks are failing")) << "another user's token";
  // With the token, no more lines than a redirect of the pages carries.
  std::string many;
  for (int i = 0; i < 100; ++i) many += "&Error=line" + std::to_string(i);
  ASSERT_EQ(Get("/ssa?pageid=20" + many + "&ftoken=" + Token(Admin()), out, Admin()), 0);
  EXPECT_TRUE(Has(out, ">line63</font>")) << out;
  EXPECT_FALSE(Has(out, ">line64</font>")) << out;

  // A refused action is redirected with its message and the user's token,
  // and the page it leads to shows it.
  ASSERT_EQ(Get("/ssa?pageid=20&action=New", out, Admin(), {}, false), 0);
  const std::string location = LocationOf(out);
  ASSERT_NE(location, "") << out;
  EXPECT_TRUE(Has(location, "Error=") && Has(location, "ftoken=" + Token(Admin()))) << location;
  ASSERT_EQ(Get(location.substr(location.find("/ssa")), out, Admin()), 0);
  EXPECT_TRUE(Has(out, "color=\"#FF0000\">Security: user does not have the appropriate privileges.</font>")) << out;
}

// A posted form is read as the gate framed it, with its Content-length
// spelt any way HTTP allows: the page the form asks for, not the frameset
// that a request without its form gets.
TEST_F(StorwebdHttpTest, APostedFormIsReadWhateverTheSpellingOfItsLength) {
  const std::string form = "pageid=32&srcd=al";
  for (const char* length : {"Content-length: ", "Content-Length:", "content-length:\t00"}) {
    const std::string answer =
        Send("POST /ssa HTTP/1.0", Host() + length + std::to_string(form.size()) + "\r\n", true, form);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 OK\r\n")) << length << "\n" << HeadOf(answer);
    EXPECT_TRUE(Has(answer, "Security Record view</h1>")) << length << "\n" << answer.substr(0, 600);
    EXPECT_FALSE(Has(answer, "<frameset")) << length;
  }
}

// The user forms post, so that no password goes into a URL; every password
// is shown as the same mask, whatever its length, and a new user's as none.
TEST_F(StorwebdHttpTest, UserFormsPostAndPasswordsAreMasked) {
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=20&action=New", out, Admin()), 0);
  EXPECT_TRUE(Has(out, "<form name=\"CfgForm\" method=post>")) << out;
  EXPECT_TRUE(Has(out, "name=\"spword\" value=\"\" size=11")) << out;
  EXPECT_FALSE(Has(out, "********")) << out;
  ASSERT_EQ(Get("/ssa?pageid=32&srcd=al", out, Admin()), 0);
  EXPECT_TRUE(Has(out, "<form name=\"CfgForm\" method=post>")) << "its Delete removes the user\n" << out;
  ASSERT_EQ(Get("/ssa?pageid=32&srcd=al&action=Modify", out, Admin()), 0);
  EXPECT_TRUE(Has(out, "<form name=\"CfgForm\" method=post>")) << out;
  EXPECT_TRUE(Has(out, "name=\"spword\" value=\"********\"")) << out;

  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  EXPECT_TRUE(Has(out, "srcd=al\"")) << out;
  // "a1", "Adm1nSecrt" and "v1ewPass" alike.
  EXPECT_EQ(CountOf(out, "&nbsp ********</td>"), 2u) << out;
  EXPECT_TRUE(Has(out, "<font color=red>********</font>")) << out;
  EXPECT_FALSE(Has(out, "*********")) << out;
  ASSERT_EQ(Get("/ssa?pageid=32&srcd=al", out, Admin()), 0);
  EXPECT_TRUE(Has(out, "<td nowrap> ********</td>")) << out;

  // The form sent back unchanged keeps the password.
  ASSERT_EQ(Get("/ssa", out, Admin(),
                {"--data", "pageid=21&action=Modify&answer=OK&srcd=al&sname=al&spword=********&spword=********&"
                           "saccess=View&sctrace=off"}),
            0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302")) << out;
  const std::vector<StoredUser> users = ReadStore(appDir_ + "/RirAra.sec");
  const StoredUser* al = FindStored(users, "al");
  ASSERT_NE(al, nullptr);
  EXPECT_EQ(al->password, "a1");
}

// A user, and the addresses it may log in from, are created, changed or
// deleted only by the forms, which post: the same asked for by a link, even
// one with the form token, is refused as every method the server does not
// serve is, without an answer.
TEST_F(StorwebdHttpTest, UserChangesAreTakenFromPostsOnly) {
  const std::string store = appDir_ + "/RirAra.sec";
  const std::string listed = std::to_string(0x7F000002);
  std::string out;
  // al may log in from 127.0.0.2 only, where three wrong passwords lock her out.
  ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=32&srcd=al&action=Add+IP+Address&scnrip=127.0.0.2"}), 0);
  for (int i = 0; i < 3; ++i) Get("/ssa?pageid=20", out, "al:wrong", {"--interface", "127.0.0.2"});
  auto locked = [&] {
    std::string answer;
    Get("/ssa?pageid=20", answer, "al:a1", {"--interface", "127.0.0.2"});
    return answer.starts_with("HTTP/1.0 401");
  };
  ASSERT_TRUE(locked());
  const std::vector<std::string> queries = {
      "pageid=21&action=New&answer=OK&sname=bob&spword=b0bpass&spword=b0bpass&saccess=Admin",
      "pageid=20&action=New&answer=OK&sname=bob&spword=b0bpass&spword=b0bpass&saccess=Admin",
      "pageid=21&action=Modify&answer=OK&srcd=al&sname=al&spword=n3wpass&spword=n3wpass&saccess=Admin&sctrace=off",
      "pageid=32&srcd=al&action=Modify&answer=OK&sname=al&spword=n3wpass&spword=n3wpass&saccess=Admin",
      "pageid=32&srcd=al&action=Delete",
      "pageid=32&srcd=al&action=Add+IP+Address&scnrip=10.9.9.9",
      "pageid=32&srcd=al&action=Delete+IP+Address&scrip=" + listed,
      "pageid=32&srcd=al&action=Reset+IP+Address&scrip=" + listed,
      "pageid=32&srcd=al&action=Reset+IP+Address",
  };
  for (const std::string& query : queries) {
    EXPECT_NE(Get("/ssa?" + query, out, Admin()), 0) << query << "\n" << out;
    EXPECT_EQ(out, "") << query;
    const std::vector<StoredUser> users = ReadStore(store);
    EXPECT_EQ(FindStored(users, "bob"), nullptr) << query;
    const StoredUser* al = FindStored(users, "al");
    ASSERT_NE(al, nullptr) << query;
    EXPECT_EQ(al->password, "a1") << query;
    EXPECT_EQ(al->access, 0x40) << query;
    EXPECT_EQ(al->addresses, std::vector<uint32_t>{0x7F000002u}) << query;
    EXPECT_TRUE(locked()) << query;
  }
  // Posted, the same are done.
  ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=32&srcd=al&action=Reset+IP+Address&scrip=" + listed}), 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 200")) << out;
  EXPECT_FALSE(locked());
  ASSERT_EQ(Get("/ssa", out, Admin(),
                {"--data", "pageid=32&srcd=al&action=Modify&answer=OK&sname=al&spword=n3wpass&spword=n3wpass&"
                           "saccess=Admin"}),
            0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302")) << out;
  EXPECT_EQ(FindStored(ReadStore(store), "al")->password, "n3wpass");
  ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=32&srcd=al&action=Delete"}), 0);
  EXPECT_TRUE(out.starts_with("HTTP/1.0 302")) << out;
  EXPECT_EQ(FindStored(ReadStore(store), "al"), nullptr);
}

// The user form posts to the address of the page that wrote it, the
// record's view: after Modify the browser lands on the record, under its
// new name when it was renamed.
TEST_F(StorwebdHttpTest, ModifyLandsOnTheChangedRecord) {
  const struct {
    const char* from;
    const char* to;
  } renames[] = {{"al", "al"}, {"al", "alice"}};
  for (const auto& r : renames) {
    std::string out;
    ASSERT_EQ(Get(std::string("/ssa?pageid=32&srcd=") + r.from, out, Admin(),
                  {"--data", std::string("pageid=21&srcd=") + r.from + "&action=Modify&answer=OK&sname=" + r.to +
                                 "&spword=********&spword=********&saccess=Configure&sctrace=off"}),
              0);
    const std::string location = LocationOf(out);
    EXPECT_EQ(CountOf(location, "pageid="), 1u) << location;
    EXPECT_TRUE(Has(location, "pageid=32")) << location;
    EXPECT_EQ(CountOf(location, "srcd="), 1u) << location;
    EXPECT_TRUE(Has(location, std::string("srcd=") + r.to)) << location;
    ASSERT_EQ(Get(location.substr(location.find("/ssa")), out, Admin()), 0);
    EXPECT_TRUE(Has(out, "Security Record view</h1>")) << out;
    EXPECT_TRUE(Has(out, std::string("<td nowrap> ") + r.to + "</td>")) << out;
    EXPECT_TRUE(Has(out, "<td nowrap> Configure</td>")) << out;
  }
}

}  // namespace
