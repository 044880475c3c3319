// The two areas an adapter keeps on a disk for the host: the 32-byte
// privacy record of an attached disk, which says which adapter owns it, and
// the boot block with its master boot record. Both are read and written
// with the adapter's read-data and write-data requests.
#pragma once

#include <cstdint>

struct ResourceItem;

constexpr uint32_t kPrivacyRecordSize = 32;
// The most a read of an area may announce: the record, or one block of the
// boot area. A longer announcement is cut to it before anything is
// allocated.
constexpr uint32_t kBootAreaSize = 512;

// The owner a privacy record names; null for none (a public disk). An owner
// of 8 zero bytes leaves the disk to no adapter.
// 0 (*owner a new 9-byte text, or null), -1 (error shown) or 2 (no memory).
int ReadPrivacy(const char* serial, uint32_t node, char** owner);
// Rewrites the record with `owner` (8 bytes) or without one; a failure is
// shown only when `report` is 1. 0, or 2 after a failure.
int WritePrivacy(const char* serial, uint32_t node, const uint8_t* owner, int report);

enum class DiskAccess { Public, Private, NoAccess };
// The access of an attached disk as the user set it: 0 written, 1 nothing
// to do (Private on an adapter without a type or serial), 2 failure (shown).
int SetDiskAccess(const ResourceItem* disk, DiskAccess access);

// The bytes to ask for when a read announced `announced`: never more than
// the area holds.
uint32_t AreaReadLength(uint32_t announced, uint32_t area);
// The owner in a privacy record of `length` bytes; false when it holds none.
bool PrivacyOwner(const uint8_t* record, uint32_t length, char owner[9]);
// True when a boot area of `length` bytes ends with the boot signature.
bool BootRecordPresent(const uint8_t* area, uint32_t length);

enum : int { kNoBootRecord = 10, kBootRecordFound = 11, kBootReadFailed = -6, kBootNoMemory = -7 };
int ProbeBootRecord(const char* serial, uint32_t node);
// Asks before it zeroes a disk's boot record: 1 nothing to do, declined or
// cleared; 2 failure; 7 the area could not be read at all.
int ClearBootRecord(const ResourceItem* disk);
