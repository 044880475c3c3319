// What the configurator's benchmarks share: the large system of the
// resource lists and the dump, the least the adapter list needs, and the
// simulator's count of the requests it executed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "config/adapters.h"
#include "qvxsim/testing/simdaemon.h"

namespace simbench {

// Four nodes, each a pair with an adapter of another host, each pair on two
// loops of 24 disks with three RAID-5 arrays, two mirrors, a RAID-10 array,
// four attached disks and two hot spares: 192 disks.
inline std::string LargeSystem() {
  std::ostringstream hw;
  hw << "host OTHER\n";
  for (int i = 0; i < 4; ++i) {
    const int n = 11 + i;
    hw << "loop L" << i << "a\nloop L" << i << "b\n";
    hw << "adapter A" << i << " port=" << i + 1 << " node=" << n << " level=10 serial=S00000" << n
       << " uid=0004AC00000" << n << "000 bus=" << n / 20 << " slot=" << n % 10 << " priority=2 cache=1 sic0=L" << i
       << "a sic1=L" << i << "b\n";
    hw << "adapter B" << i << " host=OTHER level=10 serial=S00001" << n << " uid=0004AC00001" << n
       << "000 priority=1 cache=1 sic0=L" << i << "a sic1=L" << i << "b\n";
    for (int d = 0; d < 48; ++d) hw << "disk D" << i << "_" << d << " loop=L" << i << (d < 24 ? "a" : "b") << "\n";
    auto disks = [&](int first, int count) {
      std::string list;
      for (int d = first; d < first + count; ++d) list += (d > first ? "," : "") + ("D" + std::to_string(i)) + "_" +
                                                          std::to_string(d);
      return list;
    };
    for (int a = 0; a < 3; ++a) hw << "array R5_" << i << a << " adapter=A" << i << " kind=K members=" << disks(a * 4, 4) << "\n";
    hw << "array M1_" << i << " adapter=A" << i << " kind=G members=" << disks(12, 2) << "\n";
    hw << "array M2_" << i << " adapter=A" << i << " kind=G members=" << disks(24, 2) << "\n";
    hw << "array R10_" << i << " adapter=A" << i << " kind=O members=" << disks(26, 4) << "\n";
    for (int d = 0; d < 4; ++d)
      hw << "attach D" << i << "_" << 30 + d << " adapter=A" << i << " number=" << d + 1 << "\n";
    hw << "hotspare D" << i << "_14 adapter=A" << i << "\nhotspare D" << i << "_34 adapter=A" << i << "\n";
  }
  return hw.str();
}

// The least the adapter list's sequence needs: a probe of every node
// number, the error register of each silent number up to 28, per local
// adapter its node information, VPD, unique id and list of others, per
// remote adapter its serial, and per pair a priority read of each entry.
inline size_t AdapterListLeast(size_t localNodes, size_t localsUpTo28, size_t remotes, size_t pairEntries) {
  return (kLastNode - kFirstNode + 1) + (kLastSickNode - kFirstNode + 1 - localsUpTo28) +
         localNodes * 4 + remotes + pairEntries;
}

// The number of the last request the simulator executed (0 before the
// first): the requests between two readings, beyond what the trace keeps.
inline uint64_t TraceSequence(qvxsim::testing::SimDaemon& sim) {
  const std::string t = sim.Control("trace 1");
  return std::strtoull(t.c_str(), nullptr, 10);
}

}  // namespace simbench
