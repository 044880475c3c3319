// Each node of a version resource: {u16 length, u16 value length, u16 type
// (0 binary, 1 text), key in UTF-16 with its NUL, padding to 32 bits, value,
// padding to 32 bits, children}. A text value's length counts 16-bit words.
#include "driverimage.h"

#include <cstdio>
#include <cstdlib>

#include "engine.h"
#include "platform/bytes.h"
#include "platform/registry.h"
#include "platform/statedir.h"

namespace qvxsim {

namespace {

using Bytes = std::vector<uint8_t>;

void Pad(Bytes& b) { b.resize((b.size() + 3) & ~size_t(3), 0); }

void AppendUtf16(Bytes& b, const std::string& text) {
  for (char c : text) {
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
  }
  b.push_back(0);
  b.push_back(0);
}

Bytes Node(const std::string& key, uint16_t type, const Bytes& value, uint16_t valueLength,
           const std::vector<Bytes>& children = {}) {
  Bytes b(6, 0);
  AppendUtf16(b, key);
  Pad(b);
  b.insert(b.end(), value.begin(), value.end());
  for (const Bytes& c : children) {
    Pad(b);
    b.insert(b.end(), c.begin(), c.end());
  }
  plat::StoreLE16(&b[0], static_cast<uint16_t>(b.size()));
  plat::StoreLE16(&b[2], valueLength);
  plat::StoreLE16(&b[4], type);
  return b;
}

Bytes Text(const std::string& key, const std::string& value) {
  Bytes v;
  AppendUtf16(v, value);
  return Node(key, 1, v, static_cast<uint16_t>(value.size() + 1));
}

// VS_FIXEDFILEINFO: signature, structure version, file and product version
// (most and least significant words), flags mask and flags, operating system
// (NT, 32-bit), type (driver), subtype (system driver), date.
Bytes FixedInfo(const uint16_t v[4]) {
  const uint32_t ms = (uint32_t(v[0]) << 16) | v[1], ls = (uint32_t(v[2]) << 16) | v[3];
  const uint32_t words[13] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F, 0, 0x00040004, 3, 7, 0, 0};
  Bytes b(sizeof words);
  for (int i = 0; i < 13; ++i) plat::StoreLE32(&b[4 * i], words[i]);
  return b;
}

}  // namespace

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
  Bytes strings = Node("040904B0", 1, {}, 0,
                       {Text("CompanyName", "QVX"), Text("FileDescription", "SSA adapter driver"),
                        Text("FileVersion", fileVersion), Text("InternalName", "qvxssa.sys"),
                        Text("ProductVersion", fileVersion)});
  Bytes translation(4);
  plat::StoreLE16(&translation[0], 0x0409);
  plat::StoreLE16(&translation[2], 0x04B0);
  Bytes var = Node("VarFileInfo", 1, {}, 0, {Node("Translation", 0, translation, 4)});
  Bytes fixed = FixedInfo(numbers);
  return Node("VS_VERSION_INFO", 0, fixed, static_cast<uint16_t>(fixed.size()),
              {Node("StringFileInfo", 1, {}, 0, {strings}), var});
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
