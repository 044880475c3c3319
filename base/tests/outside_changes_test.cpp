// What storbase keeps from one request to the next is never stale: after a
// change made outside it (an adapter's fault that passes, or that comes
// while it runs, a restart of the driver, a disk's failure, another
// program's work through the library) a storbase that has run all along
// answers every read request byte for byte as one started afresh, which has
// nothing kept.
#include <functional>
#include <map>
#include <sstream>

#include "base/tests/storbase_fixture.h"
#include "ssalibrary/adapter.h"
#include "ssalibrary/filter.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/resource.h"

namespace {

using qvxsim::testing::SimDaemon;

// A change made outside storbase, before its warm-up (a fault the warm-up
// meets) or after it.
using Change = std::function<void(SimDaemon&)>;

struct Scenario {
  const char* name;  // the test's name
  Change before, after;
  // Whether the change shows in what storbase answers: a new storbase
  // answers something other than storbase answered in its warm-up.
  bool shows;
};
void PrintTo(const Scenario& s, std::ostream* out) { *out << s.name; }

// What a simulator listing shows of a system: the adapters, and for each
// configuration domain what its adapters built and the disks they see.
struct Listing {
  struct Adapter {
    std::string name, node, uid, sic0, sic1, filters;  // `node` empty for another host's
  };
  struct Array {
    std::string name, kind, serial;
    std::vector<std::string> members;  // disk names
  };
  struct Disk {
    std::string serial, loop, enclosure;
  };
  struct Domain {
    std::vector<std::string> adapters;
    std::vector<Array> arrays;
    std::vector<std::string> attached;  // disk or array names
    std::vector<std::pair<std::string, std::string>> hotspares;  // disk name, pool id
    std::vector<std::string> fastwrites;  // serials
    std::map<std::string, Disk> disks;  // by name
    std::string SerialOf(const std::string& name) const {
      for (const Array& a : arrays)
        if (a.name == name) return a.serial;
      auto d = disks.find(name);
      return d == disks.end() ? "" : d->second.serial;
    }
  };

  // Read from the simulator's `status`, `config` and `enclosures`.
  explicit Listing(SimDaemon& sim) {
    std::istringstream in(sim.Control("status") + sim.Control("config"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream words(line);
      std::string kind, name;
      words >> kind >> name;
      if (line.rfind("adapter ", 0) == 0) {
        adapters.push_back({name, ListingValue(line, "node"), ListingValue(line, "uid"), ListingValue(line, "sic0"),
                            ListingValue(line, "sic1"), ListingValue(line, "filters")});
      } else if (line.rfind("domain ", 0) == 0) {
        domains.emplace_back();
        std::istringstream names(ListingValue(line, "adapters"));
        for (std::string a; std::getline(names, a, ',');) domains.back().adapters.push_back(a);
      } else if (domains.empty() || line.rfind("  ", 0) != 0) {
        continue;
      } else if (kind == "array") {
        Array a{name, ListingValue(line, "kind"), ListingValue(line, "serial"), {}};
        std::istringstream members(ListingValue(line, "members"));
        for (std::string m; std::getline(members, m, ',');) a.members.push_back(m);
        domains.back().arrays.push_back(a);
      } else if (kind == "attached") {
        domains.back().attached.push_back(name);
      } else if (kind == "hotspare") {
        domains.back().hotspares.emplace_back(name, ListingValue(line, "pool"));
      } else if (kind == "fastwrite") {
        domains.back().fastwrites.push_back(name);
      } else if (kind == "disk") {
        domains.back().disks[name] = {ListingValue(line, "serial"), ListingValue(line, "loop"),
                                      ListingValue(line, "enclosure")};
      }
    }
    std::istringstream e(sim.Control("enclosures"));
    for (std::string line; std::getline(e, line);)
      if (line.rfind("enclosure ", 0) == 0) elis[line.substr(10, line.find(' ', 10) - 10)] = ListingValue(line, "eli");
  }

  const Domain* DomainOf(const std::string& adapter) const {
    for (const Domain& d : domains)
      for (const std::string& a : d.adapters)
        if (a == adapter) return &d;
    return nullptr;
  }

  std::vector<Adapter> adapters;
  std::vector<Domain> domains;
  std::map<std::string, std::string> elis;  // enclosure name, logical identifier
};

// One read request: its code, its fields and, for the failure message, what
// it names.
struct ReadRequest {
  uint32_t code;
  std::vector<std::string> fields;
  std::string names;
};

class OutsideChangesTest : public DefaultSystemTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // The read requests storbase answers from the adapters, for what the
  // simulator lists now: the lists of the system, then for each adapter of
  // this host, and for each adapter of another host it reaches, its views,
  // the list of each of its filters, the rest of a filter's requests for
  // those that hold something, and the requests about each disk, array,
  // attached resource, hot-spare pool, fast-write resource and enclosure of
  // its domain. The adapter list comes first: it is the first request after
  // a change. (The level check, 770, also asks the event logger, which this
  // system does not run; the diagnostics and checks start work.)
  std::vector<ReadRequest> ReadRequests() {
    const Listing listed(sim);
    std::vector<ReadRequest> out = {{REQ_ADAPTER_LIST, {}, "the system"},
                                    {REQ_SYSTEM_SNAPSHOT, {""}, "the system"}};
    std::string letters;
    for (const Listing::Adapter& a : listed.adapters)
      for (char c : a.filters)
        if (letters.find(c) == std::string::npos) letters += c;
    for (char c : letters) out.push_back({REQ_ALL_RESOURCES, {Letter(c)}, std::string("filter ") + c});
    for (const Listing::Adapter& local : listed.adapters) {
      if (local.node.empty()) continue;
      const uint32_t node = static_cast<uint32_t>(std::stoul(local.node));
      out.push_back({REQ_ADAPTER_VIEW, {U32(node)}, "node " + local.node});
      for (const Listing::Adapter& a : listed.adapters) {
        const bool self = &a == &local;
        const bool reached = a.node.empty() && (Shares(a.sic0, local) || Shares(a.sic1, local));
        if (!self && !reached) continue;
        const std::string where = "node " + local.node + (self ? "" : " through it to " + a.name);
        AdapterRequests({U32(node), U32(self ? 1 : 0), self ? std::string(8, '\0') : Uid(a.uid.c_str())}, where, a,
                        listed, out);
      }
    }
    return out;
  }

