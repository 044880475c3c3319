// The first three items of the adapter menu: the foreign disks (those of
// another configuration, filters 'B' and 'U'), the disks attached to the
// host with their disk numbers and access, and the unowned disks ('A').
#pragma once

#include <cstdint>

struct OperatingData;
struct ResourceItem;

constexpr uint32_t PromptPublic = 0x40000;
constexpr uint32_t PromptPrivate = 0x80000;
constexpr uint32_t PromptNoAccess = 0x100000;

constexpr uint32_t kFirstDiskNumber = 20;  // proposed when no disk is attached
constexpr uint32_t kLastDiskNumber = 254;

// Each ends with 0 (Exit) or -1 (the list could not be built or shown).
int ForeignDisksAction(OperatingData* data, uint32_t node);
int UnownedDisksAction(OperatingData* data, uint32_t node);
int AttachedDisksAction(OperatingData* data, uint32_t node);

// Attaches a chosen candidate under a number the user gives: 0, or -1 with
// the candidate released.
int AttachDisk(OperatingData* pOperatingData, uint32_t node, ResourceItem* chosen);
// Asks until a free disk number is given (moving attached disks up to free
// it when the user agrees): 0, or -1 when the user left or a move failed.
int AskDiskNumber(OperatingData* data, uint32_t node, uint32_t* number);
