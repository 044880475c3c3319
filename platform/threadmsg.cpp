/*
 * Keeps one message queue per thread, found by kernel thread id in a process-wide table with its
 * own mutex, while each queue has its own mutex and condition variable. A thread's queue is made
 * by OwnQueue on its first read or quit post and entered in the table, and a thread_local owner
 * takes the entry out when the thread ends. A poster looks the queue up under the table lock,
 * keeps a shared_ptr to it, then pushes under the queue's lock and wakes one waiter.
 */
#include "threadmsg.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

#include "clock.h"
#include "errors.h"

namespace plat {

namespace {

constexpr long kErrInvalidThreadId = 1444;

struct Queue {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<MSG> messages;
};

struct Queues {
  std::mutex mu;
  std::map<uint32_t, std::shared_ptr<Queue>> byThread;
};

Queues& All() {
  // Allocated once and never freed, so the ThreadQueue destructors of threads that end while
  // statics are being destroyed still find a live table.
  static Queues* q = new Queues;
  return *q;
}

// Owns the calling thread's queue and takes it out of the table when the
// thread ends.
struct ThreadQueue {
  std::shared_ptr<Queue> queue;
  uint32_t tid = 0;
  ~ThreadQueue() {
    if (!queue) return;
    std::lock_guard<std::mutex> l(All().mu);
    auto it = All().byThread.find(tid);
    // Erases only when the entry still is this queue, because a later thread given the same kernel
    // id may already have put its own queue there.
    if (it != All().byThread.end() && it->second == queue) All().byThread.erase(it);
  }
};

Queue& OwnQueue() {
  thread_local ThreadQueue mine;
  if (!mine.queue) {
    mine.queue = std::make_shared<Queue>();
    mine.tid = GetCurrentThreadId();
    std::lock_guard<std::mutex> l(All().mu);
    All().byThread[mine.tid] = mine.queue;
  }
  return *mine.queue;
}

void Push(Queue& q, const MSG& m) {
  std::lock_guard<std::mutex> l(q.mu);
  q.messages.push_back(m);
  q.cv.notify_one();
}

}  // namespace

uint32_t GetCurrentThreadId() {
  // Cached per thread, so the system call runs once for each thread.
  thread_local uint32_t tid = static_cast<uint32_t>(syscall(SYS_gettid));
  return tid;
}

int GetMessageA(MSG* msg, void*, uint32_t, uint32_t) {
  Queue& q = OwnQueue();
  std::unique_lock<std::mutex> l(q.mu);
  // The predicate keeps a spurious wakeup from reaching front() on an empty deque.
  q.cv.wait(l, [&] { return !q.messages.empty(); });
  MSG m = q.messages.front();
  q.messages.pop_front();
  if (msg) *msg = m;
  // WM_QUIT is copied out and removed like any other message; only the return value sets it apart.
  return m.message == WM_QUIT ? 0 : 1;
}

int PeekMessageA(MSG* msg, void*, uint32_t, uint32_t, uint32_t removeFlag) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> l(q.mu);
  if (q.messages.empty()) return 0;
  if (msg) *msg = q.messages.front();
  if (removeFlag & PM_REMOVE) q.messages.pop_front();
  return 1;
}

int PostThreadMessageA(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> l(All().mu);
    auto it = All().byThread.find(threadId);
    if (it != All().byThread.end()) q = it->second;
  }
  if (!q) {
    SetLastError(kErrInvalidThreadId);
    return 0;
  }
  MSG m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = GetTickCount();
  Push(*q, m);
  return 1;
}

void PostQuitMessage(int exitCode) {
  MSG m;
  m.message = WM_QUIT;
  m.wParam = static_cast<uintptr_t>(exitCode);
  m.time = GetTickCount();
  // Creates the caller's queue if it has none, so the quit is never dropped.
  Push(OwnQueue(), m);
}

}  // namespace plat
