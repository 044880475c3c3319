/*
 * Passes allocations to AllocateMemory, refusing sizes beyond 32 bits, and frees only non-null
 * blocks.
 */
#include "memory.h"

#include <cstdint>

#include "ssalibrary/inject.h"

void* MemAlloc(size_t size, const char* /*file*/, int /*line*/) {
  if (size > UINT32_MAX) return nullptr;
  return AllocateMemory(static_cast<uint32_t>(size), 0);
}

void MemFree(void* block) {
  if (block) FreeMemory(block);
}
