/*
 * Sends requests to the event logger through the proxy event queue and waits for the reply there.
 * EventLoggerRequest builds a LoggerRequest with a function code and a fresh id, then fills the
 * fields of its sub-command. It passes the request to SendLoggerRequest, which puts it in the
 * queue and reads items from the put's newest number onward until one has the expected reply type
 * and the same id. The file also starts the logger service, creates a new temporary file in the
 * working directory, and splits a dotted list of fix keys.
 */
#include "base/logger_client.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "errlog/requestid.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/service.h"
#include "ssalibrary/transaction.h"

namespace {

constexpr uint32_t kQueueNode = 1;
constexpr uint8_t kRecordKind = 16;
constexpr int16_t kNoItemYet = -399;
constexpr int16_t kItemsLost = -400;
constexpr uint32_t kDeliveredAt = 8;  // the item inside the queue status buffer
constexpr uint32_t kReloadNameBytes = 120;
constexpr uint32_t kReloadWord = 128;
constexpr uint32_t kTempNames = 100000;

const char kLoggerService[] = "DOZIzuDiroru";

}  // namespace

LoggerRequest LoggerRequest::Make(int32_t function) {
  LoggerRequest r;
  r.PutU32(kReqFunction, static_cast<uint32_t>(function));
  r.PutU32(kReqId, NewLoggerRequestId());
  return r;
}

int32_t LoggerRequest::Function() const { return static_cast<int32_t>(plat::LoadLE32(bytes + kReqFunction)); }
uint32_t LoggerRequest::Id() const { return plat::LoadLE32(bytes + kReqId); }
uint32_t LoggerRequest::Code() const { return plat::LoadLE32(bytes + kReqData); }
void LoggerRequest::PutU32(uint32_t at, uint32_t value) { plat::StoreLE32(bytes + at, value); }

bool LoggerRequest::PutName(uint32_t at, const std::string& text) {
  // The text and its NUL must end before kItemDeliveredBytes, so 10 bytes left allow at most 9
  // characters.
  if (at >= kItemDeliveredBytes || text.size() + 1 > kItemDeliveredBytes - at) return false;
  std::memcpy(bytes + at, text.c_str(), text.size() + 1);
  return true;
}

int32_t ExpectedReplyType(int32_t function) {
  switch (function) {
    case kFnRunning: return kFnRunningReply;
    case kFnAnalyse: return kFnAnalyseReply;
    case kFnView: return kFnViewReply;
    case kFnFix: return kFnFixReply;
    case kFnReload: return kFnReloadReply;
    case kFnClear: return kFnClearReply;
    case kFnLinkCheck: return kFnLinkCheckReply;
    // kFnStop and any unknown function have no reply type.
    default: return kNoReply;
  }
}

uint32_t SendLoggerRequest(const LoggerRequest& request, LoggerRequest* reply, int32_t expectedType,
                           uint32_t* queueStatus, uint32_t budget) {
  // The budget is spent at up to 5 per wait below. With a budget of 12 the waits are 5, 5 and 2,
  // and the next empty read ends the loop.
  if (budget > kMaxLoggerWait) budget = kMaxLoggerWait;
  *queueStatus = 0;
  uint32_t newest = 0;
  int16_t failing = 0;
  const int32_t put = Transaction::ProxyPutEvent(request.bytes, kLoggerRequestSize, newest, failing);
  // A stop that did not get into the queue ends here; any other request
  // reads all the same (its reply may still come).
  if (put != kTrxOk && request.Function() == kFnStop) return static_cast<uint32_t>(put);

  uint8_t parm[12] = {};
  uint8_t status[kDeliveredAt + kItemDeliveredBytes];
  // Reading starts at the number the put reported as newest.
  int32_t wanted = static_cast<int32_t>(newest);
  parm[4] = kRecordKind;
  Transaction read(kQueueNode, nullptr, 2, 110, 8);
  read.SetParameterDdr(parm, sizeof parm);
  read.SetStatusDdr(status, sizeof status);

  plat::Sleep(1000);
  int foreign = 0;
  bool lastFailed = true;
  for (;;) {
    plat::StoreLE32(parm, static_cast<uint32_t>(wanted));
    std::memset(status, 0, sizeof status);
    // The queue's newest item before the read: an item that comes after it,
    // the reply among them, ends a wait for one. (Items of other kinds may
    // stand past the one wanted, so the wanted number does not tell.)
    const int32_t newestBefore = plat::ProxyQueueNumber();
    const int32_t rc = read.Execute(failing);
    *queueStatus = plat::LoadLE32(status);
    lastFailed = rc != kTrxOk;
    if (rc == kTrxApplicationFailure && failing == kNoItemYet) {
      // With the budget spent, the loop ends with lastFailed set, so the result is
      // kStatusNoAnswer.
      if (budget == 0) break;
      const uint32_t wait = budget >= 5 ? 5 : budget;
      budget -= wait;
      // The reply, when it comes, ends the wait.
      plat::WaitForProxyQueue(newestBefore, wait * 1000);
      continue;
    }
    if (rc == kTrxApplicationFailure && failing == kItemsLost) {
      // An item number that is gone is passed over by moving to the next one.
      ++wanted;
      continue;
    }
    if (rc != kTrxOk) break;
    const uint8_t* item = status + kDeliveredAt;
    if (expectedType != kNoReply && static_cast<int32_t>(plat::LoadLE32(item + kReqFunction)) == expectedType &&
        plat::LoadLE32(item + kReqId) == request.Id()) {
      if (reply) {
        *reply = LoggerRequest{};
        std::memcpy(reply->bytes, item, kItemDeliveredBytes);
      }
      return 0;
    }
    // Up to kMaxForeignItems items that do not match are passed over, and the next one ends the
    // loop with kStatusForeignItems. A request with kNoReply never matches, so it never returns 0.
    if (foreign == kMaxForeignItems) break;
    ++foreign;
    ++wanted;
  }
  return lastFailed ? kStatusNoAnswer : kStatusForeignItems;
}

