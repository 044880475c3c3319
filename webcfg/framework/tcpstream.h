// The stream under the HTTP classes: a stream buffer over one TCP connection
// that can convert outgoing text from the server's code page to the
// browser's, the iostream that owns one, and the listening socket of a
// stand-alone server.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <streambuf>
#include <string>

#include "platform/tcpconn.h"

struct CPMapping;

class tcpstreambuf : public std::streambuf {
 public:
  static constexpr int kAreaSize = 512;

  // Makes its own connection handle on the socket, or uses the given one
  // (the web host's); either is closed when the buffer ends unless detached.
  explicit tcpstreambuf(plat::SOCKET socket);
  explicit tcpstreambuf(plat::TcpConnection* connection);
  ~tcpstreambuf() override;
  tcpstreambuf(const tcpstreambuf&) = delete;
  tcpstreambuf& operator=(const tcpstreambuf&) = delete;

  // Bytes already read from the connection by someone else, read first: at
  // most kAreaSize of them are taken. Gives the number taken.
  int Preload(const char* bytes, int count);
  // Bytes already read from the connection by someone else, of any size,
  // read before anything else.
  void Prepend(std::string bytes);
  // The unread part of what was received: sets `bytes` to it, gives its size.
  int Unread(const char** bytes) const;

  // Outgoing text is converted from `local` to `client` when both are set.
  void SetMappings(CPMapping* local, CPMapping* client);
  CPMapping* LocalMapping() const { return local_; }
  CPMapping* ClientMapping() const { return client_; }

  plat::TcpConnection* Connection() const { return connection_; }
  // Leaves the connection to its owner: the buffer no longer sends, receives
  // or closes it.
  void Detach() { connection_ = nullptr; }
  // The socket goes to `close` when the buffer ends, in place of being
  // closed here.
  void SetCloser(std::function<void(plat::SOCKET)> close) { closer_ = std::move(close); }
  // Receives end at this time (steady clock, ms), whatever the connection's
  // time-out: a client that sends a byte now and then cannot stretch a read
  // that has to end. 0: each receive waits up to the connection's time-out.
  void SetDeadline(uint64_t steadyMs) { deadline_ = steadyMs; }
  // From now on only the head of the answer goes out: the status line and
  // the header lines up to the empty line that ends them; what is written
  // after it is taken and dropped (the answer to a HEAD request, whose
  // pages are written as for a GET).
  void SendHeadOnly() { headOnly_ = true; }

 protected:
  int sync() override;
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize n) override;
  int_type underflow() override;

 private:
  int SendPutArea();
  // In head-only mode: how many of the first `n` bytes to send, the rest
  // belonging to the body.
  int HeadBytes(const char* bytes, int n);

  CPMapping* client_ = nullptr;
  CPMapping* local_ = nullptr;
  char convert_[2048];
  plat::TcpConnection* connection_ = nullptr;
  char block_[2 * kAreaSize];  // get area, then put area
  std::string pending_;        // prepended bytes, read first
  size_t pendingAt_ = 0;
  std::function<void(plat::SOCKET)> closer_;
  uint64_t deadline_ = 0;
  bool headOnly_ = false;
  bool headEnded_ = false;
  bool lineStart_ = false;  // after a line feed, or a carriage return there
};

// An iostream over a stream buffer that it owns: a connection stream, or any
// other buffer (requests parsed from memory in tests).
class tcpstream : public std::iostream {
 public:
  // Connects to the first address of `host` on `port` (network byte order).
  // Without a connection the stream has no buffer and every operation fails.
  tcpstream(const char* host, uint16_t port);
  // Connects to an IPv4 address; a failed connection leaves a buffer on a
  // closed socket, so that every receive and send fails.
  explicit tcpstream(const sockaddr_in& address);
  explicit tcpstream(std::unique_ptr<std::streambuf> buffer);
  ~tcpstream() override;

  // The connection buffer; null when the stream runs over another buffer or
  // has none.
  tcpstreambuf* ConnectionBuffer() const { return connection_; }

 protected:
  void Adopt(std::unique_ptr<std::streambuf> buffer);

 private:
  std::unique_ptr<std::streambuf> buffer_;
  tcpstreambuf* connection_ = nullptr;
};

// The client address as one number: the four bytes as unsigned values, first
// byte most significant (10.1.2.3 is 0x0A010203).
uint32_t PeerAddressValue(const in_addr& address);

class ListenSocket {
 public:
  // Listens on `port` (host order; 0 lets the system choose) at `address`
  // (network order; all local addresses by default). The socket is invalid
  // when it cannot be made or bound.
  explicit ListenSocket(uint16_t port, uint32_t address = htonl(INADDR_ANY));
  ~ListenSocket();
  ListenSocket(const ListenSocket&) = delete;
  ListenSocket& operator=(const ListenSocket&) = delete;

  bool Valid() const { return socket_ != plat::INVALID_SOCKET; }
  plat::SOCKET Socket() const { return socket_; }
  // The port it listens on (host order); 0 when invalid.
  uint16_t Port() const;
  // The next connection, with the client's address value; the invalid socket
  // when the listener is invalid or accepting fails.
  plat::SOCKET Accept(uint32_t* peerAddress);
  // Stops listening; a thread blocked in Accept returns the invalid socket.
  void Close();

 private:
  plat::SOCKET socket_ = plat::INVALID_SOCKET;
};
