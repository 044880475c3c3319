// The downloaders' list of trusted images (trusted-images.sha256 in the state directory, one SHA-256 digest a line)
// as they read it before a download: the input is the list. An image is let through only when the list holds its
// digest.
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "download/frame.h"
#include "fuzzsupport.h"

namespace {

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = {'m', 'i', 'c', 'r', 'o', 'c', 'o', 'd', 'e'};
  return image;
}

// Its SHA-256 digest, as sha256sum gives it.
constexpr char kImageDigest[] = "98db9f69255a2a3f37029e60f31d2a6d71dd20635b0111a027db0a06f78f2614";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  scratch.Write("trusted-images.sha256", data, size);
  fuzz::Reached(data, size);
  const bool trusted = UntrustedImage(Image()).empty();
  std::string lower(reinterpret_cast<const char*>(data), size);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (trusted && lower.find(kImageDigest) == std::string::npos) __builtin_trap();
  return 0;
}
