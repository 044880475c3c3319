// The front of a web server: it listens, takes in the requests of all its
// clients side by side on one thread, and hands a connection on only once its
// whole request has arrived. A client that breaks the bounds of its request
// (the framing function refuses it) or has not sent all of it within the
// request time is dropped without an answer, so that no slow or silent client
// can hold a thread that serves requests. The gate also finishes the close of
// every answered connection, so that no serving thread waits for a client to
// read the end of its answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/tcpconn.h"

namespace plat {

enum class Framing { kIncomplete, kComplete, kRefused };
// Whether the bytes a client has sent so far hold a whole request.
using FrameFunction = Framing (*)(std::string_view bytes);

struct ClientRequest {
  SOCKET socket = INVALID_SOCKET;  // non-blocking
  uint32_t peer = 0;               // first address byte most significant
  std::string bytes;               // the request (a copy when it was left in the socket)
};

struct GateOptions {
  uint32_t address = 0;  // network order; 0: every local address
  uint16_t port = 0;     // 0: the system chooses
  uint32_t requestMs = 5000;
  FrameFunction frame = nullptr;
  // The most bytes that a request within the bounds can hold.
  size_t maxRequest = 1 << 20;
  // The request is only looked at, and stays in the socket for its reader
  // too; otherwise it is taken out of the socket.
  bool leaveInSocket = false;
};

class ConnectionGate {
 public:
  // Clients whose requests are still arriving; a new one beyond them pushes
  // out the one that has waited longest.
  static constexpr size_t kMaxClients = 512;

  explicit ConnectionGate(const GateOptions& options);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  bool Valid() const { return listener_ != INVALID_SOCKET; }
  // The system's error number when the gate could not listen.
  int Error() const { return error_; }
  uint16_t Port() const { return port_; }
  // The address a connection of the gate was reached on (first byte most
  // significant): the one it listens on, or when it listens on every
  // address, the connection's own; 0 when it cannot be told.
  uint32_t LocalAddress(SOCKET socket) const;
  // Runs the gate until the next complete request; false once stopped (or
  // when the listener fails). One thread calls it; the caller owns the
  // socket of a request and gives it back through Close.
  bool Next(ClientRequest& out);
  // From any thread or a signal handler: Next returns false from now on.
  void Stop();
  // From any thread: the answer on `socket` is complete. What the client
  // sent and was not read is read and dropped first, since closing with
  // unread bytes would reset the connection and the client could lose the
  // end of its answer; then the connection is closed (by Next's loop when
  // another thread hands it back). A request that is dropped unanswered is
  // closed more patiently: the gate reads what its client still sends until
  // the client closes too (half a second and 64 KiB at most).
  void Close(SOCKET socket);
  // Clients whose requests are still arriving.
  size_t Waiting() const { return requestsWaiting_; }

 private:
  enum class Kind { kRequest, kAnswering, kClosing };
  struct Entry {
    Kind kind;
    uint32_t peer;
    uint64_t serial;
    size_t drained;
    std::string bytes;
    bool watched = false;  // registered for the epoll's reports
  };
  struct Expiry {
    uint64_t at;
    SOCKET socket;
    uint64_t serial;
  };

  void Accept(uint64_t now);
  bool WatchEntry(SOCKET socket, Entry& entry);
  // Takes in what the client has sent (`events` as epoll reported them);
  // moves a complete request to ready_ and drops a refused one.
  void Receive(SOCKET socket, Entry& entry, uint32_t events);
  void Drain(SOCKET socket, Entry& entry);
  void Forget(SOCKET socket, bool close);
  void DropOldestRequest();
  // A connection whose sending side is shut waits for its client's end.
  void StartClosing(SOCKET socket, uint64_t now);
  // Drops a request unanswered, closing its connection as an answered one.
  void Refuse(SOCKET socket, uint64_t now);
  // Closes an answered connection.
  void Finish(SOCKET socket);
  // Closes the connections that other threads handed back.
  void TakeClosing();
  void Expire(std::deque<Expiry>& queue, uint64_t now);
  int WaitMs(uint64_t now);

  GateOptions options_;
  SOCKET listener_ = INVALID_SOCKET;
  int epoll_ = -1;
  int wake_[2] = {-1, -1};
  int error_ = 0;
  uint16_t port_ = 0;
  volatile bool stopping_ = false;
  uint64_t serial_ = 0;
  uint64_t acceptPausedUntil_ = 0;
  size_t requestsWaiting_ = 0;
  std::unordered_map<SOCKET, Entry> entries_;
  std::deque<Expiry> requestExpiry_;  // in order of acceptance, so in order of deadline
  std::deque<Expiry> closeExpiry_;
  std::deque<ClientRequest> ready_;
  std::atomic<std::thread::id> loopThread_{};
  std::mutex closingLock_;
  std::vector<SOCKET> closing_;  // handed back by Close, not yet taken by the loop
};

}  // namespace plat
