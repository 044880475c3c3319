// storwebd's registry parameters as the service reads them at its start: the
// values of its Parameters key, of any type and any bytes. The input is a run
// of values, each a byte that names the value, a byte of its type, a byte of
// its length and that many bytes of data. Whatever the values, the server's
// settings stay within their bounds.
#include <cstdint>
#include <cstdlib>

#include "fuzzsupport.h"
#include "platform/registry.h"
#include "webserver/parameters.h"

namespace {

const char* const kNames[] = {"AppDirectory", "AppPortNumber", "AppBindAddress", "AppRequestTimeout",
                              "UserStoreKey", "Other"};
const uint32_t kTypes[] = {plat::REG_SZ, plat::REG_DWORD, plat::REG_BINARY, plat::REG_EXPAND_SZ, plat::REG_MULTI_SZ,
                           plat::REG_NONE};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  plat::RegKey key;
  fuzz::Require(plat::RegKey::Create(web::kParametersKey, key) == plat::kOk, "no parameters key");
  fuzz::Reached(data, size);
  for (size_t at = 0; at + 3 <= size;) {
    const char* name = kNames[data[at] % (sizeof kNames / sizeof kNames[0])];
    const uint32_t type = kTypes[data[at + 1] % (sizeof kTypes / sizeof kTypes[0])];
    const size_t length = data[at + 2] < size - at - 3 ? data[at + 2] : size - at - 3;
    key.SetValue(name, type, data + at + 3, static_cast<uint32_t>(length));
    at += 3 + length;
  }
  web::ServerParameters p;
  const web::ParametersResult r = web::ReadServerParameters(p);
  if (r.ok && (p.appDirectory.empty() || p.port == 0 || p.requestSeconds < 1 ||
               p.requestSeconds > web::kMaxRequestSeconds))
    std::abort();
  web::ReadStoreScramble();
  return 0;
}
