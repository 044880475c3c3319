// The array view of a 16-member RAID-5 array and the disk view of one of its
// members, fetched from the web host with the plug-in, storbase and the
// simulator, against the requests each page sends (180 and 140; 710 and 220)
// asked of storbase directly in the same run. Both count the adapter
// transactions the simulator executed (from its trace).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "appfw/ipcapplication.h"
#include "appfw/ipcmessage.h"
#include "base/bench/storbase_run.h"
#include "platform/bytes.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

constexpr const char* kArray = "BIG16_________K";

// One level "05" adapter whose loop holds the array's 16 disks and one more.
std::string Hardware() {
  std::string hw = "loop L1\nadapter A1 port=1 node=11 level=05 serial=S0000011 uid=0004AC0000011000 sic0=L1\n";
  std::string members;
  for (int d = 0; d < 17; ++d) {
    hw += "disk X" + std::to_string(d) + " loop=L1\n";
    if (d < 16) members += (d ? ",X" : "X") + std::to_string(d);
  }
  return hw + "array BIG16 adapter=A1 kind=K members=" + members + "\n";
}

void AddU32(IpcMessage& m, uint32_t v) {
  uint8_t b[4];
  plat::StoreLE32(b, v);
  m.AddParam(b, 4);
}

void AddSerial(IpcMessage& m, const char* serial) {
  char field[16] = {};
  std::memcpy(field, serial, std::strlen(serial));
  m.AddParam(field, sizeof field);
}

void AddAddress(IpcMessage& m) {
  AddU32(m, 11);
  AddU32(m, 1);
  uint8_t uid[8] = {0x00, 0x04, 0xAC, 0x00, 0x00, 0x01, 0x10, 0x00};
  m.AddParam(uid, sizeof uid);
}

bool Ask(IpcApplication& client, IpcMessage& m) {
  m.SetDestination("StorBase");
  m.SetTimeout(60000);
  return client.SendAndWait(&m) == 1 && m.Status() == 0;
}

// The serial of the array's first member, from the members request.
std::string FirstMember(IpcApplication& client) {
  IpcMessage m(140);
  AddAddress(m);
  AddU32(m, 'K');
  AddSerial(m, kArray);
  if (!Ask(client, m) || m.ReplyParamCount() < 2 || m.ReplyParamSize(1) < 4 + 104) return "";
  const auto* list = static_cast<const char*>(m.ReplyParam(1));
  return std::string(list + 4 + 32, strnlen(list + 4 + 32, 15));
}

// One page, or the requests it sends: true when it came.
bool Once(bool page, bool disk, uint16_t port, IpcApplication& client, const std::string& member) {
  if (page) {
    std::string path = "/ssa?node=11&Local=1&adpsn=S0000011&filter=K&arrname=" + std::string(kArray);
    path += disk ? "&pageid=6&prevpgId=5&disksn=" + member : "&pageid=5&prevpgId=4";
    const std::string answer = Fetch(port, path.c_str());
    return answer.find("</html>") != std::string::npos && answer.find(disk ? "Vendor ID" : "disksn=") != std::string::npos;
  }
  if (disk) {
    IpcMessage record(710);
    AddSerial(record, member.c_str());
    AddAddress(record);
    AddU32(record, 'K');
    AddSerial(record, kArray);
    IpcMessage view(220);
    AddAddress(view);
    AddSerial(view, member.c_str());
    return Ask(client, record) && Ask(client, view);
  }
  IpcMessage view(180), members(140);
  for (IpcMessage* m : {&view, &members}) {
    AddAddress(*m);
    AddU32(*m, 'K');
    AddSerial(*m, kArray);
  }
  return Ask(client, view) && Ask(client, members);
}

void Run(benchmark::State& state, bool page) {
  const bool disk = state.range(0) == 1;
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  testsupport::ChildProcess storbase, host;
  if (!sim.Start(Hardware()) || !StartStorBase(storbase)) {
    state.SkipWithError("storbase did not start");
    return;
  }
  const std::string site = dir.path() + "/site";
  mkdir(site.c_str(), 0755);
  const uint16_t port = page ? StartHost(host, dir.path(), site, STORPAGES_PATH, "pages") : 0;
  auto client = std::make_unique<IpcApplication>("BenchArrayView");
  const std::string member = FirstMember(*client);
  if (member.empty() || !Once(page, disk, port, *client, member)) {
    state.SkipWithError("no view");
    return;
  }
  double transactions = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim.Control("trace clear");
    state.ResumeTiming();
    if (!Once(page, disk, port, *client, member)) {
      state.SkipWithError("the view failed");
      break;  // the timing may not be paused after an error
    }
    state.PauseTiming();
    transactions = static_cast<double>(sim.TracedRequests());
    state.ResumeTiming();
  }
  state.counters["transactions"] = transactions;
  client.reset();
  if (host.Running()) host.Stop();
  storbase.Stop();
}

// Arg 0: the array view; 1: the disk view.
void BM_ViewPage(benchmark::State& state) { Run(state, true); }
void BM_ViewPage_Baseline(benchmark::State& state) { Run(state, false); }

}  // namespace

BENCHMARK(BM_ViewPage)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewPage_Baseline)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
