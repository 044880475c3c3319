/*
 * Keeps one process-wide list of module records, guarded by a mutex, where each record may carry a
 * string table and a dlopen handle. A record is made by whichever comes first, a
 * ModuleRegistration or LoadLibraryA, and it is deleted only once both the registration and the
 * library handle are gone. LoadLibraryA and FreeLibrary count uses. The lookup calls take a null
 * module to mean the record marked main.
 */
#include "modules.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace plat {

// HMODULE values are the addresses of these records; a record lives while registered is true or dl
// is non-null.
struct Module {
  std::string name;
  const StringEntry* table = nullptr;
  size_t count = 0;
  bool main = false;
  bool registered = false;  // has a live ModuleRegistration
  void* dl = nullptr;       // from LoadLibraryA
  // The LoadLibraryA calls not yet matched by FreeLibrary; it only means something while dl is
  // set.
  int uses = 0;
};

namespace {

struct Registry {
  std::mutex mu;
  std::vector<Module*> modules;
};

// Built on first use: registrations run from static initialisers of any
// translation unit, in any order.
Registry& Reg() {
  // Never deleted, so registration destructors that run at exit still find it.
  static Registry* r = new Registry;
  return *r;
}

// An ASCII comparison that ignores case, so "Foo" and "FOO" find the same record.
bool SameName(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The caller must hold Reg().mu; a null name selects the first record marked main.
Module* FindLocked(const char* name) {
  for (Module* m : Reg().modules)
    if (name == nullptr ? m->main : SameName(m->name, name)) return m;
  return nullptr;
}

// Also deletes the record, so no handle to it may be used afterwards.
void RemoveLocked(Module* m) {
  auto& v = Reg().modules;
  v.erase(std::remove(v.begin(), v.end(), m), v.end());
  delete m;
}

std::string ProgramDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminator, so the returned length bounds the string; "/opt/app/tool"
  // yields "/opt/app".
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string s(path, static_cast<size_t>(n));
  auto slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash);
}

uint32_t CopyOut(const std::string& s, char* buffer, uint32_t size) {
  if (buffer == nullptr || size == 0) return 0;
  // The result is cut to size - 1 and always terminated: "abcdef" with size 4 gives "abc" and
  // returns 3.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(s.size(), size - 1));
  std::memcpy(buffer, s.data(), n);
  buffer[n] = '\0';
  return n;
}

}  // namespace

ModuleRegistration::ModuleRegistration(const char* name, const StringEntry* table, size_t count, bool main) {
  std::lock_guard<std::mutex> l(Reg().mu);
  // A record that LoadLibraryA made before the library's initialisers ran is reused, so its handle
  // is the one that ends up with the table.
  Module* m = FindLocked(name);
  if (m == nullptr) {
    m = new Module;
    m->name = name;
    Reg().modules.push_back(m);
  }
  m->table = table;
  m->count = count;
  m->main = main;
  m->registered = true;
  module_ = m;
}

ModuleRegistration::~ModuleRegistration() {
  std::lock_guard<std::mutex> l(Reg().mu);
  module_->table = nullptr;
  module_->count = 0;
  module_->main = false;
  module_->registered = false;
  // The record stays while a library handle still refers to it.
  if (module_->dl == nullptr) RemoveLocked(module_);
}

HMODULE GetModuleHandleA(const char* name) {
  std::lock_guard<std::mutex> l(Reg().mu);
  return FindLocked(name);
}

