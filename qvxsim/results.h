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
constexpr int16_t kBadRequest = -2;      // parameter too short or naming nothing (no device at a hop)
constexpr int16_t kDiskFailed = -4;      // the disk has a hardware error
constexpr int16_t kNotOnLoop = -14;      // the resource is no device on a loop
constexpr int16_t kResourceOffline = -24;
constexpr int16_t kAreaUnreadable = -480;  // the disk's privacy area cannot be read
constexpr int16_t kNoSuchResource = -495;  // no resource of the filter has that serial
constexpr int16_t kIaclRefused = -495;     // the adapter takes no IACL requests
constexpr int16_t kNameExists = -497;      // create: the name is taken
constexpr int16_t kBadComponents = -496;   // create: a component is no candidate, or the count is wrong
constexpr int16_t kOutOfLimits = -485;     // an RDV value outside the filter's limits
constexpr int16_t kConflicts = -492;       // a value that conflicts with the configuration
constexpr int16_t kAlreadyWrapped = -481;
constexpr int16_t kHealthReport = -3;    // the health check found something and reports it
constexpr int16_t kCacheHoldsData = -3;  // format: the cache holds data not yet written to its resources
constexpr int16_t kPortNotPresent = -8;  // the SIC of a port is not fitted
constexpr int16_t kNotReady = -17;       // resetting, or the configuration is in transition
constexpr int16_t kNotSupported = -300;  // the adapter does not know the command
constexpr int16_t kNoSuchFilter = -301;  // an IACL request names a filter the adapter does not have
constexpr int16_t kAdapterFailed = -310; // the adapter failed its self-test (it reports an SRN)

// Network results.
constexpr int8_t kUnknownRemote = -21;  // the gateway knows no adapter with that id

}  // namespace qvxsim::result
