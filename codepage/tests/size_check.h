// Checks of the size and prefix contract that every string conversion
// shares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace sizecheck {

constexpr uint8_t kSentinel = 0xEE;

// One string conversion seen as bytes: writes into dst (or only counts when
// dst is null) and gives the result.
using Run = std::function<int(void* dst, int size, int* flag)>;

// Runs a conversion with every destination size from 0 to one past what it
// needs, and checks the size and prefix contract: the result is always the
// full size; the destination holds the longest prefix of whole characters
// that fits (character ends in `ends`, in the destination's units), the
// terminator only when everything fits, and nothing past the prefix is
// touched; the flag tells of replacements anywhere in the text.
inline void CheckSizeAndPrefix(const Run& run, size_t unit, const std::vector<uint8_t>& full,
                               const std::vector<size_t>& ends, int expectedFlag) {
  const int need = static_cast<int>(full.size() / unit);
  int flag = -1;
  EXPECT_EQ(run(nullptr, 0, &flag), need) << "null destination";
  EXPECT_EQ(flag, expectedFlag) << "null destination";
  for (int size = 0; size <= need + 1; size++) {
    std::vector<uint8_t> dst((need + 2) * unit, kSentinel);
    flag = -1;
    ASSERT_EQ(run(dst.data(), size, &flag), need) << "size " << size;
    EXPECT_EQ(flag, expectedFlag) << "size " << size;
    size_t written = 0;
    for (size_t end : ends) {
      if (end <= static_cast<size_t>(size)) written = end;
    }
    if (size >= need) written = need;
    for (size_t i = 0; i < dst.size(); i++) {
      uint8_t expected = i < written * unit ? full[i] : kSentinel;
      ASSERT_EQ(dst[i], expected) << "size " << size << ", byte " << i;
    }
  }
}

inline std::vector<uint8_t> AsBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> AsBytes(const std::vector<uint16_t>& v) {
  std::vector<uint8_t> out(v.size() * 2);
  std::memcpy(out.data(), v.data(), out.size());
  return out;
}

}  // namespace sizecheck