int LoadStringA(HMODULE module, uint32_t id, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  std::lock_guard<std::mutex> l(Reg().mu);
  Module* m = module ? module : FindLocked(nullptr);
  if (m == nullptr || m->table == nullptr) return 0;
  const StringEntry* end = m->table + m->count;
  // lower_bound needs the table sorted by ascending id.
  const StringEntry* e =
      std::lower_bound(m->table, end, id, [](const StringEntry& s, uint32_t v) { return s.id < v; });
  if (e == end || e->id != id) return 0;
  // "Hello world" with size 5 gives "Hell" and returns 4; a missing id returns 0 and leaves the
  // buffer empty.
  size_t n = std::min<size_t>(std::strlen(e->text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, e->text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

const StringEntry* ModuleStrings(HMODULE module, size_t* count) {
  std::lock_guard<std::mutex> l(Reg().mu);
  Module* m = module ? module : FindLocked(nullptr);
  if (count) *count = m ? m->count : 0;
  return m ? m->table : nullptr;
}

std::string LibraryFileName(const std::string& name) {
  std::string base = name;
  if (auto slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
  // dot > 0 keeps a name such as ".x" whole; "C:\dir\Foo.DLL" becomes "libfoo.so".
  if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  for (auto& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "lib" + base + ".so";
}

HMODULE LoadLibraryA(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  {
    std::lock_guard<std::mutex> l(Reg().mu);
    Module* m = FindLocked(name);
    if (m != nullptr && m->dl != nullptr) {
      ++m->uses;
      return m;
    }
  }
  // Not under the lock: loading runs the library's static initialisers,
  // which register its module.
  std::string file = LibraryFileName(name);
  void* dl = nullptr;
  std::string dir = ProgramDirectory();
  // The program's own directory is tried first, then the loader's default search.
  if (!dir.empty()) dl = dlopen((dir + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return nullptr;

  bool extra = false;
  Module* m;
  {
    std::lock_guard<std::mutex> l(Reg().mu);
    m = FindLocked(name);
    if (m == nullptr) {
      m = new Module;
      m->name = name;
      Reg().modules.push_back(m);
    }
    if (m->dl == nullptr) {
      m->dl = dl;
      m->uses = 1;
    } else {
      ++m->uses;
      // The second dlopen handle only adds to the library's reference count, so closing it keeps
      // the one already recorded.
      extra = true;  // loaded by another thread meanwhile
    }
  }
  if (extra) dlclose(dl);
  return m;
}

int FreeLibrary(HMODULE module) {
  if (module == nullptr) return 0;
  void* dl = nullptr;
  {
    std::lock_guard<std::mutex> l(Reg().mu);
    // A handle that LoadLibraryA never loaded returns 0.
    if (module->dl == nullptr) return 0;
    if (--module->uses > 0) return 1;
    dl = module->dl;
    module->dl = nullptr;
    // The handle is taken and cleared under the lock so dlclose can run after the lock is
    // released, because the destructors it runs lock mu themselves.
    if (!module->registered) RemoveLocked(module);
  }
  // Unloading runs the library's static destructors, which unregister it.
  dlclose(dl);
  return 1;
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  void* dl;
  {
    std::lock_guard<std::mutex> l(Reg().mu);
    dl = module->dl;
  }
  // A record that is only registered has no dl and gives null.
  return dl ? dlsym(dl, name) : nullptr;
}

uint32_t GetModuleFileNameA(HMODULE module, char* buffer, uint32_t size) {
  std::string file;
  bool program = module == nullptr;
  {
    std::lock_guard<std::mutex> l(Reg().mu);
    Module* m = module ? module : FindLocked(nullptr);
    // Loaded libraries name their file through the link map, registered libraries through the
    // address of their table, and the main program or a null handle through the executable's own
    // path.
    if (m != nullptr && m->main) program = true;
    if (m != nullptr && m->dl != nullptr) {
      link_map* map = nullptr;
      if (dlinfo(m->dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
    } else if (m != nullptr && m->table != nullptr && !m->main) {
      Dl_info info{};
      if (dladdr(m->table, &info) != 0 && info.dli_fname) file = info.dli_fname;
    }
  }
  if (file.empty() && program) {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) file.assign(path, static_cast<size_t>(n));
  }
  return CopyOut(file, buffer, size);
}

uint32_t SetErrorMode(uint32_t mode) {
  static std::atomic<uint32_t> current{0};
  // Only stores the mode and returns the previous one, which starts at 0.
  return current.exchange(mode);
}

}  // namespace plat
