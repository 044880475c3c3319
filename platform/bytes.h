// Little-endian loads and stores for the byte-packed records that cross the
// driver, files and other processes.
#pragma once

#include <cstdint>
#include <cstring>

namespace plat {

// Bytes 0x34, 0x12 give 0x1234: the first byte is the low one.
inline uint16_t LoadLE16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
// Each byte is cast to uint32_t before its shift. Otherwise it would be promoted to int, and a top
// byte of 0x80 or more shifted by 24 would overflow the sign bit.
inline uint32_t LoadLE32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}
// Each cast keeps only the low 8 bits of the shifted value, so 0x1234 is stored as 0x34, 0x12.
inline void StoreLE16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreLE32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}
// A 32-bit float in its little-endian IEEE form.
inline void StoreLEFloat(void* p, float v) {
  // memcpy copies the float's bit pattern without reading the float through an integer pointer;
  // 1.0f (0x3F800000) is stored as 00 00 80 3F.
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  StoreLE32(p, bits);
}
// Big-endian forms, for SCSI command blocks and pages.
inline uint16_t LoadBE16(const void* p) {
  // The first byte is the high one: bytes 0x12, 0x34 give 0x1234.
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
inline void StoreBE16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}
// Casting each byte before its shift keeps b[0] << 24 out of signed int.
inline uint32_t LoadBE32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
         (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}
inline void StoreBE32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 24);
  b[1] = static_cast<uint8_t>(v >> 16);
  b[2] = static_cast<uint8_t>(v >> 8);
  b[3] = static_cast<uint8_t>(v);
}

}  // namespace plat
