// The server's connection layer: it listens, takes in every client's request
// side by side without blocking, and hands the server one complete request
// at a time. A client that breaks a bound (a line over 8 KiB, more than 100
// header lines, a Content-length outside 0 to 64 KiB) or has not sent its
// whole request within the request time is dropped without an answer, so no
// client can hold the one thread that serves the pages.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tcpconn.h"

namespace web {

enum class Framing { kIncomplete, kComplete, kRefused };

// Whether the bytes a client has sent so far hold a whole request (request
// line, header lines up to the empty line, and Content-length bytes of body).
Framing FrameRequest(std::string_view bytes);

struct ClientRequest {
  plat::SOCKET socket = plat::INVALID_SOCKET;
  uint32_t peer = 0;  // first address byte most significant
  std::string bytes;
};

class ConnectionGate {
 public:
  static constexpr size_t kMaxClients = 512;

  // `address` in network order (0: every local address).
  ConnectionGate(uint32_t address, uint16_t port, uint32_t requestMs);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  bool Valid() const { return listener_ != plat::INVALID_SOCKET; }
  int Error() const { return error_; }
  uint16_t Port() const;
  // Waits for the next complete request; false once stopped (or when the
  // listener is gone). The caller owns the socket of a request.
  bool Next(ClientRequest& out);
  // From any thread or a signal handler: Next returns false from now on.
  void Stop();
  size_t Waiting() const { return clients_.size(); }

 private:
  struct Client {
    plat::SOCKET socket;
    uint32_t peer;
    uint64_t deadline;
    std::string bytes;
  };
  void AcceptAll(uint64_t now);
  // Reads what the client has sent; false when it is to be dropped.
  bool Receive(Client& c);
  void Drop(size_t index);

  plat::SOCKET listener_ = plat::INVALID_SOCKET;
  int wake_[2] = {-1, -1};
  int error_ = 0;
  uint32_t requestMs_;
  volatile bool stopping_ = false;
  std::vector<Client> clients_;
  std::deque<ClientRequest> ready_;
};

}  // namespace web
