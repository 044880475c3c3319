// storbase as a process beside the simulator daemon, asked by a client over
// the IPC library as the pages ask it: the fixture the tests of every request
// share.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "appfw/ipcapplication.h"
#include "base/requests.h"
#include "platform/bytes.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"


const char kPairAndRemote[] =
    "host CLUSTER2\nhost SERVER3\nloop L1\nloop L2\nloop L3\n"
    "adapter A1 port=1 node=11 level=10 serial=S0712011 uid=0004AC7100000000 bus=1 slot=3 priority=2 cache=1 "
    "sic0=L1 sic1=L2\n"
    "adapter B1 host=CLUSTER2 level=10 serial=S0712021 uid=0004AC7200000000 priority=1 sic0=L1 sic1=L2\n"
    "adapter A2 port=2 node=12 level=05 serial=S0712012 uid=0004AC7300000000 bus=1 slot=4 sic0=L3\n"
    "adapter C1 host=SERVER3 level=04 serial=S0712031 uid=0004AC7400000000 sic0=L3\n"
    "driver qvxssa version=1.20.0.7\n";

struct Reply {
  uint32_t status = 0;
  std::vector<std::string> fields;
  uint32_t U32(size_t i) const { return i < fields.size() && fields[i].size() >= 4 ? plat::LoadLE32(fields[i].data()) : 0xFFFFFFFF; }
};

class StorBaseTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kUnservedCode = 99;
  void Start(const std::string& hardware) {
    ASSERT_TRUE(sim.Start(hardware)) << sim.log();
    // storbase works in a directory of its own, where its temporary files
    // can be seen.
    workDir = plat::StatePath("work");
    ASSERT_EQ(mkdir(workDir.c_str(), 0700), 0);
    StartStorBase({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\"", workDir, STORBASE_PATH}, "storbase.log");
  }
  // Stops storbase and starts a new one, which has kept nothing, outside the
  // working directory.
  void RestartStorBase() {
    client.reset();
    storbase.Stop();
    StartStorBase({STORBASE_PATH}, "storbase2.log");
  }
  void StartStorBase(const std::vector<std::string>& command, const std::string& log) {
    ASSERT_TRUE(storbase.Start(command, plat::StatePath(log)));
    ASSERT_TRUE(testsupport::WaitFor([] { return ServiceNodeExists("StorBase") != 0; }));
    client = std::make_unique<IpcApplication>("TestPages");
    ASSERT_TRUE(client->IsRegistered());
    // The node can be seen before storbase answers on it: wait for the
    // answer to a code it does not serve.
    ASSERT_TRUE(testsupport::WaitFor([this] {
      IpcMessage m(kUnservedCode);
      m.SetDestination("StorBase");
      m.SetTimeout(60000);
      return client->SendAndWait(&m) == 1 && m.Status() == kReqUnknownRequest;
    }));
  }
  void TearDown() override {
    client.reset();
    if (storbase.Running()) storbase.Stop();
  }
  Reply Ask(uint32_t code, const std::vector<std::string>& params = {}) {
    IpcMessage m(code);
    m.SetDestination("StorBase");
    m.SetTimeout(60000);
    for (auto& p : params) m.AddParam(p.data(), static_cast<uint32_t>(p.size()));
    Reply r;
    EXPECT_EQ(client->SendAndWait(&m), 1);
    r.status = m.Status();
    for (uint32_t i = 0; i < m.ReplyParamCount(); ++i)
      r.fields.emplace_back(static_cast<const char*>(m.ReplyParam(i)), m.ReplyParamSize(i));
    return r;
  }
  static std::string U32(uint32_t v) {
    std::string s(4, '\0');
    plat::StoreLE32(s.data(), v);
    return s;
  }
  // The usual prefix for node 11's adapter, then the request's own fields.
  static std::vector<std::string> Node(uint32_t node, std::vector<std::string> more) {
    std::vector<std::string> p = {U32(node), U32(1), std::string(8, '\0')};
    p.insert(p.end(), more.begin(), more.end());
    return p;
  }
  static std::vector<std::string> Node11(std::vector<std::string> more) { return Node(11, std::move(more)); }
  static std::string Letter(char c) { return U32(static_cast<uint8_t>(c)); }
  static std::string Uid(const char* hex) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>(std::strtoul(std::string(hex + 2 * i, 2).c_str(), nullptr, 16));
    return s;
  }
  // The filters whose resource list (its count) went to an adapter since
  // the trace was last cleared, each letter once, in alphabetical order.
  std::string ListsRead() {
    std::set<char> letters;
    for (const qvxsim::testing::TracedRequest& t : qvxsim::testing::ParseTrace(sim.Control("trace 100000")))
      if (t.Opcode() == 2) letters.insert(t.Letter());
    return std::string(letters.begin(), letters.end());
  }
  // The temporary files storbase left in its working directory.
  std::string Leftovers() const {
    std::string listing;
    testsupport::RunProgram({"/bin/ls", "-A", workDir}, &listing);
    return listing;
  }
  testsupport::TempStateDir state;
  std::string workDir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase;
  std::unique_ptr<IpcApplication> client;
};

