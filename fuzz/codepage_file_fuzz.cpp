// A code-page mapping file (CP<n>.UNI): loaded, then every single byte,
// every lead and trail byte pair and every UCS-2 value that has a record is
// looked up, and a text of every byte goes through the conversions both ways.
#include <cstdint>
#include <vector>

#include "codepage/convert.h"
#include "codepage/cpmapping.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch scratch;
  std::string path = scratch.Write("CP1252.UNI", data, size);
  fuzz::Reached(data, size);
  CPMapping map;
  map.Init(1252);
  if (!map.LoadFile(path.c_str())) return 0;

  uint8_t pair[3] = {};
  int twoByte = 0;
  for (unsigned lead = 1; lead < 256; ++lead) {
    pair[0] = static_cast<uint8_t>(lead);
    pair[1] = 0;
    map.CodeToUnicode(pair, &twoByte);
    if (map.LeadTable()[lead] == nullptr) continue;
    for (unsigned trail = 1; trail < 256; ++trail) {
      pair[1] = static_cast<uint8_t>(trail);
      map.CodeToUnicode(pair, &twoByte);
    }
  }
  // Every value of a high byte that has a record; one of each other.
  for (uint32_t high = 0; high < 256; ++high) {
    const bool record = map.HighTable()[high] != nullptr;
    for (uint32_t low = 0; low < (record ? 256u : 1u); ++low) map.UnicodeToCode(static_cast<uint16_t>(high << 8 | low));
  }

  // Every byte once, then back: sizes are what the conversions ask for.
  char text[256];
  for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  text[255] = 0;
  int flag = 0;
  std::vector<uint16_t> wide(512);
  int n = cpx::CodePageToUnicode(map, text, wide.data(), static_cast<int>(wide.size()), 0x3F, &flag);
  if (n > 0 && n <= static_cast<int>(wide.size())) {
    std::vector<char> back(1024);
    cpx::UnicodeToCodePage(map, wide.data(), back.data(), static_cast<int>(back.size()), 0x3F, &flag);
  }
  std::vector<char> compressed(1024), restored(1024);
  if (cpx::CodePageToCompressed(map, text, compressed.data(), static_cast<int>(compressed.size()), 0x3F, &flag) > 0)
    cpx::CompressedToCodePage(map, compressed.data(), restored.data(), static_cast<int>(restored.size()), 0x3F,
                              &flag);
  return 0;
}
