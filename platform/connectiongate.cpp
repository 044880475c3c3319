#include "platform/connectiongate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/clock.h"

namespace plat {

namespace {

constexpr size_t kReceiveChunk = 16384;
constexpr uint64_t kCloseMs = 500;
constexpr size_t kCloseDrainBytes = 65536;
constexpr uint64_t kAcceptPauseMs = 10;
constexpr uint32_t kClientEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;

uint64_t NowMs() { return GetClock().SteadyMs(); }

bool Watch(int epoll, SOCKET s, uint32_t events, int operation = EPOLL_CTL_ADD) {
  epoll_event e{};
  e.events = events;
  e.data.fd = s;
  return epoll_ctl(epoll, operation, s, &e) == 0;
}

bool Ended(uint32_t events) { return (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0; }

}  // namespace

ConnectionGate::ConnectionGate(const GateOptions& options) : options_(options) {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0 || pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = errno;
    return;
  }
  SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s == INVALID_SOCKET) {
    error_ = errno;
    return;
  }
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Answers go out as they are written; the connections take the setting
  // over from the listener, without a call each.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(options_.port);
  local.sin_addr.s_addr = options_.address;
  // The system's usual queue: under many clients at once a short one drops
  // connection attempts, which the clients then retry only after a second.
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(s, SOMAXCONN) != 0 ||
      !Watch(epoll_, s, EPOLLIN) || !Watch(epoll_, wake_[0], EPOLLIN)) {
    error_ = errno;
    ::close(s);
    return;
  }
  listener_ = s;
  socklen_t length = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0) port_ = ntohs(local.sin_port);
}

ConnectionGate::~ConnectionGate() {
  for (auto& [socket, entry] : entries_) ::close(socket);
  for (ClientRequest& r : ready_) ::close(r.socket);
  for (SOCKET s : closing_) ::close(s);
  if (listener_ != INVALID_SOCKET) ::close(listener_);
  for (int fd : {wake_[0], wake_[1], epoll_})
    if (fd >= 0) ::close(fd);
}

uint32_t ConnectionGate::LocalAddress(SOCKET socket) const {
  if (options_.address != 0) return ntohl(options_.address);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET) return 0;
  return ntohl(local.sin_addr.s_addr);
}

void ConnectionGate::Stop() {
  stopping_ = true;
  if (wake_[1] >= 0) {
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
  }
}

void ConnectionGate::Close(SOCKET socket) {
  if (socket == INVALID_SOCKET) return;
  // The thread that runs the loop, between two calls of Next, closes it
  // itself.
  if (std::this_thread::get_id() == loopThread_) {
    Finish(socket);
    return;
  }
  // The client sees the end of its answer now, not when the loop next runs.
  ::shutdown(socket, SHUT_WR);
  {
    std::lock_guard<std::mutex> hold(closingLock_);
    try {
      closing_.push_back(socket);
    } catch (const std::bad_alloc&) {
      ::close(socket);
      return;
    }
  }
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
}

void ConnectionGate::Forget(SOCKET socket, bool close) {
  auto it = entries_.find(socket);
  if (it != entries_.end()) {
    if (it->second.kind == Kind::kRequest) --requestsWaiting_;
    entries_.erase(it);
  }
  // Closing the socket takes it off the watch list too.
  if (close) ::close(socket);
  else epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
}

