// storwebd as the service SSADVN beside the simulator, driven over HTTP with
// curl and plain sockets: the log-in, the users' levels, Admin's user
// management read back from the file, static files, the port rules, hostile
// clients and a graceful stop.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/tests/tmuxpane.h"
#include "errlog/testing/loggerservice.h"
#include "platform/errors.h"
#include "platform/filecache.h"
#include "webserver/tests/storwebd_fixture.h"

using namespace storwebdtest;

namespace {

TEST_F(StorwebdTest, LogInAndTheButtonsOfEachLevel) {
  ASSERT_TRUE(Start()) << Query();
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=20", out), 0);
  EXPECT_NE(out.find("HTTP/1.0 401 Error\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("WWW-Authenticate: BASIC realm=\"DVN\"\r\n"), std::string::npos);
  EXPECT_NE(out.find("NOT AUTHORISED<br><p>Invalid password."), std::string::npos);
  ASSERT_EQ(Get("/ssa?pageid=20", out, "admin:wrong"), 0);
  EXPECT_NE(out.find("401 Error"), std::string::npos);

  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  EXPECT_NE(out.find("HTTP/1.0 200 OK"), std::string::npos) << out;
  EXPECT_NE(out.find("srcd=viewer"), std::string::npos);
  EXPECT_NE(out.find("value=\"New\""), std::string::npos);
  EXPECT_EQ(out.find("View Trace"), std::string::npos);  // asked for by name only
  EXPECT_EQ(out.find(kViewPassword), std::string::npos);
  EXPECT_NE(out.find("<font color=red>********</font>"), std::string::npos);  // his own, masked

  ASSERT_EQ(Get("/ssa?pageid=20", out, Viewer()), 0);
  EXPECT_NE(out.find("HTTP/1.0 200 OK"), std::string::npos);
  EXPECT_EQ(out.find("value=\"New\""), std::string::npos);
  EXPECT_EQ(out.find("value=\"Refresh\""), std::string::npos);
  ASSERT_EQ(Get("/ssa?pageid=20&action=New", out, Viewer()), 0);
  EXPECT_NE(out.find("You are not authorised to perform the New action."), std::string::npos) << out;
  ASSERT_EQ(Get("/ssa?pageid=32&srcd=admin&action=Delete", out, Viewer()), 0);
  EXPECT_NE(out.find("You are not authorised to perform the Delete action."), std::string::npos);
  EXPECT_NE(FindStored(ReadStore(appDir_ + "/RirAra.sec"), "admin"), nullptr);
  // The event logger's Stop needs an Admin, Refresh does not.
  ASSERT_EQ(Get("/ssa?pageid=20&action=Re-login", out, Admin()), 0);
  EXPECT_NE(out.find("401 Error"), std::string::npos);
  // A state change sent from a page of another site is refused.
  ASSERT_EQ(Get("/ssa?pageid=20&action=New&answer=OK&sname=evil&spword=x&spword=x&saccess=Admin", out, Admin(),
                {"-H", "Referer: http://elsewhere.example/page"}),
            0);
  EXPECT_EQ(FindStored(ReadStore(appDir_ + "/RirAra.sec"), "evil"), nullptr);
  // An action without the form token of the user's pages is refused: none,
  // a made-up one, another user's.
  for (const std::string& token : {std::string(), std::string("&ftoken=0123456789abcdef0123456789abcdef"),
                                   "&ftoken=" + Token(Viewer())}) {
    ASSERT_EQ(Get("/ssa?pageid=20&action=New&answer=OK&sname=evil&spword=x1&spword=x1&saccess=Admin" + token, out,
                  Admin(), {}, false),
              0);
    EXPECT_NE(out.find("appropriate%20privileges"), std::string::npos) << token << out;
    EXPECT_EQ(FindStored(ReadStore(appDir_ + "/RirAra.sec"), "evil"), nullptr) << token;
  }
}

TEST_F(StorwebdTest, AdminManagesUsersAndAddresses) {
  ASSERT_TRUE(Start()) << Query();
  const std::string store = appDir_ + "/RirAra.sec";
  std::string out;
  // New: the form, then its post.
  ASSERT_EQ(Get("/ssa?pageid=20&action=New", out, Admin()), 0);
  EXPECT_NE(out.find("name=\"spword\""), std::string::npos);
  EXPECT_NE(out.find("value=\"New\""), std::string::npos) << out;
  ASSERT_EQ(Get("/ssa", out, Admin(),
                {"--data", "pageid=21&action=New&answer=OK&sname=carol&spword=seven77&spword=seven77&saccess=Configure"}),
            0);
  EXPECT_NE(out.find("302"), std::string::npos) << out;
  EXPECT_NE(out.find("pageid=20"), std::string::npos);
  EXPECT_EQ(out.find("seven77"), std::string::npos);
  const StoredUser* carol = nullptr;
  auto users = ReadStore(store);
  ASSERT_NE(carol = FindStored(users, "carol"), nullptr);
  EXPECT_EQ(carol->password, "seven77");
  EXPECT_EQ(carol->access, 0x60);
  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  EXPECT_NE(out.find("*******</td>"), std::string::npos);
  EXPECT_NE(out.find("Configure"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(stat(store.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Refusals of the form: no password, a blank in the name, a name taken.
  struct Refusal {
    std::string body;
    std::string text;
  } refusals[] = {
      {"sname=dave&spword=&spword=&saccess=View", "Received an empty or corrupted security record."},
      {"sname=da+ve&spword=a&spword=a&saccess=View", "cotains charaters"},
      {"sname=carol&spword=a&spword=a&saccess=View", "Security record already exists."},
      {"sname=dave&spword=a&spword=b&saccess=View", "Password confirmation failed."},
      // The Modify form's mask keeps a password: a new user has none to keep,
      // and a star is never taken for a typed one.
      {"sname=dave&spword=********&spword=********&saccess=View", "Wrong security record password format."},
      {"sname=dave&spword=ab*cd&spword=ab*cd&saccess=View", "Wrong security record password format."},
  };
  for (const Refusal& r : refusals) {
    ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=21&action=New&answer=OK&" + r.body}), 0);
    EXPECT_NE(out.find(r.text), std::string::npos) << r.body << out;
  }
  EXPECT_EQ(FindStored(ReadStore(store), "dave"), nullptr);

  // Modify with the mask as the form shows it keeps the password; a
  // password typed anew is checked as New checks it, and a refusal says so
  // and changes nothing, not even the level sent with it.
  const struct {
    std::string fields;  // the passwords and the level
    const char* refusal;  // null: done
  } modifies[] = {
      {"spword=********&spword=********&saccess=View", nullptr},
      {"spword=&spword=&saccess=Admin", "Received an empty or corrupted security record."},
      {"spword=ab*cd&spword=ab*cd&saccess=Admin", "Wrong security record password format."},
      {"spword=*******&spword=*******&saccess=Admin", "Wrong security record password format."},
      // Only the second field typed anew: the mask is not what was typed.
      {"spword=********&spword=n3wpass&saccess=Admin", "Password confirmation failed."},
      {"spword=eleven78901&spword=eleven78901&saccess=Admin", "Received an empty or corrupted security record."},
  };
  for (const auto& m : modifies) {
    ASSERT_EQ(Get("/ssa", out, Admin(),
                  {"--data", "pageid=21&action=Modify&answer=OK&srcd=carol&sname=carol&sctrace=off&" + m.fields}),
              0);
    if (m.refusal == nullptr) EXPECT_TRUE(out.starts_with("HTTP/1.0 302")) << m.fields << "\n" << out;
    else EXPECT_NE(out.find(m.refusal), std::string::npos) << m.fields << "\n" << out;
    users = ReadStore(store);
    ASSERT_NE(carol = FindStored(users, "carol"), nullptr) << m.fields;
    EXPECT_EQ(carol->password, "seven77") << m.fields;
    EXPECT_EQ(carol->access, 0x40) << m.fields;
  }
  ASSERT_EQ(Get("/ssa", out, Admin(),
                {"--data", "pageid=21&action=Modify&answer=OK&srcd=carol&sname=c+x&saccess=View"}),
            0);
  EXPECT_NE(FindStored(ReadStore(store), "carol"), nullptr);

  // Addresses: add two, delete one; carol may then log in from 127.0.0.2 only.
  // The record view's form posts them.
  auto onRecord = [&](const std::string& action) {
    return Get("/ssa", out, Admin(), {"--data", "pageid=32&srcd=carol&action=" + action});
  };
  for (const char* a : {"127.0.0.2", "127.0.0.3"}) {
    ASSERT_EQ(onRecord(std::string("Add+IP+Address&scnrip=") + a), 0);
    EXPECT_NE(out.find(a), std::string::npos) << out;
  }
  ASSERT_EQ(onRecord("Add+IP+Address&scnrip=127.0.0"), 0);
  EXPECT_NE(out.find("Invalid IP address: wrong format."), std::string::npos);
  ASSERT_EQ(onRecord("Delete+IP+Address&scrip=" + std::to_string(0x7F000003)), 0);
  users = ReadStore(store);
  ASSERT_NE(carol = FindStored(users, "carol"), nullptr);
  ASSERT_EQ(carol->addresses.size(), 1u);
  EXPECT_EQ(carol->addresses[0], 0x7F000002u);

  const std::string carolOk = "carol:seven77";
  ASSERT_EQ(Get("/ssa?pageid=20", out, carolOk, {"--interface", "127.0.0.3"}), 0);
  EXPECT_NE(out.find("401"), std::string::npos);
  ASSERT_EQ(Get("/ssa?pageid=20", out, carolOk, {"--interface", "127.0.0.2"}), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos);
  for (int i = 0; i < 3; ++i) Get("/ssa?pageid=20", out, "carol:wrong", {"--interface", "127.0.0.2"});
  ASSERT_EQ(Get("/ssa?pageid=20", out, carolOk, {"--interface", "127.0.0.2"}), 0);
  EXPECT_NE(out.find("401"), std::string::npos) << "locked out";
  ASSERT_EQ(Get("/ssa?pageid=32&srcd=carol", out, Admin()), 0);
  EXPECT_NE(out.find("<font color=red>127.0.0.2</font>"), std::string::npos) << out;
  EXPECT_NE(out.find("value=\"Reset IP Address\""), std::string::npos);
  ASSERT_EQ(onRecord("Reset+IP+Address&scrip=" + std::to_string(0x7F000002)), 0);
  ASSERT_EQ(Get("/ssa?pageid=20", out, carolOk, {"--interface", "127.0.0.2"}), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos);

  // Delete carol, then the admin himself: his next request is refused.
  ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=32&srcd=carol&action=Delete"}), 0);
  EXPECT_NE(out.find("302"), std::string::npos);
  EXPECT_EQ(FindStored(ReadStore(store), "carol"), nullptr);
  ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=32&srcd=admin&action=Delete"}), 0);
  EXPECT_EQ(FindStored(ReadStore(store), "admin"), nullptr);
  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  EXPECT_NE(out.find("401"), std::string::npos);

  // No password of this test in any file the server wrote.
  const std::string log = ReadFile(plat::StatePath("services/SSADVN/output.log"));
  for (const char* pw : {kAdminPassword, kViewPassword, "seven77"}) EXPECT_EQ(log.find(pw), std::string::npos);
}

// Users that storwebuser adds while the server runs can log in at once, and
// the pages' changes and storwebuser's, made side by side, are all kept.
TEST_F(StorwebdTest, UsersAddedBesideTheServerAreKeptByBoth) {
  ASSERT_TRUE(Start()) << Query();
  const std::string store = appDir_ + "/RirAra.sec";
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  AddUser("bob", "b0bsPass", "configure");
  ASSERT_EQ(Get("/ssa?pageid=20", out, "bob:b0bsPass"), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos) << out.substr(0, 200);
  EXPECT_NE(out.find("srcd=bob"), std::string::npos);

  // Both write at once: the tool's users and the page's are all there.
  std::vector<std::thread> writers;
  for (int i = 0; i < 6; ++i) {
    writers.emplace_back([&, i] { AddUser("tool" + std::to_string(i), "t00lPass", "view"); });
    writers.emplace_back([&, i] {
      std::string answer;
      Get("/ssa", answer, Admin(),
          {"--data", "pageid=21&action=New&answer=OK&sname=page" + std::to_string(i) +
                         "&spword=pag3Pass&spword=pag3Pass&saccess=View"});
    });
  }
  for (auto& w : writers) w.join();
  auto users = ReadStore(store);
  for (const char* name : {"admin", "viewer", "bob"}) EXPECT_NE(FindStored(users, name), nullptr) << name;
  for (int i = 0; i < 6; ++i) {
    EXPECT_NE(FindStored(users, "tool" + std::to_string(i)), nullptr) << i;
    EXPECT_NE(FindStored(users, "page" + std::to_string(i)), nullptr) << i;
  }
  // A change from the pages after them keeps them too, and the last tool
  // user logs in.
  ASSERT_EQ(Get("/ssa", out, Admin(),
                {"--data", "pageid=21&action=Modify&answer=OK&srcd=viewer&sname=viewer&saccess=Configure&sctrace=off"}),
            0);
  users = ReadStore(store);
  EXPECT_EQ(users.size(), 15u);
  EXPECT_EQ(FindStored(users, "viewer")->access, 0x60);
  ASSERT_EQ(Get("/ssa?pageid=20", out, "tool5:t00lPass"), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos);
}

// On a full disk no change of the pages is shown as made, and every file
// they would have rewritten stays as it was: the user store, the event
// logger's wait budget, an adapter's stored dump and the logger's control
// file.
TEST_F(StorwebdTest, AFullDiskChangesNoFileAndSaysSo) {
  testsupport::SmallFileSystem fs(1024);
  if (!fs.Mounted()) GTEST_SKIP() << testsupport::SmallFileSystem::kCannotMount;
  const std::string web = fs.path() + "/web";
  mkdir(web.c_str(), 0700);
  ASSERT_EQ(symlink(SITE_DIR, (web + "/gifs").c_str()), 0);
  ASSERT_TRUE(WriteFile(web + "/RirAra.sec", ReadFile(appDir_ + "/RirAra.sec")));
  chmod((web + "/RirAra.sec").c_str(), 0600);
  plat::RegKey key;
  ASSERT_EQ(plat::RegKey::Open(kKey, key), 0);
  key.SetString("AppDirectory", web);
  errlog::testing::LoggerService logger;
  ASSERT_TRUE(logger.Install(fs.path() + "/logger"));
  ASSERT_TRUE(logger.Start()) << logger.Output();
  const std::string budget = std::string("\x1e\0\0\0", 4);  // 30 s
  ASSERT_TRUE(WriteFile(web + "/ssatout.bin", budget));
  ASSERT_TRUE(WriteFile(web + "/S0712011.dat", "an earlier dump\r\n"));
  ASSERT_TRUE(Start()) << Query();
  const std::string control = ReadFile(fs.path() + "/logger/evnctrlf.txt");
  const std::string users = ReadFile(web + "/RirAra.sec");
  ASSERT_FALSE(control.empty());
  ASSERT_TRUE(fs.Fill());

  std::string out;
  ASSERT_EQ(Get("/ssa", out, Admin(),
                {"--data", "pageid=21&action=New&answer=OK&sname=carol&spword=seven77&spword=seven77&saccess=View"}),
            0);
  EXPECT_NE(out.find("Failed to create security record."), std::string::npos) << out;
  ASSERT_EQ(Get("/ssa?pageid=15&action=Refresh&timeOut=45", out, Admin()), 0);
  EXPECT_NE(out.find("Failed to save new time-out."), std::string::npos) << out;
  ASSERT_EQ(Get("/ssa?pageid=1&prevpgId=0&node=11&Local=1&ssauid=0004AC7100000000&adpsn=S0712011&action=Dump+Cfg", out,
                Admin()),
            0);
  EXPECT_NE(out.find("<h2>DUMP</h2>"), std::string::npos) << out.substr(0, 400);
  // The page says that the dump it shows was not saved, why, and that the
  // stored one is older; the stored one says when it was saved.
  EXPECT_NE(out.find("This dump could not be saved and is shown here only: cannot write S0712011.dat: No space left "
                     "on device. View Cfg shows the dump saved on "),
            std::string::npos)
      << out;
  ASSERT_EQ(Get("/ssa?pageid=1&prevpgId=0&node=11&Local=1&ssauid=0004AC7100000000&adpsn=S0712011&action=View+Cfg", out,
                Admin()),
            0);
  EXPECT_NE(out.find("<td>Dump saved on "), std::string::npos) << out;
  EXPECT_NE(out.find("an earlier dump"), std::string::npos) << out;
  ASSERT_EQ(Get("/ssa", out, Admin(), {"--data", "pageid=22&answer=OK&lfn=other.log&ls=128"}), 0);
  EXPECT_NE(out.find("Failed to open the SSA Event Logger control file."), std::string::npos) << out;

  EXPECT_EQ(ReadFile(web + "/RirAra.sec"), users);
  EXPECT_EQ(ReadFile(web + "/ssatout.bin"), budget);
  EXPECT_EQ(ReadFile(web + "/S0712011.dat"), "an earlier dump\r\n");
  EXPECT_EQ(ReadFile(fs.path() + "/logger/evnctrlf.txt"), control);
  // The server still serves, and with room again the same changes are made.
  fs.Unfill();
  ASSERT_EQ(Get("/ssa?pageid=15&action=Refresh&timeOut=45", out, Admin()), 0);
  EXPECT_EQ(out.find("Failed to save new time-out."), std::string::npos);
  EXPECT_EQ(ReadFile(web + "/ssatout.bin"), std::string("\x2d\0\0\0", 4));
  logger.Stop();
}

// The listening socket takes the system's usual queue of connections.
TEST_F(StorwebdTest, ListensWithTheSystemsUsualQueue) {
  ASSERT_TRUE(Start()) << Query();
  std::string out;
  ASSERT_EQ(RunProgram({"/usr/bin/ss", "-Hltn", "sport = :" + std::to_string(port_)}, &out), 0);
  std::istringstream fields(out);
  std::string state, received, queue;
  fields >> state >> received >> queue;
  const long somaxconn = std::stol(ReadFile("/proc/sys/net/core/somaxconn"));
  EXPECT_EQ(std::stol(queue), std::min(somaxconn, static_cast<long>(SOMAXCONN))) << out;
}

TEST_F(StorwebdTest, TracePageShowsNumberedEscapedLines) {
  ASSERT_TRUE(Start()) << Query();
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=34", out, Admin()), 0);
  EXPECT_NE(out.find("Failed to load trace file data."), std::string::npos) << out;
  std::string trace = "first\n\n indented\nsecond <b>\n" + std::string(1200, 'x') + "\n";
  WriteFile(appDir_ + "/dvntrace.txt", trace);
  ASSERT_EQ(Get("/ssa?pageid=20&action=View+Trace", out, Admin()), 0);
  EXPECT_NE(out.find("1.      first\n2.      second &lt;b&gt;\n3.      xxx"), std::string::npos) << out;
  EXPECT_NE(out.find("\n5.      xxx"), std::string::npos);  // an overlong line goes on as further lines
  ASSERT_EQ(Get("/ssa?pageid=34", out, Viewer()), 0);
  EXPECT_NE(out.find("1.      first"), std::string::npos);
  EXPECT_EQ(out.find("value=\"Refresh\""), std::string::npos);
  ASSERT_EQ(Get("/ssa?pageid=20&action=Delete+trace+file", out, Admin()), 0);
  EXPECT_NE(access((appDir_ + "/dvntrace.txt").c_str(), F_OK), 0);
}

TEST_F(StorwebdTest, FilterLettersWithoutANameAreShownByTheLetter) {
  // Node 12's adapter lists resources under N, Q and S too, letters the
  // pages have no name for.
  std::string hardware = ReadFile(qvxsim::testing::DefaultHardwarePath());
  const std::string a2 = "serial=S0712012 uid=0004AC7300000000 bus=1 slot=4 sic0=L3";
  const size_t at = hardware.find(a2);
  ASSERT_NE(at, std::string::npos);
  hardware.insert(at + a2.size(), " filters=ABCDFGKNOPQSTUWXYZ");
  sim_.Stop();
  ASSERT_TRUE(sim_.Start(hardware)) << sim_.log();
  ASSERT_TRUE(Start()) << Query();
  std::string out;
  ASSERT_EQ(Get("/ssa?pageid=30&adp=S0712012&filter=N&filter=Q&filter=S", out, Admin()), 0);
  EXPECT_NE(out.find("HTTP/1.0 200 OK"), std::string::npos) << out;
  for (const char* letter : {"N", "Q", "S"})
    EXPECT_NE(out.find(std::string("&filter=") + letter + "\" onMouseOut"), std::string::npos) << letter << out;
  EXPECT_NE(out.find(">N</a></nobr>"), std::string::npos) << out;
  EXPECT_NE(out.find("</html>"), std::string::npos) << "the page is whole";
  ASSERT_EQ(Get("/ssa?pageid=3&node=12&Local=1&adpsn=S0712012", out, Admin()), 0);
  EXPECT_NE(out.find("HTTP/1.0 200 OK"), std::string::npos) << out;
  // The server goes on.
  EXPECT_NE(Query().find("state=RUNNING"), std::string::npos) << Query();
  ASSERT_EQ(Get("/ssa?pageid=0", out, Admin()), 0);
  EXPECT_NE(out.find("S0712012"), std::string::npos) << out;
}

TEST_F(StorwebdTest, StaticFilesAndPathsWithoutAnswer) {
  ASSERT_TRUE(Start()) << Query();
  std::string out;
  ASSERT_EQ(Get("/background.gif", out), 0);
  EXPECT_NE(out.find("Content-type: image/gif"), std::string::npos);
  EXPECT_NE(out.find("GIF8"), std::string::npos);
  ASSERT_EQ(Get("/gifs/background.gif", out), 0);
  ASSERT_EQ(Get("/help/ssa00.htm", out), 0);
  EXPECT_NE(out.find("Content-type: text/html"), std::string::npos);
  ASSERT_EQ(Get("/ssa01.htm", out), 0);
  for (const char* path : {"/", "/index", "/SSA", "/gifs/../RirAra.sec", "/help/%2e%2e/RirAra.sec.htm", "/nothere.gif"})
    EXPECT_EQ(Get(path, out), 52) << path << out;
}

// The server keeps small files in memory: a change made by another program
// shows in the next answer.
TEST_F(StorwebdTest, AStaticFileChangedOnDiskIsSentAsItIsNow) {
  ASSERT_EQ(unlink((appDir_ + "/gifs").c_str()), 0);
  ASSERT_EQ(mkdir((appDir_ + "/gifs").c_str(), 0700), 0);
  ASSERT_TRUE(Start()) << Query();
  const std::string folder = appDir_ + "/gifs";
  auto body = [&](const std::string& name) {
    std::string out;
    const int status = Get("/" + name, out);
    if (status == 52) return std::string("(none)");  // no answer: no such file
    EXPECT_EQ(status, 0) << out;
    const size_t at = out.find("\r\n\r\n");
    return at == std::string::npos ? out : out.substr(at + 4);
  };
  testsupport::ExpectChangedFilesServedAsTheyAreNow(folder, plat::FileCache::kSettledNs, body);
}

// A page of another site whose name was pointed at the server's address
// sends that name as Host: refused, logged in or not; the names in
// AppHostNames are the server's own.
TEST_F(StorwebdTest, OnlyTheServersOwnHostNamesAreServed) {
  plat::RegKey key;
  ASSERT_EQ(plat::RegKey::Create(kKey, key), 0);
  key.SetString("AppHostNames", "storage.example, admin-pc");
  ASSERT_TRUE(Start()) << Query();
  const std::string port = std::to_string(port_);
  const struct {
    std::string host;
    bool served;
  } cases[] = {{"127.0.0.1:" + port, true},     {"localhost:" + port, true},  {"admin-pc:" + port, true},
               {"Storage.Example:" + port, true}, {"rebound.attacker.example:" + port, false},
               {"127.0.0.1:80", false},           {"storage.example", false}};
  for (const auto& c : cases) {
    for (const char* path : {"/ssa?pageid=20", "/background.gif"}) {
      std::string out;
      ASSERT_EQ(Get(path, out, Admin(), {"-H", "Host: " + c.host}), 0) << c.host;
      EXPECT_EQ(out.starts_with("HTTP/1.0 200 OK\r\n"), c.served) << c.host << " " << path << "\n" << out;
      EXPECT_EQ(out.starts_with("HTTP/1.0 400 Bad Request\r\n"), !c.served) << c.host << " " << path;
    }
  }
}

// The states the service reported since the log held `from` entries:
// state/check point, with the controls it then accepted and its exit codes.
std::vector<std::string> ReportsSince(size_t from) {
  std::vector<std::string> out;
  const auto log = plat::ServiceStatusLog("SSADVN");
  for (size_t i = from; i < log.size(); ++i) {
    const plat::ServiceStatus& r = log[i];
    out.push_back(std::to_string(r.currentState) + "/" + std::to_string(r.checkPoint) + " accepts=" +
                  std::to_string(r.controlsAccepted) + " exit=" + std::to_string(r.win32ExitCode) + "," +
                  std::to_string(r.serviceSpecificExitCode) + " hint=" + std::to_string(r.waitHint));
  }
  return out;
}

TEST_F(StorwebdTest, TheServiceReportsItsStatesInOrder) {
  using Reports = std::vector<std::string>;
  auto stopped = [&] { return WaitFor([&] { return Query().find("state=STOPPED") != std::string::npos; }); };
  // A start and a stop: START_PENDING, RUNNING accepting STOP, STOP_PENDING
  // and STOPPED, each with its check point.
  size_t from = plat::ServiceStatusLog("SSADVN").size();
  ASSERT_TRUE(Start()) << Query();
  ASSERT_EQ(RunProgram({SCCTL_PATH, "stop", "SSADVN"}), 0);
  ASSERT_TRUE(stopped());
  EXPECT_EQ(ReportsSince(from), (Reports{"2/1 accepts=0 exit=0,0 hint=1000", "4/5 accepts=1 exit=0,0 hint=1000",
                                         "3/1 accepts=0 exit=0,0 hint=1000", "1/2 accepts=0 exit=0,0 hint=1000"}));

  // Its port taken: the thread ends at once, no RUNNING, exit code 0.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port_);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::listen(s, 1);
  from = plat::ServiceStatusLog("SSADVN").size();
  EXPECT_FALSE(Start());
  ASSERT_TRUE(stopped());
  ::close(s);
  EXPECT_EQ(ReportsSince(from), (Reports{"2/1 accepts=0 exit=0,0 hint=1000", "3/1 accepts=0 exit=0,0 hint=1000",
                                         "1/2 accepts=0 exit=0,0 hint=1000"}));

  // The parameters unreadable: START_PENDING, then STOPPED with 1066 and
  // the registry's error (2, none there; 0 for a value of another type).
  plat::RegKey key;
  ASSERT_EQ(plat::RegKey::Open(kKey, key), 0);
  key.SetDword("AppDirectory", 1);
  from = plat::ServiceStatusLog("SSADVN").size();
  EXPECT_FALSE(Start());
  ASSERT_TRUE(stopped());
  EXPECT_EQ(ReportsSince(from), (Reports{"2/1 accepts=0 exit=0,0 hint=1000", "1/2 accepts=0 exit=1066,0 hint=1000"}));
  key.DeleteValue("AppDirectory");
  from = plat::ServiceStatusLog("SSADVN").size();
  EXPECT_FALSE(Start());
  ASSERT_TRUE(stopped());
  EXPECT_EQ(ReportsSince(from), (Reports{"2/1 accepts=0 exit=0,0 hint=1000", "1/2 accepts=0 exit=1066,2 hint=1000"}));
}

TEST_F(StorwebdTest, HostileClientsLeaveTheServerServing) {
  plat::RegKey key;
  plat::RegKey::Open(kKey, key);
  key.SetDword("AppRequestTimeout", 2);
  ASSERT_TRUE(Start()) << Query();
  const pid_t pid = ServerPid();
  ASSERT_GT(pid, 0);
  std::string out;
  ASSERT_EQ(Get("/background.gif", out), 0);
  const int before = OpenDescriptors(pid);

  std::vector<int> held;
  auto open = [&](const std::string& send) {
    int fd = testsupport::ConnectLoopback(port_);
    if (fd >= 0 && !send.empty()) (void)!::send(fd, send.data(), send.size(), MSG_NOSIGNAL);
    held.push_back(fd);
    return fd;
  };
  for (int i = 0; i < 20; ++i) open("");                                       // silent
  open("GET /ssa?pageid=20 HTTP/1.0\r\nHost: x\r\n");                         // stops half-way
  ::shutdown(open("GET /background.gif HTTP/1.0\r\n\r\n"), SHUT_WR);           // half-closed, whole request
  open("GET /" + std::string(10000, 'a') + " HTTP/1.0\r\n\r\n");               // over-long line
  std::string many = "GET / HTTP/1.0\r\n";
  for (int i = 0; i < 150; ++i) many += "X-A: b\r\n";
  open(many + "\r\n");                                                         // too many headers
  open("POST /ssa HTTP/1.0\r\nContent-length: 999999999999\r\n\r\n");         // huge length
  open("POST /ssa HTTP/1.0\r\nContent-length: -5\r\n\r\n");                    // negative length
  ::close(open("GET /ssa?pageid=20 HTTP/1.0\r\n"));                            // vanishes
  // A client that trickles a byte at a time never gets more than the request
  // time: it is closed unanswered before its request is whole.
  const std::string slowRequest = "GET /background.gif HTTP/1.0\r\n\r\n";
  testsupport::Trickled trickled;
  std::thread trickle([&] {
    int fd = testsupport::ConnectLoopback(port_);
    std::vector<std::string> bytes;
    for (char c : slowRequest) bytes.emplace_back(1, c);
    trickled = testsupport::Trickle(fd, bytes, 150);
    ::close(fd);
  });
  // The good client is answered meanwhile: had the silent ones held the
  // thread in turn (2 s each), curl would have given up (exit 28).
  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos);
  // The half-closed client got its picture.
  EXPECT_NE(testsupport::ReadUntilClosed(held[21]).find("200 OK"), std::string::npos);
  // 200 clients at once.
  std::vector<std::thread> crowd;
  std::atomic<int> answered{0};
  for (int i = 0; i < 200; ++i)
    crowd.emplace_back([&] {
      int fd = testsupport::ConnectLoopback(port_);
      if (fd < 0) return;
      const std::string r = "GET /background.gif HTTP/1.0\r\n\r\n";
      (void)!::send(fd, r.data(), r.size(), MSG_NOSIGNAL);
      if (testsupport::ReadUntilClosed(fd).find("200 OK") != std::string::npos) ++answered;
      ::close(fd);
    });
  ASSERT_EQ(Get("/ssa?pageid=20", out, Admin()), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos);
  for (auto& t : crowd) t.join();
  trickle.join();
  EXPECT_TRUE(trickled.closed);
  EXPECT_LT(trickled.sent, slowRequest.size());
  EXPECT_EQ(trickled.answer, "");
  EXPECT_EQ(answered.load(), 200);
  // The server closed every other one without a word: silent, cut short,
  // over-long, too many headers, a huge and a negative length.
  for (size_t i = 0; i <= 25; ++i)
    if (i != 21) {
      EXPECT_EQ(testsupport::ReadUntilClosed(held[i]), "") << i;
    }
  for (int fd : held)
    if (fd >= 0) ::close(fd);
  EXPECT_TRUE(WaitFor([&] { return OpenDescriptors(pid) == before; }, 8000)) << OpenDescriptors(pid) << " " << before;
  EXPECT_NE(Query().find("RUNNING"), std::string::npos);
}

TEST_F(StorwebdTest, SlowAdapterDelaysTheNextRequestAndStopIsGraceful) {
  ASSERT_TRUE(Start()) << Query();
  std::string out;
  sim_.Control("fault slow ms=1500 node=11 count=1");
  ASSERT_NE(sim_.Control("faults").find("slow"), std::string::npos);
  std::string explorer;
  const auto sent = std::chrono::steady_clock::now();
  std::thread slow([&] { Get("/ssa?pageid=30", explorer, Admin()); });
  // The fault is spent when the command it slows is in hand: its answer
  // comes 1.5 s after that command was sent, so after `sent`.
  ASSERT_TRUE(WaitFor([&] { return sim_.Control("faults").find("slow") == std::string::npos; }));
  ASSERT_EQ(Get("/background.gif", out), 0);
  EXPECT_NE(out.find("200 OK"), std::string::npos);
  // The picture waited for the adapter command in hand, and was not refused:
  // its answer cannot come before the slowed answer, however long the steps
  // up to its request took.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(1500));
  slow.join();
  EXPECT_NE(explorer.find("200 OK"), std::string::npos) << explorer.substr(0, 300);
  std::string reply;
  ASSERT_EQ(RunProgram({SCCTL_PATH, "stop", "SSADVN"}, &reply, true), 0) << reply;
  EXPECT_TRUE(WaitFor([&] { return Query().find("state=STOPPED") != std::string::npos; }));
  EXPECT_NE(Query().find("exit=0 "), std::string::npos) << Query();
}

}  // namespace

namespace {

// Waits for the `nth` event of `mask` on the file `name` of the directory
// an inotify descriptor watches; false when none came within `ms`.
bool AwaitFileEvent(int watch, const std::string& name, uint32_t mask, int nth, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  alignas(inotify_event) char events[4096];
  while (nth > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    pollfd p{watch, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = read(watch, events, sizeof events);
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if ((e->mask & mask) && e->len && name == e->name && --nth == 0) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
  return true;
}

// The server killed while it saves, again and again: the file is always the
// old or the new one, whole. Each round kills it at another step of a save
// of the store's next version: as it is made, written, closed, renamed.
TEST_F(StorwebdTest, KilledDuringSavesTheStoreIsAlwaysWhole) {
  const std::string store = appDir_ + "/RirAra.sec";
  const uint32_t steps[] = {IN_CREATE, IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_FROM};
  std::vector<std::string> seen;
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(Start()) << Query();
    const pid_t pid = ServerPid();
    Token(Admin());  // read before the changes begin
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, appDir_.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM), 0);
    std::atomic<bool> go{true};
    std::thread changes([&] {
      for (int i = 0; go && i < 40; ++i) {
        std::string out;
        Get("/ssa", out, Admin(),
            {"--data", std::string("pageid=21&action=Modify&answer=OK&srcd=viewer&sname=viewer&saccess=") +
                           (i % 2 ? "View" : "Configure") + "&sctrace=off"});
      }
    });
    // The first such step in the first four rounds, the second in the others.
    EXPECT_TRUE(AwaitFileEvent(watch, "RirAra.sec.new", steps[round % 4], 1 + round / 4, 20000)) << round;
    kill(pid, SIGKILL);
    close(watch);
    go = false;
    changes.join();
    EXPECT_TRUE(WaitFor([&] { return Query().find("state=STOPPED") != std::string::npos; }));
    const std::string bytes = ReadFile(store);
    auto users = ReadStore(store);
    // Two records of 27 bytes behind the header, nothing cut, nothing more.
    ASSERT_EQ(bytes.size(), 8u + 2 * 27) << round;
    ASSERT_NE(FindStored(users, "admin"), nullptr);
    const StoredUser* viewer = FindStored(users, "viewer");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->password, kViewPassword);
    EXPECT_TRUE(viewer->access == 0x40 || viewer->access == 0x60);
  }
}

}  // namespace

namespace {

// Run from a shell, the server says that it is a service and how to start
// it, and fails.
TEST(StorwebdProgramTest, FromAShellItSaysHowToStartIt) {
  testsupport::TempStateDir state;
  std::string out;
  EXPECT_EQ(RunProgram({STORWEBD_PATH}, &out, true), plat::ExitStatus(1063));
  EXPECT_NE(out.find("storwebd: runs as the service SSADVN, not from a shell (error 1063 (the process is not a "
                     "service started by the service control)).\nStart it as a service:\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\n  svctool -b dvn\n"), std::string::npos) << out;
}

// A command line it does not take is named as such, before any directory
// is looked for (none is set here).
TEST(StorwebuserTest, NamesTheWordItDoesNotTake) {
  testsupport::TempStateDir state;
  testsupport::ExpectRefusals(STORWEBUSER_PATH, 2, {
      {{"bogus"}, "storwebuser: unknown command 'bogus'\nusage: storwebuser"},
      {{"--frob", "list"}, "storwebuser: unknown command '--frob'\n"},
      {{"list", "all"}, "storwebuser: list does not take 'all'\n"},
      {{"add"}, "storwebuser: add takes a name\n"},
      {{"add", "bob", "admin", "now"}, "storwebuser: add does not take 'now'\n"},
      {{"add", "bob", "root"}, "storwebuser: the level is view, configure or admin\n"},
  });
}

// On a terminal the password is asked twice; two that differ are said once,
// and no user is written.
TEST(StorwebuserTest, TwoPasswordsThatDifferAreSaidOnce) {
  testsupport::TempStateDir state;
  cfgtest::TmuxPane pane;
  ASSERT_TRUE(pane.Start(100, 20, state.path(), std::string(STORWEBUSER_PATH) + " add bob admin --dir " + state.path()));
  ASSERT_TRUE(pane.WaitFor("Password: ")) << pane.Capture();
  pane.Send("secret1");
  pane.Send("Enter");
  ASSERT_TRUE(pane.WaitFor("Password again: ")) << pane.Capture();
  pane.Send("secret2");
  pane.Send("Enter");
  EXPECT_EQ(pane.WaitExit(), 1);
  const std::string screen = pane.Capture();
  EXPECT_NE(screen.find("storwebuser: the two passwords differ\n[exit status 1]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("storwebuser: a password of"), std::string::npos) << screen;
  EXPECT_NE(access((state.path() + "/RirAra.sec").c_str(), F_OK), 0);
}

}  // namespace
