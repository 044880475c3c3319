/*
 * Keeps one random token per user name in a map guarded by a single mutex: FormToken makes a
 * user's token the first time it is asked for and returns that same text after, and IsFormToken
 * compares a given text with it. NewToken reads 16 bytes from getrandom, retrying on short reads
 * and EINTR, and writes them as 32 lowercase hexadecimal digits.
 */
#include "webcfg/framework/formtoken.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <sys/random.h>

namespace {

constexpr size_t kTokenBytes = 16;

std::mutex g_lock;
std::map<std::string, std::string> g_tokens;

std::string NewToken() {
  uint8_t bytes[kTokenBytes];
  size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
    if (n > 0) {
      have += static_cast<size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  // Without getrandom the library's own source of the system's randomness.
  if (have < sizeof bytes) {
    std::random_device device;
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(device());
  }
  char text[2 * kTokenBytes + 1];
  // Each call writes two digits and a terminator that the next call overwrites; the buffer holds
  // the last one.
  for (size_t i = 0; i < kTokenBytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  return std::string(text, 2 * kTokenBytes);
}

}  // namespace

std::string FormToken(const std::string& user) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::string& token = g_tokens[user];
  // operator[] gives an unseen user an empty entry, which is filled here. So checking a user who
  // has no token yet creates one.
  if (token.empty()) token = NewToken();
  return token;
}

bool IsFormToken(const std::string& user, const char* given) {
  if (given == nullptr) return false;
  const std::string expected = FormToken(user);
  if (std::strlen(given) != expected.size()) return false;
  // Compared in full whatever differs, so that the time taken tells nothing.
  unsigned char differ = 0;
  for (size_t i = 0; i < expected.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return differ == 0;
}
