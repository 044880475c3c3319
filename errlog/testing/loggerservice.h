// The event logger as a service of the service stand-in, for the tests of
// the programs that ask it: storelog installed with an application
// directory of its own, in the test's state directory.
#pragma once

#include <cstdint>
#include <string>

namespace errlog::testing {

class LoggerService {
 public:
  static constexpr const char* kName = "DOZIzuDiroru";

  LoggerService() = default;
  ~LoggerService() { Stop(); }
  LoggerService(const LoggerService&) = delete;
  LoggerService& operator=(const LoggerService&) = delete;

  // Makes `appDir` with the shipped message and control files in it and
  // installs storelog on demand start with that directory as its
  // AppDirectory; false when a step fails.
  bool Install(const std::string& appDir);
  // Starts it; true once it runs.
  bool Start();
  // Asks a running logger to stop and waits for it to end.
  void Stop();
  // Its current state (SERVICE_RUNNING, ...); 0 when it cannot be asked.
  uint32_t State() const;
  // Waits until it is in `state` (started or stopped by whatever program a
  // test drives), at most as long as storelog itself may take; true then.
  bool WaitForState(uint32_t state) const;
  // What storelog wrote to its standard output and error.
  std::string Output() const;
  const std::string& appDir() const { return appDir_; }

 private:
  std::string appDir_;
};

}  // namespace errlog::testing
