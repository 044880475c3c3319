// The downloaders' list of trusted images (trusted-images.sha256 in the state directory, one SHA-256 digest a line)
// as they read it before a download: the input is the list. An image is let through only when the list holds its
// digest.
#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "download/frame.h"
#include "fuzzsupport.h"

namespace {

const std::vector<uint8_t>& Image() {
  static const std::vector<uint8_t> image = {'m', 'i', 'c', 'r', 'o', 'c', 'o', 'd', 'e'};
  return image;
}

const std::string& ImageDigest() {
  static const std::string hex = [] {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    fuzz::Require(EVP_Digest(Image().data(), Image().size(), digest, &n, EVP_sha256(), nullptr) == 1,
                  "no SHA-256");
    std::string text;
    char b[3];
    for (unsigned i = 0; i < n; ++i) {
      std::snprintf(b, sizeof b, "%02x", digest[i]);
      text += b;
    }
    return text;
  }();
  return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  scratch.Write("trusted-images.sha256", data, size);
  fuzz::Reached(data, size);
  const bool trusted = UntrustedImage(Image()).empty();
  std::string lower(reinterpret_cast<const char*>(data), size);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (trusted && lower.find(ImageDigest()) == std::string::npos) __builtin_trap();
  return 0;
}
