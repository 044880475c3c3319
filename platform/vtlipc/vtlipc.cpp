// The IPC library stand-in: nodes are Unix sockets under the state
// directory; a buffer travels as its own bytes (its first u32 is its length)
// over a connection that the sending process keeps open to each node. A
// buffer sent by ExchangeMessage carries kAnswerHere in its length word: the
// receiving node notes the connection it came on, and the reply to it (the
// buffer of kind 1 with the request's names swapped and its id) goes back on
// that connection to the waiting sender instead of to the sender's node.
#include "vtlipc.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/bytes.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/unixsock.h"

#define VTL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// A sender that cannot hand a buffer to a node within this time gives up, so
// two nodes that write to each other with full sockets cannot hang for good.
constexpr int kSendTimeoutMs = 10000;
constexpr size_t kMaxNodeName = 64;

uint64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Set in the length word of a buffer whose sender waits for the reply on the
// connection it sent it on; never part of a length (kVtlMaxBuffer is far
// below it) and cleared before the buffer reaches a callback.
constexpr uint32_t kAnswerHere = 0x80000000u;
// A reply's kind (the header's u16 at 6). Its way back is found by the
// sender's and destination's names (u16 length and offset at 8 and 12) and
// the message id (u32 at 28).
constexpr uint16_t kKindReply = 1;

// The NUL-terminated name at the u16 length and offset at `at`, or "" when
// it does not lie within the buffer.
std::string NameAt(const uint8_t* p, uint32_t total, size_t at) {
  uint32_t length = plat::LoadLE16(p + at), offset = plat::LoadLE16(p + at + 2);
  if (length == 0 || offset < 32 || uint64_t{offset} + length > total || p[offset + length - 1] != 0) return {};
  return std::string(reinterpret_cast<const char*>(p + offset));
}

bool ValidNodeName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNodeName || name[0] == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The system name a destination may carry in front of its node.
std::string LocalSystemName() {
  plat::RegKey key;
  std::string name;
  if (plat::RegKey::Open("SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", key) == 0)
    key.QueryString("ComputerName", name);
  return name;
}

// The node a destination names, or "" when it is not a local node.
std::string NodeOfDestination(const std::string& destination) {
  auto sep = destination.rfind("::");
  if (sep == std::string::npos) return ValidNodeName(destination) ? destination : std::string();
  std::string context = destination.substr(0, sep);
  std::string node = destination.substr(sep + 2);
  if (!ValidNodeName(node)) return {};
  if (!context.empty()) {
    std::string local = LocalSystemName();
    if (local.empty() || !SameText(context, local)) return {};
  }
  return node;
}

// The socket of a node; "" (with a message) when the state directory is not
// set or the path would not fit a socket address.
std::string NodePath(const std::string& node, bool report) {
  std::string path = plat::StatePath("ipc/" + node);
  if (path.empty()) {
    if (report) std::fprintf(stderr, "vtlipc: SSA_STATE_DIR is not set; node %s has no place\n", node.c_str());
    return {};
  }
  if (path.size() > plat::MaxSocketPath()) {
    if (report)
      std::fprintf(stderr, "vtlipc: socket path of node %s is %zu bytes, more than the %zu a socket allows: %s\n",
                   node.c_str(), path.size(), plat::MaxSocketPath(), path.c_str());
    return {};
  }
  return path;
}

// ---- receiving side -------------------------------------------------------

// One connection of a node. Small buffers are read in bulk into the staging
// area and cut out of it; a buffer larger than the area is read straight into
// its own block.
constexpr size_t kStageSize = 64 * 1024;

// A connection of a node as a reply's way back: the node's thread reads from
// it, whichever thread enqueues the reply writes to it. The socket closes with
// the last holder, so a reply never goes to a number reused meanwhile.
struct Link {
  int fd = -1;
  std::mutex writeMu;
  explicit Link(int f) : fd(f) {}
  ~Link() { ::close(fd); }
};

// The ways back of requests whose senders wait on their connections, by
// replying node, sender and message id; a way whose connection has gone is
// forgotten.
class Returns {
 public:
  void Note(const std::string& key, const std::shared_ptr<Link>& link) {
    std::lock_guard<std::mutex> l(mu_);
    if (byKey_.size() >= kPruneAt) {
      for (auto it = byKey_.begin(); it != byKey_.end();) it = it->second.expired() ? byKey_.erase(it) : std::next(it);
    }
    byKey_[key] = link;
  }
  std::shared_ptr<Link> Take(const std::string& key) {
    std::lock_guard<std::mutex> l(mu_);
    if (byKey_.empty()) return nullptr;
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return nullptr;
    auto link = it->second.lock();
    byKey_.erase(it);
    return link;
  }

