// What the event logger's pages share: the reply wait of a request that the
// back-end answers only after asking the logger, the reading of a "timeOut"
// entry, and the message of each logger reply code.
#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "appfw/ipcmessage.h"
#include "webcfg/framework/loggertimeout.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/pages/loggerpages.h"
#include "webcfg/pages/pages.h"

namespace {

constexpr uint64_t kLeastReplyWait = 4 * kIpcDefaultTimeout;  // 60 s, the pages' usual wait
// The back-end's first second before it reads the queue, per wait.
constexpr uint64_t kFirstSecond = 1;
// Time for the back-end beyond its waits: the queue reads themselves, the
// temporary file and the reply.
constexpr uint64_t kMarginSeconds = 30;

}  // namespace

uint32_t LoggerReplyTimeout(uint32_t budget, uint32_t waits) {
  const uint64_t seconds = (static_cast<uint64_t>(budget) + kFirstSecond) * std::max<uint32_t>(waits, 1) +
                           kMarginSeconds;
  const uint64_t ms = std::max(seconds * 1000, kLeastReplyWait);
  return static_cast<uint32_t>(std::min<uint64_t>(ms, UINT32_MAX));
}

uint32_t AskLogger(StorPages& page, IpcMessage& message, uint32_t waits) {
  return AskStorBaseWithin(page, message, LoggerReplyTimeout(LoggerTimeout(), waits));
}

void LoggerReplyMessage(StorPages&, uint32_t& code) {
  static const uint32_t kMessages[] = {4075, 4076, 4077, 4078, 4079, 4080, 4081, 4082,
                                       4083, 4084, 4085, 4086, 4087, 0,    4089};
  code = code < sizeof kMessages / sizeof kMessages[0] ? kMessages[code] : 4090;
}
