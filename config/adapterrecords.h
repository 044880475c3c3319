// The two levels of the adapter list: one node record per adapter position
// of the host and, under each, one entry for the local adapter and one for
// every remote adapter that shares its loops.
#pragma once

#include <cstdint>

#include "queue.h"

// A list of the program's records with its count.
struct CfgList {
  QUE queue;
  int32_t count;
};

// Node record flags.
enum : uint16_t {
  NodeDaughterCard = 0x80,
  NodeAdapterCard = 0x100,
  NodeDeviceGiven = 0x200,
};

struct NodeRecord {
  QUE links;
  uint32_t nodeNumber;
  uint8_t bus;
  uint8_t slot;
  uint32_t device;
  uint16_t flags;
  CfgList adapters;  // AdapterEntry
};

// Adapter entry flags: bit 0 local, bit 1 master, bits 2-4 the type.
enum : uint16_t {
  AdapterLocal = 0x1,
  AdapterMaster = 0x2,
  AdapterTypeNoUid = 4,   // an older adapter without a unique id
  AdapterTypePaired = 8,  // works in pairs
  AdapterTypeOther = 16,
  AdapterTypeMask = 0x1c,
};

struct AdapterEntry {
  QUE links;
  int32_t ordinal;
  NodeRecord* node;
  uint16_t flags;
  char serial[9];
  uint8_t uid[8];
  uint8_t priority;
};
