// Records that several request handlers write, and the routines they share:
// the adapter address of a request, the SSA root, and the failure status
// read from an adapter's or a node's error registers.
#pragma once

#include <cstdint>

#include "base/requests.h"
#include "ssalibrary/address.h"

class Adapter;
class Node;
class SSA;

// Byte-packed reply records: sizes and offsets of their fields.
namespace rec {
constexpr uint32_t kNodeRecord = 24;
constexpr uint32_t kNodeNumber = 0, kBusSlot = 4, kAdapterCount = 20;

constexpr uint32_t kAdapterRecord = 88;
constexpr uint32_t kRemoteUid = 0, kIsLocal = 8, kUnusable = 12, kSerialNumber = 14, kLocalInfo = 23,
                   kHasFastWrite = 27, kMaster = 31, kLevelCode = 32, kSicPorts = 36;
constexpr uint32_t kSicPortRecord = 13;

// ResourceRecord (104 bytes): one resource in the replies of the resource
// lists, views and records, as PackResourceRecords fills it; the pages read
// it with the same offsets.
constexpr uint32_t kResourceRecord = 104;
namespace resource {
constexpr uint32_t kSize = 0;             // f32: size in bytes
constexpr uint32_t kBlockSize = 4;        // u32
constexpr uint32_t kDiskAccess = 8;       // u32: privacy state, 4 unknown
constexpr uint32_t kDiskNumber = 12;      // u32
constexpr uint32_t kTypeCode = 16;        // u32: 'D', an array letter, 1 or 'V'
constexpr uint32_t kUsage = 20;           // u32: 0, 1, 2 or the user's letter
constexpr uint32_t kFastWriteState = 24;  // u32: 2 has a cache, 1 could get one
constexpr uint32_t kHasBootRecord = 28;   // u32
constexpr uint32_t kSerial = 32;          // char[16]: 15 characters and a NUL
constexpr uint32_t kListBytes = 48;       // u8[4]: [0] the state letter, [1] progress
                                          // 52: one byte 0
constexpr uint32_t kParentSerial = 53;    // char[16]
constexpr uint32_t kParentUsage = 69;     // u32
constexpr uint32_t kPoolId = 73;          // u8: 255 none
constexpr uint32_t kPoolListNumber = 74;  // u8: 0 or 1, 2 none
constexpr uint32_t kOwnerSerial = 75;     // char[9]
constexpr uint32_t kDriveLetters = 84;    // char[20]: request 610 only
// A hot-spare pool in a record's place (the explorer's items): its pool
// information from kSerial on, whose first byte 0 marks it as a pool.
constexpr uint32_t kPoolLetter = kSerial + 1, kPoolNumber = kSerial + 2, kPoolFlags = kSerial + 3,
                   kPoolMinimum = kSerial + 4, kPoolConfigured = kSerial + 8, kPoolHotspares = kSerial + 12;
}  // namespace resource

// ResourceDetailRecord (116 bytes): a resource record, then three u32.
constexpr uint32_t kResourceDetailRecord = 116;
namespace resource_detail {
constexpr uint32_t kComponentCount = 104, kComponentBase = 108, kComponentTotal = 112;
}  // namespace resource_detail
}  // namespace rec

void MakeAdapterAddress(uint32_t node, uint32_t local, const uint8_t uid[8], AdapterAddress& out);

// The root with or without filters, with every adapter the nodes see or
// with their own adapters only; null when it cannot be built (111).
SSA* NewSsaRoot(int32_t loadFilters, bool localOnly = false);
void DeleteSsaRoot(SSA* root);

// The status of an adapter or node that cannot be used: 210 with Detail and
// Extra from its error registers when it reports itself failed, else 202.
RequestStatus GetAdapterFailureStatus(Adapter& adapter);
RequestStatus GetNodeFailureStatus(uint32_t nodeNumber);

// Fills one adapter record at `out` (88 zeroed bytes) and, for a local
// adapter whose bus and slot answer, the node record's BusSlot values.
// `master` is the node's master (or null). `detail` adds the fields that the
// adapter view shows (fast-write filter, SIC port states).
void FillAdapterRecord(Adapter& adapter, const Adapter* master, uint8_t* nodeRecord, uint8_t* out, bool detail);
