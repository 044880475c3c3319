// The URL parts of a request: the target split into path and arguments,
// which written out parse back to themselves, the path seen as context and
// components, the UID decoder, and %-encoding, whose output must decode back
// to the text it encoded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzzsupport.h"
#include "webcfg/framework/encoding.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.c_str();  // the parsers see C strings

  std::string target = text;
  URL url;
  ParseRequestTarget(target.data(), url);
  std::ostringstream written;
  written << url;

  // The path and the arguments written out parse back to themselves.
  bool allNamed = true;
  for (int32_t i = 0; i < url.ArgCount(); ++i) allNamed = allNamed && std::strchr(url.Arg(i), '=') != nullptr;
  std::string again = written.str();
  URL reparsed;
  ParseRequestTarget(again.data(), reparsed);
  if (url.Path() != nullptr && (reparsed.Path() == nullptr || std::strcmp(reparsed.Path(), url.Path()) != 0))
    std::abort();
  if (allNamed) {
    if (reparsed.ArgCount() != url.ArgCount()) std::abort();
    for (int32_t i = 0; i < url.ArgCount(); ++i)
      if (std::strcmp(reparsed.Arg(i), url.Arg(i)) != 0) std::abort();
  }

  NURL path;
  path.SetPath(text.c_str());
  path.SetContext(path.Context());
  path.SetRelativePath(text.c_str());

  uint8_t uid[8];
  HexToBytes(text.c_str(), uid, sizeof uid);

  std::ostringstream encoded;
  WriteUrlEncoded(encoded, text.c_str(), nullptr, nullptr);
  std::string decoded = encoded.str();
  DecodeArgument(decoded.data(), nullptr, nullptr);
  if (std::strcmp(decoded.c_str(), text.c_str()) != 0) std::abort();
  return 0;
}
