// The machine's configuration tree (the keys under HKEY_LOCAL_MACHINE), kept
// in one text file in the state directory. Key and value names compare without
// regard to case and keep the case they were written with; subkeys enumerate
// in sorted order. Every write is a read-modify-write of the whole file under
// a lock, replaced atomically, so readers never see half a change.
//
// Results are the host's error numbers: 0, 2 (no such key or value),
// 234 (buffer too small), 259 (no more subkeys), 1009 (the registry file does
// not read completely: it is refused whole and never rewritten).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors.h"

namespace plat {

enum RegType : uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_EXPAND_SZ = 2,
  REG_BINARY = 3,
  REG_DWORD = 4,
  REG_MULTI_SZ = 7,
};

struct RegNode;

// An open key. Opening takes a snapshot of the key (its values and the names
// of its subkeys); writes through the object go to the file and to the
// snapshot.
class RegKey {
 public:
  RegKey();
  ~RegKey();
  RegKey(RegKey&&) noexcept;
  RegKey& operator=(RegKey&&) noexcept;

  // Opens an existing key ("A\\B\\C"; a trailing backslash is allowed). 0 or 2.
  static long Open(const std::string& path, RegKey& out);
  // Opens a key, creating it and its parents when missing. 0, or 5 when the
  // state directory cannot be written.
  static long Create(const std::string& path, RegKey& out);
  // Removes a key and everything below it. 0 or 2.
  static long DeleteTree(const std::string& path);

  bool IsOpen() const { return node_ != nullptr; }
  const std::string& Path() const { return path_; }

  // The host's value query: with data == nullptr only the length is given.
  // The length of a string counts its terminating NUL. A buffer that is too
  // small gives 234 and the needed length.
  long QueryValue(const std::string& name, uint32_t* type, void* data, uint32_t* length) const;
  // The value as a text (strings lose their NUL; other types their raw bytes).
  long QueryString(const std::string& name, std::string& out, uint32_t* type = nullptr) const;
  long QueryDword(const std::string& name, uint32_t& out) const;

  // The name of subkey number `index` in sorted order. `length` is the size of
  // `name` in characters on entry and the name's length on return.
  long EnumSubkey(uint32_t index, char* name, uint32_t* length) const;
  long EnumSubkey(uint32_t index, std::string& name) const;
  std::vector<std::string> Subkeys() const;
  std::vector<std::string> ValueNames() const;

  long SetValue(const std::string& name, uint32_t type, const void* data, uint32_t length);
  long SetString(const std::string& name, const std::string& value, uint32_t type = REG_SZ);
  long SetDword(const std::string& name, uint32_t value);
  long DeleteValue(const std::string& name);

 private:
  std::string path_;
  std::unique_ptr<RegNode> node_;
};

// The registry file of the current state directory.
std::string RegistryFile();
// Empty when the registry file reads completely (or there is none yet);
// otherwise the file, the line and what is wrong there.
std::string RegistryProblem();
// For programs that cannot go on with part of the registry: prints the
// problem after the program's name and ends the process with status 1.
void ExitIfRegistryDamaged(const char* program);

}  // namespace plat
