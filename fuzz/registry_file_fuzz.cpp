// The registry file of the state directory: every key and value read through
// the registry calls, then a write that changes nothing (the whole file is
// rewritten); what reads afterwards must be exactly what read before.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>

#include "fuzzsupport.h"
#include "platform/registry.h"

namespace {

// Every value of the tree by "key path" + "\n" + value name: its type and
// bytes. False when a key does not open.
bool Dump(const std::string& path, std::map<std::string, std::string>& out, int depth = 0) {
  plat::RegKey key;
  if (plat::RegKey::Open(path, key) != 0) return false;
  out[path] = "key";
  for (const std::string& name : key.ValueNames()) {
    uint32_t type = 0, length = 0;
    if (key.QueryValue(name, &type, nullptr, &length) != 0) return false;
    std::string bytes(length, '\0');
    if (key.QueryValue(name, &type, bytes.data(), &length) != 0) return false;
    bytes.resize(length);
    std::string s;
    key.QueryString(name, s);
    out[path + "\n" + name] = std::to_string(type) + ":" + bytes;
  }
  if (depth > 64) return true;  // deep enough to see what a rewrite does
  for (const std::string& sub : key.Subkeys())
    if (!Dump(path.empty() ? sub : path + "\\" + sub, out, depth + 1)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One state directory for the process: each input's file replaces the
  // one before whole.
  static fuzz::Scratch scratch;
  static const std::string file = [] {
    const std::string path = plat::RegistryFile();
    mkdir(path.substr(0, path.rfind('/')).c_str(), 0770);
    return path.substr(scratch.dir().size() + 1);
  }();
  // The registry keeps the tree of the file it read last. An empty file
  // read at the end of every input leaves the same small tree behind each
  // time, so that an input ends with as many blocks as it began with.
  struct Behind {
    const std::string& file;
    ~Behind() {
      scratch.Write(file, std::string());
      plat::RegKey root;
      plat::RegKey::Open("", root);
    }
  } behind{file};
  scratch.Write(file, data, size);
  fuzz::Reached(data, size);

  std::map<std::string, std::string> before, after;
  if (!Dump("", before)) return 0;
  plat::RegKey root;
  if (plat::RegKey::Create("", root) != 0) return 0;
  if (!Dump("", after) || after != before) std::abort();
  return 0;
}
