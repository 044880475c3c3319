// The framework's holders of an event, a mutex and a loaded library. Each
// holds one handle; when the handle could not be made, every operation
// returns 0 or does nothing.
#pragma once

#include <cstdint>

#include "platform/modules.h"
#include "platform/sync.h"

class Event {
 public:
  // A manual-reset event in the given state.
  explicit Event(int initialState = 0);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  int Set();
  int Reset();
  // 1 when signalled (without limit, or within `ms`).
  int Wait();
  int Wait(uint32_t ms);
  bool IsValid() const { return handle_ != nullptr; }

 private:
  plat::EventObject* handle_;
};

class Mutex {
 public:
  // The creating thread holds the mutex when `initiallyOwned` is not 0. The
  // owner may take it again; each Lock needs its Unlock.
  explicit Mutex(int initiallyOwned = 0);
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  int Lock();
  int Lock(uint32_t ms);
  int Unlock();
  bool IsValid() const { return handle_ != nullptr; }

 private:
  plat::MutexObject* handle_;
};

class DllLoader {
 public:
  // Copies the name and loads the library.
  explicit DllLoader(const char* fileName);
  // Takes a module that is already loaded; it is not freed here.
  explicit DllLoader(plat::HMODULE module);
  ~DllLoader();
  DllLoader(const DllLoader&) = delete;
  DllLoader& operator=(const DllLoader&) = delete;

  // One more use of the library, loading it when there is no handle (without
  // error boxes). 1 on success.
  int Load();
  // One use less; the library is freed after the last. Always 1.
  int Release();
  void* GetProc(const char* name) const;
  plat::HMODULE Module() const { return module_; }
  const char* FileName() const { return fileName_; }

 private:
  plat::HMODULE module_ = nullptr;
  char* fileName_ = nullptr;
  int loadedHere_ = 0;
  int useCount_ = 0;
};
