// storadpdl: adapter firmware, from a firmware file with its header or a
// raw image, to the adapters of the host.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kFirmwareHeaderSize = 0x110;
constexpr uint32_t kAdapterVpdSize = 256;

struct FirmwareImage {
  std::vector<uint8_t> file;
  uint32_t offset = 0;  // where the data start in the file
  uint32_t length = 0;  // data length
  uint32_t lrc = 0;     // of the data
  char codeId[9] = {};  // 8 characters
  bool hasLevel = false;
  char level[3] = {};   // from the file name
};

// The LRC: from 0xAAAAAAAA, the sum of the data as little-endian 32-bit
// words (a remainder of fewer than four bytes does not count).
uint32_t FirmwareLrc(const uint8_t* data, uint32_t length);

// The level the file name carries: the two hexadecimal digits after ".L"
// or ".l" that end the path at its last '.'.
bool LevelFromName(const std::string& path, char level[3]);

// Checks a raw image (-m) or a firmware file and fills in the data, its
// length, LRC and CodeID. Empty when the file is good, else the message;
// `show` receives the text that a verbose run prints about the file first.
std::string CheckFirmware(FirmwareImage& image, bool raw, const std::string& path, std::string* show);

// The adapter's level: the value of the "*LL" keyword of its VPD, walked
// inside the 256 bytes read.
bool FindVpdLevel(const uint8_t* vpd, char level[3]);

// storadpdl's entry.
int AdapterMain(int argc, char** argv);
