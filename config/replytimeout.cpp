/*
 * Keeps the reply timeout in a global and stores it as decimal text in a file beside the
 * executable, or in the current directory when that directory is unknown. Loading raises a value
 * below kLeastReplyTimeout and then may take the file's value. Saving goes through an atomic file.
 */
#include "replytimeout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "nls.h"
#include "platform/atomicfile.h"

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
  // At most two digits are read. The third byte stays zero, so strtol sees a terminated string,
  // and a value below the least is ignored.
  char digits[3] = {};
  const size_t n = std::fread(digits, 1, 2, f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || n == 0) return;
  const long value = std::strtol(digits, nullptr, 10);
  if (value >= kLeastReplyTimeout) ReplyTimeout = static_cast<uint32_t>(value);
}

int SaveReplyTimeout() {
  // A new file replaces the old one only when written whole.
  plat::AtomicFile file;
  plat::AtomicFileOptions options;
  options.mode = 0666;
  if (!file.Open(ReplyTimeoutPath(), options)) return file.Error();
  std::fprintf(file.Stream(), "%d", static_cast<int>(ReplyTimeout));
  return file.Commit() ? 1 : file.Error();
}
