// Every allocation of the configurator goes through the transport's memory
// service. The file and line are the caller's, for its own messages.
#pragma once

#include <cstddef>

void* MemAlloc(size_t size, const char* file, int line);
void MemFree(void* block);
