#include "platform/connectiongate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <malloc.h>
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

// The most a client's visit takes in: a client with more waits for its next
// turn, so that no client's flood holds up the others or new connections.
constexpr size_t kReceiveChunk = 16384;
// The most connections accepted at one report of the listener, and clients
// with more to read visited a round.
constexpr int kRound = 64;
constexpr uint64_t kCloseMs = 500;
constexpr size_t kCloseDrainBytes = 65536;
constexpr uint64_t kAcceptPauseMs = 10;
constexpr uint32_t kClientEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;
// The memory of requests the gate has dropped or handed on (and their
// readers freed) stays with the process, scattered between what is still in
// use, until it is given back to the system (malloc_trim): once this much
// has been given up, and the clients waiting at the gate have held little
// for a while, looked at every second. While clients come and go, as those
// dropped and coming again do, they find memory the process holds rather
// than have the system hand out fresh pages one by one, which costs more
// than all else the gate does with what they send.
constexpr size_t kGiveBackBytes = size_t{8} << 20;
constexpr uint64_t kGiveBackQuietMs = 15000;
constexpr uint64_t kGiveBackLookMs = 1000;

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

void ConnectionGate::GiveUp(size_t bytes) {
  released_ += bytes;
  if (released_ >= kGiveBackBytes && giveBackAt_ == 0) {
    quietSince_ = NowMs();
    giveBackAt_ = quietSince_ + kGiveBackLookMs;
  }
}

void ConnectionGate::GiveBack(uint64_t now) {
  size_t held = 0;
  for (const auto& [socket, entry] : entries_)
    if (entry.kind == Kind::kRequest) held += entry.bytes.capacity();
  if (held > kGiveBackBytes) quietSince_ = now;
  if (now - quietSince_ < kGiveBackQuietMs) {
    giveBackAt_ = now + kGiveBackLookMs;
    return;
  }
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  released_ = 0;
  giveBackAt_ = 0;
}

