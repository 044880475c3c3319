// Where an adapter is: the node number of the host adapter position through
// which it is reached, its SSA UID, and whether it is that local adapter
// itself (no gateway) or another adapter on its loops.
#pragma once

#include <cstdint>

struct AdapterAddress {
  uint32_t nodeNumber = 0;
  uint8_t ssaUid[8] = {};  // zero for a local adapter until it is known
  uint32_t local = 1;      // 1 local, 0 remote
};