void ConnectionGate::Finish(SOCKET socket) {
  // The request was whole when it was answered, so a client has nothing
  // more to send: what is still unread (the end of a body, a stray line
  // end) is read, so that closing does not reset the connection, and the
  // connection is closed at once without waiting for the client's end.
  char sink[4096];
  for (size_t drained = 0; drained <= kCloseDrainBytes;) {
    const ssize_t n = ::recv(socket, sink, sizeof sink, MSG_DONTWAIT);
    if (n > 0) {
      drained += static_cast<size_t>(n);
      // A short read took all there was.
      if (static_cast<size_t>(n) < sizeof sink) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  Forget(socket, true);
}

void ConnectionGate::DropOldestRequest() {
  while (!requestExpiry_.empty()) {
    const Expiry e = requestExpiry_.front();
    requestExpiry_.pop_front();
    auto it = entries_.find(e.socket);
    if (it != entries_.end() && it->second.serial == e.serial) {
      // Dropped requests get no answer; what they sent is of no interest.
      Forget(e.socket, true);
      return;
    }
  }
}

void ConnectionGate::Accept(uint64_t now) {
  // One connection a report: the listener is reported again while more
  // wait, and a last try that finds none costs a call per connection.
  for (;;) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    SOCKET s = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s == INVALID_SOCKET) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE) {
        // Out of descriptors: the client that has waited longest makes room;
        // with none waiting, accepting pauses briefly.
        if (requestsWaiting_ > 0) {
          DropOldestRequest();
          continue;
        }
        Watch(epoll_, listener_, 0, EPOLL_CTL_MOD);
        acceptPausedUntil_ = now + kAcceptPauseMs;
      }
      return;
    }
    if (requestsWaiting_ >= kMaxClients) DropOldestRequest();
    const uint64_t serial = ++serial_;
    try {
      // A number closed behind the gate's back may come again: the new
      // connection takes its place.
      auto old = entries_.find(s);
      if (old != entries_.end()) {
        if (old->second.kind == Kind::kRequest) --requestsWaiting_;
        entries_.erase(old);
      }
      entries_.emplace(s, Entry{Kind::kRequest, ntohl(peer.sin_addr.s_addr), serial, 0, std::string()});
      requestExpiry_.push_back(Expiry{now + options_.requestMs, s, serial});
    } catch (const std::bad_alloc&) {
      entries_.erase(s);
      ::close(s);
      return;
    }
    ++requestsWaiting_;
    // A request usually follows its connection at once; only one that is
    // not all there yet is watched for the rest.
    Receive(s, entries_.at(s), 0);
    auto it = entries_.find(s);
    if (it != entries_.end() && it->second.kind == Kind::kRequest && !WatchEntry(s, it->second)) Forget(s, true);
    return;
  }
}

bool ConnectionGate::WatchEntry(SOCKET socket, Entry& entry) {
  if (entry.watched) return true;
  entry.watched = Watch(epoll_, socket, kClientEvents);
  return entry.watched;
}

