/*
 * Carries the port device calls to the simulator daemon. OpenDevice parses the name, asks the
 * installed provider for a connection and files it under a new handle in a process-wide map.
 * DeviceIoControl looks up the handle and lets the connection's Exchange write the request and
 * read the reply in the wire form. CloseDevice removes the handle and shuts the connection down.
 * g_mu guards the provider pointer, the map and the handle counter. Connections are held by
 * shared_ptr, so an exchange that has already looked one up keeps it alive after a close.
 */
#include "device.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include "clock.h"
#include "errors.h"
#include "statedir.h"
#include "unixsock.h"

namespace plat {

namespace {

// A port reached through the simulator daemon's socket. The socket is
// (re)connected on demand, so a handle outlives a restart of the daemon: a
// request that cannot even be written on the connection kept from before
// reached no daemon, and goes out once more on a new connection; one that
// breaks after it was written fails, since the daemon may have carried it out.
class SocketConnection : public DeviceConnection {
 public:
  explicit SocketConnection(std::string path) : path_(std::move(path)) {}
  ~SocketConnection() override { Disconnect(); }

  bool Connect() {
    std::lock_guard<std::mutex> l(mu_);
    return EnsureConnected();
  }

  bool Exchange(uint32_t ioctl, uint8_t* buffer, uint32_t length, uint32_t* returned) override {
    std::lock_guard<std::mutex> l(mu_);
    // mu_ serializes exchanges on one port, so requests and replies never interleave on the
    // socket.
    if (closed_ || length > kDeviceWireMaxLength) return false;
    // A retry is justified only for a socket kept from an earlier call, which may belong to a
    // daemon that has since restarted; a connection made just now gets no second try.
    const bool kept = fd_ >= 0;
    if (!EnsureConnected()) return false;
    uint32_t head[3] = {kDeviceWireMagic, ioctl, length};
    uint32_t reply[3];
    bool sent = WriteAll(fd_, head, sizeof head);
    if (!sent && kept) {
      DisconnectLocked();
      sent = EnsureConnected() && WriteAll(fd_, head, sizeof head);
    }
    // Any failure after the head is written drops the connection without a retry. The reply's
    // payload must fit the caller's buffer; bytes beyond a shorter reply stay as they were sent.
    if (!sent || !WriteAll(fd_, buffer, length) || !ReadAll(fd_, reply, sizeof reply) || reply[2] > length ||
        !ReadAll(fd_, buffer, reply[2])) {
      DisconnectLocked();
      return false;
    }
    if (returned) *returned = reply[1];
    return reply[0] != 0;
  }

