// One device request through the simulator daemon, against a plain echo of
// the same bytes over a Unix socket to another process: what the transport
// and the simulator add to the bare exchange.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/device.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "platform/unixsock.h"
#include "qvxsim/testing/simdaemon.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

namespace {

constexpr uint32_t kStatusBytes = 8;
// Bytes the baseline sends and echoes each round: 140 plus the status area.
constexpr uint32_t kBufferBytes = 140 + kStatusBytes;

// Each iteration sends one synchronous device request to the simulated adapter at node 11 and
// waits for its status bytes in uid. The temporary state directory and the daemon last for the
// whole run.
void BM_DpbRoundTrip(benchmark::State& state) {
  testsupport::TempStateDir dir;
  qvxsim::testing::SimDaemon sim;
  if (!sim.Start("adapter A1 port=1 node=11 serial=S0000011 uid=0004AC0000001100\n")) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  InjectInit();
  uint8_t uid[kStatusBytes];
  DPB d;
  d.DPB_Number = DPB_Device;
  d.DPB_Flag = 5;
  d.tcb.nodeNumber = 11;
  d.tcb.cls = 2;
  d.tcb.command = 94;
  d.tcb.service = 7;
  d.tcb.TCB_Stat = DDR{DT_VAddress, uid, 0, kStatusBytes};
  for (auto _ : state) {
    Inject(&d);
    if (d.completionCode != 0) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(uid);
  }
  InjectTerm();
}

// The same exchange with nothing behind it: a child process echoes the bytes.
void BM_DpbRoundTrip_Baseline(benchmark::State& state) {
  testsupport::TempStateDir dir;
  plat::EnsureStateDir();
  std::string path = plat::StatePath("echo");
  int listener = plat::ListenUnix(path);
  pid_t child = fork();
  // The child serves one connection. Each request is a three-word header whose third word is the
  // payload length, followed by the payload, which the child echoes back behind a reply header.
  // The child leaves when a read or write fails, as happens once the parent closes its end.
  if (child == 0) {
    int fd = plat::AcceptAllowed(listener);
    uint32_t head[3];
    std::vector<uint8_t> buf;
    while (plat::ReadAll(fd, head, sizeof head)) {
      buf.resize(head[2]);
      if (!plat::ReadAll(fd, buf.data(), buf.size())) break;
      uint32_t reply[3] = {1, head[2], head[2]};
      if (!plat::WriteAll(fd, reply, sizeof reply) || !plat::WriteAll(fd, buf.data(), buf.size())) break;
    }
    _exit(0);
  }
  close(listener);
  int fd = plat::ConnectUnix(path);
  std::vector<uint8_t> buf(kBufferBytes, 0);
  for (auto _ : state) {
    uint32_t head[3] = {plat::kDeviceWireMagic, plat::IOCTL_SCSI_MINIPORT, kBufferBytes};
    uint32_t reply[3];
    plat::WriteAll(fd, head, sizeof head);
    plat::WriteAll(fd, buf.data(), buf.size());
    plat::ReadAll(fd, reply, sizeof reply);
    plat::ReadAll(fd, buf.data(), reply[2]);
    benchmark::DoNotOptimize(buf.data());
  }
  // Closing first ends the child's read loop; waiting before closing would block for good.
  close(fd);
  waitpid(child, nullptr, 0);
}

}  // namespace

// Real time is used because most of each round runs in another process, which the thread's CPU
// time does not count.
BENCHMARK(BM_DpbRoundTrip)->UseRealTime();
BENCHMARK(BM_DpbRoundTrip_Baseline)->UseRealTime();
