// storwebd's registry parameters as the service reads them at its start: the
// values of its Parameters key, of any type and any bytes. The input is a run
// of values, each a byte that names the value, a byte of its type, a byte of
// its length and that many bytes of data. Whatever the values, the server's
// settings stay within their bounds.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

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
  // The key is made once for the process: every write rewrites the whole
  // registry file, and making the state directory afresh for each input
  // cost more than the values' reading.
  static fuzz::Scratch scratch;
  static plat::RegKey key;
  static const bool created = plat::RegKey::Create(web::kParametersKey, key) == plat::kOk;
  fuzz::Require(created, "no parameters key");
  fuzz::Reached(data, size);
  // A value named again replaces the one before, so only the last of each
  // name is written: one write a name instead of one for every value.
  constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];
  struct Value {
    uint32_t type;
    std::string bytes;
  };
  std::optional<Value> values[kNameCount];
  for (size_t at = 0; at + 3 <= size;) {
    const size_t length = data[at + 2] < size - at - 3 ? data[at + 2] : size - at - 3;
    values[data[at] % kNameCount] =
        Value{kTypes[data[at + 1] % (sizeof kTypes / sizeof kTypes[0])],
              std::string(reinterpret_cast<const char*>(data + at + 3), length)};
    at += 3 + length;
  }
  // The key holds this input's values and no other's.
  static bool written[kNameCount] = {};
  for (size_t i = 0; i < kNameCount; ++i) {
    if (values[i])
      key.SetValue(kNames[i], values[i]->type, values[i]->bytes.data(), static_cast<uint32_t>(values[i]->bytes.size()));
    else if (written[i])
      key.DeleteValue(kNames[i]);
    written[i] = values[i].has_value();
  }
  web::ServerParameters p;
  const web::ParametersResult r = web::ReadServerParameters(p);
  if (r.ok && (p.appDirectory.empty() || p.port == 0 || p.requestSeconds < 1 ||
               p.requestSeconds > web::kMaxRequestSeconds))
    std::abort();
  web::ReadStoreScramble();
  return 0;
}
