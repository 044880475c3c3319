// The web server's user store file: whatever it holds is read without
// harm, and what is read is written back and read again the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "webserver/security.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static web::Security store("/nonexistent/RirAra.sec", "dvntrace.txt");
  fuzz::Reached(data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  store.Parse(bytes);
  const std::string written = store.Serialize();
  static web::Security again("/nonexistent/RirAra.sec", "dvntrace.txt");
  if (!again.Parse(written) || again.Count() != store.Count() || again.Serialize() != written) __builtin_trap();
  for (int i = 0; i < store.Count(); ++i) {
    store.Login(store.GetUserName(i), store.GetPassword(i));
    store.Login("x", "");
  }
  return 0;
}
