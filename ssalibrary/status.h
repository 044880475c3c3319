// Status codes of the device library. 0 is success; the transaction result
// codes 3, 4, 5 and 111 pass through unchanged wherever an operation gives a
// transaction's result.
#pragma once

#include <cstdint>

enum : int32_t {
  kStatusOk = 0,
  kStatusBadLetter = 2,             // a type letter outside 'A' to 'Z'
  kStatusNoPfaFile = 2,             // no shared predictive-failure file, or it failed
  kStatusNoSuchFilter = 101,        // the adapter has no filter of that letter
  kStatusOutOfMemory = 111,
  kStatusVpdUnreadable = 201,
  kStatusAdapterUnusable = 202,
  kStatusNotPairLevel = 203,        // the adapter's level is not "10"
  kStatusNoMasterPriority = 204,
  kStatusVpdKeywordMissing = 206,   // also a malformed VPD
  kStatusFilterMissing = 208,
  kStatusErrorCodeUnreadable = 209,
  kStatusAdapterSick = 210,
  kStatusLocalAdapterUnusable = 300,
  kStatusNodeUnusable = 302,
  kStatusNoMaster = 303,
  kStatusLevelUnreadable = 304,
  kStatusNotTwoAdapters = 305,
  kStatusRejectedByBusSlot = 306,
  kStatusNoAddress = 503,
  kStatusSicNotRead = 801,
};
