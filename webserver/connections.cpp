/*
 * Implements the connection gate: a listening socket, a self-pipe that Stop writes to, and a list
 * of partly received clients, all watched by poll on one thread. Next uses the earliest client
 * deadline as the poll timeout. It reads each readable client until FrameRequest calls its bytes a
 * whole request, then moves that request into the ready queue. It drops clients that are refused,
 * closed or past their deadline, and only after that accepts new connections. Queued requests
 * leave one per Next call, and the caller takes over each socket.
 */
#include "webserver/connections.h"

#include <arpa/inet.h>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <new>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/clock.h"
#include "webcfg/framework/http.h"

namespace web {

namespace {

constexpr int kListenBacklog = 5;
constexpr size_t kReceiveChunk = 16384;

bool StartsWithNoCase(std::string_view line, const char* prefix) {
  size_t n = std::strlen(prefix);
  return line.size() >= n && strncasecmp(line.data(), prefix, n) == 0;
}

// The value of a Content-length line: digits with blanks around them; -1
// for anything else or a value beyond the bound.
long long LengthValue(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  long long value = 0;
  size_t digits = 0;
  // The bound is checked after every digit, so a long run of digits is refused before it can
  // overflow. For example, " 12\r" gives 12, while "12a" and "" give -1.
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i, ++digits) {
    value = value * 10 + (v[i] - '0');
    if (value > kMaxContentLength) return -1;
  }
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t' || v[i] == '\r')) ++i;
  return digits == 0 || i != v.size() ? -1 : value;
}

uint64_t NowMs() { return plat::GetClock().SteadyMs(); }

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

// For example, "GET / HTTP/1.0\r\nContent-length: 3\r\n\r\nab" is incomplete until the third body
// byte arrives. Without any Content-length line, a request ends at the empty line.
Framing FrameRequest(std::string_view bytes) {
  size_t pos = 0;
  int headers = 0;
  long long length = -1;
  bool first = true;
  for (;;) {
    size_t lf = bytes.find('\n', pos);
    // An unterminated tail that already exceeds the line bound is refused now, instead of being
    // buffered further.
    if (lf == std::string_view::npos) return bytes.size() - pos > kMaxRequestLine ? Framing::kRefused : Framing::kIncomplete;
    if (lf - pos > kMaxRequestLine) return Framing::kRefused;
    std::string_view line = bytes.substr(pos, lf - pos);
    pos = lf + 1;
    if (first) {
      first = false;
      // An empty request line is refused. The first line is otherwise not inspected and does not
      // count as a header.
      if (line.empty() || line[0] == '\r') return Framing::kRefused;
      continue;
    }
    if (line.empty() || line[0] == '\r') {
      // Bytes beyond the needed length still count as complete.
      size_t need = pos + static_cast<size_t>(length < 0 ? 0 : length);
      return bytes.size() >= need ? Framing::kComplete : Framing::kIncomplete;
    }
    if (++headers > kMaxHeaderLines) return Framing::kRefused;
    if (StartsWithNoCase(line, "Content-length:")) {
      // 15 is the length of "Content-length:". Repeated lines are accepted only when they carry
      // the same value.
      long long value = LengthValue(line.substr(15));
      if (value < 0 || (length >= 0 && value != length)) return Framing::kRefused;
      length = value;
    }
  }
}

ConnectionGate::ConnectionGate(uint32_t address, uint16_t port, uint32_t requestMs) : requestMs_(requestMs) {
  // The pipe is non-blocking so that Stop's write never blocks and the drain in Next stops at
  // empty. On any failure listener_ stays invalid, so Valid() is false; the destructor closes
  // whatever was opened.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = errno;
    return;
  }
  plat::SOCKET s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s == plat::INVALID_SOCKET) {
    error_ = errno;
    return;
  }
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = address;
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(s, kListenBacklog) != 0) {
    error_ = errno;
    ::close(s);
    return;
  }
  // Non-blocking, so that AcceptAll's loop ends with EAGAIN once the backlog is empty.
  SetNonBlocking(s);
  listener_ = s;
}

ConnectionGate::~ConnectionGate() {
  for (Client& c : clients_) ::close(c.socket);
  for (ClientRequest& r : ready_) ::close(r.socket);
  if (listener_ != plat::INVALID_SOCKET) ::close(listener_);
  for (int fd : wake_)
    if (fd >= 0) ::close(fd);
}