  // Asks storbase each request; the replies in the same order.
  std::vector<Reply> AskAll(const std::vector<ReadRequest>& requests) {
    std::vector<Reply> replies;
    for (const ReadRequest& r : requests) replies.push_back(Ask(r.code, r.fields));
    return replies;
  }

 private:
  static bool Shares(const std::string& loop, const Listing::Adapter& local) {
    return !loop.empty() && loop != "none" && loop != "absent" && (loop == local.sic0 || loop == local.sic1);
  }

  // The requests about one adapter, which `address` (node, Local, SSA UID)
  // names.
  static void AdapterRequests(const std::vector<std::string>& address, const std::string& where,
                              const Listing::Adapter& adapter, const Listing& listed, std::vector<ReadRequest>& out) {
    auto add = [&](uint32_t code, std::vector<std::string> more, const std::string& what) {
      std::vector<std::string> fields = address;
      fields.insert(fields.end(), more.begin(), more.end());
      out.push_back({code, std::move(fields), where + (what.empty() ? "" : ", " + what)});
    };
    for (uint32_t code : {REQ_LOGICAL_VIEW, REQ_PHYSICAL_VIEW, REQ_ADAPTER_VPD, REQ_NEXT_DISK_NUMBER,
                          REQ_ADAPTER_CONFIG, REQ_ENCLOSURE_LIST, REQ_POOL_LIST})
      add(code, {}, "");
    for (char c : adapter.filters) add(REQ_RESOURCE_LIST, {Letter(c)}, std::string("filter ") + c);
    const Listing::Domain* domain = listed.DomainOf(adapter.name);
    if (!domain) return;
    // The filters that hold something get the requests about a whole filter
    // that go further than its list.
    std::string held = "D";
    if (!domain->attached.empty()) held += 'C';
    if (!domain->hotspares.empty()) held += 'Y';
    if (!domain->fastwrites.empty()) held += 'E';
    for (const Listing::Array& a : domain->arrays)
      if (held.find(a.kind[0]) == std::string::npos) held += a.kind[0];
    for (char c : held) {
      const std::string filter = std::string("filter ") + c;
      add(REQ_RESOURCE_DETAILS, {Letter(c)}, filter);
      add(REQ_RESOURCES_BY_STATE, {Letter(c), U32('*')}, filter);
      if (std::string("FGHIJKOPT").find(c) == std::string::npos) continue;
      add(REQ_CREATE_ATTRIBUTES, {Letter(c)}, filter);
      add(REQ_ARRAY_CANDIDATES, {Letter(c), U32(0)}, filter);
    }
    std::map<std::string, bool> enclosures;
    for (const auto& [name, disk] : domain->disks) {
      add(REQ_DISK_VIEW, {Serial16(disk.serial)}, name);
      if (!disk.enclosure.empty()) enclosures[disk.enclosure] = true;
    }
    for (const Listing::Array& a : domain->arrays) {
      const std::vector<std::string> named = {Letter(a.kind[0]), Serial16(a.serial)};
      for (uint32_t code : {REQ_RESOURCE_MEMBERS, REQ_ARRAY_VIEW, REQ_RESOURCE_ATTRIBUTES, REQ_RESOURCE_RECORD})
        add(code, named, a.serial);
      // Its first member that is there.
      for (const std::string& m : a.members) {
        if (m == "-") continue;
        const std::string member = Serial16(domain->SerialOf(m));
        add(REQ_EXCHANGE_CANDIDATES, {Letter(a.kind[0]), member}, a.serial + " " + m);
        std::vector<std::string> fields = {member};
        fields.insert(fields.end(), address.begin(), address.end());
        fields.insert(fields.end(), named.begin(), named.end());
        out.push_back({REQ_COMPONENT_RECORD, fields, where + ", " + a.serial + " " + m});
        break;
      }
    }
    for (const std::string& name : domain->attached)
      for (uint32_t code : {REQ_FW_ATTRIBUTES, REQ_RESOURCE_RECORD})
        add(code, {Letter('C'), Serial16(domain->SerialOf(name))}, "attached " + name);
    for (const std::string& serial : domain->fastwrites)
      for (uint32_t code : {REQ_RESOURCE_ATTRIBUTES, REQ_RESOURCE_RECORD})
        add(code, {Letter('E'), Serial16(serial)}, "fast-write " + serial);
    // A hot spare's pool is named by the SIC whose loop it sits on (list A
    // or B) and its id.
    std::map<std::pair<uint32_t, uint32_t>, bool> pools;
    for (const auto& [disk, id] : domain->hotspares) {
      auto d = domain->disks.find(disk);
      if (d == domain->disks.end()) continue;
      pools[{d->second.loop == adapter.sic0 ? 0u : 1u, static_cast<uint32_t>(std::stoul(id))}] = true;
    }
    for (const auto& [pool, unused] : pools) {
      const std::string key = std::string(1, static_cast<char>('A' + pool.first)) + std::to_string(pool.second);
      add(REQ_POOL_VIEW, {U32(pool.first), U32(pool.second)}, "pool " + key);
      add(REQ_RESOURCE_ATTRIBUTES, {Letter('Y'), Serial16(key)}, "pool " + key);
    }
    for (const auto& [name, unused] : enclosures) {
      auto eli = listed.elis.find(name);
      if (eli == listed.elis.end()) continue;
      for (uint32_t code : {REQ_ENCLOSURE, REQ_ENCLOSURE_VIEW}) add(code, {Uid(eli->second.c_str())}, name);
    }
  }
};

bool Same(const Reply& a, const Reply& b) { return a.status == b.status && a.fields == b.fields; }

std::string Shown(const Reply& r) {
  std::string s = "status " + std::to_string(r.status) + ", fields of";
  for (const std::string& f : r.fields) s += " " + std::to_string(f.size());
  return s + " bytes";
}

// The replies that differ, counted by request code, and the first of them.
std::string Differences(const std::vector<ReadRequest>& requests, const std::vector<Reply>& kept,
                        const std::vector<Reply>& fresh) {
  std::map<uint32_t, std::pair<size_t, size_t>> byCode;  // differing, asked
  size_t differing = 0, first = requests.size();
  for (size_t i = 0; i < requests.size(); ++i) {
    auto& counts = byCode[requests[i].code];
    ++counts.second;
    if (Same(kept[i], fresh[i])) continue;
    ++counts.first;
    ++differing;
    if (first == requests.size()) first = i;
  }
  if (differing == 0) return "";
  std::string out = std::to_string(differing) + " of " + std::to_string(requests.size()) +
                    " replies differ from a new storbase's (code: differing of asked):";
  for (const auto& [code, counts] : byCode)
    if (counts.first) out += " " + std::to_string(code) + ": " + std::to_string(counts.first) + " of " +
                             std::to_string(counts.second) + ";";
  out += "\nthe first: " + std::to_string(requests[first].code) + " (" + requests[first].names + ") answers " +
         Shown(kept[first]) + " where a new storbase answers " + Shown(fresh[first]);
  const std::vector<std::string>& a = kept[first].fields;
  const std::vector<std::string>& b = fresh[first].fields;
  for (size_t f = 0; f < a.size() && f < b.size(); ++f) {
    if (a[f] == b[f]) continue;
    size_t at = 0;
    while (at < a[f].size() && at < b[f].size() && a[f][at] == b[f][at]) ++at;
    out += "; field " + std::to_string(f) + " differs first at byte " + std::to_string(at);
    break;
  }
  return out;
}

// Whether a request asked in both sets has another reply in the second.
bool Changed(const std::vector<ReadRequest>& before, const std::vector<Reply>& beforeReplies,
             const std::vector<ReadRequest>& after, const std::vector<Reply>& afterReplies) {
  std::map<std::pair<uint32_t, std::vector<std::string>>, const Reply*> asked;
  for (size_t i = 0; i < before.size(); ++i) asked[{before[i].code, before[i].fields}] = &beforeReplies[i];
  for (size_t i = 0; i < after.size(); ++i) {
    auto b = asked.find({after[i].code, after[i].fields});
    if (b != asked.end() && !Same(*b->second, afterReplies[i])) return true;
  }
  return false;
}

TEST_P(OutsideChangesTest, TheRepliesAreThoseOfANewStorbase) {
  const Scenario& scenario = GetParam();
  // Progress of rebuilds would make two askings differ by the moment alone.
  ASSERT_EQ(sim.Control("clock speed=0").rfind("sim=", 0), 0u);
  if (scenario.before) scenario.before(sim);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ReadRequest> warmUp = ReadRequests();
  const std::vector<Reply> warm = AskAll(warmUp);
  AskAll(warmUp);
  if (scenario.after) scenario.after(sim);
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ReadRequest> requests = ReadRequests();
  const std::vector<Reply> kept = AskAll(requests);
  RestartStorBase();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<Reply> fresh = AskAll(requests);
  EXPECT_EQ(Differences(requests, kept, fresh), "");
  EXPECT_EQ(Changed(warmUp, warm, requests, fresh), scenario.shows);
}

// Arms a fault; it must then be listed.
void Arm(SimDaemon& sim, const std::string& fault) {
  sim.Control("fault " + fault);
  ASSERT_NE(sim.Control("faults").find(fault.substr(0, fault.find(' '))), std::string::npos) << fault;
}

// Clears a fault by its name: the one the warm-up did not use up.
void Clear(SimDaemon& sim, const std::string& name) {
  sim.Control("clear " + name);
  ASSERT_EQ(sim.Control("faults").find(name), std::string::npos) << name;
}

// A fault armed with a count the warm-up's requests used up.
void UsedUp(SimDaemon& sim, const std::string& name) {
  ASSERT_EQ(sim.Control("faults").find(name), std::string::npos) << name << " fired fewer times than it was armed for";
}

// The driver stopped and started again on a description; its clock stopped
// again as before.
void RestartDriver(SimDaemon& sim, const std::string& hardware) {
  sim.Stop();
  ASSERT_TRUE(sim.Start(hardware)) << sim.log();
  ASSERT_EQ(sim.Control("clock speed=0").rfind("sim=", 0), 0u);
}

std::string DefaultHardware() { return testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()); }

