// Enclosures for the page tests, built from SES status, threshold and
// configuration pages as the library takes them from an enclosure.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ssalibrary/enclosure.h"

struct EnclosurePages {
  uint8_t page1[112] = {};
  uint8_t page2[172] = {};
  uint8_t page5[172] = {};

  // Every element reported and OK, the cards a double pair each in
  // automatic mode, the fans at speed 3, 24 degrees with thresholds 55, 45,
  // 10, 5 and every slot holding a drive.
  explicit EnclosurePages(const char* id = "DRW1", char model = 'S') {
    const uint8_t eli[8] = {0x00, 0x04, 0xAC, 0xE0, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(page1 + 12, eli, 8);
    std::memcpy(page1 + 20, "QVX     ", 8);
    std::memcpy(page1 + 28, "SSA DRAWER  ", 12);
    std::memcpy(page1 + 40, id, 4);
    std::memcpy(page1 + 44, "T012", 4);
    page1[44] = static_cast<uint8_t>(model);
    std::memcpy(page1 + 48, "QX031710", 8);
    static const uint8_t kNumbers[8] = {1, 16, 4, 5, 8, 9, 12, 13};
    for (uint32_t s = 0; s < 16; ++s) Slot(s, 1);
    for (uint32_t n = 0; n < 8; ++n) {
      uint8_t* b = Bypass(n);
      b[0] = 1;
      b[1] = kNumbers[n];
      b[2] = 0x40 | 2;
    }
    for (uint32_t n = 0; n < 3; ++n) {
      page2[120 + 4 * n] = 1;
      page2[123 + 4 * n] = 3;
    }
    page2[136] = page2[140] = 1;
    page2[144] = 1;
    page2[146] = 24 + 20;
    page2[152] = 1;
    page2[160] = 1;
    Thresholds(55, 45, 10, 5);
  }
  uint8_t* Slot(uint32_t s) { return page2 + SlotElementOffset(s); }
  // A slot element with that status code and its number.
  void Slot(uint32_t s, uint8_t code) {
    uint8_t* e = Slot(s);
    e[0] = code;
    e[1] = static_cast<uint8_t>(s + 1);
  }
  uint8_t* Bypass(uint32_t n) { return page2 + BypassElementOffset(n); }
  // Thresholds in degrees C, stored as degrees + 20; kNotSet gives the
  // stored 0 of a threshold that is not set.
  static constexpr int kNotSet = -20;
  void Thresholds(int hc, int hw, int lw, int lc) {
    const int values[4] = {hc, hw, lw, lc};
    for (int i = 0; i < 4; ++i) page5[144 + i] = static_cast<uint8_t>(values[i] + 20);
  }
  void Temperature(int degrees) { page2[146] = static_cast<uint8_t>(degrees + 20); }

  // The enclosure, its slots holding drives "DRIVE0000000sD" with usage 'A'
  // unless `drives` is false.
  CDrawerEnclosure Build(bool drives = true) const {
    CDrawerEnclosure e;
    e.SetConfiguration(page1, "S0712011");
    e.SetStatus(nullptr, page2, "S0712011");
    e.SetThresholdsFromPage(page5);
    if (drives) {
      for (uint32_t s = 0; s < 16; ++s) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "DRIVE00000%02uD", s);
        RsrcData d;
        d.Set(serial, 'A', 1);
        e.GetEntity(s)->SetDrive(d, 0);
      }
    }
    return e;
  }
};

// A descriptor page whose slot ports read `link` and connection " =".
inline std::vector<uint8_t> DescriptorPage(char link = '2') {
  std::vector<uint8_t> p(CDrawerEnclosure::kDescriptorPageSize, 0);
  for (uint32_t s = 0; s < 16; ++s)
    for (uint32_t port = 0; port < 2; ++port) {
      const uint32_t at = s * 16 + 26 + (s >= 8 ? 12 : 0) + (port ? 6 : 0);
      p[at] = static_cast<uint8_t>(link);
      std::memcpy(&p[at + 1], " =", 2);
    }
  std::memcpy(&p[308], "FRU-B1", 6);
  std::memcpy(&p[320], "SER-B1", 6);
  std::memcpy(&p[692], "CTLFRU", 6);
  std::memcpy(&p[720], "0042", 4);
  return p;
}

// An enclosure's packed record, and a packed list: the count, then the records.
inline std::vector<uint8_t> Packed(CDrawerEnclosure e) {
  std::vector<uint8_t> b(e.PackedSize(0));
  uint32_t size = 0;
  e.Pack(b.data(), size, nullptr);
  b.resize(size);
  return b;
}

inline std::vector<uint8_t> PackedList(std::vector<CDrawerEnclosure> list) {
  std::vector<uint8_t> b(4, 0);
  b[0] = static_cast<uint8_t>(list.size());
  for (CDrawerEnclosure& e : list) {
    const std::vector<uint8_t> one = Packed(e);
    b.insert(b.end(), one.begin(), one.end());
  }
  return b;
}
