// The compressed Unicode form: each UCS-2 value in 1 to 3 bytes, seven bits a
// byte from the least significant end, bit 7 set when another byte of the same
// value follows. Inside each group the two lowest bit pairs trade places.
#pragma once

#include <cstdint>

namespace cpx {

// Swapping the pairs twice gives the group back, so one function packs and
// unpacks.
constexpr uint8_t SwapPairs(unsigned group) {
  return static_cast<uint8_t>((group & 0x70) | (group & 0x03) << 2 | (group & 0x0C) >> 2);
}

constexpr int CompressedSize(uint16_t value) { return value < 0x80 ? 1 : value < 0x4000 ? 2 : 3; }

// Writes the value; gives the bytes written.
inline int PackCompressed(uint16_t value, uint8_t* out) {
  if (value < 0x80) {
    out[0] = SwapPairs(value);
    return 1;
  }
  out[0] = 0x80 | SwapPairs(value & 0x7F);
  if (value < 0x4000) {
    out[1] = SwapPairs(value >> 7);
    return 2;
  }
  out[1] = 0x80 | SwapPairs(value >> 7 & 0x7F);
  out[2] = SwapPairs(value >> 14);
  return 3;
}

struct Unpacked {
  uint16_t value;
  int size;       // bytes taken
  bool complete;  // false when the end of the text came inside the value
};

// Reads one value from text whose first byte is not the terminator. A 0 byte
// never belongs to a value, so it ends the read even after a byte with bit 7
// set: the value is then incomplete and the 0 stays for the caller.
inline Unpacked UnpackCompressed(const uint8_t* p) {
  unsigned value = SwapPairs(p[0] & 0x7F);
  if (!(p[0] & 0x80)) return {static_cast<uint16_t>(value), 1, true};
  if (p[1] == 0) return {0, 1, false};
  value |= unsigned(SwapPairs(p[1] & 0x7F)) << 7;
  if (!(p[1] & 0x80)) return {static_cast<uint16_t>(value), 2, true};
  if (p[2] == 0) return {0, 2, false};
  value |= unsigned(SwapPairs(p[2] & 0x7F)) << 14;
  return {static_cast<uint16_t>(value), 3, true};
}

}  // namespace cpx
