/*
 * Reads an Intel Hex text into the fixed microcode image, then fixes the image's checksum byte as
 * a separate step. ReadIntelHex fills the image with 0xFF, cuts the text at each '\n', drops one
 * trailing '\r', and hands each line to ReadRecord, stopping at the first refusal. ReadRecord
 * reads two-digit byte pairs through a LineReader, which keeps an 8-bit running sum, so a data
 * record's checksum holds only when that sum ends at 0. Only then are its bytes copied to the
 * address minus 0x8000. SetChecksumByte runs afterwards on the flag that ReadIntelHex reported.
 */
#include "intelhex.h"

#include <cstring>

namespace {

// Accepts either case of hex digit; -1 marks anything else, which Byte turns into the bad-digit
// message.
int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads records from one line (without its line end).
class LineReader {
 public:
  LineReader(const uint8_t* line, size_t length) : p_(line), n_(length) {}

  // The next byte as two hexadecimal digits, added to the sum; an empty
  // reason when it was there, else why not.
  const char* Byte(uint8_t& out) {
    // Two characters must remain. For ":0380" (length 5), the third header byte would start at
    // index 5, so it is refused here.
    if (at_ + 2 > n_) return "corrupt Intel Hex file, record longer than its line";
    const int hi = HexValue(p_[at_]), lo = HexValue(p_[at_ + 1]);
    if (hi < 0 || lo < 0) return "corrupt Intel Hex file, bad hex digit";
    at_ += 2;
    out = static_cast<uint8_t>(hi << 4 | lo);
    // The checksum byte goes through here too, so a correct record leaves the wrapped sum at 0.
    sum_ = static_cast<uint8_t>(sum_ + out);
    return nullptr;
  }
  // Has no bound check of its own; its one use passes the ':' that ReadRecord has already checked.
  void Skip(size_t n) { at_ += n; }
  uint8_t sum() const { return sum_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  uint8_t sum_ = 0;
};

std::string ReadRecord(const uint8_t* line, size_t length, uint8_t* image, bool* lastByteSet) {
  // An empty line fails here as well, so a blank line between records refuses the file. A final
  // '\n' leaves no empty line, because the loop stops at the text's end.
  if (length == 0 || line[0] != ':') return "corrupt Intel Hex file, missing : at start of line";
  if (length > kMaxHexLine) return "corrupt Intel Hex file, line too long";
  LineReader r(line, length);
  r.Skip(1);
  uint8_t count = 0, high = 0, low = 0, type = 0;
  for (uint8_t* field : {&count, &high, &low, &type})
    if (const char* why = r.Byte(*field)) return why;
  // Other record types stop after their four header bytes, so their data and checksum are never
  // read.
  if (type != 0) return {};
  const uint32_t address = uint32_t{high} << 8 | low;
  if (address < kMicrocodeBase) return "corrupt Intel Hex file, address < 0x8000";
  // The address is at most 0xFFFF and the count at most 255, so the sum cannot overflow. 0xFFF0
  // plus 32 is 0x10010 and is refused; 0xFFFF plus 1 is exactly 0x10000 and is allowed.
  if (address + count > kMicrocodeBase + kMicrocodeImageSize)
    return "corrupt Intel Hex file, record runs past address 0xFFFF";
  // The record is taken only once it has read whole and its checksum holds.
  uint8_t data[255];
  for (uint32_t i = 0; i < count; ++i)
    if (const char* why = r.Byte(data[i])) return why;
  uint8_t checksum = 0;
  if (const char* why = r.Byte(checksum)) return why;
  if (r.sum() != 0) return "corrupt Intel Hex file, bad checksum";
  std::memcpy(image + (address - kMicrocodeBase), data, count);
  // A record ending at 0x10000 covers image index 0x7FFF, which is the checksum byte.
  if (count > 0 && address + count == kMicrocodeBase + kMicrocodeImageSize) *lastByteSet = true;
  return {};
}

}  // namespace

std::string ReadIntelHex(const uint8_t* text, size_t size, uint8_t* image, bool* lastByteSet) {
  std::memset(image, 0xFF, kMicrocodeImageSize);
  *lastByteSet = false;
  size_t start = 0;
  while (start < size) {
    const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(text + start, '\n', size - start));
    const size_t end = nl ? static_cast<size_t>(nl - text) : size;
    size_t length = end - start;
    if (length > 0 && text[start + length - 1] == '\r') --length;
    if (std::string why = ReadRecord(text + start, length, image, lastByteSet); !why.empty()) return why;
    // When no '\n' was found, end is size, so start becomes size + 1 and the loop ends.
    start = end + 1;
  }
  return {};
}

// Bytes 0 to 0x7FFE always count; the last byte counts only when set. If the others sum to 0x06
// and the last is unset, it becomes 0xFA and the image sums to 0. If a record set it to 5, the
// image sums to 0x100 - 5.
void SetChecksumByte(uint8_t* image, bool lastByteSet) {
  uint8_t sum = 0;
  for (uint32_t i = 0; i + 1 < kMicrocodeImageSize; ++i) sum = static_cast<uint8_t>(sum + image[i]);
  if (lastByteSet) sum = static_cast<uint8_t>(sum + image[kMicrocodeImageSize - 1]);
  image[kMicrocodeImageSize - 1] = static_cast<uint8_t>(0x100 - sum);
}
