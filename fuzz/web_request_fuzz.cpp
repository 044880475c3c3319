// One request to the standalone web server as a client sends it: the
// connection layer's framing, the HTTP parser with its form body, the log-in
// against a user store and the secure dispatcher with the security and
// trace pages (the device pages are not installed here).
#include <cstddef>
#include <cstdint>
#include <string>

#include "webserver/server.h"
#include "webserver_world.h"

namespace {

using webfuzz::kSecret;

// The marks that stand for the users' form tokens in the inputs, each as long
// as a token, so that a body keeps its length.
void PutTokens(std::string& request) {
  for (const char* user : {"admin", "viewer"}) {
    std::string mark = std::string("@") + user;
    mark.resize(32, '@');
    const std::string token = FormToken(user);
    for (size_t at = request.find(mark); at != std::string::npos; at = request.find(mark, at + token.size()))
      request.replace(at, mark.size(), token);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static webfuzz::World world;
  std::string request(reinterpret_cast<const char*>(data), size);
  PutTokens(request);
  fuzz::Reached(data, size);
  if (FrameRequest(request) == plat::Framing::kRefused) return 0;
  const std::string output = world.Answer(request);
  size_t location = output.find("Location: ");
  if (location != std::string::npos) {
    // The line ends at its CR LF; no other CR or LF comes before.
    const size_t end = output.find("\r\n", location);
    if (end == std::string::npos || output.find_first_of("\r\n", location) < end) __builtin_trap();
  }
  // A stored password never reaches a page (unless the client itself sent
  // the text somewhere the page shows, such as its Host).
  if (request.find(kSecret) == std::string::npos && output.find(kSecret) != std::string::npos) __builtin_trap();
  return 0;
}
