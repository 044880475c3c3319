// The trace file of the standalone web server's user store as its trace page shows it: the input is the file, the
// page is asked for by the administrator. Every line of the file shows as text, escaped, numbered, within the page's
// one <pre> block.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/testsupport/testsupport.h"
#include "webserver_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static webfuzz::World world;
  testsupport::WriteFile(world.trace, std::string(reinterpret_cast<const char*>(data), size));
  fuzz::Reached(data, size);
  const std::string output = world.Answer(
      "GET /ssa?pageid=34 HTTP/1.0\r\nHost: web.example\r\nAuthorization: Basic YWRtaW46UzNjcmV0UHc=\r\n\r\n");
  const size_t from = output.find("<pre>\n"), to = output.rfind("</pre>");
  if (from == std::string::npos || to == std::string::npos || to < from) __builtin_trap();
  // The file's text is all text: no mark-up of its own.
  if (output.find('<', from + 6) != to) __builtin_trap();
  return 0;
}
