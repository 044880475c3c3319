/*
 * Builds the simulated driver's image file, which is only a version resource block, and registers
 * it the way an installed service would be. InstallDriver reads the world's driver version under
 * the engine lock. It writes the block next to its final path and renames it into place, then
 * stores that path as imagePath under the service's registry key.
 */
#include "driverimage.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine.h"
#include "platform/fileversion.h"
#include "platform/registry.h"
#include "platform/statedir.h"

namespace qvxsim {

using Bytes = std::vector<uint8_t>;

std::vector<uint8_t> VersionInfoBlock(const std::string& fileVersion) {
  uint16_t numbers[4] = {0, 0, 0, 0};
  std::string last = fileVersion.substr(fileVersion.rfind(' ') == std::string::npos ? 0 : fileVersion.rfind(' ') + 1);
  const char* p = last.c_str();
  for (int i = 0; i < 4 && *p; ++i) {
    char* end = nullptr;
    numbers[i] = static_cast<uint16_t>(std::strtoul(p, &end, 10));
    // Parsing stops at a field that is not a number or is followed by anything but a dot or the
    // end; fields not reached stay 0, so "1.2" gives {1, 2, 0, 0}.
    if (end == p || (*end != '.' && *end != '\0')) break;
    p = *end ? end + 1 : end;
  }
  return plat::BuildVersionInfo({{"CompanyName", "QVX"},
                                 {"FileDescription", "SSA adapter driver"},
                                 {"FileVersion", fileVersion},
                                 {"InternalName", "qvxssa.sys"},
                                 {"ProductVersion", fileVersion}},
                                numbers);
}

std::string DriverImagePath() { return plat::StatePath("drivers/qvxssa.sys"); }

bool Engine::InstallDriver(std::string* error) {
  std::string version;
  {
    std::lock_guard<std::mutex> l(mu_);
    version = world_.driverVersion;
  }
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  Bytes image = VersionInfoBlock("qvxssa " + version);
  const std::string path = DriverImagePath();
  if (!plat::EnsureStateDir("drivers")) return fail(plat::StatePath("drivers") + ": " + std::strerror(errno));
  // A failed write only touches the ".new" sibling, so the previous image stays in place.
  const std::string temp = path + ".new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return fail(temp + ": " + std::strerror(errno));
  bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // errno is saved before fclose can overwrite it; a failing fclose replaces it only when the
  // write itself succeeded.
  int e = errno;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    std::remove(temp.c_str());
    return fail(path + ": " + std::strerror(e));
  }
  plat::RegKey k;
  long rc = plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\qvxssa", k);
  if (rc == plat::kOk) rc = k.SetString("imagePath", path, plat::REG_EXPAND_SZ);
  if (rc != plat::kOk) return fail("its service key in " + plat::RegistryFile() + ": " + plat::ErrorMessage(rc));
  return true;
}

}  // namespace qvxsim
