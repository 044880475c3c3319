// A small system for the resource tests: a level "10" pair with an array,
// attached disks (one behind a fast-write cache), a hot spare, a rejected
// and free disks; a level "05" adapter on the pair's second loop with its
// own array and attachment; a level "03" adapter; and one without the 'U'
// and 'W' filters with a failed attached disk.
#pragma once

#include <cstdio>
#include <string>

namespace ssatest {

inline constexpr char kStorageHardware[] =
    "host OTHER\nloop L1\nloop L2\nloop L3\nloop L4\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1 sic1=L2 cache=1\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n"
    "adapter A2 port=2 node=12 level=05 serial=S0000012 uid=0004AC0000001200 sic0=L2\n"
    "adapter A3 port=3 node=13 level=03 serial=S0000013 sic0=L3\n"
    "adapter A4 port=4 node=14 level=05 serial=S0000014 uid=0004AC0000001400 sic0=L4 filters=ABCDKY\n"
    "disk D1 loop=L1 blocks=3000\n"
    "disk D2 loop=L1 blocks=3000\n"
    "disk D3 loop=L1 blocks=3000\n"
    "disk D4 loop=L1\n"
    "disk D5 loop=L1\n"
    "disk D6 loop=L1\n"
    "disk D7 loop=L1\n"
    "disk D8 loop=L1 ses=1\n"
    "disk D9 loop=L2\n"
    "disk D10 loop=L2\n"
    "disk D11 loop=L2\n"
    "disk D12 loop=L2\n"
    "disk D13 loop=L2 product=\"TKWM4500      xS\"\n"
    "disk D14 loop=L2 vendor=\"OTHERC  \"\n"
    "disk D15 loop=L3\n"
    "disk D16 loop=L4 state=failed\n"
    "disk D17 loop=L4\n"
    "array R5 adapter=A1 kind=K members=D1,D2,D3\n"
    "attach D4 adapter=A1 number=7 letters=F\n"
    "fastwrite D4 adapter=A1\n"
    "attach D9 adapter=A1 number=8\n"
    "hotspare D5 adapter=A1\n"
    "listed D6 adapter=A1 filter=W\n"
    "array R0 adapter=A2 kind=F members=D11,D12\n"
    "attach D10 adapter=A2 number=1\n"
    "attach D15 adapter=A3 number=0\n"
    "attach D16 adapter=A4 number=0\n";

// Serials as the simulator makes them: the UID's last six bytes, "00D".
inline std::string DiskSerial(int n) {
  char s[16];
  std::snprintf(s, sizeof s, "ACD000%04X00", n);
  return std::string(s) + "00D";
}

}  // namespace ssatest
