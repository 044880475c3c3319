// A driver that records every request buffer and answers with a script, for
// checking what the transport puts on the wire.
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <vector>

#include "platform/bytes.h"
#include "platform/device.h"
#include "platform/miniport.h"
#include "platform/registry.h"

namespace ssatest {

class FakeDriver : public plat::DeviceProvider {
 public:
  using Script = std::function<bool(int port, std::vector<uint8_t>& buffer)>;

  explicit FakeDriver(std::set<int> ports) : ports_(std::move(ports)) { plat::SetDeviceProvider(this); }
  ~FakeDriver() override { plat::SetDeviceProvider(nullptr); }

  std::unique_ptr<plat::DeviceConnection> OpenPort(int port) override {
    opened.push_back(port);
    if (!ports_.count(port)) return nullptr;
    return std::make_unique<Connection>(*this, port);
  }

  Script script = [](int, std::vector<uint8_t>&) { return true; };
  std::vector<int> opened;
  std::vector<std::vector<uint8_t>> sent;  // each buffer as it arrived
  std::vector<int> sentPorts;

 private:
  struct Connection : plat::DeviceConnection {
    Connection(FakeDriver& d, int p) : driver(d), port(p) {}
    bool Exchange(uint32_t, uint8_t* buffer, uint32_t length, uint32_t* returned) override {
      std::vector<uint8_t> b(buffer, buffer + length);
      driver.sent.push_back(b);
      driver.sentPorts.push_back(port);
      bool ok = driver.script(port, b);
      std::copy(b.begin(), b.end(), buffer);
      *returned = length;
      return ok;
    }
    FakeDriver& driver;
    int port;
  };
  std::set<int> ports_;
};

// Lists port 1 of the driver in the device map and answers for it: its
// adapter reports node 11, and every device request goes to `answer`.
inline void ServeNode11(FakeDriver& driver, std::function<bool(std::vector<uint8_t>&)> answer) {
  plat::RegKey k;
  plat::RegKey::Create("HARDWARE\\DEVICEMAP\\Scsi\\Scsi Port 1", k);
  k.SetString("Driver", "qvxssa");
  driver.script = [answer](int, std::vector<uint8_t>& b) {
    namespace mp = plat::miniport;
    if (plat::LoadLE32(&b[mp::kOffControlCode]) == mp::kControlAdapterNumber) {
      b[mp::kOffAdapterNumber] = 11;
      return true;
    }
    return answer(b);
  };
}

}  // namespace ssatest
