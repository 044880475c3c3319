#pragma once

#include <cstdint>

// Adapters hand their resource and candidate lists out in pages of 16
// entries of 20 bytes (serial and status) each.
inline constexpr uint32_t kPageEntries = 16;
inline constexpr uint32_t kSnsSize = 20;
// No adapter lists more resources of one kind than this, nor more
// components of one resource or candidates for one: a count above it is a
// damaged answer, not a reason to allocate and ask without end.
inline constexpr uint32_t kMostResources = 4096;