void ConnectionGate::Forget(SOCKET socket, bool close) {
  auto it = entries_.find(socket);
  if (it != entries_.end()) {
    if (it->second.kind == Kind::kRequest) --requestsWaiting_;
    GiveUp(it->second.bytes.capacity());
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

void ConnectionGate::Accept(uint64_t now, bool crowded) {
  // One connection a report while the gate is quiet: the listener is
  // reported again while more wait, and a last try that finds none costs a
  // call per connection. In a crowded round the listener's next report may
  // be several rounds away, so that each connection would wait for every
  // one queued before it to get a round of its own: those waiting are taken
  // in together.
  for (int accepted = 0;;) {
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
    if (!crowded || ++accepted >= kRound) return;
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
    bool more = false;
    framing = options_.leaveBodyInSocket ? TakeHead(socket, entry, ended, more) : Take(socket, entry, ended, more);
    // A client that has closed its side may still have sent more than a visit
    // takes: it has ended once all it sent has been looked at.
    if (more) ended = false;
    if (framing == Framing::kIncomplete && more && !entry.queued) {
      // The rest waits for the client's next turn; the epoll reports only
      // what comes next.
      unread_.push_back(Visit{socket, entry.serial});
      entry.queued = true;
    }
    if (framing == Framing::kComplete) {
      GiveUp(entry.bytes.capacity());  // freed by the request's reader
      ready_.push_back(ClientRequest{socket, entry.peer, std::move(entry.bytes), entry.taken});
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

Framing ConnectionGate::Frame(Entry& entry, const char* data, size_t size) const {
  // A request that comes whole takes the room it needs; one that comes in
  // pieces grows with what it has sent, four times the room each time it
  // is full (up to the most a request within the bound can need): a client
  // that has sent little holds little, and what it has sent is copied about
  // a third as much again, in fresh memory that much more, however long it
  // grows.
  std::string& bytes = entry.bytes;
  if (bytes.size() + size > bytes.capacity()) {
    const size_t most = options_.maxRequest + kReceiveChunk;
    bytes.reserve(bytes.empty() ? size : std::max(bytes.size() + size, std::min(most, 4 * bytes.capacity())));
  }
  bytes.append(data, size);
  const Framing framing = options_.frame(bytes, entry.frame);
  if (framing == Framing::kIncomplete && bytes.size() > options_.maxRequest) return Framing::kRefused;
  return framing;
}

Framing ConnectionGate::Take(SOCKET socket, Entry& entry, bool& ended, bool& more) {
  char chunk[kReceiveChunk];
  for (;;) {
    const ssize_t n = ::recv(socket, chunk, sizeof chunk, 0);
    if (n > 0) {
      more = static_cast<size_t>(n) == sizeof chunk;
      return Frame(entry, chunk, static_cast<size_t>(n));
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Framing::kIncomplete;
    ended = true;  // closed or failed before the request was whole
    return Framing::kIncomplete;
  }
}

Framing ConnectionGate::TakeHead(SOCKET socket, Entry& entry, bool& ended, bool& more) {
  if (entry.frame.headEnd == 0) {
    // What is in the socket now follows what was taken out of it before.
    char chunk[kReceiveChunk];
    ssize_t n;
    do {
      n = ::recv(socket, chunk, sizeof chunk, MSG_PEEK);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Framing::kIncomplete;
    if (n <= 0) {
      ended = true;
      return Framing::kIncomplete;
    }
    const size_t before = entry.bytes.size();
    const Framing framing = Frame(entry, chunk, static_cast<size_t>(n));
    // A request that came all at once stays in the socket for its reader.
    if (framing != Framing::kIncomplete) return framing;
    // Of one that is not all here, what was looked at is taken out of the
    // socket, up to the end of its head: the socket is left with no more
    // than a body to hold, and no byte is looked at twice.
    const size_t take = entry.frame.headEnd != 0 ? entry.frame.headEnd - before : static_cast<size_t>(n);
    if (take > 0 && ::recv(socket, chunk, take, MSG_TRUNC) != static_cast<ssize_t>(take)) {
      ended = true;
      return Framing::kIncomplete;
    }
    entry.taken += take;
    entry.bytes.resize(entry.taken);
    if (entry.frame.headEnd == 0) {
      more = static_cast<size_t>(n) == sizeof chunk;
      return Framing::kIncomplete;
    }
  }
  // The head is all here; the body, left in the socket, is whole once the
  // socket holds all of it.
  int available = 0;
  if (ioctl(socket, FIONREAD, &available) != 0 || available < 0) {
    ended = true;
    return Framing::kIncomplete;
  }
  const size_t body = entry.frame.length > 0 ? static_cast<size_t>(entry.frame.length) : 0;
  return static_cast<size_t>(available) >= body ? Framing::kComplete : Framing::kIncomplete;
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
      GiveUp(it->second.bytes.capacity());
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
  if (giveBackAt_ != 0) next = std::min(next, giveBackAt_);
  if (next == UINT64_MAX) return -1;
  return next <= now ? 0 : static_cast<int>(std::min<uint64_t>(next - now, 60000));
}

bool ConnectionGate::Next(ClientRequest& out) {
  loopThread_ = std::this_thread::get_id();
  epoll_event events[kRound];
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
    if (giveBackAt_ != 0 && now >= giveBackAt_) GiveBack(now);
    if (acceptPausedUntil_ != 0 && now >= acceptPausedUntil_) {
      acceptPausedUntil_ = 0;
      Watch(epoll_, listener_, EPOLLIN, EPOLL_CTL_MOD);
    }
    const int n = epoll_wait(epoll_, events, kRound, unread_.empty() ? WaitMs(now) : 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    now = NowMs();
    // In a crowded round a new connection is looked for whether or not the
    // listener was reported: its report may be several rounds behind those
    // of the clients already in.
    const bool crowded = n > 1 || !unread_.empty();
    bool accepted = false;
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
        Accept(now, crowded);
        accepted = true;
        continue;
      }
      // An entry may have left earlier in this round.
      auto it = entries_.find(s);
      if (it == entries_.end()) continue;
      if (it->second.kind == Kind::kRequest) Receive(s, it->second, events[i].events);
      else if (it->second.kind == Kind::kClosing) Drain(s, it->second);
    }
    if (crowded && !accepted && acceptPausedUntil_ == 0) Accept(now, true);
    // Then the clients that had more to send than a visit takes, in turn.
    for (size_t k = std::min(unread_.size(), static_cast<size_t>(kRound)); k > 0; --k) {
      const Visit v = unread_.front();
      unread_.pop_front();
      auto it = entries_.find(v.socket);
      if (it == entries_.end() || it->second.serial != v.serial) continue;
      it->second.queued = false;
      if (it->second.kind == Kind::kRequest) Receive(v.socket, it->second, 0);
    }
  }
  return false;
}

}  // namespace plat