 private:
  static constexpr size_t kPruneAt = 256;
  std::mutex mu_;
  std::map<std::string, std::weak_ptr<Link>> byKey_;
};

Returns& AllReturns() {
  static Returns* r = new Returns;
  return *r;
}

std::string ReturnKey(const std::string& replier, const std::string& asker, uint32_t id) {
  return replier + '\n' + asker + '\n' + std::to_string(id);
}

struct Inbound {
  int fd = -1;
  std::shared_ptr<Link> link;  // owns fd
  std::unique_ptr<uint8_t[]> stage{new uint8_t[kStageSize]};
  size_t have = 0;           // bytes in the staging area
  uint8_t* large = nullptr;  // a large buffer being received
  uint32_t total = 0;
  uint32_t got = 0;
  bool largeAnswersHere = false;
};

struct Node {
  std::string name;
  std::string path;
  uint32_t handle = 0;
  int lockFd = -1;
  int listenFd = -1;
  int wakeFd = -1;
  void* application = nullptr;
  VtlReceiveCallback callback = nullptr;
  std::atomic<bool> stop{false};
  bool detached = false;  // deleted from its own thread, which frees it
  std::thread thread;
  std::vector<Inbound> inbound;

  ~Node() {
    for (auto& in : inbound) std::free(in.large);
    if (listenFd >= 0) {
      ::close(listenFd);
      ::unlink(path.c_str());
    }
    if (wakeFd >= 0) ::close(wakeFd);
    if (lockFd >= 0) ::close(lockFd);  // releases the name
  }

  void Run();
  // Reads what a connection has; false when it is to be closed. Complete
  // buffers go to the callback.
  bool Receive(Inbound& in, uint64_t& lastCall);
};

bool Node::Receive(Inbound& in, uint64_t& lastCall) {
  auto deliver = [&](uint8_t* buffer, bool answerHere) {
    if (answerHere) {
      uint32_t total = plat::LoadLE32(buffer);
      std::string asker = NameAt(buffer, total, 8);
      if (!asker.empty()) AllReturns().Note(ReturnKey(name, asker, plat::LoadLE32(buffer + 28)), in.link);
    }
    uint64_t now = NowMs();
    uint32_t ticks = static_cast<uint32_t>(now - lastCall);
    lastCall = now;
    callback(application, buffer, ticks);
  };
  for (;;) {
    size_t want;
    ssize_t n;
    if (in.large != nullptr) {
      want = in.total - in.got;
      n = recv(in.fd, in.large + in.got, want, 0);
    } else {
      want = kStageSize - in.have;
      n = recv(in.fd, in.stage.get() + in.have, want, 0);
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;  // end of stream; a partial buffer is dropped
    if (in.large != nullptr) {
      in.got += static_cast<uint32_t>(n);
      if (in.got == in.total) {
        uint8_t* buffer = in.large;
        in.large = nullptr;
        deliver(buffer, in.largeAnswersHere);
      }
    } else {
      in.have += static_cast<size_t>(n);
      size_t at = 0;
      while (in.have - at >= 4 && !stop.load()) {
        uint32_t word = plat::LoadLE32(in.stage.get() + at);
        bool answerHere = (word & kAnswerHere) != 0;
        uint32_t total = word & ~kAnswerHere;
        if (total < 32 || total > kVtlMaxBuffer) return false;  // not a buffer of ours
        if (in.have - at < total) {
          if (total <= kStageSize) break;  // the rest follows
          in.large = static_cast<uint8_t*>(std::malloc(total));
          if (in.large == nullptr) return false;
          in.total = total;
          in.got = static_cast<uint32_t>(in.have - at);
          in.largeAnswersHere = answerHere;
          std::memcpy(in.large, in.stage.get() + at, in.got);
          plat::StoreLE32(in.large, total);
          at = in.have;
          break;
        }
        auto buffer = static_cast<uint8_t*>(std::malloc(total));
        if (buffer == nullptr) return false;
        std::memcpy(buffer, in.stage.get() + at, total);
        plat::StoreLE32(buffer, total);
        at += total;
        deliver(buffer, answerHere);
      }
      if (at > 0) {
        std::memmove(in.stage.get(), in.stage.get() + at, in.have - at);
        in.have -= at;
      }
    }
    if (stop.load()) return true;
    // A short read means the socket is drained; poll says when more comes.
    if (static_cast<size_t>(n) < want) return true;
  }
}

void Node::Run() {
  uint64_t lastTick = NowMs();
  uint64_t lastCall = lastTick;
  std::vector<pollfd> fds;
  while (!stop.load()) {
    uint64_t now = NowMs();
    if (now - lastTick >= kVtlTickMs) {
      uint32_t ticks = static_cast<uint32_t>(now - lastTick);
      lastTick = now;
      lastCall = now;
      callback(application, nullptr, ticks);
      continue;
    }
    fds.clear();
    fds.push_back({wakeFd, POLLIN, 0});
    fds.push_back({listenFd, POLLIN, 0});
    for (auto& in : inbound) fds.push_back({in.fd, POLLIN, 0});
    int wait = static_cast<int>(lastTick + kVtlTickMs - now);
    int rc = poll(fds.data(), fds.size(), wait);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (rc == 0 || stop.load()) continue;
    // Connections first, in the order they came; new ones after.
    size_t count = inbound.size();
    std::vector<bool> drop(count, false);
    for (size_t i = 0; i < count && !stop.load(); ++i)
      if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) drop[i] = !Receive(inbound[i], lastCall);
    for (size_t i = count; i-- > 0;) {
      if (!drop[i]) continue;
      std::free(inbound[i].large);
      inbound.erase(inbound.begin() + static_cast<long>(i));
    }
    if (fds[1].revents & POLLIN) {
      for (;;) {
        int fd = plat::AcceptAllowed(listenFd);  // refuses other users and groups
        if (fd < 0) break;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        Inbound in;
        in.fd = fd;
        in.link = std::make_shared<Link>(fd);
        inbound.push_back(std::move(in));
      }
    }
  }
}

