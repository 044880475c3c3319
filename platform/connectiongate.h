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
// What the framing of one request has found so far, kept from one look at
// its bytes to the next, so that each look goes on where the last stopped
// instead of reading the request again from its start.
struct FrameState {
  size_t line = 0;     // where the line not yet ended begins
  size_t scanned = 0;  // how far that line was searched for its end
  int lines = 0;       // the lines ended so far
  long long length = -1;  // the body's length, once a line gave it
  size_t headEnd = 0;  // once the head has ended: the offset after it
};
// Whether the bytes a client has sent so far hold a whole request; `state`
// is what an earlier call found in a shorter part of the same bytes (a
// fresh state for the first call).
using FrameFunction = Framing (*)(std::string_view bytes, FrameState& state);

struct ClientRequest {
  SOCKET socket = INVALID_SOCKET;  // non-blocking
  uint32_t peer = 0;               // first address byte most significant
  // The request. When its body is left in the socket: its head at least,
  // of which the first `taken` bytes were taken out of the socket (its
  // reader reads them from here first) and the rest is still there.
  std::string bytes;
  size_t taken = 0;
};

struct GateOptions {
  uint32_t address = 0;  // network order; 0: every local address
  uint16_t port = 0;     // 0: the system chooses
  uint32_t requestMs = 5000;
  FrameFunction frame = nullptr;
  // The most bytes that a request within the bounds can hold.
  size_t maxRequest = 1 << 20;
  // The request's body stays in the socket for its reader, and so does its
  // head when it all came at once (it is only looked at then); otherwise
  // the request is taken out of the socket. A head that comes in pieces is
  // taken out as it comes, so that the socket never holds more than a body
  // and each piece is looked at once.
  bool leaveBodyInSocket = false;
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
    FrameState frame{};
    size_t taken = 0;  // of `bytes`, those taken out of a socket that keeps the body
    bool queued = false;  // in unread_
  };
  struct Expiry {
    uint64_t at;
    SOCKET socket;
    uint64_t serial;
  };
  struct Visit {
    SOCKET socket;
    uint64_t serial;
  };

  // Takes in a waiting connection; in a crowded round, all that wait (up to
  // a round's number).
  void Accept(uint64_t now, bool crowded);
  bool WatchEntry(SOCKET socket, Entry& entry);
  // Takes in what the client has sent, a chunk at most (`events` as epoll
  // reported them); moves a complete request to ready_, drops a refused
  // one, and puts a client that may have sent more in unread_.
  void Receive(SOCKET socket, Entry& entry, uint32_t events);
  // Receive's two ways: all that comes is taken out of the socket, or the
  // body is left in it. `more`: the socket may hold more than was taken.
  Framing Take(SOCKET socket, Entry& entry, bool& ended, bool& more);
  Framing TakeHead(SOCKET socket, Entry& entry, bool& ended, bool& more);
  // Adds what came to the entry's bytes and frames them.
  Framing Frame(Entry& entry, const char* data, size_t size) const;
  void Drain(SOCKET socket, Entry& entry);
  void Forget(SOCKET socket, bool close);
  // A request's memory is given up; once enough has been, it is given back
  // to the system when the waiting clients have held little for a while
  // (GiveBack, on the loop, looks when giveBackAt_ comes).
  void GiveUp(size_t bytes);
  void GiveBack(uint64_t now);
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
  size_t released_ = 0;      // bytes given up since memory was last given back
  uint64_t giveBackAt_ = 0;  // 0: nothing to give back yet
  uint64_t quietSince_ = 0;  // since when the waiting clients have held little
  std::unordered_map<SOCKET, Entry> entries_;
  std::deque<Expiry> requestExpiry_;  // in order of acceptance, so in order of deadline
  std::deque<Expiry> closeExpiry_;
  // Clients whose last visit left bytes in their socket, in their order.
  std::deque<Visit> unread_;
  std::deque<ClientRequest> ready_;
  std::atomic<std::thread::id> loopThread_{};
  std::mutex closingLock_;
  std::vector<SOCKET> closing_;  // handed back by Close, not yet taken by the loop
};

}  // namespace plat