// The value of `key=` on a line of a simulator listing, "" when it has none.
inline std::string ListingValue(const std::string& line, const std::string& key) {
  std::size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return line.substr(at, line.find(' ', at) - at);
}

// One resource record of a reply.
struct Record {
  explicit Record(const char* p) : p(p) {}
  float Size() const {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  uint32_t At(uint32_t offset) const { return plat::LoadLE32(p + offset); }
  uint32_t BlockSize() const { return At(4); }
  uint32_t DiskAccess() const { return At(8); }
  uint32_t DiskNumber() const { return At(12); }
  uint32_t TypeCode() const { return At(16); }
  uint32_t Usage() const { return At(20); }
  uint32_t FastWrite() const { return At(24); }
  std::string Serial() const { return std::string(p + 32, strnlen(p + 32, 16)); }
  char State() const { return p[48]; }
  std::string ParentSerial() const { return std::string(p + 53, strnlen(p + 53, 16)); }
  uint8_t PoolId() const { return static_cast<uint8_t>(p[73]); }
  uint8_t PoolList() const { return static_cast<uint8_t>(p[74]); }
  std::string Owner() const { return std::string(p + 75, strnlen(p + 75, 9)); }
  const char* p;
};

inline std::vector<Record> Records(const std::string& list) {
  std::vector<Record> out;
  const uint32_t n = plat::LoadLE32(list.data());
  for (uint32_t i = 0; i < n && 4 + 104 * (i + 1) <= list.size(); ++i) out.emplace_back(list.data() + 4 + 104 * i);
  return out;
}

// Storbase beside the simulator's default system, with the simulator's own
// listing of its configuration to compare the replies with.
class DefaultSystemTest : public StorBaseTest {
 protected:
  void SetUp() override {
    Start(testsupport::ReadFile(qvxsim::testing::DefaultHardwarePath()));
    Reread();
  }
  void Reread() { config = sim.Control("config"); }
  // The value of `key` on the listing's first line that starts with `head`
  // ("" when there is none), or the whole line when `key` is empty.
  std::string Config(const std::string& head, const std::string& key) const {
    std::istringstream in(config);
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, head.size() + 2, "  " + head) != 0) continue;
      return key.empty() ? line : ListingValue(line, key);
    }
    return "";
  }
  std::string DiskSerial(const std::string& name) const { return Config("disk " + name + " ", "serial"); }
  std::string ArraySerial(const std::string& name) const { return Config("array " + name + " ", "serial"); }
  std::string DiskLine(const std::string& name) const { return Config("disk " + name + " ", ""); }
  static std::string Serial16(const std::string& s) { return (s + std::string(16, '\0')).substr(0, 16); }
  std::string config;
};
