// Modules and their string tables: what the programs know as module handles,
// string resources and dynamically loaded libraries.
//
// Every program, plug-in and library that carries texts registers one module
// from a static initialiser: its name as the programs spell it ("STORPAGES.WEB",
// "VTLWEB.EXE") and its string table, which the build generates. A program's
// own module is marked main; a null module handle means that one, as it does
// for the host's string functions. Libraries loaded by name are found as
// lib<name>.so, first beside the running program, then on the usual search path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

struct StringEntry {
  uint32_t id;
  const char* text;
};

struct Module;
using HMODULE = Module*;

// Registers a module for the lifetime of the object. `table` is sorted by id
// and stays valid as long as the registration.
class ModuleRegistration {
 public:
  ModuleRegistration(const char* name, const StringEntry* table, size_t count, bool main);
  ~ModuleRegistration();
  ModuleRegistration(const ModuleRegistration&) = delete;
  ModuleRegistration& operator=(const ModuleRegistration&) = delete;
  HMODULE Handle() const { return module_; }

 private:
  HMODULE module_;
};

// The module registered under `name` (compared without case), or the main
// module for a null name; null when there is none.
HMODULE GetModuleHandleA(const char* name);

// Copies the text of string `id` of `module` (the main module when null) into
// `buffer`, cut to size - 1 characters and terminated. Gives the number of
// characters copied; 0 when the module or the string does not exist.
int LoadStringA(HMODULE module, uint32_t id, char* buffer, int size);

// The string table of a module, for checks over the whole table.
const StringEntry* ModuleStrings(HMODULE module, size_t* count);

// Loads a library by the name the programs use ("VTLIPC.DLL" is libvtlipc.so).
// A library already loaded gets one more use. Null when it cannot be loaded.
HMODULE LoadLibraryA(const char* name);
// Drops one use of a loaded library and unloads it after the last. 1, or 0 for
// a module that was not loaded by LoadLibraryA.
int FreeLibrary(HMODULE module);
// An exported function of a loaded library; null when absent.
void* GetProcAddress(HMODULE module, const char* name);
// The file of a module (the program's own for the main module); gives the
// length copied, 0 when unknown.
uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size);

// The error-box mode of the process: kept and handed back, nothing more, since
// nothing here shows boxes while loading.
uint32_t SetErrorMode(uint32_t mode);

// The file that LoadLibraryA looks for under a program's library name:
// "lib" + the name without directory and extension, in lower case, + ".so".
std::string LibraryFileName(const std::string& name);

}  // namespace plat
