// What the web server reads from its service's Parameters key: the
// application directory (required), the port, the address to listen on, the
// further host names it answers to, how long a client may take to send its
// request, and the user store's scrambling setting.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace web {

constexpr const char* kServiceName = "SSADVN";
constexpr const char* kParametersKey = "SYSTEM\\CurrentControlSet\\Services\\SSADVN\\Parameters";
constexpr uint16_t kDefaultPort = 511;
constexpr uint32_t kDefaultRequestSeconds = 5;
constexpr uint32_t kMaxRequestSeconds = 300;

struct ServerParameters {
  std::string appDirectory;
  uint16_t port = kDefaultPort;
  uint32_t bindAddress = 0;  // network order; 0: every local address
  std::vector<std::string> hostNames;  // AppHostNames: names besides the address
  uint32_t requestSeconds = kDefaultRequestSeconds;
  uint8_t scramble = 0x5A;
};

// 0, or the registry's error number for a missing key or AppDirectory (0x7FFF
// stands for none: a wrong type gives `error` 0 with `ok` false).
struct ParametersResult {
  bool ok = false;
  long error = 0;
  std::string problem;  // what was wrong, for the service's output
};

// The port of an AppPortNumber value: a REG_SZ of up to 7 characters whose
// decimal value is 1 to 65535; "0", "", a missing, too long or other-typed
// value give 511.
uint16_t PortFromValue(long queryResult, uint32_t type, const char* data, uint32_t length);

ParametersResult ReadServerParameters(ServerParameters& out);

// The scrambling setting (UserStoreKey, 0 to 255), as the server and the
// user tool read it; the default when it is not set.
uint8_t ReadStoreScramble();

// The user store file and the trace file in the application directory.
std::string StoreFilePath(const std::string& appDirectory);
std::string TraceFilePath(const std::string& appDirectory);

}  // namespace web
