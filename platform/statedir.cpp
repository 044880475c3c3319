/*
 * Locates the state directory named by SSA_STATE_DIR and builds paths and directories inside it.
 * StatePath, RequireStateDir and EnsureStateDir all go through StateDir, so an unset or empty
 * variable makes paths empty and directory creation fail with ENOENT. EnsureStateDir makes the
 * registry directory first and, when that directory is new, records the host name in the registry
 * before creating any subdirectory the caller asked for.
 */
#include "statedir.h"

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "registry.h"

namespace plat {

std::string StateDir() {
  const char* dir = std::getenv("SSA_STATE_DIR");
  if (dir == nullptr || *dir == '\0') return {};
  std::string s(dir);
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool RequireStateDir(const char* program) {
  if (!StateDir().empty()) return true;
  std::fprintf(stderr,
               "%s: SSA_STATE_DIR is not set: it names the state directory of the system, e.g.\n"
               "  export SSA_STATE_DIR=$PWD/build/demo-state   (the one script/demo uses)\n",
               program);
  return false;
}

std::string StatePath(const std::string& relative) {
  std::string dir = StateDir();
  if (dir.empty()) return {};
  if (relative.empty()) return dir;
  return dir + "/" + relative;
}

// Parents are made first by recursing on the part before the last slash; EEXIST counts as success,
// so a directory made meanwhile by another process is fine.
bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  auto slash = path.find_last_of('/');
  // slash > 0 stops at a leading slash, so an absolute path never recurses into an empty string.
  if (slash != std::string::npos && slash > 0) {
    if (!MakeDirs(path.substr(0, slash), mode)) return false;
  }
  if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
  return true;
}

namespace {

// Writes only when no ComputerName is recorded yet; the host name is cut at its first dot and
// upper-cased, so "box.local" becomes "BOX".
void RecordComputerName() {
  const char* key = "SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName";
  RegKey existing;
  if (RegKey::Open(key, existing) == kOk) {
    std::string name;
    if (existing.QueryString("ComputerName", name) == kOk) return;
  }
  char host[256] = {};
  // Passing one byte less than the buffer leaves the zeroed last byte as a terminator even if the
  // name is truncated.
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return;
  std::string name(host);
  if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  RegKey k;
  if (RegKey::Create(key, k) == kOk) k.SetString("ComputerName", name);
}

}  // namespace

bool EnsureStateDir(const std::string& relative) {
  std::string dir = StateDir();
  if (dir.empty()) {
    errno = ENOENT;
    return false;
  }
  // Tested before MakeDirs, because afterwards the directory always exists.
  bool fresh = access((dir + "/registry").c_str(), F_OK) != 0;
  if (!MakeDirs(dir + "/registry")) return false;
  if (fresh) RecordComputerName();
  if (!relative.empty() && !MakeDirs(dir + "/" + relative)) return false;
  return true;
}

}  // namespace plat