void ConnectionGate::Receive(SOCKET socket, Entry& entry, uint32_t events) {
  Framing framing = Framing::kIncomplete;
  bool ended = Ended(events);
  try {
    if (options_.leaveInSocket) {
      // Most requests fit one chunk; a larger one is looked at whole.
      char chunk[kReceiveChunk];
      ssize_t n = ::recv(socket, chunk, sizeof chunk, MSG_PEEK);
      if (n == static_cast<ssize_t>(sizeof chunk)) {
        int available = 0;
        if (ioctl(socket, FIONREAD, &available) != 0) available = 0;
        const size_t want = std::min(static_cast<size_t>(available), options_.maxRequest + 1);
        entry.bytes.resize(std::max(want, sizeof chunk));
        n = ::recv(socket, entry.bytes.data(), entry.bytes.size(), MSG_PEEK);
        entry.bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
      } else if (n > 0) {
        entry.bytes.assign(chunk, static_cast<size_t>(n));
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) ended = true;
      if (n == 0) ended = true;
      if (!entry.bytes.empty()) framing = options_.frame(entry.bytes);
      if (entry.bytes.size() > options_.maxRequest) framing = Framing::kRefused;
    } else {
      char chunk[kReceiveChunk];
      for (;;) {
        const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
        if (n > 0) {
          entry.bytes.append(chunk, static_cast<size_t>(n));
          framing = options_.frame(entry.bytes);
          if (framing != Framing::kIncomplete) break;
          if (entry.bytes.size() > options_.maxRequest) {
            framing = Framing::kRefused;
            break;
          }
          continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        ended = true;  // closed or failed before the request was whole
        break;
      }
    }
    if (framing == Framing::kComplete) {
      ready_.push_back(ClientRequest{socket, entry.peer, std::move(entry.bytes)});
      // A connection watched for the rest of its request stays watched while
      // it is answered; what it reports meanwhile waits for Close.
      entry.kind = Kind::kAnswering;
      entry.serial = ++serial_;  // its request's deadline no longer applies
      entry.bytes = std::string();
      --requestsWaiting_;
      return;
    }
  } catch (const std::bad_alloc&) {
    framing = Framing::kRefused;
  }
  // A client that has stopped sending before its request was whole never
  // completes it.
  if (ended) Forget(socket, true);
  else if (framing == Framing::kRefused) Refuse(socket, NowMs());
}

void ConnectionGate::Drain(SOCKET socket, Entry& entry) {
  char sink[4096];
  for (;;) {
    const ssize_t n = ::recv(socket, sink, sizeof sink, 0);
    if (n > 0) {
      entry.drained += static_cast<size_t>(n);
      if (entry.drained <= kCloseDrainBytes) continue;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    }
    Forget(socket, true);
    return;
  }
}

void ConnectionGate::StartClosing(SOCKET socket, uint64_t now) {
  const uint64_t serial = ++serial_;
  auto it = entries_.find(socket);
  try {
    if (it != entries_.end()) {
      it->second = Entry{Kind::kClosing, 0, serial, 0, std::string(), it->second.watched};
    } else {
      it = entries_.emplace(socket, Entry{Kind::kClosing, 0, serial, 0, std::string()}).first;
    }
    if (!WatchEntry(socket, it->second)) {
      Forget(socket, true);
      return;
    }
    closeExpiry_.push_back(Expiry{now + kCloseMs, socket, serial});
  } catch (const std::bad_alloc&) {
    Forget(socket, true);
    return;
  }
  // The client may have closed its side already: that was reported while
  // the answer was written, and is not reported again.
  Drain(socket, it->second);
}

void ConnectionGate::Refuse(SOCKET socket, uint64_t now) {
  // Closed like an answered connection, so that the client sees the
  // connection end rather than reset.
  auto it = entries_.find(socket);
  if (it != entries_.end() && it->second.kind == Kind::kRequest) {
    it->second.kind = Kind::kAnswering;
    --requestsWaiting_;
  }
  ::shutdown(socket, SHUT_WR);
  StartClosing(socket, now);
}

void ConnectionGate::TakeClosing() {
  std::vector<SOCKET> sockets;
  {
    std::lock_guard<std::mutex> hold(closingLock_);
    sockets.swap(closing_);
  }
  for (SOCKET s : sockets) Finish(s);
}

void ConnectionGate::Expire(std::deque<Expiry>& queue, uint64_t now) {
  while (!queue.empty() && queue.front().at <= now) {
    const Expiry e = queue.front();
    queue.pop_front();
    auto it = entries_.find(e.socket);
    if (it == entries_.end() || it->second.serial != e.serial) continue;
    // An overdue request is dropped unanswered; a closing connection ends.
    if (it->second.kind == Kind::kRequest) Refuse(e.socket, now);
    else Forget(e.socket, true);
  }
}

int ConnectionGate::WaitMs(uint64_t now) {
  uint64_t next = UINT64_MAX;
  for (std::deque<Expiry>* queue : {&requestExpiry_, &closeExpiry_}) {
    // Entries that left before their time are passed over.
    while (!queue->empty()) {
      auto it = entries_.find(queue->front().socket);
      if (it != entries_.end() && it->second.serial == queue->front().serial) break;
      queue->pop_front();
    }
    if (!queue->empty()) next = std::min(next, queue->front().at);
  }
  if (acceptPausedUntil_ != 0) next = std::min(next, acceptPausedUntil_);
  if (next == UINT64_MAX) return -1;
  return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 60000));
}

bool ConnectionGate::Next(ClientRequest& out) {
  loopThread_ = std::this_thread::get_id();
  epoll_event events[64];
  while (!stopping_ && Valid()) {
    if (!ready_.empty()) {
      out = std::move(ready_.front());
      ready_.pop_front();
      return true;
    }
    uint64_t now = NowMs();
    TakeClosing();
    Expire(requestExpiry_, now);
    Expire(closeExpiry_, now);
    if (acceptPausedUntil_ != 0 && now >= acceptPausedUntil_) {
      acceptPausedUntil_ = 0;
      Watch(epoll_, listener_, EPOLLIN, EPOLL_CTL_MOD);
    }
    const int n = epoll_wait(epoll_, events, 64, WaitMs(now));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    now = NowMs();
    for (int i = 0; i < n; ++i) {
      const SOCKET s = events[i].data.fd;
      if (s == wake_[0]) {
        char sink[64];
        while (::read(wake_[0], sink, sizeof sink) > 0) {
        }
        continue;
      }
      if (s == listener_) {
        if (events[i].events & EPOLLERR) return false;
        Accept(now);
        continue;
      }
      // An entry may have left earlier in this round.
      auto it = entries_.find(s);
      if (it == entries_.end()) continue;
      if (it->second.kind == Kind::kRequest) Receive(s, it->second, events[i].events);
      else if (it->second.kind == Kind::kClosing) Drain(s, it->second);
    }
  }
  return false;
}

}  // namespace plat
