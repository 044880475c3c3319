// The request parser, fed the raw bytes a client sends on a connection; a
// multipart body is read part by part with buffers of several sizes; the
// parsed request is then handed on as a host record and parsed again from
// it, as the web host and the plug-in do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "fuzzsupport.h"
#include "webcfg/framework/http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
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

  // The part readers hand out no more than the body holds, terminate what
  // they copy, and end.
  if (request.Boundary() != nullptr) {
    const int sizes[] = {81, 97, 1024};
    const int size = sizes[size_t(request.ContentLength()) % 3];
    char name[16], file[16], data[1024];
    int64_t out = 0;
    for (int parts = 0; request.ReadPartHeader(name, sizeof name, file, sizeof file) == 0; ++parts) {
      if (std::memchr(name, '\0', sizeof name) == nullptr || std::memchr(file, '\0', sizeof file) == nullptr) std::abort();
      if (parts > request.ContentLength()) std::abort();
      for (int n; (n = request.ReadPartData(data, size)) > 0;) {
        if (n > size) std::abort();
        out += n;
      }
    }
    if (out > request.ContentLength()) std::abort();
    if (request.ReadPartData(data, size) != -1 && request.ReadPartData(data, size) != 0) std::abort();
  }

  HostRequest record;
  request.FillHostRequest(record);
  http fromHost(record);
  if (fromHost.ArgCount() != request.ArgCount() || fromHost.HeaderCount() != request.HeaderCount()) std::abort();
  return 0;
}
