// TCP connections under the names the web programs use: a socket is a plain
// descriptor, the invalid socket has all bits set, and a connection handle is
// the small record that the web host hands to its plug-in.
//
// Sends never raise SIGPIPE, and both directions give up after the
// connection's time-out (30 s unless changed), so a client that stops talking
// or stops reading frees the thread that serves it.
#pragma once

#include <cstdint>

namespace plat {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;

// Bit 0 of the flags: the connection is secure (pages write https://).
constexpr uint32_t kTcpSecure = 1;

struct TcpConnection {
  uint32_t flags;
  SOCKET socket;
};

// A new handle {0, socket}; null when memory is exhausted.
TcpConnection* TcpInit(SOCKET socket);
SOCKET TcpSocket(const TcpConnection* connection);
// Up to `length` bytes: the count, 0 when the peer closed, -1 on error, on
// time-out, for a null handle or a closed socket.
int TcpRecv(TcpConnection* connection, void* buffer, int length);
// The same, waiting at most `timeoutMs` in place of the connection's time-out.
int TcpRecvWithin(TcpConnection* connection, void* buffer, int length, int timeoutMs);
// Sends all bytes: the count, -1 on error, on time-out, for a null handle or
// a closed socket.
int TcpSend(TcpConnection* connection, const void* buffer, int length);
// Closes the socket (gracefully, see below) unless already closed and frees
// the handle; nothing for null.
void TcpClose(TcpConnection* connection);

// Closes a socket so that what was sent still reaches the peer: our side is
// shut for writing and what the peer still sends is drained briefly, since
// closing with unread bytes makes the system reset the connection and the
// peer lose the answer.
void CloseGracefully(SOCKET socket);

// The time-out of every receive and send, in milliseconds (process-wide).
void SetTcpTimeout(int milliseconds);
int TcpTimeout();

}  // namespace plat
