// The configurator's resource lists against the simulator in this process:
// a small system description, the adapter list built and node 11's adapter
// current, the three lists of the record emptied after each test, and the
// simulator's own view of its disks.
#pragma once

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "config/resources.h"
#include "config/sds.h"
#include "simscreenfixture.h"

namespace cfgtest {

// One adapter on node 11 with `disks` disks on its loop, D1 to Dn, and the
// records given.
inline std::string System(int disks, const std::string& records) {
  std::string hw = "loop L1\nadapter A1 port=1 node=11 level=10 serial=S0000011 uid=0004AC0000001100 sic0=L1\n";
  for (int i = 1; i <= disks; ++i) hw += "disk D" + std::to_string(i) + " loop=L1\n";
  return hw + records;
}

class ResourceFixture : public SimScreenTest {
 protected:
  void SetUp() override {
    SimScreenTest::SetUp();
    for (FilteredList* l : {&data.ResourceList, &data.candidateList, &data.componentList}) Que_Init(&l->queue);
  }
  void TearDown() override {
    for (FilteredList* l : {&data.ResourceList, &data.candidateList, &data.componentList}) EmptyResourceList(l);
    ClearSdsCache();
    SimScreenTest::TearDown();
  }

  bool Start(const std::string& hw) {
    if (!Load(hw)) return false;
    return BuildNodeList(&data) == 0 && BuildAdapterEntries(&data.adapterList) >= 0 &&
           (CurrentAdapter = FindEntry(&data.adapterList, 0)) != nullptr;
  }

  // The disks of `qvxsimctl config`: name to {serial, role}.
  std::map<std::string, std::pair<std::string, std::string>> Disks() {
    std::map<std::string, std::pair<std::string, std::string>> out;
    std::istringstream in(engine.Control("config"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind, name;
      words >> kind >> name;
      if (kind != "disk") continue;
      const size_t s = line.find("serial=") + 7, r = line.find("role=\"") + 6;
      out[name] = {line.substr(s, 15), line.substr(r, line.find('"', r) - r)};
    }
    return out;
  }
  std::string SerialOf(const std::string& name) { return Disks()[name].first; }

  static std::vector<std::string> Serials(FilteredList* list) {
    std::vector<std::string> out;
    for (QUE* q = Que_First(&list->queue); q != nullptr && q != &list->queue; q = Que_Next(q))
      out.push_back(reinterpret_cast<ResourceItem*>(q)->SerialNumber);
    return out;
  }
};

}  // namespace cfgtest
