// Status codes of the device library. 0 is success; the transaction result
// codes 3, 4, 5 and 111 pass through unchanged wherever an operation gives a
// transaction's result.
#pragma once

#include <cstdint>

enum : int32_t {
  kStatusOk = 0,
  kStatusBadLetter = 2,             // a type letter outside 'A' to 'Z'
  kStatusNoPfaFile = 2,             // no shared predictive-failure file, or it failed
  kStatusNoList = 2,                // no resource list, no SDS, or an index outside the components
  kStatusEndOfList = 9,
  kStatusNoSuchFilter = 101,        // the adapter has no filter of that letter, or the operation is not its
  kStatusNoSuchResource = 102,      // an empty serial, or one the adapter does not know
  kStatusNameExists = 103,          // create: the adapter has a resource of that name
  kStatusBadComponents = 104,       // create: a component the adapter will not take, or too many
  kStatusNoSuchEntry = 105,         // no resource given
  kStatusNumberInUse = 105,         // a disk number of 0 or one already in use
  kStatusNoCandidates = 106,        // the adapter offers no candidate for the values
  kStatusBadIndex = 107,            // a list index outside the list
  kStatusRdvConflict = 107,         // candidates: a value conflicts with the configuration
  kStatusNotACandidate = 108,       // the resource cannot take this role; a value outside its limits
  kStatusInTransition = 109,        // the adapter's configuration is changing
  kStatusResourceOffline = 110,
  kStatusOutOfMemory = 111,
  kStatusBadFieldWidth = 112,       // a bit field the block cannot hold
  kStatusNoAdapter = 116,           // no adapter behind the filter
  kStatusStateNotWritable = 117,
  kStatusMalformedAnswer = 118,     // an adapter answer whose lengths do not hold together
  kStatusRdvRejected = 350,         // an RDV value outside its limits, step or series
  kStatusNotAnArray = 351,
  kStatusNotADisk = 400,
  kStatusNotInHostUse = 401,
  kStatusAdapterSerialUnknown = 402,
  kStatusPrivacyUnreadable = 404,
  kStatusVpdWalkEnded = 405,
  kStatusVpdWalkNotStarted = 406,
  kStatusInquiryFailed = 407,
  kStatusServoPageFailed = 408,
  kStatusSerialPageFailed = 409,
  kStatusNoMoreComponents = 410,
  kStatusSerialLength = 412,
  kStatusSerialCharacter = 413,
  kStatusSerialTooFewAlnum = 414,
  kStatusWrongUsage = 411,          // format or service mode of a disk in use
  kStatusBootRecordInUse = 417,     // the boot record of a disk that is not free
  kStatusNoCandidateListToSort = 505,
  kStatusCandidateEnd = 700,        // past the last candidate, or the list is full
  kStatusNoCandidateList = 701,
  kStatusVpdUnreadable = 201,
  kStatusAdapterUnusable = 202,
  kStatusNotPairLevel = 203,        // the adapter's level is not "10"
  kStatusNoMasterPriority = 204,
  kStatusVpdKeywordMissing = 206,   // also a malformed VPD
  kStatusFilterMissing = 208,
  kStatusErrorCodeUnreadable = 209,
  kStatusAdapterSick = 210,
  kStatusLocalAdapterUnusable = 300,
  kStatusListRefused = 301,         // a resource's list refused an entry
  kStatusNodeUnusable = 302,
  kStatusNoMaster = 303,
  kStatusLevelUnreadable = 304,
  kStatusNotTwoAdapters = 305,
  kStatusRejectedByBusSlot = 306,
  kStatusNoDiskFilter = 2,          // topology: the adapter has no 'D' filter
  kStatusWalkFailed = 2,            // topology: the adapter answered -1 during a walk
  kStatusSerialNotFound = 114,      // no topology entity has that serial
  kStatusBadPort = 500,
  kStatusSicNotValid = 502,
  kStatusNoAddress = 503,
  kStatusEndOfIteration = 700,
  kStatusLoopConfiguring = 709,     // the adapter is configuring the loop
  kStatusOwnAdapterMet = 710,       // the own adapter's other SIC, or an adapter serial met twice
  kStatusDuplicateSerial = 711,     // + SIC index
  kStatusTooManyRemoteAdapters = 713,  // + SIC index
  kStatusTooManyDevices = 715,      // 49 devices or more; + SIC index
  kStatusPositionFailed = 717,      // a position query failed; + SIC index
  kStatusSicNotRead = 801,
};
