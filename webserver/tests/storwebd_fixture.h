// storwebd run as the service SSADVN beside the simulator's default system,
// with an Admin and a View user, and asked over HTTP with curl; the user
// store read back without the server's code.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/service.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"

namespace storwebdtest {

using testsupport::ReadFile;
using testsupport::RunProgram;
using testsupport::WaitFor;
using testsupport::WriteFile;

constexpr const char* kKey = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters";
constexpr const char* kAdminPassword = "Adm1nSecrt";
constexpr const char* kViewPassword = "v1ewPass";
constexpr uint8_t kScramble = 0x5A;

inline uint16_t FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// The user store read without the server's code: name, password and access
// byte of each record, and its addresses.
struct StoredUser {
  std::string name, password;
  uint8_t access;
  std::vector<uint32_t> addresses;
};
inline std::vector<StoredUser> ReadStore(const std::string& path) {
  const std::string b = ReadFile(path);
  std::vector<StoredUser> users;
  if (b.size() < 8 || b.compare(0, 4, "\x89SCR") != 0) return users;
  auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
    return v;
  };
  for (size_t at = 8; at + 27 <= b.size();) {
    StoredUser u;
    u.access = static_cast<uint8_t>(b[at + 22]);
    for (int i = 0; i < 11; ++i) {
      char n = static_cast<char>(b[at + i] ^ static_cast<uint8_t>(u.access + kScramble));
      char p = static_cast<char>(b[at + 11 + i] ^ static_cast<uint8_t>(u.access + kScramble));
      if (n && u.name.size() == static_cast<size_t>(i)) u.name += n;
      if (p && u.password.size() == static_cast<size_t>(i)) u.password += p;
    }
    uint32_t count = u32(at + 23);
    at += 27;
    for (uint32_t i = 0; i < count && at + 4 <= b.size(); ++i, at += 4) u.addresses.push_back(u32(at));
    users.push_back(u);
  }
  return users;
}

inline const StoredUser* FindStored(const std::vector<StoredUser>& users, const std::string& name) {
  for (const StoredUser& u : users)
    if (u.name == name) return &u;
  return nullptr;
}

inline int OpenDescriptors(pid_t pid) {
  int n = 0;
  if (DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

class StorwebdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.StartDefault());
    appDir_ = state_.path() + "/web";
    mkdir(appDir_.c_str(), 0700);
    ASSERT_EQ(symlink(SITE_DIR, (appDir_ + "/gifs").c_str()), 0);
    ASSERT_EQ(symlink(SITE_DIR "/help", (appDir_ + "/help").c_str()), 0);
    port_ = FreePort();
    plat::RegKey key;
    ASSERT_EQ(plat::RegKey::Create(kKey, key), 0);
    key.SetString("AppDirectory", appDir_);
    key.SetString("AppPortNumber", std::to_string(port_));
    key.SetString("AppBindAddress", "127.0.0.1");
    AddUser("admin", kAdminPassword, "admin");
    AddUser("viewer", kViewPassword, "view");
    ASSERT_EQ(RunProgram({SCCTL_PATH, "create", "SSADVN", STORWEBD_PATH}), 0);
  }
  void TearDown() override { RunProgram({SCCTL_PATH, "stop", "SSADVN"}); }

  void AddUser(const std::string& name, const std::string& password, const std::string& level) {
    const std::string input = state_.path() + "/pw-" + name + ".txt";
    WriteFile(input, password + "\n");
    std::string out;
    ASSERT_EQ(RunProgram({"/bin/sh", "-c", std::string(STORWEBUSER_PATH) + " add " + name + " " + level + " < " + input},
                         &out, true),
              0)
        << out;
    unlink(input.c_str());
  }

  bool Start() {
    {
      std::lock_guard<std::mutex> hold(tokensLock_);
      tokens_.clear();  // a new server process, new tokens
    }
    std::string out;
    return RunProgram({SCCTL_PATH, "start", "SSADVN"}, &out, true) == 0 &&
           Query().find("state=RUNNING") != std::string::npos;
  }
  std::string Query() {
    std::string out;
    RunProgram({SCCTL_PATH, "query", "SSADVN"}, &out, true);
    return out;
  }
  // The service's process, as its status file names it.
  pid_t ServerPid() {
    const std::string status = ReadFile(plat::ServiceStatusPath("SSADVN"));
    size_t at = status.find("\npid=");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::atoi(status.c_str() + at + 5));
  }

  std::string Url(const std::string& rest) const { return "http://127.0.0.1:" + std::to_string(port_) + rest; }
  // curl's exit status; the answer with its head in `out`. A logged-in
  // user's action or answer carries that user's form token, as the pages'
  // forms send it, unless `withToken` is false.
  // curl gives up well after the longest wait of a page: a request to a
  // logger that does not answer waits out the pages' logger budget (15 s)
  // and the queue's pauses before the page says so, some 17 s on an idle
  // machine, more on a busy one.
  int Get(const std::string& rest, std::string& out, const std::string& user = "",
          const std::vector<std::string>& extra = {}, bool withToken = true) {
    std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "-i", "--http1.0", "--max-time", "120"};
    if (!user.empty()) {
      argv.push_back("-u");
      argv.push_back(user);
    }
    auto acts = [](const std::string& text) {
      return text.find("action=") != std::string::npos || text.find("answer=") != std::string::npos;
    };
    std::string target = rest;
    for (size_t i = 0; i < extra.size(); ++i) {
      std::string e = extra[i];
      if (withToken && !user.empty() && i > 0 && extra[i - 1] == "--data" && acts(e)) e += "&ftoken=" + Token(user);
      argv.push_back(e);
    }
    if (withToken && !user.empty() && acts(target)) target += "&ftoken=" + Token(user);
    argv.push_back(Url(target));
    out.clear();
    return RunProgram(argv, &out, false);
  }
  // The form token of the user's pages, read from a page of the running
  // server. Tests ask from several threads at once.
  std::string Token(const std::string& user) {
    {
      std::lock_guard<std::mutex> hold(tokensLock_);
      auto it = tokens_.find(user);
      if (it != tokens_.end()) return it->second;
    }
    std::string page;
    Get("/ssa?pageid=20", page, user);
    const std::string token = testsupport::FormTokenIn(page);
    EXPECT_FALSE(token.empty()) << page;
    std::lock_guard<std::mutex> hold(tokensLock_);
    return tokens_[user] = token;
  }
  std::string Admin() const { return std::string("admin:") + kAdminPassword; }
  std::string Viewer() const { return std::string("viewer:") + kViewPassword; }

  testsupport::TempStateDir state_;
  qvxsim::testing::SimDaemon sim_;
  std::string appDir_;
  uint16_t port_ = 0;
  std::mutex tokensLock_;
  std::map<std::string, std::string> tokens_;
};

}  // namespace storwebdtest
