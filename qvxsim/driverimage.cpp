#include "driverimage.h"

#include <cstdio>
#include <cstdlib>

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

void Engine::InstallDriver() {
  std::string version;
  {
    std::lock_guard<std::mutex> l(mu_);
    version = world_.driverVersion;
  }
  Bytes image = VersionInfoBlock("qvxssa " + version);
  plat::EnsureStateDir("drivers");
  const std::string path = DriverImagePath();
  const std::string temp = path + ".new";
  if (FILE* f = std::fopen(temp.c_str(), "wb")) {
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok) std::rename(temp.c_str(), path.c_str());
  }
  plat::RegKey k;
  if (plat::RegKey::Create("SYSTEM\\CurrentControlSet\\Services\\qvxssa", k) == 0)
    k.SetString("imagePath", path, plat::REG_EXPAND_SZ);
}

}  // namespace qvxsim