struct Nodes {
  std::mutex mu;
  std::map<std::string, Node*> byName;
  uint32_t nextHandle = 1;
};

Nodes& AllNodes() {
  static Nodes* n = new Nodes;
  return *n;
}

// ---- sending side ---------------------------------------------------------

struct Outbound {
  std::mutex mu;
  int fd = -1;
  ~Outbound() {
    if (fd >= 0) ::close(fd);
  }
};

struct Connections {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<Outbound>> byPath;
};

Connections& AllConnections() {
  static Connections* c = new Connections;
  return *c;
}

int Connect(const std::string& path) {
  int fd = plat::ConnectUnix(path);
  if (fd < 0) return -1;
  if (!plat::PeerAllowed(fd)) {
    ::close(fd);
    return -1;
  }
  timeval tv{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  return fd;
}

std::shared_ptr<Outbound> ConnectionTo(const std::string& path) {
  std::lock_guard<std::mutex> l(AllConnections().mu);
  auto& slot = AllConnections().byPath[path];
  if (!slot) slot = std::make_shared<Outbound>();
  return slot;
}

// Writes all of a buffer to a non-blocking socket, waiting while it is full,
// no longer than the send time-out in all.
bool WriteWithin(int fd, const void* data, size_t length) {
  auto p = static_cast<const char*>(data);
  const uint64_t deadline = NowMs() + kSendTimeoutMs;
  while (length > 0) {
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    uint64_t now = NowMs();
    if (now >= deadline) return false;
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) return false;
  }
  return true;
}

// Sends a reply back on the connection its request came on, when its sender
// waits there. False when it has no such way back, or the way has gone: the
// reply then goes to the sender's node as any buffer does.
bool ReturnReply(const uint8_t* p, uint32_t total, const std::string& asker) {
  if (plat::LoadLE16(p + 6) != kKindReply) return false;
  std::string replier = NameAt(p, total, 8);
  if (replier.empty()) return false;
  auto link = AllReturns().Take(ReturnKey(replier, asker, plat::LoadLE32(p + 28)));
  if (!link) return false;
  std::lock_guard<std::mutex> l(link->writeMu);
  return WriteWithin(link->fd, p, total);
}

// Connections kept for ExchangeMessage, by node path: each is used by one
// waiting sender at a time, so what comes back on it is that sender's reply.
struct Exchanger {
  int fd = -1;
  uint32_t receiveTimeout = 0;  // the SO_RCVTIMEO last set, in ms
};

struct Exchangers {
  std::mutex mu;
  std::map<std::string, std::vector<Exchanger>> idleByPath;
};

