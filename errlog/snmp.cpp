/*
 * Hands alert texts to one SNMP sub-agent through a background thread. SsaSnmpStart resets the
 * trace file and starts PipeStartThread, which creates the listening socket, accepts one client,
 * then sleeps on an auto-reset event and at each wake sends every queued text as one message.
 * SsaSnmpStore appends to a bounded queue and sets the event. g_queueLock guards the queue, client
 * and listener; it is recursive so the drain loop can call QueueRetrieve, QueueStore and
 * LP_PipeSend while holding it. SsaSnmpFinish sets the ending flag, wakes a blocked accept or
 * wait, and joins the thread.
 */
#include "snmp.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/statedir.h"
#include "platform/unixsock.h"

namespace {

// Logged as the error code when send writes fewer bytes than the text or fails without setting
// errno.
constexpr int kWriteFault = 29;

// The queue event: auto-reset.
class AutoEvent {
 public:
  // Several Sets before one Wait merge into a single wake, and a Set with no waiter is kept for
  // the next Wait, so a text stored during a send is not missed.
  void Set() {
    std::lock_guard<std::mutex> l(mu_);
    set_ = true;
    cv_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> l(mu_);
    cv_.wait(l, [&] { return set_; });
    set_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

std::recursive_mutex g_queueLock;  // the queue and the pipe handle
std::recursive_mutex g_traceLock;
std::deque<std::string> g_queue;
int g_client = -1;    // the connected sub-agent
int g_listener = -1;  // the pipe
AutoEvent g_event;
std::atomic<bool> g_started{false};
std::atomic<bool> g_ending{false};
std::thread g_thread;
int g_traceLevel = 0;
std::string g_traceFile = "default.log";

void Trace(const char* tag, int code, const char* text) {
  std::lock_guard<std::recursive_mutex> l(g_traceLock);
  if (FILE* f = std::fopen(g_traceFile.c_str(), "a")) {
    std::fprintf(f, ">> %s - (code:%d) %s\n", tag, code, text);
    std::fclose(f);
  }
}

bool LP_PipeCreate() {
  SnmpLogInfo(0, "LP_PipeCreate Called");
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  // The listener is made once and kept across connections; only SsaSnmpFinish closes it.
  if (g_listener >= 0) return true;
  plat::EnsureStateDir("pipe");
  g_listener = plat::ListenUnix(SnmpPipePath(), SOCK_SEQPACKET, 8);
  if (g_listener < 0) {
    SnmpLogError(errno, "<- Error returned from CreateNamedPipe");
    return false;
  }
  SnmpLogInfo(0, "Pipe Created");
  return true;
}

bool LP_PipeSend(const char* text) {
  SnmpLogInfo(0, "LP_PipeSend Called");
  SnmpLogInfo(0, text);
  // The terminating NUL is sent too, so "abc" goes out as a 4-byte message that the receiver can
  // use as a C string.
  size_t n = std::strlen(text) + 1;
  // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE, and MSG_DONTWAIT keeps
  // send from blocking while the drain loop holds g_queueLock.
  ssize_t wrote = g_client >= 0 ? send(g_client, text, n, MSG_NOSIGNAL | MSG_DONTWAIT) : -1;
  if (wrote != static_cast<ssize_t>(n)) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "<- Error in PipeSend (Success:%d)(bytes to write:%zu)(bytes written:%zd)",
                  wrote >= 0 ? 1 : 0, n, wrote < 0 ? 0 : wrote);
    SnmpLogError(wrote < 0 && errno ? errno : kWriteFault, buf);
    return false;
  }
  SnmpLogInfo(static_cast<int>(wrote), "<- Number of bytes written to client");
  SnmpLogInfo(0, "LP_PipeSend Exiting");
  return true;
}

void LP_PipeConnectAndUse() {
  SnmpLogInfo(0, "LP_PipeConnectAndUse Called");
  int listener;
  {
    std::lock_guard<std::recursive_mutex> l(g_queueLock);
    // The listener is copied under the lock and accept runs without it, so stores are not held up
    // while no client connects; SsaSnmpFinish shuts the listener down to make this accept fail.
    listener = g_listener;
  }
  int client = listener >= 0 ? plat::AcceptAllowed(listener) : -1;
  if (client < 0) {
    if (!g_ending) SnmpLogError(errno, "<- Error returned from ConnectNamedPipe");
    return;
  }
  {
    std::lock_guard<std::recursive_mutex> l(g_queueLock);
    // If SsaSnmpFinish ran between accept and here, keeping the client would leave the thread
    // waiting after Finish's last Set, and its join would not return.
    if (g_ending) {
      ::close(client);
      return;
    }
    g_client = client;
  }
  SnmpLogInfo(0, "Pipe connected");
  for (;;) {
    g_event.Wait();
    std::lock_guard<std::recursive_mutex> l(g_queueLock);
    if (g_client < 0) {
      SnmpLogInfo(0, "Pipe not connected");
      return;
    }
    char text[kSnmpSlotBytes];
    // Each wake drains the whole queue, because several stores may have set the event only once.
    while (QueueRetrieve(text)) {
      if (!LP_PipeSend(text)) {
        // The unsent text goes back at the end of the queue and the event is set, so the next
        // connection sends it at its first Wait; returning lets PipeStartThread close this client.
        QueueStore(text);
        g_event.Set();
        return;
      }
    }
  }
}

void PipeStartThread() {
  SnmpLogInfo(0, "PipeStartThread called");
  while (!g_ending) {
    if (LP_PipeCreate()) {
      LP_PipeConnectAndUse();
      SnmpLogInfo(0, "LP_PipeCreateAndUse Exiting");
      PipeClose();
    }
    if (g_ending) break;
    plat::Sleep(5000);
  }
}

}  // namespace

