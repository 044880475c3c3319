/*
 * Raises the alerts for a logged event by running the alert command as a child process without a
 * shell and by storing its text for SNMP. It shows a warning box when that command or the
 * predictive-failure record fails. RaiseAlert builds the argument vector with AlertCommandArgs,
 * runs it with RunAlertCommand and, on a nonzero result, puts AlertCommandLine's one-line form in
 * the box. Boxes run on detached threads, counted in shared globals under g_threadsMu, so
 * WaitForPopups can wait for them.
 */
#include "alerts.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "analysis.h"
#include "nls.h"
#include "platform/msgbox.h"
#include "snmp.h"
#include "ssalibrary/pfa.h"

extern char** environ;

namespace {

// Sizes counted with a terminator: Cut keeps at most one less character, so a command line stays
// within 399 characters and a box text within 199.
constexpr size_t kCommandRoom = 400;
constexpr size_t kBoxRoom = 200;

// Set while the one single box shows; the exchange in ShowPopup claims it.
std::atomic<bool> g_singleShowing{false};
// Multiple boxes now showing; ShowPopup never lets more than three run.
std::atomic<int> g_multipleShowing{0};
// Box threads still running, and the word that the last one ended.
std::mutex g_threadsMu;
std::condition_variable g_threadsEnded;
int g_threads = 0;

// Keeps room - 1 characters, e.g. a 450-character line with room 400 keeps 399; shorter strings
// come back unchanged.
std::string Cut(std::string s, size_t room) {
  if (s.size() >= room) s.resize(room - 1);
  return s;
}

}  // namespace

std::vector<std::string> AlertCommandArgs(const std::string& text, const std::string& srn, unsigned level,
                                          uint8_t deviceKind, const char* kind, uint8_t eventType) {
  char atype[16];
  // %04X gives four hex digits, e.g. type 14 gives /ATYPE:000E: eleven characters and a terminator
  // in 16 bytes.
  std::snprintf(atype, sizeof atype, "/ATYPE:%04X", eventType);
  // argv[0] is the program RunAlertCommand looks up along PATH; the TYPE argument joins DSK or DEV
  // with kind, e.g. /TYPE:DSKFLT.
  return {"ALRMSEND",
          "/T:" + text + " (SRN: " + srn + ")",
          "/APP:SSA",
          "/PRI:" + std::to_string(level),
          std::string("/TYPE:") + (deviceKind == kDeviceDisk ? "DSK" : "DEV") + kind,
          atype};
}

std::string AlertCommandLine(const std::vector<std::string>& args) {
  // The form the command line had when a command processor ran it: the
  // text argument in double quotes.
  std::string line;
  for (const auto& a : args) {
    if (!line.empty()) line += ' ';
    // rfind from position 0 only tests the prefix, so only the text argument is quoted: /T:abc
    // becomes /T:"abc".
    if (a.rfind("/T:", 0) == 0)
      line += "/T:\"" + a.substr(3) + "\"";
    else
      line += a;
  }
  return Cut(line, kCommandRoom);
}

