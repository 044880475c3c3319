// Two enclosures on one loop for the enclosure tests: E1 with its first
// disk offering enclosure services and drives in slots 1, 2, 3 and 5, E2
// (no record of its own: default values) with two such disks, and a disk
// in no enclosure.
#pragma once

#include <cstdint>

namespace ssatest {

inline constexpr char kEnclosureHardware[] =
    "loop L1\n"
    "adapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "enclosure E1 id=EN01 eli=0004ACE0000000AA thresholds=55,45,10,5 temperature=24\n"
    "disk D1 loop=L1 enclosure=E1 slot=1 ses=1\n"
    "disk D2 loop=L1 enclosure=E1 slot=2\n"
    "disk D3 loop=L1 enclosure=E1 slot=3\n"
    "disk D4 loop=L1 enclosure=E1 slot=5\n"
    "disk D5 loop=L1 enclosure=E2 slot=1 ses=1\n"
    "disk D6 loop=L1 enclosure=E2 slot=2 ses=1\n"
    "disk D7 loop=L1\n";

// E1's logical identifier.
inline constexpr uint8_t kEnclosureE1[8] = {0x00, 0x04, 0xAC, 0xE0, 0x00, 0x00, 0x00, 0xAA};

}  // namespace ssatest
