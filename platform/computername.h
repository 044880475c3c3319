// The host's computer name, read once from the registry and kept for the
// process: the pages, the HTTP answers and the back-end all name the host by it.
#pragma once

#include <cstdint>

// Reads the host's computer name from the registry into the process-wide
// cache (at most 48 characters). 0, the registry's error, or 5118 when the
// value is not a plain string; on failure the cache stays empty.
uint32_t ReadComputerName();
// The cached name, read first when the cache is empty; "" when unreadable.
const char* LocalComputerName();
void ResetComputerName();
