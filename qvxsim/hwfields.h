// Reading the keys of one record of the hardware description: each read
// marks its key as known, and the first problem is kept with the record's
// line, so that a description is refused with one clear message.
#pragma once

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <set>
#include <string>

#include "hardware.h"

namespace qvxsim {

// Reads the attributes of one record, remembering the first problem.
class Fields {
 public:
  Fields(const HwRecord& r, std::string& error) : r_(r), error_(error) {}

  bool Ok() const { return ok_; }

  bool Has(const std::string& key) const { return r_.attrs.count(key) != 0; }

  std::string Text(const std::string& key, const std::string& def = "") {
    used_.insert(key);
    auto it = r_.attrs.find(key);
    return it == r_.attrs.end() ? def : it->second;
  }

  long Int(const std::string& key, long def, long min, long max) {
    used_.insert(key);
    auto it = r_.attrs.find(key);
    if (it == r_.attrs.end()) return def;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 0);
    if (it->second.empty() || *end != '\0' || v < min || v > max) {
      Fail(key + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
      return def;
    }
    return v;
  }

  std::array<uint8_t, 8> Id(const std::string& key) {
    used_.insert(key);
    std::array<uint8_t, 8> id{};
    auto it = r_.attrs.find(key);
    if (it == r_.attrs.end()) return id;
    const std::string& s = it->second;
    if (s.size() != 16) {
      Fail(key + " must be 16 hexadecimal digits");
      return id;
    }
    for (int i = 0; i < 8; ++i) {
      char* end = nullptr;
      std::string byte = s.substr(2 * i, 2);
      id[i] = static_cast<uint8_t>(std::strtoul(byte.c_str(), &end, 16));
      if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(byte[0]))) {
        Fail(key + " must be 16 hexadecimal digits");
        return id;
      }
    }
    return id;
  }

  // Every key must have been read.
  void CheckAllUsed() {
    for (auto& key : r_.order)
      if (!used_.count(key)) Fail("unknown key '" + key + "' for " + r_.kind);
  }

  void Fail(const std::string& why) {
    if (!ok_) return;
    ok_ = false;
    error_ = "line " + std::to_string(r_.line) + ": " + r_.kind + " " + r_.name + ": " + why;
  }

 private:
  const HwRecord& r_;
  std::string& error_;
  std::set<std::string> used_;
  bool ok_ = true;
};

}  // namespace qvxsim
