// Device I/O: the port devices of the SSA adapter driver ("\\.\ScsiN:") and
// the one control request the system sends them (IOCTL_SCSI_MINIPORT, one
// buffer as input and output).
//
// The driver here is the simulator. By default each port is a Unix socket in
// the state directory served by the simulator daemon; tests may install a
// provider that answers in-process behind the same calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

using Handle = intptr_t;
constexpr Handle kInvalidHandle = -1;  // all bits set

constexpr uint32_t IOCTL_SCSI_MINIPORT = 0x0004D008;

// One open port. Exchange sends the buffer and receives the answer into it;
// false when the driver could not be reached or refused the request.
class DeviceConnection {
 public:
  virtual ~DeviceConnection() = default;
  virtual bool Exchange(uint32_t ioctl, uint8_t* buffer, uint32_t length, uint32_t* returned) = 0;
  // Wakes and fails any exchange in progress; called when the handle closes.
  virtual void Shutdown() {}
};

class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  // Opens SCSI port `port`; nullptr when there is no such device.
  virtual std::unique_ptr<DeviceConnection> OpenPort(int port) = 0;
  // Waits at most `ms` for the driver's proxy event queue to hold an item
  // numbered above `seen`. This one sleeps the whole time on the clock seam.
  virtual void WaitForQueueItem(int32_t seen, uint32_t ms);
};

// Installs a provider for the whole process; nullptr puts back the socket
// provider. Handles opened before keep their connection.
void SetDeviceProvider(DeviceProvider* provider);

// The socket of SCSI port `port` in the state directory.
std::string PortSocketPath(int port);

// The number of the newest item of the driver's proxy event queue, which the
// driver keeps, as decimal text, in this file of the state directory; the
// number as it stands, -1 when it cannot be read.
std::string ProxyQueueNumberPath();
int32_t ProxyQueueNumber();
// A reader of the proxy queue that found no item numbered above `seen` waits
// here instead of sleeping: at most `ms`, and no longer than it takes the
// driver to queue such an item. On any clock but the real one it sleeps the
// whole time on the clock seam.
void WaitForProxyQueue(int32_t seen, uint32_t ms);

// Parses "\\.\ScsiN:" (N decimal); -1 when the name is not a port device.
int ParsePortDeviceName(const std::string& name);

// Opens a device by its name; kInvalidHandle (last error 2) when it does not
// exist.
Handle OpenDevice(const std::string& name);
// Closes a handle; any exchange still running on it fails.
bool CloseDevice(Handle h);
// Sends one control request. Non-zero result on success.
bool DeviceIoControl(Handle h, uint32_t ioctl, void* buffer, uint32_t length, uint32_t* returned);

// Wire form between a port socket and the simulator:
//   request {u32 magic, u32 ioctl, u32 length} + length bytes
//   reply   {u32 ok, u32 returned, u32 length} + length bytes
constexpr uint32_t kDeviceWireMagic = 0x31585651;  // "QVX1"
constexpr uint32_t kDeviceWireMaxLength = 16u << 20;

}  // namespace plat
