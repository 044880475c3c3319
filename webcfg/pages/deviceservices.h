// Texts and picture names of resources, filters and pools that the device,
// array and pool pages share, and the address of the level-check service.
#pragma once

#include <cstdint>

#include "appfw/resstring.h"

class StorPages;

// The level-check service's base address without scheme: the first line of
// "ssalink.txt" in the working directory when it has at least 2 characters,
// else a built-in address under a host that never resolves.
void GetLevelCheckUrl(ResString& out);
// String id of a filter letter's name; 0 for a letter without one. Mode 4
// names the hot-spare filter by its pools.
uint32_t FilterTypeText(char letter, uint32_t mode);
bool IsDiskFilterType(char letter);
// The letters of the array filters: 'F' to 'K', 'O', 'P' and 'T'.
bool IsArrayLetter(uint32_t letter);
// A filter letter a request may name: 'A' to 'Z' but the disk filter 'D'.
bool IsValidFilterLetter(char letter);
// The message of a network's link-state code (709 to 718); 0 for code 0. Any
// other code gives the fallback, else the network's "unidentified problem"
// (networks 0 and 1), else the code itself.
uint32_t LinkStateMessageId(uint32_t code, uint32_t network, uint32_t fallback);
// Adds the messages of the two networks' link states as errors; the message
// that the networks are cabled together comes once.
void AddLinkStateMessages(StorPages& page, const uint32_t states[2]);
// The picture-name stem of a resource's use: index 0 to 9, the plain or the
// fast-write list.
const char* ResourceIconPrefix(bool fastWrite, uint32_t index);
// String id of a pool's status from its flags byte and hot-spare count.
uint32_t PoolStatusText(uint8_t flags, uint32_t hotspareCount);
// A record's 16-byte serial field as a string of at most 15 characters: a
// reply may fill the whole field.
void SerialField(const uint8_t* record, uint32_t offset, char (&out)[16]);
// In the page's scratch text: the display form of a disk serial (8
// characters, or 14 for a serial ending in 'Z'), a name without trailing
// blanks and '_', a resource state with its progress.
const char* ResourceSerialText(StorPages& page, const char* serial);
const char* ResourceNameText(StorPages& page, const char* name);
// The loop entries carry their progress as a signed byte (signedProgress).
const char* ResourceStatusText(StorPages& page, char state, uint32_t progress, uint32_t plain,
                               bool signedProgress = false);
// The picture of a component or pool (in the page's scratch text); *typeCode
// receives the record's kind ('U' pool, 'D' disk, 'T' copy, 'V' other,
// 'O'/'P' or 2..7 for arrays). A fast-write state of 2 takes the fast-write
// pictures.
const char* ResourceIconName(StorPages& page, const char* serial, char filterLetter, uint32_t usage,
                             uint32_t* typeCode, char state, uint32_t fastWriteState);
