// Where a disk sits on the loops, as one orderable value: the port letter,
// then the hop count seen from the far side, then the hop count from the
// near side. All port 'A' positions come before all port 'B' positions and
// an unknown position comes last.
#pragma once

#include <cstdint>

class PhysicalPosition {
 public:
  static constexpr uint32_t kUnknown = 255;

  PhysicalPosition() = default;
  // port 'A' or 'B' (255 for unknown), x and y the port's two position bytes.
  void Set(uint32_t port, uint8_t x, uint8_t y) { value_ = port * 65536u + (255u - y) * 256u + x; }
  // The four position bytes of a Hardware Inquiry answer {s0, s1, s2, s3}:
  // port A unless its two bytes are both 255, then port B.
  void SetFromReply(const uint8_t s[4]);
  uint32_t GetPort() const { return value_ >> 16; }
  bool IsAfter(const PhysicalPosition& other) const { return value_ > other.value_; }
  uint32_t Value() const { return value_; }

 private:
  uint32_t value_ = 0;
};
