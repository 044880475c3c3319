// An in-process stand-in for the IPC library: it records what is queued and
// lets a test play the library's thread by calling the receive callback.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "appfw/ipcentries.h"

struct FakeIpc {
  // Installs the stand-in's entries; uninstalls on destruction.
  FakeIpc();
  ~FakeIpc();

  // Buffers queued so far (taken out: the test frees them with free).
  std::vector<void*> TakeQueued();
  // Waits until at least `n` buffers are queued.
  bool WaitQueued(size_t n, int timeoutMs = 5000);

  static FakeIpc* current;
  std::mutex mu;
  std::vector<void*> queued;
  int enqueueResult = 1;
  int nodeResult = 7;
  std::vector<std::string> deleted;
  void* application = nullptr;
  VtlReceiveCallback callback = nullptr;
  int allocations = 0;
};

// A wire buffer made by hand, for tests of the parser.
std::vector<uint8_t> MakeBuffer(uint16_t kind, const std::string& sender, const std::string& destination,
                                uint32_t word, uint32_t id, const std::vector<std::string>& fields);
// A malloc'd copy (what the library hands to the callback).
void* HeapCopy(const std::vector<uint8_t>& bytes);
