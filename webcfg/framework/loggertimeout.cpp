#include "webcfg/framework/loggertimeout.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/atomicfile.h"
#include "webcfg/framework/storpages.h"

namespace {

constexpr const char* kTimeoutFile = "ssatout.bin";
std::atomic<uint32_t> g_timeout{kDefaultLoggerTimeout};

uint32_t Clamp(uint32_t seconds) { return std::clamp(seconds, kMinLoggerTimeout, kMaxLoggerTimeout); }

constexpr uint32_t kLoggerPage = 15;
constexpr uint32_t kCtrlFileButton = 3023;

// The budget is one of the logger's settings: it takes the level that the
// logger page's "Ctrl file" button asks.
uint8_t SettingsLevel() {
  for (const PageButton& b : PageTable[kLoggerPage].buttons)
    if (b.textId == kCtrlFileButton) return b.access;
  return 0xFF;
}

}  // namespace

uint32_t LoggerTimeout() { return g_timeout.load(); }

void ReadLoggerTimeout() {
  std::ifstream in(kTimeoutFile, std::ios::binary);
  unsigned char b[4];
  if (!in || !in.read(reinterpret_cast<char*>(b), 4)) {
    g_timeout = kDefaultLoggerTimeout;
    return;
  }
  g_timeout = Clamp(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
}

uint32_t WriteLoggerTimeout(StorPages& page, uint32_t seconds) {
  uint32_t value = Clamp(seconds);
  // Written beside and renamed over the old file, so that a page reading it
  // at the same time sees the old value or the new one, never a part, and a
  // failed write leaves the old value. An existing file that this process
  // may not write keeps its value.
  plat::AtomicFile file;
  plat::AtomicFileOptions options;
  options.mode = 0666;
  if (!file.Open(kTimeoutFile, options)) {
    page.AddMessage(kTimeoutFileOpenFailed, kMessageError, kClassString, nullptr);
    return kTimeoutFileOpenFailed;
  }
  unsigned char b[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  std::fwrite(b, 1, 4, file.Stream());
  if (!file.Commit()) {
    page.AddMessage(kTimeoutFileWriteFailed, kMessageError, kClassString, nullptr);
    return kTimeoutFileWriteFailed;
  }
  g_timeout = value;
  return 0;
}

uint32_t TimeoutEntry(const char* text) {
  errno = 0;
  const long long value = std::strtoll(text, nullptr, 10);
  // A number beyond 64 bits reads as the nearer end, which the bounds take.
  if (value < static_cast<long long>(kMinLoggerTimeout)) return kMinLoggerTimeout;
  if (value > static_cast<long long>(kMaxLoggerTimeout)) return kMaxLoggerTimeout;
  return static_cast<uint32_t>(value);
}

uint32_t SaveTimeoutEntry(StorPages& page, const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  const uint32_t seconds = TimeoutEntry(text);
  if (seconds == LoggerTimeout()) return 0;
  if (page.LoggedLevel() < SettingsLevel()) {
    page.AddMessage(kTimeoutNotPrivileged, kMessageError, kClassString, nullptr);
    return kTimeoutNotPrivileged;
  }
  return WriteLoggerTimeout(page, seconds);
}
