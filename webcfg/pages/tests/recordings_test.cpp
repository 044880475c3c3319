// The replies the page tests answer with (tests/replies) are storbase's own:
// each system of the table below is started (the simulator on its hardware
// description, storbase beside it), brought into its states and asked each
// request again, and every reply must equal its file byte for byte. With
// SSA_RECORD_REPLIES set (tests/record_replies.sh) the files are written
// afresh instead and the run fails, so that a reply that drifted is looked at
// before it is taken, never taken by a test run.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/explorer.h"
#include "contractfixture.h"
#include "platform/service.h"
#include "recordedreplies.h"
#include "webcfg/pages/wizard.h"

namespace {

std::string U32(uint32_t v) {
  std::string s(4, '\0');
  plat::StoreLE32(s.data(), v);
  return s;
}
std::string Serial16(const std::string& serial) { return (serial + std::string(16, '\0')).substr(0, 16); }
std::string Letter(char c) { return U32(static_cast<uint8_t>(c)); }
using Fields = std::vector<std::string>;

}  // namespace

class RecordedRepliesTest : public ContractTest, public ::testing::WithParamInterface<std::string> {
 public:
  void SetUp() override;
  using ContractTest::Ask;
  using ContractTest::Config;
  using ContractTest::DiskSerial;
  using ContractTest::logger;
  using ContractTest::sim;
  using StorBaseTest::Uid;
  // The address of node `node`'s local adapter, then the request's own fields.
  static Fields Node(uint32_t node, Fields more) {
    Fields f = {U32(node), U32(1), std::string(8, '\0')};
    f.insert(f.end(), more.begin(), more.end());
    return f;
  }
  static Fields Node11(Fields more = {}) { return Node(11, std::move(more)); }
};