// The default system with one more adapter of this host, at node 13, on a
// loop of its own with two disks.
const char kAdapterAtNode13[] =
    "loop L4\n"
    "adapter A3 port=3 node=13 level=05 serial=S0712013 uid=0004AC7500000000 bus=1 slot=5 sic0=L4\n"
    "disk D41 loop=L4\n"
    "disk D42 loop=L4\n";

// Another program, through the library, on node 11's adapter.
void OtherProgram(const std::function<void(Adapter&)>& work) {
  InjectInit();
  {
    Adapter a(11, nullptr);
    work(a);
  }
  InjectTerm();
}

const Scenario kScenarios[] = {
    // The two askings themselves agree.
    {"NothingChanged", nullptr, nullptr, false},
    // Faults that pass: the adapter's list of filters in transition for a
    // while, refused until cleared, IACL requests refused until cleared,
    // and one damaged count in the first metadata answer.
    {"FilterListInTransitionForAWhile",
     [](SimDaemon& sim) { Arm(sim, "iacl-result node=11 op=1 result=-17 count=60"); },
     [](SimDaemon& sim) { UsedUp(sim, "iacl-result"); }, true},
    {"FilterListRefusedThenCleared",
     [](SimDaemon& sim) { Arm(sim, "iacl-result node=11 op=1 result=-301 count=1000000"); },
     [](SimDaemon& sim) { Clear(sim, "iacl-result"); }, true},
    {"IaclRefusedThenCleared", [](SimDaemon& sim) { Arm(sim, "iacl-refused node=11"); },
     [](SimDaemon& sim) { Clear(sim, "iacl-refused"); }, true},
    {"OneDamagedMetadataAnswer", [](SimDaemon& sim) { Arm(sim, "list-count node=11 op=12 entries=0 count=1"); },
     [](SimDaemon& sim) { UsedUp(sim, "list-count"); }, true},
    // Faults that come after the warm-up and stay.
    {"IaclRefusedAfterWarmUp", nullptr, [](SimDaemon& sim) { Arm(sim, "iacl-refused node=11"); }, true},
    {"FilterListInTransitionAfterWarmUp", nullptr,
     [](SimDaemon& sim) { Arm(sim, "iacl-result node=11 op=1 result=-17 count=1000000"); }, true},
    {"DamagedMetadataAfterWarmUp", nullptr,
     [](SimDaemon& sim) { Arm(sim, "list-count node=11 op=12 entries=0 count=1000000"); }, true},
    {"AdapterFailsItsSelfTest", nullptr, [](SimDaemon& sim) { Arm(sim, "sick node=12 srn=50001"); }, true},
    // The driver restarted.
    {"DriverRestarted", nullptr, [](SimDaemon& sim) { RestartDriver(sim, DefaultHardware()); }, false},
    {"DriverRestartedWithAnotherAdapter", nullptr,
     [](SimDaemon& sim) { RestartDriver(sim, DefaultHardware() + kAdapterAtNode13); }, true},
    // The configuration changed.
    {"AttachedDiskFails", nullptr, [](SimDaemon& sim) { sim.Control("disk D07 fail"); }, true},
    {"HotSpareTakesAFailedMembersPlace", nullptr,
     [](SimDaemon& sim) {
       sim.Control("disk D05 fail");
       ASSERT_EQ(sim.Control("clock step=11000").rfind("sim=", 0), 0u);
     },
     true},
    {"AnotherProgramMakesAnArray", nullptr,
     [](SimDaemon& sim) {
       const Listing listed(sim);
       const Listing::Domain* a1 = listed.DomainOf("A1");
       ASSERT_NE(a1, nullptr);
       const std::string d10 = a1->SerialOf("D10"), d11 = a1->SerialOf("D11");
       OtherProgram([&](Adapter& a) {
         Filter* g = a.GetFilter('G');
         ASSERT_NE(g, nullptr);
         int16_t failing = 0;
         ASSERT_EQ(g->LoadSdsWithStatus(failing, 0), 0);
         uint8_t block[32];
         ASSERT_EQ(g->FillDefaultRdvs(block), 0);
         const char* serials[] = {d10.c_str(), d11.c_str()};
         EXPECT_EQ(g->CreateResourceWithStatus(failing, "OTHERPROGRAM", block, 2, serials), 0);
       });
     },
     true},
    {"AnotherProgramDeletesAHotSpare", nullptr,
     [](SimDaemon&) {
       OtherProgram([](Adapter& a) {
         Filter* y = a.GetFilter('Y');
         ASSERT_NE(y, nullptr);
         ASSERT_GT(y->RefreshResources(1), 0);
         Resource* spare = nullptr;
         ASSERT_EQ(y->GetResource(0, spare), 0);
         int16_t failing = 0;
         EXPECT_EQ(y->DeleteResource(spare->GetSerialNumber(), failing, 1), 0);
       });
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Changes, OutsideChangesTest, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
