#include "topology_enclosure.h"

void ReadEnclosurePlace(const AdapterAddress&, Resource&, uint8_t level[4], uint8_t& flags) {
  level[0] = 1;
  level[1] = level[2] = level[3] = 0;
  flags = 0xFF;
}
