// regctl: values of the state directory's registry from the shell.
//   regctl set <key> <name> sz|expand_sz|dword <value>
//   regctl get <key> <name>
//   regctl delete <key>
// Exit status: 0, or the low byte of the host's error number; 2 for a
// command line it does not understand.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bytes.h"
#include "platform/registry.h"
#include "platform/statedir.h"

using namespace plat;

namespace {

// Every command line that is not understood ends here, and main returns its 2 at once.
int Usage(const std::string& why) {
  std::fprintf(stderr,
               "regctl: %s\n"
               "usage: regctl set <key> <name> sz|expand_sz|dword <value>\n"
               "       regctl get <key> <name>\n"
               "       regctl delete <key>\n",
               why.c_str());
  return 2;
}

// A dword as written on the command line: decimal, or hexadecimal after 0x.
bool ParseDword(const std::string& text, uint32_t& value) {
  // Signs and a leading space are refused first because strtoull would skip the space and accept a
  // sign, turning "-1" into a huge value.
  if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
  // Hexadecimal needs more than the prefix: "0x" alone is read in base 10, stops at the 'x', and
  // is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  // The whole text must be read and fit in 32 bits: "4294967296" fails the range check, "0x1G"
  // stops at the 'G'.
  if (*end != '\0' || errno == ERANGE || v > 0xFFFFFFFFull) return false;
  value = static_cast<uint32_t>(v);
  return true;
}

int Failed(const std::string& what, long rc) {
  std::fprintf(stderr, "regctl: %s: %s\n", what.c_str(), ErrorMessage(rc).c_str());
  return ExitStatus(rc);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage("a command and a key are needed");
  const std::string verb = argv[1];
  // type starts as REG_SZ so that set with "sz" keeps it, and get overwrites it with the stored
  // type.
  uint32_t type = REG_SZ, dword = 0;
  if (verb == "set") {
    if (argc != 6) return Usage("set takes a key, a value name, a type and a value");
    const std::string t = argv[4];
    if (t == "dword")
      type = REG_DWORD;
    else if (t == "expand_sz")
      type = REG_EXPAND_SZ;
    else if (t != "sz")
      return Usage("unknown type '" + t + "'; sz, expand_sz or dword");
    if (type == REG_DWORD && !ParseDword(argv[5], dword))
      return Usage(std::string("'") + argv[5] + "' is not a dword: a number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF)");
  } else if (verb == "get") {
    if (argc != 4) return Usage("get takes a key and a value name");
  } else if (verb == "delete") {
    if (argc != 3) return Usage("delete takes a key");
  } else {
    return Usage("unknown command '" + verb + "'");
  }
  const std::string key = argv[2];
  // The whole command line is checked before the state directory is looked at, so a usage error
  // never depends on it.
  if (!RequireStateDir("regctl")) return 2;
  ExitIfRegistryDamaged("regctl");

  RegKey k;
  if (verb == "set") {
    long rc = RegKey::Create(key, k);
    if (rc != kOk) return Failed("cannot create key " + key, rc);
    // argv[3] is the value name and argv[5] the value; a dword is stored as the parsed number, the
    // others as text with the chosen type.
    rc = type == REG_DWORD ? k.SetDword(argv[3], dword) : k.SetString(argv[3], argv[5], type);
    if (rc != kOk) return Failed(std::string("cannot set ") + argv[3] + " in " + key, rc);
    return 0;
  }
  if (verb == "get") {
    long rc = RegKey::Open(key, k);
    if (rc != kOk) return Failed("cannot open key " + key, rc);
    std::string v;
    rc = k.QueryString(argv[3], v, &type);
    if (rc != kOk) return Failed(std::string("cannot read ") + argv[3] + " in " + key, rc);
    // A dword comes back as four little-endian bytes and prints as unsigned decimal: bytes 2A 00
    // 00 00 print 42. Any other type or size prints as text.
    if (type == REG_DWORD && v.size() == 4) {
      std::printf("%u\n", LoadLE32(reinterpret_cast<const uint8_t*>(v.data())));
    } else {
      std::printf("%s\n", v.c_str());
    }
    return 0;
  }
  // Only delete is left at this point.
  long rc = RegKey::DeleteTree(key);
  if (rc != kOk) return Failed("cannot delete key " + key, rc);
  return 0;
}
