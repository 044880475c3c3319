// A small hardware description that the tests of several folders share.
#pragma once

namespace qvxsim::testing {

// One closed loop cabled A1, D1, D2, B1, D3: node 11's level "10" adapter,
// an adapter of another host and three disks.
inline constexpr char kClosedLoop[] =
    "host OTHER\n"
    "loop L1\n"
    "adapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n"
    "adapter B1 host=OTHER level=10 serial=S00000B1 uid=0004AC00000B1000 sic0=L1\n"
    "disk D1 loop=L1 uid=0004ACD000000100\n"
    "disk D2 loop=L1 uid=0004ACD000000200\n"
    "disk D3 loop=L1 uid=0004ACD000000300\n"
    "cabling L1 order=A1,D1,D2,B1,D3\n";

}  // namespace qvxsim::testing
