// The IPC library stand-in: nodes are Unix sockets under the state
// directory; a buffer travels as its own bytes (its first u32 is its length)
// over a connection that the sending process keeps open to each node.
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

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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

struct Inbound {
  int fd = -1;
  std::unique_ptr<uint8_t[]> stage{new uint8_t[kStageSize]};
  size_t have = 0;           // bytes in the staging area
  uint8_t* large = nullptr;  // a large buffer being received
  uint32_t total = 0;
  uint32_t got = 0;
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
    for (auto& in : inbound) {
      ::close(in.fd);
      std::free(in.large);
    }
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
  auto deliver = [&](uint8_t* buffer) {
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
        deliver(buffer);
      }
    } else {
      in.have += static_cast<size_t>(n);
      size_t at = 0;
      while (in.have - at >= 4 && !stop.load()) {
        uint32_t total = Get32(in.stage.get() + at);
        if (total < 32 || total > kVtlMaxBuffer) return false;  // not a buffer of ours
        if (in.have - at < total) {
          if (total <= kStageSize) break;  // the rest follows
          in.large = static_cast<uint8_t*>(std::malloc(total));
          if (in.large == nullptr) return false;
          in.total = total;
          in.got = static_cast<uint32_t>(in.have - at);
          std::memcpy(in.large, in.stage.get() + at, in.got);
          at = in.have;
          break;
        }
        auto buffer = static_cast<uint8_t*>(std::malloc(total));
        if (buffer == nullptr) return false;
        std::memcpy(buffer, in.stage.get() + at, total);
        at += total;
        deliver(buffer);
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
      ::close(inbound[i].fd);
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
  std::lock_guard<std::mutex> l(AllConnections().mu);
  AllConnections().byPath.clear();
  return 1;
}

VTL_EXPORT void* AllocateBuffer(uint32_t size) { return std::malloc(size ? size : 1); }

VTL_EXPORT int ReleaseBuffer(void* buffer) {
  std::free(buffer);
  return 1;
}

VTL_EXPORT void* AllocateMessage(uint32_t size) { return AllocateBuffer(size); }
VTL_EXPORT int FreeMessage(void* buffer) { return ReleaseBuffer(buffer); }

VTL_EXPORT int EnqueueMessage(void* buffer) {
  if (buffer == nullptr) return 0;
  auto* p = static_cast<const uint8_t*>(buffer);
  uint32_t total = Get32(p);
  if (total < 32 || total > kVtlMaxBuffer) return 0;
  uint32_t length = Get16(p + 12), offset = Get16(p + 14);
  if (length == 0 || offset < 32 || uint64_t{offset} + length > total || p[offset + length - 1] != 0) return 0;
  std::string node = NodeOfDestination(reinterpret_cast<const char*>(p + offset));
  if (node.empty()) return 0;
  std::string path = NodePath(node, false);
  if (path.empty() || !Send(path, buffer, total)) return 0;
  std::free(buffer);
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
