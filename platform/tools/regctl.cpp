// regctl: values of the state directory's registry from the shell.
//   regctl set <key> <name> sz|expand_sz|dword <value>
//   regctl get <key> <name>
//   regctl delete <key>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/registry.h"

using namespace plat;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: regctl set <key> <name> sz|expand_sz|dword <value>\n"
                 "       regctl get <key> <name>\n"
                 "       regctl delete <key>\n");
    return 2;
  }
  ExitIfRegistryDamaged("regctl");
  std::string verb = argv[1], key = argv[2];
  RegKey k;
  long rc;
  if (verb == "set" && argc == 6) {
    std::string type = argv[4];
    rc = RegKey::Create(key, k);
    if (rc == kOk) {
      if (type == "dword")
        rc = k.SetDword(argv[3], static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 0)));
      else
        rc = k.SetString(argv[3], argv[5], type == "expand_sz" ? REG_EXPAND_SZ : REG_SZ);
    }
  } else if (verb == "get" && argc == 4) {
    rc = RegKey::Open(key, k);
    std::string v;
    uint32_t type = 0;
    if (rc == kOk) rc = k.QueryString(argv[3], v, &type);
    if (rc == kOk) {
      if (type == REG_DWORD && v.size() == 4) {
        uint32_t d = static_cast<uint8_t>(v[0]) | static_cast<uint8_t>(v[1]) << 8 | static_cast<uint8_t>(v[2]) << 16 |
                     static_cast<uint32_t>(static_cast<uint8_t>(v[3])) << 24;
        std::printf("%u\n", d);
      } else {
        std::printf("%s\n", v.c_str());
      }
    }
  } else if (verb == "delete") {
    rc = RegKey::DeleteTree(key);
  } else {
    std::fprintf(stderr, "regctl: bad arguments\n");
    return 2;
  }
  if (rc != kOk) std::fprintf(stderr, "regctl: error %ld\n", rc);
  return static_cast<int>(rc & 0xFF);
}
