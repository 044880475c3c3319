/*
 * Blocking sends and receives over a socket descriptor with one time-out for the whole process,
 * plus a close that lets the last answer reach the peer. Every receive, and every send that finds
 * the socket's buffer full, first waits in poll for the shared time-out. TcpClose hands the socket
 * to CloseGracefully before it frees the handle.
 */
#include "tcpconn.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

std::atomic<int> g_timeoutMs{30000};

// Waits until the socket is ready for `events` or the time-out has passed.
bool WaitReady(SOCKET s, short events, int timeoutMs) {
  pollfd p{s, events, 0};
  for (;;) {
    // A negative time-out makes poll wait without limit, and an interrupted poll starts the whole
    // time-out again. Hang-up and error also count as ready, and the recv or send that follows
    // then reports them.
    int rc = poll(&p, 1, timeoutMs);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool Usable(const TcpConnection* c) { return c != nullptr && c->socket != INVALID_SOCKET; }

}  // namespace

void SetTcpTimeout(int milliseconds) { g_timeoutMs = milliseconds; }
int TcpTimeout() { return g_timeoutMs.load(); }

TcpConnection* TcpInit(SOCKET socket) {
  auto* c = new (std::nothrow) TcpConnection;
  if (c == nullptr) return nullptr;
  c->flags = 0;
  c->socket = socket;
  return c;
}

SOCKET TcpSocket(const TcpConnection* connection) {
  return connection ? connection->socket : INVALID_SOCKET;
}

int TcpRecv(TcpConnection* connection, void* buffer, int length) {
  return TcpRecvWithin(connection, buffer, length, TcpTimeout());
}

int TcpRecvWithin(TcpConnection* connection, void* buffer, int length, int timeoutMs) {
  if (!Usable(connection) || length < 0) return -1;
  if (!WaitReady(connection->socket, POLLIN, timeoutMs)) return -1;
  for (;;) {
    ssize_t n = recv(connection->socket, buffer, static_cast<size_t>(length), 0);
    if (n >= 0) return static_cast<int>(n);
    if (errno != EINTR) return -1;
  }
}

int TcpSend(TcpConnection* connection, const void* buffer, int length) {
  if (!Usable(connection) || length < 0) return -1;
  const char* p = static_cast<const char*>(buffer);
  int sent = 0;
  while (sent < length) {
    // MSG_DONTWAIT turns a full send buffer into EAGAIN, so the wait below bounds each stall by
    // the time-out instead of blocking in send; MSG_NOSIGNAL gives EPIPE in place of SIGPIPE.
    ssize_t n = send(connection->socket, p + sent, static_cast<size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitReady(connection->socket, POLLOUT, TcpTimeout())) return -1;
      continue;
    }
    return -1;
  }
  return sent;
}

void TcpClose(TcpConnection* connection) {
  if (connection == nullptr) return;
  CloseGracefully(connection->socket);
  connection->socket = INVALID_SOCKET;
  delete connection;
}

void CloseGracefully(SOCKET socket) {
  if (socket == INVALID_SOCKET) return;
  shutdown(socket, SHUT_WR);
  // At most half a second and 64 KiB: enough for the rest of a request that
  // the answer did not need, without letting a client hold the thread.
  char sink[4096];
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  // Each read takes at most 4096 bytes, so draining stops once the total first reaches 64 KiB.
  // Each wait gets only the time still left, so repeated reads never stretch past the half second.
  for (int total = 0; total < 65536;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0 || !WaitReady(socket, POLLIN, static_cast<int>(left))) break;
    ssize_t n = recv(socket, sink, sizeof sink, 0);
    if (n <= 0) break;
    total += static_cast<int>(n);
  }
  ::close(socket);
}

}  // namespace plat
