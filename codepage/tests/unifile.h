// Builds small mapping files for the tests, record by record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace unifile {

struct Record {
  uint8_t a1, b1, a2, b2;
  std::vector<uint16_t> values;
};

// x from lo to lo + values - 1 maps to the values in turn.
Record Table(uint8_t lo, std::vector<uint16_t> values);
// x from lo to hi maps to first + (x - lo).
Record Linear(uint8_t lo, uint8_t hi, uint16_t first);
// Two ranges in one record.
Record Two(const Record& first, const Record& second);

struct File {
  std::map<int, Record> lead;  // code page to UCS-2: slot 0 single bytes, slot L lead byte L
  std::map<int, Record> high;  // UCS-2 to code page: slot H for values H * 256 ...
  std::string Build() const;
};

void Put32(std::string& bytes, size_t at, uint32_t value);
uint32_t Get32(const std::string& bytes, size_t at);

}  // namespace unifile
