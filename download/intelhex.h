// Enclosure microcode in Intel Hex form: the data records from address
// 0x8000 to 0xFFFF fill a 32 KB image whose last byte is a checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint32_t kMicrocodeImageSize = 0x8000;
constexpr uint32_t kMicrocodeBase = 0x8000;
constexpr size_t kMaxHexLine = 256;  // characters, without the line end

// Fills the image with 0xFF (erased memory) and reads the records of the
// text into it. Only data records (type 0) are read; every other type is
// passed over unchecked. Empty on success, else the message that refuses
// the file. `lastByteSet` tells whether a record set the image's last byte.
std::string ReadIntelHex(const uint8_t* text, size_t size, uint8_t* image, bool* lastByteSet);

// Sets the image's last byte so that the 8-bit sum of the image is what the
// enclosure checks: 0x100 minus the sum of all bytes, the last one included,
// where a last byte that no record set counts as 0.
void SetChecksumByte(uint8_t* image, bool lastByteSet);
