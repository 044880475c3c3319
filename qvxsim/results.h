// The simulator's own result values, where the callers leave the choice to
// the driver and the adapters. The values the callers test are in the
// modules that answer them.
#pragma once

#include <cstdint>

namespace qvxsim::result {

// Completion codes of the device request.
constexpr int8_t kNoSuchNode = -8;     // no adapter answers this node number
constexpr int8_t kNotResponding = -9;  // the adapter did not answer in time

// Application results.
constexpr int16_t kNotSupported = -300;  // the adapter does not know the command

}  // namespace qvxsim::result
