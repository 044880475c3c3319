#include "replytimeout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "nls.h"

uint32_t ReplyTimeout = 9;

namespace {
constexpr char kFileName[] = "rirara.txt";
}

std::string ReplyTimeoutPath() {
  char* directory = nullptr;
  if (FindExecutableDirectory(&directory) == 1 && directory && *directory) return std::string(directory) + "/" + kFileName;
  return kFileName;
}

void LoadReplyTimeout() {
  if (ReplyTimeout >= kLeastReplyTimeout) return;
  ReplyTimeout = kLeastReplyTimeout;
  FILE* f = std::fopen(ReplyTimeoutPath().c_str(), "r");
  if (!f) return;
  char digits[3] = {};
  const size_t n = std::fread(digits, 1, 2, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || n == 0) return;
  const long value = std::strtol(digits, nullptr, 10);
  if (value >= kLeastReplyTimeout) ReplyTimeout = static_cast<uint32_t>(value);
}

int SaveReplyTimeout() {
  const std::string path = ReplyTimeoutPath();
  const std::string temporary = path + ".new";
  FILE* f = std::fopen(temporary.c_str(), "w");
  if (!f) return errno ? errno : EIO;
  const bool written = std::fprintf(f, "%d", static_cast<int>(ReplyTimeout)) > 0;
  const bool flushed = std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  const int error = errno ? errno : EIO;
  if (std::fclose(f) != 0 || !written || !flushed) {
    std::remove(temporary.c_str());
    return error;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int e = errno;
    std::remove(temporary.c_str());
    return e ? e : EIO;
  }
  return 1;
}
