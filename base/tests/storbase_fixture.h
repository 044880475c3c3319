// storbase as a process beside the simulator daemon, asked by a client over
// the IPC library as the pages ask it: the fixture the tests of every request
// share.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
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
  void Start(const std::string& hardware) {
    ASSERT_TRUE(sim.Start(hardware)) << sim.log();
    ASSERT_TRUE(storbase.Start({STORBASE_PATH}, plat::StatePath("storbase.log")));
    ASSERT_TRUE(testsupport::WaitFor([] { return ServiceNodeExists("StorBase") != 0; }));
    client = std::make_unique<IpcApplication>("TestPages");
    ASSERT_TRUE(client->IsRegistered());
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
  static std::string Uid(const char* hex) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>(std::strtoul(std::string(hex + 2 * i, 2).c_str(), nullptr, 16));
    return s;
  }
  testsupport::TempStateDir state;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase;
  std::unique_ptr<IpcApplication> client;
};