int RunAlertCommand(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  // posix_spawnp wants mutable char pointers, so they point into copies that live until the spawn
  // returns.
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A wait broken by a signal is retried; any other error gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal also gives -1, so RaiseAlert treats only exit code 0 as success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void RaiseAlert(const LogRecord& record, const char* kind, unsigned level, uint8_t alertFlags) {
  const std::string srn = FormatSrn(record);
  const uint8_t type = record.Type();
  // Types 1 to kEventTypeCount choose message 5 + 2 × type, e.g. type 3 gives message 11; any
  // other type takes one shared message.
  const char* text = type >= 1 && type <= kEventTypeCount ? Msg(5 + 2 * type) : Msg(MSG_AlertAbove23);
  if (alertFlags & kAlertCommand) {
    // The text comes from the message file: it travels as one argument and
    // never reaches a command processor.
    auto args = AlertCommandArgs(text, srn, level, record.DeviceKind(), kind, type);
    if (RunAlertCommand(args) != 0) {
      std::string box = FormatLogTime(record.Time(), 38) + "\n" +
                        NLS_Format(Msg(MSG_AlertFailed), {AlertCommandLine(args).c_str()});
      ShowPopupText(Cut(box, kBoxRoom));
    }
  }
  if (alertFlags & kAlertSnmp) {
    std::string message = std::string(text) + " (SRN: " + srn + ")";
    SsaSnmpStore(message.c_str());
  }
}

int MatchPopupFilter(uint8_t type, const uint8_t* data, uint8_t deviceKind, const std::vector<PopupPattern>& patterns,
                     unsigned* level) {
  if ((deviceKind == kDeviceDisk && (type == 1 || type == 14)) ||
      (deviceKind == kDeviceAdapter && (data[0] >> 4) == 0) || type > kEventTypeCount) {
    *level = 0;
    return 1;
  }
  if (patterns.empty()) return 0;
  char key[8];
  if (deviceKind == kDeviceAdapter)
    std::snprintf(key, sizeof key, "%X%02X%02X", data[0] & 0x0F, data[1], data[2]);
  else
    std::snprintf(key, sizeof key, "1%2.2X%2.2X", data[20], data[21]);
  for (const PopupPattern& p : patterns) {
    bool match = true;
    // Each of the first five pattern characters must equal the key's or be '?'; the first matching
    // pattern wins, so list order decides the level.
    for (int i = 0; i < 5 && match; ++i) match = p.pattern[i] == '?' || p.pattern[i] == key[i];
    if (match) {
      *level = p.level;
      return 1;
    }
  }
  return 0;
}

int PfaRecordReport(const char serial[kSerialLength], const char* timeText) {
  Pfa pfa;
  if (pfa.GetErrorFlag()) return -1;
  // The record's serial has no terminator, so the string of exactly kSerialLength bytes supplies
  // one.
  std::string key(serial, kSerialLength);
  return pfa.SetDetail(key.c_str(), timeText) == 1 ? 0 : -1;
}

void RecordPfaEvent(const LogRecord& record) {
  const uint8_t* d = record.Data();
  // Only data with bit 0 of byte 2 set, byte 12 equal to ']' and byte 13 zero is recorded; any
  // other record returns at once.
  if (!((d[2] & 1) && d[12] == ']' && d[13] == 0)) return;
  char seconds[24];
  std::snprintf(seconds, sizeof seconds, "%li", static_cast<long>(record.Time()));
  if (PfaRecordReport(record.Serial(), seconds) != 0) {
    std::string serial(record.Serial(), kSerialLength);
    std::string when = FormatLogTime(record.Time(), 38);
    std::string box = when + "\n" + NLS_Format(Msg(MSG_PfaNotRecorded), {when.c_str(), serial.c_str()});
    ShowPopupText(Cut(box, kBoxRoom));
  }
}

bool ShowPopup(const std::string& text, uint32_t style, int multiple) {
  if (multiple) {
    // fetch_add reserves a slot first; a fourth request sees 3, gives its slot back and is
    // dropped.
    if (g_multipleShowing.fetch_add(1) >= 3) {
      g_multipleShowing.fetch_sub(1);
      return false;
    }
  } else if (g_singleShowing.exchange(true)) {
    return false;
  }
  // The box thread owns copies of the text and the caption: the worker may
  // free the messages while a box is still showing.
  std::string caption = Msg(MSG_Caption);
  {
    std::lock_guard<std::mutex> l(g_threadsMu);
    // Counted before the thread starts, so WaitForPopups cannot see zero while a started box is
    // pending.
    ++g_threads;
  }
  std::thread([text, caption, style, multiple] {
    plat::MessageBeep(plat::MB_ICONINFORMATION);
    plat::MessageBox(text, caption, style);
    if (multiple)
      g_multipleShowing.fetch_sub(1);
    else
      g_singleShowing = false;
    std::lock_guard<std::mutex> l(g_threadsMu);
    // The last thread to end wakes WaitForPopups.
    if (--g_threads == 0) g_threadsEnded.notify_all();
  }).detach();
  return true;
}

void ShowPopupText(const std::string& text) {
  ShowPopup(text, plat::MB_SERVICE_NOTIFICATION | plat::MB_SETFOREGROUND | plat::MB_ICONWARNING, 0);
}

void WaitForPopups() {
  std::unique_lock<std::mutex> l(g_threadsMu);
  // Returns after five seconds even while boxes still show; the predicate guards against spurious
  // wakeups.
  g_threadsEnded.wait_for(l, std::chrono::seconds(5), [] { return g_threads == 0; });
}