Exchangers& AllExchangers() {
  static Exchangers* x = new Exchangers;
  return *x;
}

constexpr size_t kMaxIdleExchangers = 16;

Exchanger TakeExchanger(const std::string& path, bool& fresh) {
  {
    std::lock_guard<std::mutex> l(AllExchangers().mu);
    auto& idle = AllExchangers().idleByPath[path];
    if (!idle.empty()) {
      Exchanger x = idle.back();
      idle.pop_back();
      fresh = false;
      return x;
    }
  }
  fresh = true;
  Exchanger x;
  x.fd = Connect(path);
  return x;
}

void KeepExchanger(const std::string& path, const Exchanger& x) {
  {
    std::lock_guard<std::mutex> l(AllExchangers().mu);
    auto& idle = AllExchangers().idleByPath[path];
    if (idle.size() < kMaxIdleExchangers) {
      idle.push_back(x);
      return;
    }
  }
  ::close(x.fd);
}

// Reads the one buffer that comes back on an exchanger within `timeoutMs`;
// null when none came whole in time or the connection ended.
void* ReceiveAnswer(Exchanger& x, uint32_t timeoutMs) {
  if (timeoutMs == 0) timeoutMs = 1;  // 0 would wait for good
  if (x.receiveTimeout != timeoutMs) {
    timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>((timeoutMs % 1000) * 1000)};
    if (setsockopt(x.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return nullptr;
    x.receiveTimeout = timeoutMs;
  }
  uint8_t head[4096];
  ssize_t n;
  do n = recv(x.fd, head, sizeof head, 0);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return nullptr;
  if (n < 4) {
    if (!plat::ReadAll(x.fd, head + n, 4 - static_cast<size_t>(n))) return nullptr;
    n = 4;
  }
  uint32_t total = plat::LoadLE32(head);
  if (total < 32 || total > kVtlMaxBuffer || static_cast<uint32_t>(n) > total) return nullptr;
  auto buffer = static_cast<uint8_t*>(std::malloc(total));
  if (buffer == nullptr) return nullptr;
  std::memcpy(buffer, head, static_cast<size_t>(n));
  if (!plat::ReadAll(x.fd, buffer + n, total - static_cast<size_t>(n))) {
    std::free(buffer);
    return nullptr;
  }
  return buffer;
}

bool Send(const std::string& path, const void* data, uint32_t length) {
  auto conn = ConnectionTo(path);
  std::lock_guard<std::mutex> l(conn->mu);
  // A kept connection may lead to a node that has gone; try a fresh one once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    bool fresh = conn->fd < 0;
    if (fresh) conn->fd = Connect(path);
    if (conn->fd < 0) return false;
    if (plat::WriteAll(conn->fd, data, length)) return true;
    ::close(conn->fd);
    conn->fd = -1;
    if (fresh) return false;
  }
  return false;
}

}  // namespace

VTL_EXPORT int InitApplication(void) { return 1; }

VTL_EXPORT int TermApplication(void) {
  {
    std::lock_guard<std::mutex> l(AllConnections().mu);
    AllConnections().byPath.clear();
  }
  std::lock_guard<std::mutex> l(AllExchangers().mu);
  for (auto& [path, idle] : AllExchangers().idleByPath)
    for (auto& x : idle) ::close(x.fd);
  AllExchangers().idleByPath.clear();
  return 1;
}

VTL_EXPORT void* AllocateBuffer(uint32_t size) { return std::malloc(size ? size : 1); }

VTL_EXPORT int ReleaseBuffer(void* buffer) {
  std::free(buffer);
  return 1;
}

VTL_EXPORT void* AllocateMessage(uint32_t size) { return AllocateBuffer(size); }
VTL_EXPORT int FreeMessage(void* buffer) { return ReleaseBuffer(buffer); }

namespace {

// The destination of a buffer as the node it names and that node's socket;
// false when the buffer is malformed or names no local node.
bool Destination(const uint8_t* p, uint32_t& total, std::string& node, std::string& path) {
  total = plat::LoadLE32(p);
  if (total < 32 || total > kVtlMaxBuffer) return false;
  std::string destination = NameAt(p, total, 12);
  if (destination.empty()) return false;
  node = NodeOfDestination(destination);
  if (node.empty()) return false;
  path = NodePath(node, false);
  return !path.empty();
}

}  // namespace

VTL_EXPORT int EnqueueMessage(void* buffer) {
  if (buffer == nullptr) return 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t total;
  std::string node, path;
  if (!Destination(p, total, node, path)) return 0;
  if (!ReturnReply(p, total, node) && !Send(path, buffer, total)) return 0;
  std::free(buffer);
  return 1;
}