uint32_t EventLoggerRequest(int32_t subCommand, uint32_t valueA, const std::string& text, uint32_t valueB,
                            uint32_t time, uint32_t* answer, uint32_t budget) {
  *answer = 0;
  const int32_t expected = ExpectedReplyType(subCommand);
  // A sub-command with no reply type, other than kFnStop, is refused before anything is sent.
  if (expected == kNoReply && subCommand != kFnStop) return kStatusSubCommand;
  LoggerRequest r = LoggerRequest::Make(subCommand);
  // A time of 0 means the current time.
  const uint32_t when = time ? time : static_cast<uint32_t>(plat::Time());
  switch (subCommand) {
    case kFnAnalyse:
      r.PutU32(kAnaType, valueA);
      r.PutU32(kAnaTime, when);
      r.PutU32(kAnaHours, valueB);
      if (!r.PutName(kAnaFile, text)) return kStatusWorkingDir;
      break;
    case kFnView:
      r.PutU32(kViewTime, when);
      r.PutU32(kViewDirection, valueA);
      if (!r.PutName(kViewFile, text)) return kStatusWorkingDir;
      break;
    case kFnFix: {
      std::string key = text.substr(0, kSerialLength);
      // The fix key is cut, or padded with spaces, to kSerialLength bytes and copied with no NUL.
      key.resize(kSerialLength, ' ');
      std::memcpy(r.bytes + kFixSerial, key.data(), kSerialLength);
      break;
    }
    case kFnReload: {
      // The name with its NUL, cut to 120 bytes: a longer one arrives
      // without its end and the logger refuses it.
      const size_t n = text.size() + 1 < kReloadNameBytes ? text.size() + 1 : kReloadNameBytes;
      std::memcpy(r.bytes + kReloadFile, text.c_str(), n);
      r.PutU32(kReloadWord, 0);
      break;
    }
    default:
      break;
  }
  LoggerRequest reply;
  uint32_t queueStatus = 0;
  const uint32_t status = SendLoggerRequest(r, &reply, expected, &queueStatus, budget);
  *answer = status == 0 ? reply.Code() : queueStatus;
  return status;
}

uint32_t StartEventLogger() {
  plat::ScHandle manager = plat::OpenSCManager(nullptr, nullptr, plat::SC_MANAGER_CONNECT);
  // The result is 0, or the platform's last error for the step that failed.
  if (!manager) return static_cast<uint32_t>(plat::LastError());
  uint32_t result = 0;
  plat::ScHandle service =
      plat::OpenService(manager, kLoggerService, plat::SERVICE_QUERY_STATUS | plat::SERVICE_START);
  if (!service) {
    result = static_cast<uint32_t>(plat::LastError());
  } else if (!plat::StartService(service)) {
    result = static_cast<uint32_t>(plat::LastError());
  } else {
    plat::ServiceStatus st;
    // After a successful start, the state is polled up to 12 times, 500 ms apart. A service still
    // not running after that still returns 0.
    for (int i = 0; i < 12 && plat::QueryServiceStatus(service, &st) && st.currentState != plat::SERVICE_RUNNING; ++i)
      plat::Sleep(500);
  }
  if (service) plat::CloseServiceHandle(service);
  plat::CloseServiceHandle(manager);
  return result;
}

uint32_t MakeTempFile(std::string& name, size_t dirMax) {
  name.clear();
  char* cwd = getcwd(nullptr, 0);
  // getcwd with a null buffer allocates the path. Only a memory shortage is reported as
  // kStatusTempName.
  if (!cwd) return errno == ENOMEM ? kStatusTempName : kStatusWorkingDir;
  const std::string dir = cwd;
  std::free(cwd);
  if (dir.size() > dirMax) return kStatusWorkingDir;
  // Names SSA<n>.tmp with n below kTempNames are tried from a random start, wrapping to 0, until
  // every number has been tried once.
  uint32_t n = static_cast<uint32_t>(std::rand()) % kTempNames;
  for (uint32_t tried = 0; tried < kTempNames; ++tried, ++n) {
    if (n >= kTempNames) n = 0;
    std::string candidate = dir + "/SSA" + std::to_string(n) + ".tmp";
    // O_EXCL makes the open fail with EEXIST on a name already in use, so a returned name belongs
    // to a file this call created.
    int fd = open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a name in use is worth another number.
      if (errno == EEXIST) continue;
      return kStatusWorkingDir;
    }
    const bool written = write(fd, " ", 1) == 1;
    close(fd);
    if (!written) {
      // A failed one-byte write removes the new file before returning.
      unlink(candidate.c_str());
      return kStatusWorkingDir;
    }
    name = candidate;
    return 0;
  }
  return kStatusWorkingDir;
}

std::vector<std::string> SplitFixKeys(const char* text, size_t length) {
  std::vector<std::string> keys;
  const size_t end = text ? strnlen(text, length) : 0;
  size_t at = 0;
  while (at < end) {
    size_t n = 0;
    while (at + n < end && n < kSerialLength && text[at + n] != '.') ++n;
    keys.emplace_back(text + at, n);
    at += n + 1;  // the separator, or the character after 15
  }
  return keys;
}
