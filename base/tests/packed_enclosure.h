// The packed enclosure records of the replies read field by field at their
// offsets, as the pages read them, and the simulator's listing of its
// enclosures to compare them with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bytes.h"

struct PackedSlot {
  uint8_t adapterIndex = 0;
  uint8_t status[4] = {};
  std::string drive;  // the drive's serial; empty without one
};

struct PackedEnclosure {
  uint8_t valid = 0, status = 0;
  std::string logicalId, vendor, product, revision, fru;
  uint8_t temperature[6] = {};  // temperature + 20, flags, thresholds hc, hw, lw, lc (+ 20)
  uint8_t power[2] = {};
  PackedSlot slots[16];
  uint8_t bypass[8][4] = {};
  size_t bypassAt = 0;  // offset of the bypass cards in the record
  bool hasPage = false;
  std::string page;
  std::vector<std::string> adapters;

  std::string Id() const { return product.size() >= 16 ? product.substr(12, 4) : ""; }
  int Threshold(int i) const { return temperature[2 + i] - 20; }

  // Reads one record from `at`; gives the position behind it, or npos when
  // the bytes end inside it or its lengths do not hold together.
  size_t Parse(const std::string& b, size_t at, bool descriptors) {
    const size_t start = at;
    auto need = [&b, &at](size_t n) { return at + n <= b.size(); };
    auto text = [&b](size_t offset, size_t width) {
      return std::string(b.data() + offset, strnlen(b.data() + offset, width));
    };
    if (!need(82)) return std::string::npos;
    valid = b[at];
    status = b[at + 1];
    logicalId = b.substr(at + 6, 8);
    vendor = text(at + 14, 9);
    product = text(at + 23, 17);
    revision = text(at + 40, 5);
    fru = text(at + 45, 9);
    std::memcpy(temperature, b.data() + at + 54, 6);
    std::memcpy(power, b.data() + at + 65, 2);
    at += 82;
    for (PackedSlot& s : slots) {
      if (!need(6)) return std::string::npos;
      s.adapterIndex = b[at];
      std::memcpy(s.status, b.data() + at + 1, 4);
      at += 5;
      if (static_cast<uint8_t>(b[at]) == 0xFF) {
        ++at;
        continue;
      }
      if (!need(23)) return std::string::npos;
      s.drive = b.substr(at, 15);
      at += 23;
    }
    if (!need(32)) return std::string::npos;
    bypassAt = at - start;
    std::memcpy(bypass, b.data() + at, 32);
    at += 32;
    if (descriptors) {
      if (!need(4)) return std::string::npos;
      const uint32_t length = plat::LoadLE32(b.data() + at);
      at += 4;
      if (!need(length)) return std::string::npos;
      hasPage = length != 0;
      page = b.substr(at, length);
      at += length;
    }
    if (!need(4)) return std::string::npos;
    const uint32_t count = plat::LoadLE32(b.data() + at);
    at += 4;
    if (count > 16 || !need(9 * count)) return std::string::npos;
    for (uint32_t i = 0; i < count; ++i, at += 9) adapters.push_back(text(at, 9));
    return at;
  }
};

// A packed list: the count, then the records; false when the field does not
// end with the last record.
inline bool ParseEnclosureList(const std::string& b, bool descriptors, std::vector<PackedEnclosure>& out,
                               size_t at = 0) {
  if (at + 4 > b.size()) return false;
  const uint32_t n = plat::LoadLE32(b.data() + at);
  at += 4;
  for (uint32_t i = 0; i < n; ++i) {
    out.emplace_back();
    at = out.back().Parse(b, at, descriptors);
    if (at == std::string::npos) return false;
  }
  return at == b.size();
}

// One enclosure of `qvxsimctl enclosures`: its head line's values and its
// element lines.
struct SimEnclosureListing {
  std::string id, eli, slots, bypass, power, temperature, controller, panel;

  static SimEnclosureListing Of(const std::string& listing, const std::string& name) {
    SimEnclosureListing e;
    std::istringstream in(listing);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
      if (line.rfind("enclosure ", 0) == 0) {
        inside = line.rfind("enclosure " + name + " ", 0) == 0;
        if (inside) {
          e.id = Value(line, "id");
          e.eli = Value(line, "eli");
        }
        continue;
      }
      if (!inside) continue;
      auto rest = [&line](const char* head) { return line.substr(std::strlen(head)); };
      if (line.rfind("  slots ", 0) == 0) e.slots = rest("  slots ");
      if (line.rfind("  bypass ", 0) == 0) e.bypass = rest("  bypass ");
      if (line.rfind("  power ", 0) == 0) e.power = rest("  power ");
      if (line.rfind("  temperature ", 0) == 0) e.temperature = rest("  temperature ");
      if (line.rfind("  controller ", 0) == 0) e.controller = rest("  controller ");
      if (line.rfind("  panel ", 0) == 0) e.panel = rest("  panel ");
    }
    return e;
  }
  static std::string Value(const std::string& line, const std::string& key) {
    size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    at += key.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
  }
};

// The 8 bytes of a logical identifier written as 16 hexadecimal digits.
inline std::string HexBytes(const std::string& bytes) {
  std::string out;
  char b[3];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02X", c);
    out += b;
  }
  return out;
}