namespace {

using T = RecordedRepliesTest;

// One step on a system: something done to it (`act`), then, when the step
// has a name, a request whose reply is recorded under that name.
struct Step {
  std::string name;
  uint32_t code = 0;
  const char* what = "";
  std::function<Fields(T&)> fields;
  std::function<void(T&)> act;
};

Step Ask(std::string name, uint32_t code, const char* what, std::function<Fields(T&)> fields) {
  return Step{std::move(name), code, what, std::move(fields), nullptr};
}
Step Do(std::function<void(T&)> act) { return Step{"", 0, "", nullptr, std::move(act)}; }

struct System {
  std::string name;      // also the folder of its replies; "default" has none
  std::string hardware;  // its description
  std::vector<Step> (*steps)();
  bool dated = false;    // its replies carry the time of logged events
};

// The event logger's texts carry the time of each event ("15 Dec 2026
// 14:56:35", the words on lines of their own in some): each such time is
// written as the same one, so that a reply compares byte for byte whenever
// it was recorded.
void FixTheClock(std::string& text) {
  static const std::regex kTime("[0-9]{2}([ \n])[A-Z][a-z]{2}([ \n])[0-9]{4}([ \n])[0-9]{2}:[0-9]{2}:[0-9]{2}");
  text = std::regex_replace(text, kTime, "01$01Jan$022000$0300:00:00");
}

// The snapshot request of the explorer page of this query.
std::function<Fields(T&)> Explorer(const std::string& query) {
  return [=](T&) {
    PageRun run(GetRequest("/ssa?pageid=30" + query));
    std::string body(explorer::kRequestSize, '\0');
    BuildExplorerRequest(run.page, reinterpret_cast<uint8_t*>(body.data()));
    return Fields{body};
  };
}

// Node 11 and a disk's serial on the running system.
std::function<Fields(T&)> OfDisk(const char* disk) {
  return [=](T& t) { return T::Node11({Serial16(t.DiskSerial(disk))}); };
}
// A component (a disk of the running system, or a serial as it stands) of
// node 11's array.
std::function<Fields(T&)> OfComponent(const std::string& component, const std::string& array) {
  return [=](T& t) {
    const std::string serial = t.DiskSerial(component);
    return Fields{Serial16(serial.empty() ? component : serial), U32(11), U32(1), std::string(8, '\0'), Letter('K'),
                  Serial16(array)};
  };
}
// A disk's serial on the running system, as a request field.
std::function<Fields(T&)> OnDisk(char letter, const char* disk) {
  return [=](T& t) { return T::Node11({Letter(letter), Serial16(t.DiskSerial(disk))}); };
}
std::function<Fields(T&)> OnArray(char letter, const std::string& serial) {
  return [=](T&) { return T::Node11({Letter(letter), Serial16(serial)}); };
}
// A control command of the simulator; a fault must be armed afterwards.
std::function<void(T&)> Sim(const std::string& command) {
  return [=](T& t) {
    t.sim.Control(command);
    if (command.rfind("fault ", 0) == 0) {
      const std::string name = command.substr(6, command.find(' ', 6) - 6);
      ASSERT_NE(t.sim.Control("faults").find(name), std::string::npos) << command;
    }
  };
}
// The SDS entries of a resource as request 201 gives them.
std::string EntriesOf(T& t, char letter, const std::string& serial) {
  const Reply r = t.Ask(REQ_RESOURCE_ATTRIBUTES, T::Node11({Letter(letter), Serial16(serial)}));
  return r.fields.size() > 1 ? r.fields[1] : std::string();
}

// The simulator's default system, as the demo and the browser tests run it.
std::vector<Step> DefaultSystem() {
  const std::string eli1 = std::string("\x00\x04\xac\xe0\x00\x00\x00\x01", 8);
  std::vector<Step> all = {
      Ask("adapter_list", REQ_ADAPTER_LIST, "100 the adapter list", [](T&) { return Fields{}; }),
      Ask("adapter_view", REQ_ADAPTER_VIEW, "110 node 11", [](T&) { return Fields{U32(11)}; }),
      Ask("adapter_vpd", REQ_ADAPTER_VPD, "230 node 11", [](T&) { return T::Node11(); }),
      Ask("logical_view", REQ_LOGICAL_VIEW, "120 node 11", [](T&) { return T::Node11(); }),
      Ask("adapter_vpd_B1", REQ_ADAPTER_VPD, "230 node 11's remote adapter B1",
          [](T&) { return Fields{U32(11), U32(0), T::Uid("0004AC7200000000")}; }),
      Ask("adapter_view_node12", REQ_ADAPTER_VIEW, "110 node 12", [](T&) { return Fields{U32(12)}; }),
      Ask("adapter_vpd_node12", REQ_ADAPTER_VPD, "230 node 12", [](T&) { return T::Node(12, {}); }),
      Ask("pool_list_node12", REQ_POOL_LIST, "680 node 12", [](T&) { return T::Node(12, {}); }),
      Ask("physical_view", REQ_PHYSICAL_VIEW, "210 node 11", [](T&) { return T::Node11(); }),
      Ask("resources_by_state_E", REQ_RESOURCES_BY_STATE, "660 node 11 'E' in state 40",
          [](T&) { return T::Node11({Letter('E'), U32(40)}); }),
      Ask("array_view_RAID5A", REQ_ARRAY_VIEW, "180 node 11 'K' RAID5A",
          [](T&) { return T::Node11({Letter('K'), Serial16("RAID5A________K")}); }),
      Ask("members_RAID5A", REQ_RESOURCE_MEMBERS, "140 node 11 'K' RAID5A",
          [](T&) { return T::Node11({Letter('K'), Serial16("RAID5A________K")}); }),
      Ask("disk_view_D10", REQ_DISK_VIEW, "220 node 11 D10",
          OfDisk("D10")),
      Ask("resource_record_D10", REQ_RESOURCE_RECORD, "700 node 11 'A' D10",
          [](T& t) { return T::Node11({Letter('A'), Serial16(t.DiskSerial("D10"))}); }),
      Ask("resource_record_D07", REQ_RESOURCE_RECORD, "700 node 11 'C' D07, under the fast-write resource",
          [](T& t) { return T::Node11({Letter('C'), Serial16(t.DiskSerial("D07"))}); }),
      Ask("disk_view_D07", REQ_DISK_VIEW, "220 node 11 D07, under the fast-write resource",
          OfDisk("D07")),
      Ask("create_attributes_K", REQ_CREATE_ATTRIBUTES, "200 node 11 'K'", [](T&) { return T::Node11({Letter('K')}); }),
      Ask("create_attributes_Y", REQ_CREATE_ATTRIBUTES, "200 node 11 'Y'", [](T&) { return T::Node11({Letter('Y')}); }),
      Ask("array_candidates_K", REQ_ARRAY_CANDIDATES, "150 node 11 'K' with the default values",
          [](T& t) {
            const Reply form = t.Ask(REQ_CREATE_ATTRIBUTES, T::Node11({Letter('K')}));
            return T::Node11({Letter('K'), U32(form.U32(0)), form.fields.size() > 3 ? form.fields[3] : std::string()});
          }),
      Ask("pool_list", REQ_POOL_LIST, "680 node 11", [](T&) { return T::Node11(); }),
      Ask("pool_view_A0", REQ_POOL_VIEW, "690 node 11 pool A0", [](T&) { return T::Node11({U32(0), U32(0)}); }),
      Ask("enclosure_list", REQ_ENCLOSURE_LIST, "560 node 11", [](T&) { return T::Node11(); }),
      Ask("enclosure_E1", REQ_ENCLOSURE, "570 node 11 E1", [=](T&) { return T::Node11({eli1}); }),
      Ask("enclosure_view_E1", REQ_ENCLOSURE_VIEW, "590 node 11 E1", [=](T&) { return T::Node11({eli1}); }),
      Ask("adapter_config", REQ_ADAPTER_CONFIG, "530 node 11", [](T&) { return T::Node11(); }),
      Ask("version_query", REQ_VERSION_QUERY, "770 the levels of every part", [](T&) { return Fields{}; }),
      Ask("enclosure_settings_E1", REQ_ENCLOSURE_SETTINGS, "580 node 11 E1 with the settings it has",
          [=](T& t) {
            const Reply e = t.Ask(REQ_ENCLOSURE, T::Node11({eli1}));
            return T::Node11({eli1, e.fields.empty() ? std::string() : e.fields[0]});
          }),
      Ask("all_resources_K", REQ_ALL_RESOURCES, "610 'K'", [](T&) { return Fields{Letter('K')}; }),
      Ask("all_resources_T", REQ_ALL_RESOURCES, "610 'T', which no adapter has resources of",
          [](T&) { return Fields{Letter('T')}; }),
      Ask("logger_control", REQ_LOGGER_READ_CTRL, "490 the shipped control file", [](T&) { return Fields{}; }),
      Ask("snapshot_node11_C", REQ_SYSTEM_SNAPSHOT, "550 node 11 with its 'C' resources open",
          Explorer("&adp=S0712011&filter=C")),
      Ask("snapshot_node11_C_RAID5A", REQ_SYSTEM_SNAPSHOT, "550 node 11 with its 'C' resources and RAID5A open",
          Explorer("&adp=S0712011&filter=C&C_0=RAID5A________K")),
      Ask("snapshot_node11_remote", REQ_SYSTEM_SNAPSHOT, "550 node 11 with its remote adapters open",
          Explorer("&adp=S0712011&filter=%5B")),
  };
  // The resource list of every filter node 11's adapter has (its logical
  // view names them).
  for (const char* letter = "ABCFGKOPTUWXYZ"; *letter; ++letter) {
    const char l = *letter;
    all.push_back(Ask(std::string("resource_list_") + l, REQ_RESOURCE_LIST, "130 node 11, one filter",
                      [=](T&) { return T::Node11({Letter(l)}); }));
  }
  return all;
}

// The states the page tests show beyond the default system (tests/states.hw
// lists them): views first, then the actions that change the system.
std::vector<Step> StatesSystem() {
  std::vector<Step> all;
  for (const char* letter = "ABCFGKOPTUWXYZ"; *letter; ++letter) {
    const char l = *letter;
    all.push_back(Ask(std::string("resource_list_") + l, REQ_RESOURCE_LIST, "130 node 11, one filter",
                      [=](T&) { return T::Node11({Letter(l)}); }));
  }
  for (const char* array : {"RAID10P_______O", "LOST5_________K", "BLANK5________K", "FAST5_________K"}) {
    const std::string name = std::string(array).substr(0, std::string(array).find('_'));
    all.push_back(Ask("array_view_" + name, REQ_ARRAY_VIEW, "180 node 11", OnArray(array[14], array)));
    all.push_back(Ask("members_" + name, REQ_RESOURCE_MEMBERS, "140 node 11", OnArray(array[14], array)));
  }
  std::vector<Step> more = {
      Ask("logical_view", REQ_LOGICAL_VIEW, "120 node 11", [](T&) { return T::Node11(); }),
      Ask("resources_by_state_E_none", REQ_RESOURCES_BY_STATE, "660 node 11 'E' in state 40",
          [](T&) { return T::Node11({Letter('E'), U32(40)}); }),
      Ask("physical_view", REQ_PHYSICAL_VIEW, "210 node 11", [](T&) { return T::Node11(); }),
      Ask("array_view_S19", REQ_ARRAY_VIEW, "180 node 11 'C' the attached disk S19", OnDisk('C', "S19")),
      Ask("members_S19", REQ_RESOURCE_MEMBERS, "140 node 11 'C' the attached disk S19", OnDisk('C', "S19")),
      Ask("resource_record_S20", REQ_RESOURCE_RECORD, "700 node 11 'A' the free disk S20", OnDisk('A', "S20")),
      Ask("resource_record_S19", REQ_RESOURCE_RECORD, "700 node 11 'C' the attached disk S19", OnDisk('C', "S19")),
      Ask("disk_view_S20", REQ_DISK_VIEW, "220 node 11 the free disk S20",
          OfDisk("S20")),
      Ask("disk_view_S11", REQ_DISK_VIEW, "220 node 11 LOST5's member S11",
          OfDisk("S11")),
      Ask("disk_view_S19", REQ_DISK_VIEW, "220 node 11 the attached disk S19",
          OfDisk("S19")),
      Ask("component_record_S11", REQ_COMPONENT_RECORD, "710 LOST5's member S11",
          OfComponent("S11", "LOST5_________K")),
      Ask("component_record_blank", REQ_COMPONENT_RECORD, "710 BLANK5's blank place",
          OfComponent("Blank ReservedZ", "BLANK5________K")),
      Ask("exchange_candidates_LOST5", REQ_EXCHANGE_CANDIDATES, "160 node 11 'K' LOST5",
          OnArray('K', "LOST5_________K")),
      Ask("next_disk_number", REQ_NEXT_DISK_NUMBER, "390 node 11", [](T&) { return T::Node11(); }),
      Ask("resource_attributes_FAST5", REQ_RESOURCE_ATTRIBUTES, "201 node 11 'K' FAST5",
          OnArray('K', "FAST5_________K")),
      Ask("resource_attributes_FAST5_E", REQ_RESOURCE_ATTRIBUTES, "201 node 11 'E' FAST5's fast-write resource",
          OnArray('E', "FAST5_________E")),
      Ask("create_attributes_E", REQ_CREATE_ATTRIBUTES, "200 node 11 'E'", [](T&) { return T::Node11({Letter('E')}); }),
      Ask("fw_attributes_R5B1", REQ_FW_ATTRIBUTES, "600 node 11 over 'K' R5B1", OnArray('K', "R5B1__________K")),
      Ask("pool_list", REQ_POOL_LIST, "680 node 11", [](T&) { return T::Node11(); }),
      Ask("pool_view_A2", REQ_POOL_VIEW, "690 node 11 pool A2", [](T&) { return T::Node11({U32(0), U32(2)}); }),
      Ask("all_resources_C", REQ_ALL_RESOURCES, "610 'C'", [](T&) { return Fields{Letter('C')}; }),
      Ask("all_resources_X", REQ_ALL_RESOURCES, "610 'X'", [](T&) { return Fields{Letter('X')}; }),
      // The actions, each on a resource the views above no longer need.
      Ask("modify_attributes_FAST5", REQ_MODIFY_ATTRIBUTES, "410 node 11 'K' FAST5 with its own values",
          [](T& t) {
            const std::string entries = EntriesOf(t, 'K', "FAST5_________K");
            return T::Node11({Letter('K'), Serial16("FAST5_________K"), U32(static_cast<uint32_t>(entries.size() / 24)),
                              entries});
          }),
      Ask("set_access_S19", REQ_SET_ACCESS, "330 node 11 'C' S19 public",
          [](T& t) { return T::Node11({Letter('C'), t.DiskSerial("S19"), U32(2)}); }),
      Ask("assign_pool_RAID10P", REQ_ASSIGN_POOL, "720 node 11 'O' RAID10P to pool 2",
          [](T&) { return T::Node11({Letter('O'), Serial16("RAID10P_______O"), std::string(16, '\0'), U32(2)}); }),
      Ask("attach_disk_S20", REQ_ATTACH_DISK, "280 node 11 S20 as disk 11",
          [](T& t) { return T::Node11({Serial16(t.DiskSerial("S20")), U32(11), U32(0)}); }),
      Ask("format_disk_S26", REQ_FORMAT_DISK, "360 node 11 'A' S26 to 512-byte blocks",
          [](T& t) { return T::Node11({Letter('A'), t.DiskSerial("S26"), U32(512)}); }),
      Ask("service_mode_S18", REQ_SERVICE_MODE, "370 node 11 S18",
          OfDisk("S18")),
      Ask("reset_service_mode", REQ_RESET_SERVICE_MODE, "380 node 11", [](T&) { return T::Node11(); }),
      Ask("create_resource_S19_E", REQ_CREATE_RESOURCE, "270 node 11 a fast-write resource over S19",
          [](T& t) {
            const Reply form = t.Ask(REQ_CREATE_ATTRIBUTES, T::Node11({Letter('E')}));
            std::string rdv(32, '\0');
            const std::string& entries = form.fields.size() > 3 ? form.fields[3] : rdv;
            BuildRdvBlock(reinterpret_cast<const SdsEntry*>(entries.data()), entries.size() / sizeof(SdsEntry),
                          reinterpret_cast<uint8_t*>(rdv.data()));
            return T::Node11({Letter('E'), U32(1), Serial16(t.DiskSerial("S19")), rdv});
          }),
      Ask("delete_resource_R5B6", REQ_DELETE_RESOURCE, "260 node 11 'K' R5B6",
          [](T&) { return T::Node11({Letter('K'), Serial16("R5B6__________K"), U32(3010), U32(0)}); }),
      Ask("delete_all_U", REQ_DELETE_ALL, "400 node 11 'U'", [](T&) { return T::Node11({Letter('U')}); }),
      Ask("delete_pool_A3", REQ_DELETE_POOL, "740 node 11 pool A3", [](T&) { return T::Node11({Serial16("A3")}); }),
      Ask("format_cache", REQ_FORMAT_CACHE, "640 node 11", [](T&) { return T::Node11(); }),
      Ask("flash_all_off", REQ_FLASH_ALL_OFF, "760 node 11", [](T&) { return T::Node11(); }),
      Ask("health_check", REQ_HEALTH_CHECK, "630 node 11", [](T&) { return T::Node11(); }),
      Ask("reset_battery", REQ_RESET_BATTERY, "650 node 11", [](T&) { return T::Node11(); }),
      Ask("nonconcurrent_diagnostics", REQ_NONCONCURRENT_DIAG, "520 node 11", [](T&) { return T::Node11(); }),
      Ask("switch_primary", REQ_SWITCH_PRIMARY, "340 node 11", [](T&) { return Fields{U32(11)}; }),
      // The cache card fails: the fast-write resource goes offline.
      Do(Sim("fault cache node=11")),
      Ask("resources_by_state_E", REQ_RESOURCES_BY_STATE, "660 node 11 'E' in state 40 with the cache failed",
          [](T&) { return T::Node11({Letter('E'), U32(40)}); }),
      Ask("array_view_FAST5_E", REQ_ARRAY_VIEW, "180 node 11 'E' FAST5 with the cache failed",
          OnArray('E', "FAST5_________E")),
  };
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

// The default system made to fail: the physical view of a loop with a disk
// that predicts its failure, then opened, then with a wrapped disk; the
// enclosure list with failing elements; the diagnostics of an adapter whose
// health check reports an SRN.
std::vector<Step> FaultsSystem() {
  const std::string eli1 = std::string("\x00\x04\xac\xe0\x00\x00\x00\x01", 8);
  return {
      Ask("physical_view_node12", REQ_PHYSICAL_VIEW, "210 node 12", [](T&) { return T::Node(12, {}); }),
      Do(Sim("disk D07 pfa")),
      Ask("physical_view_pfa", REQ_PHYSICAL_VIEW, "210 node 11 with D07 predicting its failure",
          [](T&) { return T::Node11(); }),
      Do(Sim("fault link-down node=11 sic=0 position=5")),
      Ask("physical_view_open", REQ_PHYSICAL_VIEW, "210 node 11 with network A open before position 5",
          [](T&) { return T::Node11(); }),
      Do(Sim("clear link-down")),
      Do(Sim("disk D13 wrap")),
      Ask("physical_view_wrapped", REQ_PHYSICAL_VIEW, "210 node 11 with D13 wrapped",
          [](T&) { return T::Node11(); }),
      Ask("reset_service_mode", REQ_RESET_SERVICE_MODE, "380 node 11", [](T&) { return T::Node11(); }),
      Do(Sim("fault fan-speed enclosure=E1 n=1 speed=0")),
      Do(Sim("fault fan-speed enclosure=E1 n=2 speed=6")),
      Do(Sim("fault power-state enclosure=E1 n=2 state=notok")),
      Ask("enclosure_list_fans", REQ_ENCLOSURE_LIST, "560 node 11, E1's fan 1 stopped, fan 2 at medium speed, "
          "power supply 2 not installed", [](T&) { return T::Node11(); }),
      Do(Sim("fault fan enclosure=E1 n=3")),
      Ask("enclosure_list_fan_failed", REQ_ENCLOSURE_LIST, "560 node 11, and E1's fan 3 failed",
          [](T&) { return T::Node11(); }),
      Ask("enclosure_view_E1", REQ_ENCLOSURE_VIEW, "590 node 11 E1 so", [=](T&) { return T::Node11({eli1}); }),
      Do(Sim("clear")),
      Do(Sim("fault controller-state enclosure=E1 state=unreported")),
      Do(Sim("fault no-thresholds enclosure=E1")),
      Ask("enclosure_view_E1_quiet", REQ_ENCLOSURE_VIEW, "590 node 11 E1 without its controller and thresholds",
          [=](T&) { return T::Node11({eli1}); }),
      Ask("enclosure_E1_quiet", REQ_ENCLOSURE, "570 node 11 E1 so", [=](T&) { return T::Node11({eli1}); }),
      Do(Sim("clear")),
      Do(Sim("fault temperature enclosure=E1 degrees=60")),
      Ask("enclosure_view_E1_hot", REQ_ENCLOSURE_VIEW, "590 node 11 E1 at 60 degrees",
          [=](T&) { return T::Node11({eli1}); }),
      Do(Sim("clear")),
      Ask("delete_resource_D09", REQ_DELETE_RESOURCE, "260 node 11 the hot spare D09, network A's only one",
          [](T& t) { return T::Node11({Letter('Y'), Serial16(t.DiskSerial("D09")), U32(3010), U32(0)}); }),
      Ask("pool_list_network_B", REQ_POOL_LIST, "680 node 11 with spares on network B only",
          [](T&) { return T::Node11(); }),
      // The wizard's last steps: D16 made a hot spare, the
      // primaries of four disks flashed and all of them put out again.
      Ask("create_hotspares_D16", REQ_CREATE_HOTSPARES, "290 node 11 D16 with 'Y''s default values",
          [](T& t) {
            const Reply form = t.Ask(REQ_CREATE_ATTRIBUTES, T::Node11({Letter('Y')}));
            std::string rdv(32, '\0');
            const std::string& entries = form.fields.size() > 3 ? form.fields[3] : rdv;
            BuildRdvBlock(reinterpret_cast<const SdsEntry*>(entries.data()), entries.size() / sizeof(SdsEntry),
                          reinterpret_cast<uint8_t*>(rdv.data()));
            return T::Node11({U32(1), Serial16(t.DiskSerial("D16")), rdv});
          }),
      Ask("flash_disks_primaries", REQ_FLASH_DISKS, "750 node 11 D10 to D13, their primaries",
          [](T& t) {
            std::string serials;
            for (const char* d : {"D10", "D11", "D12", "D13"}) serials += Serial16(t.DiskSerial(d));
            return T::Node11({serials, U32(4), U32(0)});
          }),
      // Both diagnostics meet the health check's SRN.
      Do(Sim("fault health-srn node=11 srn=4A123")),
      Ask("nonconcurrent_diagnostics_srn", REQ_NONCONCURRENT_DIAG, "520 node 11 whose health check reports SRN 4A123",
          [](T&) { return T::Node11(); }),
      Ask("concurrent_diagnostics_srn", REQ_CONCURRENT_DIAG, "510 node 11 so, with 15 s",
          [](T&) { return T::Node11({U32(15)}); }),
      Do(Sim("clear")),
  };
}

// An adapter without disks (tests/wiring.hw) whose network has more
// adapters than its level works with: its logical view says so; and a sick
// adapter beside it, in the adapter list and as its own view asks for it.
std::vector<Step> WiringSystem() {
  return {
      Do(Sim("fault miswire node=11 sic=0 kind=remote")),
      Ask("logical_view_remote", REQ_LOGICAL_VIEW,
          "120 node 11 with more adapters on network A than its level works with", [](T&) { return T::Node11(); }),
      Ask("pool_list", REQ_POOL_LIST, "680 node 11", [](T&) { return T::Node11(); }),
      Ask("enclosure_list", REQ_ENCLOSURE_LIST, "560 node 11", [](T&) { return T::Node11(); }),
      Ask("adapter_list", REQ_ADAPTER_LIST, "100 with node 12's adapter sick", [](T&) { return Fields{}; }),
      Ask("adapter_view_node12", REQ_ADAPTER_VIEW, "110 node 12, whose adapter is sick",
          [](T&) { return Fields{U32(12)}; }),
  };
}

// Whether the simulator's pool listing shows pool `pool` with flag `flag`.
bool PoolHasFlag(T& t, const std::string& pool, unsigned flag) {
  const std::string pools = t.sim.Control("pools");
  const size_t at = pools.find("  pool " + pool + " ");
  const size_t flags = at == std::string::npos ? at : pools.find("flags=0x", at);
  return flags != std::string::npos && (std::stoul(pools.substr(flags + 8, 2), nullptr, 16) & flag) != 0;
}

// The pool pages' system (tests/pools.hw): pools in every state, then a
// member of RAID10A (pool B3) failing while B3's spare is down, so that B0's
// spare takes its place.
std::vector<Step> PoolsSystem() {
  auto view = [](uint32_t list, uint32_t pool) {
    return [=](T&) { return T::Node11({U32(list), U32(pool)}); };
  };
  return {
      Ask("pool_list", REQ_POOL_LIST, "680 node 11", [](T&) { return T::Node11(); }),
      Ask("snapshot_node11_Y_A0", REQ_SYSTEM_SNAPSHOT, "550 node 11 with its pools and pool A0 open",
          Explorer("&adp=S0712011&filter=Y&Y_0=A0")),
      Ask("pool_view_A0", REQ_POOL_VIEW, "690 node 11 pool A0", view(0, 0)),
      Ask("pool_view_A1", REQ_POOL_VIEW, "690 node 11 pool A1", view(0, 1)),
      Ask("pool_view_B2", REQ_POOL_VIEW, "690 node 11 pool B2", view(1, 2)),
      Do(Sim("disk D23 fail")),
      Ask("pool_view_B3_spare_failed", REQ_POOL_VIEW, "690 node 11 pool B3 with its spare D23 failed", view(1, 3)),
      Do(Sim("disk D17 fail")),
      Do(Sim("clock step=11000")),
      Do([](T& t) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return PoolHasFlag(t, "B3", 0x20); })) << t.sim.Control("pools");
      }),
      Do(Sim("disk D23 return")),
      Ask("pool_list_takeover", REQ_POOL_LIST, "680 node 11 after B0's spare took a place in RAID10A",
          [](T&) { return T::Node11(); }),
      Ask("pool_view_B3_takeover", REQ_POOL_VIEW, "690 node 11 pool B3 after the takeover", view(1, 3)),
      Do(Sim("fault pool-out-of-sync node=11 list=0 pool=0")),
      Ask("pool_view_A0_out_of_sync", REQ_POOL_VIEW, "690 node 11 pool A0 out of step with its spares", view(0, 0)),
      Ask("delete_pool_B2", REQ_DELETE_POOL, "740 node 11 pool B2", [](T&) { return T::Node11({Serial16("B2")}); }),
  };
}

