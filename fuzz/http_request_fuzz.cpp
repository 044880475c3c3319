// The request parser, fed the raw bytes a client sends on a connection; the
// parsed request is then handed on as a host record and parsed again from it,
// as the web host and the plug-in do.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "webcfg/framework/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  http request(std::make_unique<std::stringbuf>(input, std::ios::in));
  if (!request.Refused()) {
    if (request.ContentLength() < 0 || request.ContentLength() > kMaxContentLength) std::abort();
    if (request.HeaderCount() > kMaxHeaderLines) std::abort();
  }
  for (int32_t i = 0; i < request.ArgCount(); ++i) {
    std::string name(request.Arg(i));
    name = name.substr(0, name.find('='));
    request.GetArg(name.c_str());
  }

  HostRequest record;
  request.FillHostRequest(record);
  http fromHost(record);
  if (fromHost.ArgCount() != request.ArgCount() || fromHost.HeaderCount() != request.HeaderCount()) std::abort();
  return 0;
}
