// The disk service aids of the adapter menu: the adapter's loops on the
// topology screen, and for the chosen disk its identify light, its view,
// format, certify, service mode (its loop opened so that it can be
// exchanged), its test and, while hidden actions are on, the surface
// initialisation and its check. Destructive aids are refused for disks in
// use.
#pragma once

#include <cstdint>

struct OperatingData;
struct ResourceItem;

constexpr uint32_t PromptFormat = 0x4000;
constexpr uint32_t PromptCertify = 0x8000;
constexpr uint32_t PromptServiceMode = 0x10000;
constexpr uint32_t PromptDiag = 0x20000;
constexpr uint32_t PromptInitSurf = 0x800000;
constexpr uint32_t PromptInitSurfCheck = 0x1000000;

// The format flag word.
constexpr uint32_t kFormatBlockLrc = 0x1;
constexpr uint32_t kFormatQuick = 0x2;

// The block written to the last two blocks of a disk before its surface
// is initialised; a block still holding it was not reached.
constexpr uint32_t kInitSurfMarkerSize = 744;
constexpr char kInitSurfMarker[] = "InitSurf hasn't reached here yet...";

// 1 when no resource uses the disk (a 'D' list item), 0 when one does or
// the item is no disk.
int DiskIsFree(const ResourceItem* disk, uint32_t node);
// An answer to the block-size question: true with *size for 512 or 524
// given as three hexadecimal digits (read with automatic base).
bool BlockSizeAnswer(const char* answer, uint32_t* size);
// Asks until a valid block size is given: 0, or -1 when the user left.
int AskBlockSize(OperatingData* data, uint32_t* blockSize);
// 0 after Exit, -1 when the loops could not be built or shown.
int DiskServiceAids(OperatingData* data, uint32_t node);
