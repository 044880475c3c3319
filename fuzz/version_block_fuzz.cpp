// The driver image's version block: the image file named by the driver's
// service key is read as storbase reads it for the driver version, and the
// block is queried for the values a version block carries.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/version.h"
#include "fuzzsupport.h"
#include "platform/fileversion.h"
#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The service key names the same image for every input, so it is
  // written once for the process; only the image changes.
  static fuzz::Scratch scratch;
  static const std::string image = [] {
    const std::string path = scratch.dir() + "/qvxssa.sys";
    plat::RegKey key;
    fuzz::Require(plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\qvxssa", key) == 0 &&
                      key.SetString("imagePath", path, plat::REG_EXPAND_SZ) == 0,
                  "the driver's service key does not take the image");
    return path;
  }();
  scratch.Write("qvxssa.sys", data, size);
  fuzz::Reached(data, size);
  char* text = nullptr;
  GetDriverVersion(&text);
  std::free(text);

  uint32_t handle = 0;
  uint32_t blockSize = plat::GetFileVersionInfoSizeA(image.c_str(), &handle);
  if (blockSize == 0) return 0;
  // Exactly the size asked for, so that a read past the block is caught.
  void* block = std::malloc(blockSize);
  if (plat::GetFileVersionInfoA(image.c_str(), handle, blockSize, block)) {
    static const char* const kPaths[] = {
        "\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\FileVersion",
        "\\StringFileInfo\\040904b0\\ProductVersion", "\\StringFileInfo\\040904b0\\CompanyName",
        "\\StringFileInfo\\040904b0", "\\StringFileInfo\\040904b0\\"};
    for (const char* path : kPaths) {
      void* value = nullptr;
      uint32_t length = 0;
      plat::VerQueryValueA(block, path, &value, &length);
    }
  }
  std::free(block);
  return 0;
}