VTL_EXPORT int ExchangeMessage(void* buffer, uint32_t timeoutMs, void** answer) {
  if (answer != nullptr) *answer = nullptr;
  if (buffer == nullptr || answer == nullptr) return 0;
  auto* p = static_cast<uint8_t*>(buffer);
  uint32_t total;
  std::string node, path;
  if (!Destination(p, total, node, path)) return 0;
  plat::StoreLE32(p, total | kAnswerHere);
  // A kept connection may lead to a node that has gone; try a fresh one once.
  Exchanger x;
  bool sent = false;
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    bool fresh;
    x = TakeExchanger(path, fresh);
    if (x.fd < 0) break;
    sent = plat::WriteAll(x.fd, p, total);
    if (!sent) {
      ::close(x.fd);
      x.fd = -1;
      if (fresh) break;
    }
  }
  if (!sent) {
    plat::StoreLE32(p, total);
    return 0;
  }
  std::free(buffer);
  *answer = ReceiveAnswer(x, timeoutMs);
  // A connection that gave no whole answer may still get a late one: it is
  // closed, never handed to the next sender.
  if (*answer != nullptr)
    KeepExchanger(path, x);
  else
    ::close(x.fd);
  return 1;
}

VTL_EXPORT int SvcNodeExists(const char* name) {
  if (name == nullptr || !ValidNodeName(name)) return 0;
  std::string path = NodePath(name, false);
  if (path.empty()) return 0;
  int fd = plat::ConnectUnix(path);
  if (fd < 0) return 0;
  ::close(fd);
  return 1;
}

VTL_EXPORT uint32_t CreateSvcNode(const char* name, void* application, VtlReceiveCallback callback) {
  if (name == nullptr || callback == nullptr) return 0;
  if (!ValidNodeName(name)) {
    std::fprintf(stderr, "vtlipc: \"%s\" is not a node name\n", name);
    return 0;
  }
  std::string path = NodePath(name, true);
  if (path.empty() || !plat::EnsureStateDir("ipc")) return 0;

  auto node = std::make_unique<Node>();
  node->name = name;
  node->path = path;
  node->application = application;
  node->callback = callback;
  // The lock file holds the name for as long as the node lives, in whichever
  // process; it goes with the process.
  node->lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
  if (node->lockFd < 0 || flock(node->lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (node->lockFd >= 0 && errno == EWOULDBLOCK)
      std::fprintf(stderr, "vtlipc: the node \"%s\" is held by another process\n", name);
    else
      std::fprintf(stderr, "vtlipc: cannot lock %s.lock: %s\n", path.c_str(), std::strerror(errno));
    return 0;
  }
  node->listenFd = plat::ListenUnix(path);
  if (node->listenFd < 0) {
    std::fprintf(stderr, "vtlipc: cannot listen at %s: %s\n", path.c_str(), std::strerror(errno));
    return 0;
  }
  fcntl(node->listenFd, F_SETFL, fcntl(node->listenFd, F_GETFL) | O_NONBLOCK);
  node->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (node->wakeFd < 0) return 0;

  std::lock_guard<std::mutex> l(AllNodes().mu);
  node->handle = AllNodes().nextHandle++;
  if (AllNodes().nextHandle == 0) AllNodes().nextHandle = 1;
  Node* raw = node.release();
  AllNodes().byName[raw->name] = raw;
  raw->thread = std::thread([raw] {
    raw->Run();
    if (raw->detached) delete raw;
  });
  return raw->handle;
}

VTL_EXPORT int DeleteSvcNode(const char* name) {
  if (name == nullptr) return 0;
  Node* node;
  {
    std::lock_guard<std::mutex> l(AllNodes().mu);
    auto it = AllNodes().byName.find(name);
    if (it == AllNodes().byName.end()) return 0;
    node = it->second;
    AllNodes().byName.erase(it);
  }
  node->stop.store(true);
  uint64_t one = 1;
  if (write(node->wakeFd, &one, sizeof one) < 0) {
    // the thread still sees the stop flag at its next tick
  }
  if (node->thread.get_id() == std::this_thread::get_id()) {
    // Deleted from its own callback: the thread ends when the callback
    // returns, and the node is freed with it.
    node->detached = true;
    node->thread.detach();
    return 1;
  }
  node->thread.join();
  delete node;
  return 1;
}
