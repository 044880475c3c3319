#include "device.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#include "errors.h"
#include "statedir.h"
#include "unixsock.h"

namespace plat {

namespace {

// A port reached through the simulator daemon's socket. The socket is
// (re)connected on demand, so a handle outlives a restart of the daemon: the
// exchange that meets the broken connection fails, the next one reconnects.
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
    if (closed_ || length > kDeviceWireMaxLength) return false;
    if (!EnsureConnected()) return false;
    uint32_t head[3] = {kDeviceWireMagic, ioctl, length};
    uint32_t reply[3];
    if (!WriteAll(fd_, head, sizeof head) || !WriteAll(fd_, buffer, length) ||
        !ReadAll(fd_, reply, sizeof reply) || reply[2] > length || !ReadAll(fd_, buffer, reply[2])) {
      DisconnectLocked();
      return false;
    }
    if (returned) *returned = reply[1];
    return reply[0] != 0;
  }

  void Shutdown() override {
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
    int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }

  std::string path_;
  std::mutex mu_;
  std::atomic<int> fd_{-1};
  std::atomic<bool> closed_{false};
};

class SocketProvider : public DeviceProvider {
 public:
  std::unique_ptr<DeviceConnection> OpenPort(int port) override {
    auto c = std::make_unique<SocketConnection>(PortSocketPath(port));
    if (!c->Connect()) return nullptr;
    return c;
  }
};

SocketProvider g_socketProvider;

std::mutex g_mu;
DeviceProvider* g_provider = &g_socketProvider;
std::map<Handle, std::shared_ptr<DeviceConnection>> g_handles;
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

std::string PortSocketPath(int port) { return StatePath("dev/Scsi" + std::to_string(port)); }

int ParsePortDeviceName(const std::string& name) {
  static const std::string prefix = "\\\\.\\Scsi";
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
  conn->Shutdown();
  return true;
}

bool DeviceIoControl(Handle h, uint32_t ioctl, void* buffer, uint32_t length, uint32_t* returned) {
  auto conn = Lookup(h);
  if (!conn) {
    SetLastError(kErrInvalidHandle);
    return false;
  }
  if (!conn->Exchange(ioctl, static_cast<uint8_t*>(buffer), length, returned)) {
    SetLastError(kErrGenFailure);
    return false;
  }
  return true;
}

}  // namespace plat