std::string SnmpPipePath() { return plat::StatePath("pipe/SsaSnmpPipe"); }

void SnmpLogInit(int level, const char* file) {
  std::lock_guard<std::recursive_mutex> l(g_traceLock);
  g_traceLevel = level;
  g_traceFile = file && *file ? file : "default.log";
  if (FILE* f = std::fopen(g_traceFile.c_str(), "w")) {
    std::fputs(">> =================================================\n", f);
    std::fclose(f);
  }
}

void SnmpLogError(int code, const char* text) {
  if (g_traceLevel >= 1) Trace("ERROR", code, text);
}

void SnmpLogInfo(int code, const char* text) {
  if (g_traceLevel >= 2) Trace("INFO ", code, text);
}

int QueueStore(const char* text) {
  SnmpLogInfo(0, "QueueStore Called");
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  if (g_queue.size() >= static_cast<size_t>(kSnmpQueueSlots)) {
    SnmpLogError(0, "Attempt to store when the queue is full");
    return 0;
  }
  std::string s = text ? text : "";
  // A text of 600 characters is stored as its first 511, so it always fits QueueRetrieve's
  // 512-byte buffer with its NUL.
  if (s.size() > kSnmpSlotBytes - 1) s.resize(kSnmpSlotBytes - 1);
  g_queue.push_back(s);
  return 1;
}

int QueueRetrieve(char out[kSnmpSlotBytes]) {
  SnmpLogInfo(0, "QueueRetrieve Called");
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  if (g_queue.empty()) return 0;
  std::memcpy(out, g_queue.front().c_str(), g_queue.front().size() + 1);
  g_queue.pop_front();
  return 1;
}

int PipeClose() {
  SnmpLogInfo(0, "PipeClose Called");
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  if (g_client >= 0) {
    ::shutdown(g_client, SHUT_RDWR);
    ::close(g_client);
    g_client = -1;
  }
  g_event.Set();  // a thread waiting for texts sees the pipe gone
  return 1;
}

int SsaSnmpStart(int traceLevel, const char* traceFile) {
  SnmpLogInit(traceLevel, traceFile);
  SnmpLogInfo(0, "SsaSnmpStart Called");
  // The trace file is reset before this check even on a repeated call; g_started is cleared only
  // by SnmpResetForTest, so a Start after Finish also returns 87.
  if (g_started.exchange(true)) {
    SnmpLogError(87, "SsaSnmpStart called when already started");
    return 87;
  }
  g_ending = false;
  g_thread = std::thread(PipeStartThread);
  return 0;
}

int SsaSnmpStore(const char* text) {
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  if (QueueStore(text)) g_event.Set();
  return 1;
}

int SsaSnmpFinish() {
  SnmpLogInfo(0, "SsaSnmpFinish Called");
  // The thread is ended as well (not only the pipe closed), so that nothing
  // runs into a library that is being taken down.
  g_ending = true;
  {
    std::lock_guard<std::recursive_mutex> l(g_queueLock);
    // shutdown rather than close wakes a blocked accept while the descriptor stays valid for the
    // thread; it is closed only after the join.
    if (g_listener >= 0) ::shutdown(g_listener, SHUT_RDWR);
  }
  PipeClose();
  if (g_thread.joinable()) g_thread.join();
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  if (g_listener >= 0) {
    ::close(g_listener);
    g_listener = -1;
  }
  return 1;
}

void SnmpResetForTest() {
  // Finish runs only if the library was started; clearing the queue and the flag lets the next
  // test call SsaSnmpStart again.
  if (g_started) SsaSnmpFinish();
  std::lock_guard<std::recursive_mutex> l(g_queueLock);
  g_queue.clear();
  g_started = false;
}
