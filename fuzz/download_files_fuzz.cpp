// What the downloaders read from outside: the first byte picks the reader,
// the rest is its input. 0 an Intel Hex file, 1 a firmware file, 2 a raw
// adapter image, 3 SES page 0, 4 SES page 7, 5 an adapter's VPD, 6 the
// names of image files. Pages and the VPD are read from buffers of the size
// the programs read into, the input padded with zeros.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "download/adpdl.h"
#include "download/diskdl.h"
#include "download/encdl.h"
#include "download/intelhex.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::Reached(data, size);
  const uint8_t kind = data[0];
  ++data;
  --size;
  switch (kind % 7) {
    case 0: {
      static uint8_t image[kMicrocodeImageSize];
      bool lastByteSet = false;
      if (!ReadIntelHex(data, size, image, &lastByteSet).empty()) break;
      SetChecksumByte(image, lastByteSet);
      uint8_t sum = 0;
      for (uint8_t b : image) sum = static_cast<uint8_t>(sum + b);
      if (!lastByteSet && sum != 0) __builtin_trap();
      break;
    }
    case 1:
    case 2: {
      FirmwareImage image;
      image.file.assign(data, data + size);
      std::string show;
      if (!CheckFirmware(image, kind % 7 == 2, "f", &show).empty()) break;
      if (uint64_t{image.offset} + image.length > image.file.size()) __builtin_trap();
      if (FirmwareLrc(image.file.data() + image.offset, image.length) != image.lrc) __builtin_trap();
      break;
    }
    case 3: {
      uint8_t page[kPageBufferSize] = {};
      std::memcpy(page, data, size < sizeof page ? size : sizeof page);
      ListsDownloadPages(page);
      EliText(page);
      break;
    }
    case 4: {
      std::vector<uint8_t> page(kDescriptorPageBufferSize, 0);
      std::memcpy(page.data(), data, size < page.size() ? size : page.size());
      unsigned long level = 0;
      FindEnclosureCodeLevel(page.data(), static_cast<uint32_t>(page.size()), &level);
      break;
    }
    case 5: {
      std::vector<uint8_t> vpd(kAdapterVpdSize, 0);
      std::memcpy(vpd.data(), data, size < vpd.size() ? size : vpd.size());
      char level[3] = {};
      FindVpdLevel(vpd.data(), level);
      break;
    }
    default: {
      const std::string name(reinterpret_cast<const char*>(data), size);
      unsigned long level = 0;
      CheckMicrocodeFileName(name, false, &level);
      char ll[3] = {};
      LevelFromName(name, ll);
      DiskRun run;
      run.serialGiven = !name.empty() && name[0] == '-';
      run.serial = name.substr(0, 15);
      CheckDiskSelectors(run, name);
      break;
    }
  }
  return 0;
}