// The event logger beside the default system: started, asked, given an
// adapter's error to analyse, view and fix (and fix again, with nothing left
// to fix), its control file written, cleared, and written naming a log that
// cannot be opened (a directory), so that the logger keeps its old one.
std::vector<Step> LoggerSystem() {
  const auto budget = [](T&) { return Fields{U32(15)}; };
  return {
      Ask("logger_start", REQ_LOGGER_START, "440", budget),
      Do([](T& t) {
        ASSERT_TRUE(testsupport::WaitFor([&] { return t.logger.State() == plat::SERVICE_RUNNING; }))
            << t.logger.Output();
      }),
      Ask("logger_status", REQ_LOGGER_STATUS, "420 with 15 s", budget),
      Ask("logger_control", REQ_LOGGER_READ_CTRL, "490 the shipped control file", [](T&) { return Fields{}; }),
      Ask("logger_write_control", REQ_LOGGER_WRITE_CTRL, "500 the shipped control file as read",
          [](T& t) {
            const Reply c = t.Ask(REQ_LOGGER_READ_CTRL, {});
            if (c.fields.size() < 5) return Fields{};
            return Fields{c.fields[0], c.fields[1], std::string(1, static_cast<char>(c.U32(2))), c.fields[3],
                          c.fields[4], U32(15)};
          }),
      // Link-speed checks and SNMP on, two pop-up entries (templates 6 and 20).
      Ask("logger_write_control_popups", REQ_LOGGER_WRITE_CTRL, "500 with two pop-up entries",
          [](T&) {
            const std::string entries = std::string("\x06" "44c??", 6) + '\0' + std::string("\x14" "?????", 6) + '\0';
            return Fields{std::string("ssaevent.log") + '\0', U32(1024), std::string(1, 2 | 8), U32(2), entries,
                          U32(15)};
          }),
      Ask("logger_control_popups", REQ_LOGGER_READ_CTRL, "490 the control file so written",
          [](T&) { return Fields{}; }),
      Ask("logger_analyse_empty", REQ_LOGGER_ANALYSE, "460 with 15 s, nothing logged", budget),
      Ask("logger_view_empty", REQ_LOGGER_VIEW, "470 with 15 s, nothing logged", budget),
      Do(Sim("event adapter S0712011 type=10 d0=0d2b35")),
      Ask("logger_analyse", REQ_LOGGER_ANALYSE, "460 with 15 s, an adapter's error logged", budget),
      Ask("logger_view", REQ_LOGGER_VIEW, "470 with 15 s", budget),
      Ask("concurrent_diagnostics", REQ_CONCURRENT_DIAG, "510 node 11 with 15 s", [](T&) { return T::Node11({U32(15)}); }),
      Ask("logger_fix", REQ_LOGGER_FIX, "480 the adapter's entries, with 15 s",
          [](T&) { return Fields{std::string("S0712011") + '\0', U32(1), U32(15)}; }),
      Ask("logger_fix_nothing", REQ_LOGGER_FIX, "480 the adapter's entries again, none left to fix",
          [](T&) { return Fields{std::string("S0712011") + '\0', U32(1), U32(15)}; }),
      Ask("logger_analyse_fixed", REQ_LOGGER_ANALYSE, "460 with 15 s, the error fixed", budget),
      Ask("concurrent_diagnostics_fixed", REQ_CONCURRENT_DIAG, "510 node 11 with 15 s, the error fixed",
          [](T&) { return T::Node11({U32(15)}); }),
      Ask("logger_clear", REQ_LOGGER_CLEAR, "450 with 15 s", budget),
      Do([](T& t) { ASSERT_EQ(mkdir((t.logger.appDir() + "/held.log").c_str(), 0755), 0); }),
      Ask("logger_write_control_kept_old", REQ_LOGGER_WRITE_CTRL, "500 naming a log the logger cannot open",
          [](T&) {
            return Fields{std::string("held.log") + '\0', U32(1024), std::string(1, '\0'), U32(0), "", U32(15)};
          }),
  };
}

