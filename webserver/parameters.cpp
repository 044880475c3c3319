/*
 * Reads the web server's settings from its parameters registry key into ServerParameters. The
 * application directory is required. The port, bind address, host names and request timeout are
 * optional: a bad or missing port or timeout falls back to a default, while a malformed bind
 * address fails the whole read. The result carries ok, an error code and a text naming the
 * problem.
 */
#include "webserver/parameters.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

#include "platform/registry.h"
#include "webcfg/framework/hostnames.h"
#include "webserver/security.h"

namespace web {

namespace {

// A REG_DWORD, or a REG_SZ of decimal digits; false for anything else.
bool ReadNumber(const plat::RegKey& key, const char* name, uint32_t& out) {
  std::string text;
  uint32_t type = 0;
  // QueryString is used here only to learn the value's type.
  if (key.QueryString(name, text, &type) != plat::kOk) return false;
  if (type == plat::REG_DWORD) return key.QueryDword(name, out) == plat::kOk;
  // At most nine digits, so 999999999 still fits in uint32_t.
  if (type != plat::REG_SZ || text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

}  // namespace

uint16_t PortFromValue(long queryResult, uint32_t type, const char* data, uint32_t length) {
  if (queryResult != plat::kOk || type != plat::REG_SZ || length == 0 || data == nullptr) return kDefaultPort;
  // strnlen because the data may lack a terminator. Text that is not a number gives 0 and so the
  // default, as does "70000"; "8080" gives 8080.
  const long value = std::atol(std::string(data, strnlen(data, length)).c_str());
  if (value <= 0 || value > 65535) return kDefaultPort;
  return static_cast<uint16_t>(value);
}

ParametersResult ReadServerParameters(ServerParameters& out) {
  ParametersResult r;
  plat::RegKey key;
  long rc = plat::RegKey::Open(kParametersKey, key);
  if (rc != plat::kOk) {
    r.error = rc;
    r.problem = std::string("cannot open ") + kParametersKey;
    return r;
  }
  char directory[256] = {};
  uint32_t type = 0, length = sizeof directory;
  rc = key.QueryValue("AppDirectory", &type, directory, &length);
  if (rc != plat::kOk || type != plat::REG_SZ) {
    r.error = rc;
    r.problem = rc != plat::kOk ? "AppDirectory cannot be read" : "AppDirectory is not a REG_SZ value";
    return r;
  }
  // strnlen because the value may fill the buffer with no terminator.
  out.appDirectory.assign(directory, strnlen(directory, sizeof directory));
  if (out.appDirectory.empty()) {
    // r.error keeps its default, since the registry read itself succeeded.
    r.problem = "AppDirectory is empty";
    return r;
  }

  char port[8] = {};
  length = sizeof port;
  rc = key.QueryValue("AppPortNumber", &type, port, &length);
  // The port never fails the read; any problem gives kDefaultPort.
  out.port = PortFromValue(rc, type, port, length);

  std::string address;
  if (key.QueryString("AppBindAddress", address, &type) == plat::kOk) {
    in_addr a{};
    if (type != plat::REG_SZ || inet_pton(AF_INET, address.c_str(), &a) != 1) {
      r.error = plat::kErrInvalidData;
      r.problem = "AppBindAddress is not a dotted IPv4 address";
      return r;
    }
    out.bindAddress = a.s_addr;
  }

  std::string names;
  if (key.QueryString("AppHostNames", names, &type) == plat::kOk && type == plat::REG_SZ)
    out.hostNames = HostNames::Split(names);

  uint32_t seconds = 0;
  // A value that is out of range or unreadable leaves requestSeconds as it was.
  if (ReadNumber(key, "AppRequestTimeout", seconds) && seconds >= 1 && seconds <= kMaxRequestSeconds)
    out.requestSeconds = seconds;
  out.scramble = ReadStoreScramble();
  r.ok = true;
  return r;
}

uint8_t ReadStoreScramble() {
  plat::RegKey key;
  uint32_t value = 0;
  // Values above 255 and unreadable values fall back to kDefaultScramble.
  if (plat::RegKey::Open(kParametersKey, key) == plat::kOk && ReadNumber(key, "UserStoreKey", value) && value <= 255)
    return static_cast<uint8_t>(value);
  return kDefaultScramble;
}

std::string StoreFilePath(const std::string& appDirectory) { return appDirectory + "/RirAra.sec"; }
std::string TraceFilePath(const std::string& appDirectory) { return appDirectory + "/dvntrace.txt"; }

}  // namespace web
