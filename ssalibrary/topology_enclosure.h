// Where an enclosure-services disk sits, as the topology records it: the
// 4-byte tag of its enclosure and the slot it reports from.
#pragma once

#include <cstdint>

#include "address.h"

class Resource;

// `level` gets the 4 bytes at offset 40 of SES page 1, or {1, 0, 0, 0} when
// the page cannot be read; `flags` the slot that page 2 reports the disk in,
// or 255 when that page cannot be read.
void ReadEnclosurePlace(const AdapterAddress& address, Resource& disk, uint8_t level[4], uint8_t& flags);