const std::vector<System>& Systems() {
  static const std::vector<System> systems = {
      {"default", qvxsim::testing::DefaultHardwarePath(), DefaultSystem},
      {"states", std::string(PAGE_TESTS_DIR) + "/states.hw", StatesSystem},
      {"faults", qvxsim::testing::DefaultHardwarePath(), FaultsSystem},
      {"wiring", std::string(PAGE_TESTS_DIR) + "/wiring.hw", WiringSystem},
      {"pools", std::string(PAGE_TESTS_DIR) + "/pools.hw", PoolsSystem},
      {"logger", qvxsim::testing::DefaultHardwarePath(), LoggerSystem, true},
  };
  return systems;
}

const System& SystemNamed(const std::string& name) {
  for (const System& s : Systems())
    if (s.name == name) return s;
  ADD_FAILURE() << "no system " << name;
  return Systems().front();
}

// The file name of a step's reply: the default system's lie in tests/replies
// itself, every other system's in its own folder there.
std::string FileName(const System& system, const Step& step) {
  return system.name == "default" ? step.name : system.name + "/" + step.name;
}

std::vector<std::string> SystemNames() {
  std::vector<std::string> names;
  for (const System& s : Systems()) names.push_back(s.name);
  return names;
}

bool Recording() { return std::getenv("SSA_RECORD_REPLIES") != nullptr; }

}  // namespace

