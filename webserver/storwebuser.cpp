// storwebuser: the users of the web server from the shell.
//   storwebuser add <name> [view|configure|admin] [--dir DIR]
//   storwebuser list [--dir DIR]
// The password is read from the terminal (twice, not shown) or, when the
// standard input is no terminal, as its first line; never from the command
// line. The user store is created (readable by its owner only) when it does
// not exist; the directory is the web server's AppDirectory unless given.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <vector>
#include <algorithm>
#include <unistd.h>

#include "platform/registry.h"
#include "platform/statedir.h"
#include "webserver/parameters.h"
#include "webserver/security.h"
#include "webserver/securitypages.h"

namespace {

const char kUsage[] =
    "usage: storwebuser add <name> [view|configure|admin] [--dir DIR]\n"
    "       storwebuser list [--dir DIR]\n"
    "The password is read from the terminal, or as the first line of standard input.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "storwebuser: %s\n%s", why.c_str(), kUsage);
  return 2;
}

bool ReadLine(int fd, std::string& out) {
  out.clear();
  char c;
  for (;;) {
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return !out.empty();
    if (c == '\n') return true;
    if (c != '\r') out.push_back(c);
    if (out.size() > 1024) return false;
  }
}

enum class PasswordRead { Ok, Failed, Differ };

// Reads the password without showing it; twice on a terminal. Two entries
// that differ are said here, once.
PasswordRead ReadPassword(std::string& password) {
  if (!isatty(0)) return ReadLine(0, password) ? PasswordRead::Ok : PasswordRead::Failed;
  termios saved{};
  tcgetattr(0, &saved);
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  std::string again;
  std::fputs("Password: ", stderr);
  tcsetattr(0, TCSAFLUSH, &quiet);
  bool ok = ReadLine(0, password);
  std::fputs("\nPassword again: ", stderr);
  ok = ok && ReadLine(0, again);
  tcsetattr(0, TCSAFLUSH, &saved);
  std::fputs("\n", stderr);
  if (ok && password != again) {
    std::fputs("storwebuser: the two passwords differ\n", stderr);
    return PasswordRead::Differ;
  }
  return ok ? PasswordRead::Ok : PasswordRead::Failed;
}

std::string Directory(const std::string& given) {
  if (!given.empty()) return given;
  plat::RegKey key;
  std::string dir;
  if (plat::RegKey::Open(web::kParametersKey, key) == plat::kOk) key.QueryString("AppDirectory", dir);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--dir") {
      if (++i >= argc) return Usage("--dir needs a directory");
      dir = argv[i];
    } else {
      words.push_back(a);
    }
  }
  if (words.empty()) return Usage("no command");
  // The command line first: a word it does not take is named before any
  // directory is looked for.
  const bool list = words[0] == "list";
  if (!list && words[0] != "add") return Usage("unknown command '" + words[0] + "'");
  const size_t most = list ? 1 : 3;
  if (words.size() > most) return Usage(words[0] + " does not take '" + words[most] + "'");
  if (!list && words.size() < 2) return Usage("add takes a name");
  uint8_t level = web::kLevelAdmin;
  if (!list) {
    const std::string& name = words[1];
    if (web::CheckRecordName(name.c_str()) != 0 || name.size() > 10)
      return Usage("a name is 1 to 10 letters and digits");
    if (words.size() == 3) {
      if (words[2] == "view") level = web::kLevelView;
      else if (words[2] == "configure") level = web::kLevelConfigure;
      else if (words[2] != "admin") return Usage("the level is view, configure or admin");
    }
  }
  if (dir.empty()) {
    if (!plat::RequireStateDir("storwebuser")) return 1;
    plat::ExitIfRegistryDamaged("storwebuser");
  }
  dir = Directory(dir);
  if (dir.empty()) {
    std::fprintf(stderr, "storwebuser: no directory: give --dir or set AppDirectory under %s\n", web::kParametersKey);
    return 1;
  }
  const std::string path = web::StoreFilePath(dir);
  const uint8_t scramble = web::ReadStoreScramble();

  if (list) {
    web::Security store(path, web::TraceFilePath(dir), scramble);
    if (::access(path.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "storwebuser: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    for (int i = 0; i < store.Count(); ++i)
      std::printf("%s %s%s\n", store.GetUserName(i), web::LevelName(store.Record(i)->Access()),
                  store.Record(i)->HasTrace() ? " trace" : "");
    return 0;
  }
  const std::string& name = words[1];
  std::string password;
  const PasswordRead read = ReadPassword(password);
  if (read == PasswordRead::Differ) return 1;
  if (read == PasswordRead::Failed || password.empty() || password.size() > 10) {
    std::fputs("storwebuser: a password of 1 to 10 characters is needed\n", stderr);
    return 1;
  }
  // The server never creates the store; the first user does.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool created = fd >= 0;
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    std::fprintf(stderr, "storwebuser: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  web::Security store(path, web::TraceFilePath(dir), scramble);
  if (!store.AddUnchecked(web::SecurityRecord(name, password, level))) {
    std::fprintf(stderr, "storwebuser: %s is a user already\n", name.c_str());
    return 1;
  }
  std::fill(password.begin(), password.end(), '\0');
  // The addition is merged with the file as the running server may have
  // changed it meanwhile, under the lock that the server takes too.
  if (!store.Save()) {
    const int error = errno;
    // A store made here for this user and left empty goes again.
    struct stat st {};
    if (created && ::stat(path.c_str(), &st) == 0 && st.st_size == 0) ::unlink(path.c_str());
    std::fprintf(stderr, "storwebuser: cannot write %s: %s\n", path.c_str(), std::strerror(error));
    return 1;
  }
  std::printf("%s added with level %s\n", name.c_str(), web::LevelName(level));
  return 0;
}
