#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

namespace fuzz {

namespace {

int RemoveBelowTop(const char* path, const struct stat*, int, struct FTW* at) {
  if (at->level > 0) ::remove(path);
  return 0;
}

void Empty(const std::string& dir) { nftw(dir.c_str(), RemoveBelowTop, 16, FTW_DEPTH | FTW_PHYS); }

void RemoveBase();

const std::string& Base() {
  static const std::string base = [] {
    std::string path = access("/dev/shm", W_OK) == 0 ? "/dev/shm/ssafuzzXXXXXX" : "/tmp/ssafuzzXXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
      std::perror("fuzz: no scratch directory");
      std::abort();
    }
    setenv("SSA_STATE_DIR", path.c_str(), 1);
    std::atexit(RemoveBase);
    return path;
  }();
  return base;
}

void RemoveBase() { testsupport::RemoveTree(Base()); }

}  // namespace

Scratch::Scratch() { Empty(Base()); }
Scratch::~Scratch() { Empty(Base()); }

const std::string& Scratch::dir() const { return Base(); }

std::string Scratch::Write(const std::string& name, const uint8_t* data, size_t size) const {
  std::string path = dir() + "/" + name;
  testsupport::WriteFile(path, std::string(reinterpret_cast<const char*>(data), size));
  return path;
}

}  // namespace fuzz