uint16_t ConnectionGate::Port() const {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (!Valid() || getsockname(listener_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return ntohs(local.sin_port);
}

void ConnectionGate::Stop() {
  stopping_ = true;
  if (wake_[1] >= 0) {
    char c = 1;
    // One pending byte is enough to wake poll, so a failed write on a full pipe changes nothing.
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
  }
}

void ConnectionGate::Drop(size_t index) {
  // Dropped requests get no answer; what they sent is of no interest.
  ::close(clients_[index].socket);
  // Erasing shifts later clients down one place. Next walks the list backwards, so the clients it
  // has not visited yet keep their index.
  clients_.erase(clients_.begin() + static_cast<long>(index));
}

void ConnectionGate::AcceptAll(uint64_t now) {
  // At most 64 accepts per call; the rest stay in the listen backlog and poll reports them again.
  for (int round = 0; round < 64; ++round) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    plat::SOCKET s = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (s == plat::INVALID_SOCKET) {
      // Out of descriptors: the oldest waiting client makes room.
      if ((errno == EMFILE || errno == ENFILE) && !clients_.empty()) {
        Drop(0);
        continue;
      }
      return;
    }
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // At the client limit the oldest waiting client gives way to the new one.
    if (clients_.size() >= kMaxClients) Drop(0);
    try {
      clients_.push_back(Client{s, ntohl(peer.sin_addr.s_addr), now + requestMs_, std::string()});
    } catch (const std::bad_alloc&) {
      ::close(s);
    }
  }
}

bool ConnectionGate::Receive(Client& c) {
  try {
    char chunk[kReceiveChunk];
    for (;;) {
      // Reads until the socket would block. Framing is checked after each chunk, so a refused
      // request stops the reading at once.
      ssize_t n = ::recv(c.socket, chunk, sizeof chunk, 0);
      if (n > 0) {
        c.bytes.append(chunk, static_cast<size_t>(n));
        Framing f = FrameRequest(c.bytes);
        if (f != Framing::kIncomplete) return f == Framing::kComplete;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // Nothing more to read for now: keep the client and wait for more bytes.
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      return false;  // closed or failed before the request was whole
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool ConnectionGate::Next(ClientRequest& out) {
  std::vector<pollfd> fds;
  while (!stopping_ && Valid()) {
    if (!ready_.empty()) {
      out = std::move(ready_.front());
      ready_.pop_front();
      return true;
    }
    uint64_t now = NowMs();
    // With no clients, poll waits until the wake pipe or the listener fires. Otherwise it waits
    // the milliseconds left to the earliest deadline, or 0 if one has passed.
    int timeout = -1;
    for (const Client& c : clients_) {
      int left = c.deadline > now ? static_cast<int>(c.deadline - now) : 0;
      if (timeout < 0 || left < timeout) timeout = left;
    }
    fds.clear();
    // Poll list order: wake pipe at 0, listener at 1, client i at i + 2.
    fds.push_back({wake_[0], POLLIN, 0});
    fds.push_back({listener_, POLLIN, 0});
    for (const Client& c : clients_) fds.push_back({c.socket, POLLIN, 0});
    int rc = ::poll(fds.data(), fds.size(), timeout);
    if (rc < 0 && errno != EINTR) return false;
    now = NowMs();
    if (rc > 0 && (fds[0].revents & POLLIN)) {
      char sink[64];
      while (::read(wake_[0], sink, sizeof sink) > 0) {
      }
    }
    if (stopping_) break;
    // Clients first, by their place in the poll list; new ones after.
    const size_t polled = fds.size() - 2;
    // Backwards, so that erasing index i leaves the entries not yet visited in place. Only the
    // clients that were in this poll are checked.
    for (size_t i = polled; i-- > 0;) {
      Client& c = clients_[i];
      const short ev = fds[i + 2].revents;
      bool keep = true;
      if (ev & (POLLIN | POLLHUP | POLLERR)) {
        keep = Receive(c);
        // Receive also returns true when the socket would block, so the framing is checked again
        // here.
        if (keep && FrameRequest(c.bytes) == Framing::kComplete) {
          try {
            // The socket stays open and passes with the request to the queue, and from there to
            // Next's caller.
            ready_.push_back(ClientRequest{c.socket, c.peer, std::move(c.bytes)});
            clients_.erase(clients_.begin() + static_cast<long>(i));
          } catch (const std::bad_alloc&) {
            keep = false;
          }
          continue;
        }
      }
      // The deadline is checked even for clients with no events, which is what ends slow senders.
      if (keep && c.deadline <= now) keep = false;
      if (!keep) Drop(i);
    }
    // Accepting last keeps the new clients out of this round's index mapping.
    if (rc > 0 && (fds[1].revents & POLLIN)) AcceptAll(now);
    if (rc > 0 && (fds[1].revents & (POLLERR | POLLNVAL))) return false;
  }
  return false;
}

}  // namespace web
