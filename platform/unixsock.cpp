/*
 * Wraps Unix-domain sockets between local processes: listening and connecting by path, accepting
 * only peers that share this process's user or group, and sending or receiving whole buffers and
 * newline-ended lines. A path is checked against the address size before any socket is made.
 * Failures give -1 or false, with errno kept from the failing call. LineReader keeps one buffer
 * across calls, so bytes after a line wait for the next call.
 */
#include "unixsock.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace plat {

// One byte of sun_path is kept for the terminating NUL, which the zeroed address supplies.
size_t MaxSocketPath() { return sizeof(sockaddr_un::sun_path) - 1; }

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  // An empty path is refused as well, with the same ENAMETOOLONG.
  if (path.empty() || path.size() > MaxSocketPath()) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

}  // namespace

int ListenUnix(const std::string& path, int type, int backlog) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  // With umask 0117 the socket file that bind makes is at most 0660 from the start; the chmod
  // below then sets exactly 0660.
  mode_t old = umask(0117);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (rc != 0 || listen(fd, backlog) != 0) {
    // errno is saved because close may change it.
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  chmod(path.c_str(), 0660);
  return fd;
}

int ConnectUnix(const std::string& path, int type) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

bool PeerAllowed(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  // A peer is let in when its user id equals this process's real user id or its group id equals
  // the real group id.
  return cred.uid == getuid() || cred.gid == getgid();
}

int AcceptAllowed(int listener) {
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interruption or a connection aborted before accept retries; a refused peer is closed
      // and the loop waits for the next one.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return -1;
    }
    if (PeerAllowed(fd)) return fd;
    ::close(fd);
  }
}

bool WriteAll(int fd, const void* data, size_t length) {
  auto p = static_cast<const char*>(data);
  while (length > 0) {
    // MSG_NOSIGNAL makes a closed peer give an error instead of SIGPIPE ending the process.
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 counts as failure, so the loop cannot spin without progress.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void* data, size_t length) {
  auto p = static_cast<char*>(data);
  while (length > 0) {
    ssize_t n = recv(fd, p, length, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 means the peer closed before all length bytes arrived.
    if (n <= 0) return false;
    p += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

bool SendLine(int fd, const std::string& line) {
  std::string s = line;
  // A newline is added only when missing, so "ok" and "ok\n" send the same bytes.
  if (s.empty() || s.back() != '\n') s += '\n';
  return WriteAll(fd, s.data(), s.size());
}

bool LineReader::Next(std::string& line, size_t limit) {
  line.clear();
  for (;;) {
    if (at_ == end_) {
      const ssize_t n = recv(fd_, buffer_, sizeof buffer_, 0);
      if (n < 0 && errno == EINTR) continue;
      // At the end of the stream a last line without a newline is still returned; nothing read
      // gives false.
      if (n <= 0) return !line.empty();
      at_ = 0;
      end_ = static_cast<size_t>(n);
    }
    const char* start = buffer_ + at_;
    const char* newline = static_cast<const char*>(std::memchr(start, '\n', end_ - at_));
    const size_t take = newline ? static_cast<size_t>(newline - start) : end_ - at_;
    // A line longer than limit gives false and leaves the unread bytes in the buffer: with limit 4
    // and "hello\n" buffered, take is 5 and nothing is consumed.
    if (line.size() + take > limit) return false;
    line.append(start, take);
    at_ += take;
    if (newline) {
      // Steps past the newline, which is not part of the line.
      ++at_;
      return true;
    }
  }
}

// True when the next Next can return a line from the buffer without receiving.
bool LineReader::LineWaiting() const { return std::memchr(buffer_ + at_, '\n', end_ - at_) != nullptr; }

}  // namespace plat