  void Shutdown() override {
    // Takes no lock, so it can run while Exchange holds mu_ and is blocked reading. The socket
    // shutdown wakes that read so it fails, and closed_ refuses later exchanges. The descriptor
    // itself is closed by the destructor.
    closed_ = true;
    int fd = fd_;
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

 private:
  bool EnsureConnected() {
    if (fd_ >= 0) return true;
    fd_ = ConnectUnix(path_);
    return fd_ >= 0;
  }
  void Disconnect() {
    std::lock_guard<std::mutex> l(mu_);
    DisconnectLocked();
  }
  void DisconnectLocked() {
    // Taking the descriptor and leaving -1 happen in one step, so the descriptor is closed once.
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  std::string path_;
  std::mutex mu_;
  std::atomic<int> fd_{-1};
  std::atomic<bool> closed_{false};
};

// The newest item's number as the driver last wrote it; -1 when it cannot
// be read.
long ReadQueueNumber(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[24] = {};
  // Reads at most 23 bytes from the start and keeps the last byte as the terminator. An empty or
  // unreadable file gives -1.
  ssize_t n = pread(fd, text, sizeof text - 1, 0);
  ::close(fd);
  return n > 0 ? std::strtol(text, nullptr, 10) : -1;
}

class SocketProvider : public DeviceProvider {
 public:
  std::unique_ptr<DeviceConnection> OpenPort(int port) override {
    auto c = std::make_unique<SocketConnection>(PortSocketPath(port));
    if (!c->Connect()) return nullptr;
    return c;
  }

  // The driver rewrites its number file with every item it queues: a watch
  // on the file's directory (which outlives a file put in its place), taken
  // before the number is looked at, wakes the wait.
  void WaitForQueueItem(int32_t seen, uint32_t ms) override {
    if (!UsesRealClock()) return DeviceProvider::WaitForQueueItem(seen, ms);
    const std::string path = ProxyQueueNumberPath();
    // The watch is on the directory up to the last '/'.
    const std::string dir = path.substr(0, path.rfind('/'));
    int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || inotify_add_watch(fd, dir.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
      if (fd >= 0) ::close(fd);
      return DeviceProvider::WaitForQueueItem(seen, ms);
    }
    const uint64_t end = GetClock().SteadyMs() + ms;
    for (;;) {
      if (ReadQueueNumber(path) > seen) break;
      const uint64_t now = GetClock().SteadyMs();
      if (now >= end) break;
      pollfd p{fd, POLLIN, 0};
      // On EINTR the loop simply looks again; any other poll error ends the wait early.
      const int r = poll(&p, 1, static_cast<int>(end - now));
      if (r < 0 && errno != EINTR) break;
      char events[4096];
      // Empties the non-blocking inotify queue so the next poll waits only for new writes. Each
      // wake then rereads the number at the loop's top.
      while (read(fd, events, sizeof events) > 0) {
      }
    }
    ::close(fd);
  }
};

// The default provider, which SetDeviceProvider(nullptr) puts back.
SocketProvider g_socketProvider;

std::mutex g_mu;
DeviceProvider* g_provider = &g_socketProvider;
std::map<Handle, std::shared_ptr<DeviceConnection>> g_handles;
// The counter only counts up, so a closed handle's number is not handed out again.
Handle g_nextHandle = 0x100;

std::shared_ptr<DeviceConnection> Lookup(Handle h) {
  std::lock_guard<std::mutex> l(g_mu);
  auto it = g_handles.find(h);
  return it == g_handles.end() ? nullptr : it->second;
}

}  // namespace

void SetDeviceProvider(DeviceProvider* provider) {
  std::lock_guard<std::mutex> l(g_mu);
  g_provider = provider ? provider : &g_socketProvider;
}

void DeviceProvider::WaitForQueueItem(int32_t, uint32_t ms) { Sleep(ms); }

std::string PortSocketPath(int port) { return StatePath("dev/Scsi" + std::to_string(port)); }

std::string ProxyQueueNumberPath() { return StatePath("qvxsim/queue.seq"); }

int32_t ProxyQueueNumber() {
  const long n = ReadQueueNumber(ProxyQueueNumberPath());
  // Values above INT32_MAX are reported as unreadable.
  return n < 0 || n > INT32_MAX ? -1 : static_cast<int32_t>(n);
}

void WaitForProxyQueue(int32_t seen, uint32_t ms) {
  DeviceProvider* provider;
  {
    std::lock_guard<std::mutex> l(g_mu);
    // The provider is copied under the lock and waited on outside it, so a long wait does not
    // block other device calls.
    provider = g_provider;
  }
  provider->WaitForQueueItem(seen, ms);
}

int ParsePortDeviceName(const std::string& name) {
  static const std::string prefix = "\\\\.\\Scsi";
  // The prefix must be followed by at least one digit and a ':'. For example, "\\.\Scsi12:" yields
  // digits "12", which gives 12. At most three digits, so n stays at or below 999.
  if (name.size() < prefix.size() + 2 || name.compare(0, prefix.size(), prefix) != 0 || name.back() != ':')
    return -1;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
  if (digits.empty() || digits.size() > 3) return -1;
  int n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

Handle OpenDevice(const std::string& name) {
  int port = ParsePortDeviceName(name);
  if (port < 0) {
    SetLastError(kErrFileNotFound);
    return kInvalidHandle;
  }
  DeviceProvider* provider;
  {
    std::lock_guard<std::mutex> l(g_mu);
    provider = g_provider;
  }
  // The connection is made outside g_mu; the lock is taken again only to file it.
  std::shared_ptr<DeviceConnection> conn = provider->OpenPort(port);
  if (!conn) {
    SetLastError(kErrFileNotFound);
    return kInvalidHandle;
  }
  std::lock_guard<std::mutex> l(g_mu);
  Handle h = g_nextHandle++;
  g_handles[h] = std::move(conn);
  return h;
}

bool CloseDevice(Handle h) {
  std::shared_ptr<DeviceConnection> conn;
  {
    std::lock_guard<std::mutex> l(g_mu);
    auto it = g_handles.find(h);
    if (it == g_handles.end()) {
      SetLastError(kErrInvalidHandle);
      return false;
    }
    conn = std::move(it->second);
    g_handles.erase(it);
  }
  // Runs outside g_mu; the connection is destroyed once the last exchange that holds it returns.
  conn->Shutdown();
  return true;
}

bool DeviceIoControl(Handle h, uint32_t ioctl, void* buffer, uint32_t length, uint32_t* returned) {
  auto conn = Lookup(h);
  if (!conn) {
    SetLastError(kErrInvalidHandle);
    return false;
  }
  // Every failure, including a reply whose ok word is 0, becomes kErrGenFailure.
  if (!conn->Exchange(ioctl, static_cast<uint8_t*>(buffer), length, returned)) {
    SetLastError(kErrGenFailure);
    return false;
  }
  return true;
}

}  // namespace plat
