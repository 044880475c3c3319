/*
 * Lays out a mapping file from the lead and high record maps: an 80-byte header, then the records
 * of the code-page-to-UCS-2 area, then those of the UCS-2-to-code-page area. The header holds the
 * file length, the offsets of both areas and a 256-bit slot bitmap for each area. Area serializes
 * the records of one map and sets their bits in the header it is given.
 */
#include "unifile.h"

namespace unifile {

Record Table(uint8_t lo, std::vector<uint16_t> values) {
  return {lo, static_cast<uint8_t>(lo + values.size() - 1), 0, 0, std::move(values)};
}

Record Linear(uint8_t lo, uint8_t hi, uint16_t first) { return {hi, lo, 0, 0, {first}}; }

// The first record's bounds go into a1 and b1, the second's into a2 and b2, and the two value
// lists are joined in that order.
Record Two(const Record& first, const Record& second) {
  Record r{first.a1, first.b1, second.a1, second.b1, first.values};
  r.values.insert(r.values.end(), second.values.begin(), second.values.end());
  return r;
}

// Little-endian: byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

uint32_t Get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

namespace {

// std::map yields slots in ascending order, so records follow one another by slot number. Slot 33,
// for example, sets bit 1 of the word at bitmapAt + 4.
std::string Area(const std::map<int, Record>& slots, std::string& header, size_t bitmapAt) {
  std::string body;
  for (const auto& [slot, r] : slots) {
    Put32(header, bitmapAt + 4 * (slot / 32), Get32(header, bitmapAt + 4 * (slot / 32)) | 1u << (slot % 32));
    body += static_cast<char>(r.a1);
    body += static_cast<char>(r.b1);
    body += static_cast<char>(r.a2);
    body += static_cast<char>(r.b2);
    for (uint16_t v : r.values) {
      body += static_cast<char>(v & 0xFF);
      body += static_cast<char>(v >> 8);
    }
  }
  return body;
}

}  // namespace

std::string File::Build() const {
  std::string header(80, '\0');
  std::string toUnicode = Area(lead, header, 16);
  std::string toCode = Area(high, header, 48);
  // Offset 0 is the length of the whole file. Offsets 8 and 12 are where the two areas start, the
  // second right after the first.
  Put32(header, 0, static_cast<uint32_t>(80 + toUnicode.size() + toCode.size()));
  Put32(header, 8, 80);
  Put32(header, 12, static_cast<uint32_t>(80 + toUnicode.size()));
  return header + toUnicode + toCode;
}

}  // namespace unifile
