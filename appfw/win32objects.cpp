/*
 * Wraps a platform event, mutex and loaded library, each behind one handle. Event and Mutex create
 * their platform object with nothrow new, and every call answers 0 or does nothing when that
 * failed. DllLoader keeps a copy of the file name, the module, whether it loaded the module
 * itself, and a use count; each successful Load pairs with one Release, and only a module loaded
 * here is ever freed.
 */
#include "appfw/win32objects.h"

#include <cstdlib>
#include <cstring>
#include <new>

Event::Event(int initialState) : handle_(new (std::nothrow) plat::EventObject(true, initialState != 0)) {}

Event::~Event() { delete handle_; }

int Event::Set() {
  if (handle_ == nullptr) return 0;
  handle_->Set();
  return 1;
}

int Event::Reset() {
  if (handle_ == nullptr) return 0;
  handle_->Reset();
  return 1;
}

int Event::Wait() { return handle_ != nullptr && handle_->Wait(plat::kInfinite) ? 1 : 0; }

int Event::Wait(uint32_t ms) { return handle_ != nullptr && handle_->Wait(ms) ? 1 : 0; }

Mutex::Mutex(int initiallyOwned) : handle_(new (std::nothrow) plat::MutexObject) {
  // The creating thread takes the lock once here, so it needs one more Unlock than its own Locks.
  if (handle_ != nullptr && initiallyOwned) handle_->Lock();
}

Mutex::~Mutex() { delete handle_; }

int Mutex::Lock() { return handle_ != nullptr && handle_->Lock(plat::kInfinite) ? 1 : 0; }

int Mutex::Lock(uint32_t ms) { return handle_ != nullptr && handle_->Lock(ms) ? 1 : 0; }

int Mutex::Unlock() {
  if (handle_ == nullptr) return 0;
  handle_->Unlock();
  return 1;
}

DllLoader::DllLoader(const char* fileName) {
  if (fileName != nullptr) fileName_ = strdup(fileName);
  Load();
}

// loadedHere_ and useCount_ stay 0, so an adopted module is never freed, and its first Release
// without a prior Load drops the handle at once.
DllLoader::DllLoader(plat::HMODULE module) : module_(module) {
  char name[256];
  if (module != nullptr && plat::GetModuleFileNameA(module, name, sizeof name) > 0) fileName_ = strdup(name);
}

DllLoader::~DllLoader() {
  if (module_ != nullptr && loadedHere_) plat::FreeLibrary(module_);
  std::free(fileName_);
}

int DllLoader::Load() {
  if (module_ != nullptr) {
    ++useCount_;
    return 1;
  }
  if (fileName_ == nullptr) return 0;
  // The previous mode is put back right after the call, so the changed setting covers only this
  // load.
  uint32_t previous = plat::SetErrorMode(0x8001);  // no critical-error or open-file boxes
  module_ = plat::LoadLibraryA(fileName_);
  plat::SetErrorMode(previous);
  if (module_ == nullptr) {
    loadedHere_ = 0;
    useCount_ = 0;
    return 0;
  }
  loadedHere_ = 1;
  useCount_ = 1;
  return 1;
}

int DllLoader::Release() {
  if (module_ != nullptr && --useCount_ <= 0) {
    // Forget the handle as well, so that neither a later Release nor the
    // destructor frees the library a second time.
    if (loadedHere_) plat::FreeLibrary(module_);
    module_ = nullptr;
    loadedHere_ = 0;
    useCount_ = 0;
  }
  return 1;
}

void* DllLoader::GetProc(const char* name) const { return plat::GetProcAddress(module_, name); }