void RecordedRepliesTest::SetUp() { StartOn(testsupport::ReadFile(SystemNamed(GetParam()).hardware)); }

TEST_P(RecordedRepliesTest, TheRecordedRepliesAreTheBackEndsOwn) {
  const System& system = SystemNamed(GetParam());
  size_t written = 0;
  for (const Step& step : system.steps()) {
    if (step.act) step.act(*this);
    if (HasFatalFailure()) return;
    if (step.name.empty()) continue;
    Reply asked = Ask(step.code, step.fields(*this));
    recorded::Reply got;
    got.status = asked.status;
    for (std::string& f : asked.fields) {
      if (system.dated) FixTheClock(f);
      got.fields.emplace_back(f.begin(), f.end());
    }
    const std::string name = FileName(system, step);
    if (Recording()) {
      mkdir(std::filesystem::path(recorded::Path(name)).parent_path().c_str(), 0755);
      ASSERT_TRUE(testsupport::WriteFile(recorded::Path(name), recorded::Text(got, step.what))) << name;
      ++written;
      continue;
    }
    const recorded::Reply stored = recorded::Load(name);
    EXPECT_TRUE(stored == got) << name << " differs from storbase's reply now:\n"
                               << recorded::Text(got, step.what) << "run webcfg/pages/tests/record_replies.sh";
  }
  // A run that records passes nothing: what it wrote is looked at and then
  // checked by a run of its own.
  EXPECT_FALSE(Recording()) << "recorded " << written << " replies of the system " << system.name
                            << " afresh: look at what changed and run the tests again without SSA_RECORD_REPLIES";
}

INSTANTIATE_TEST_SUITE_P(Systems, RecordedRepliesTest, ::testing::ValuesIn(SystemNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Every file in tests/replies is one a system records, so that no page test
// answers with a reply that is no longer checked.
TEST(RecordedReplyFiles, EachIsCheckedAgainstStorbase) {
  std::set<std::string> recorded;
  for (const System& system : Systems()) {
    for (const Step& step : system.steps()) {
      if (!step.name.empty()) {
        EXPECT_TRUE(recorded.insert(FileName(system, step)).second) << "twice: " << step.name;
      }
    }
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(REPLIES_DIR)) {
    if (entry.path().extension() != ".reply") continue;
    ++files;
    const std::string name =
        std::filesystem::relative(entry.path(), REPLIES_DIR).replace_extension().generic_string();
    EXPECT_TRUE(recorded.count(name)) << entry.path() << " is recorded by no system: remove it";
  }
  EXPECT_EQ(files, recorded.size()) << "a recording without its file: run webcfg/pages/tests/record_replies.sh";
}
