// Items of the driver's proxy event queue as the logger's worker reads them: adapter events and the requests of its
// clients. The input is a run of items, each one byte of item kind and 136 bytes of item (the last may be shorter).
// They are put into the queue of the simulator of the fuzzing system (fuzz/system.hw: built once, put back before each
// input), after the worker has started as the service starts it, and the worker handles every item the queue delivers,
// its own replies among them.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "errlog/alerts.h"
#include "errlog/logger.h"
#include "errlog/logger_io.h"
#include "errlog/logrecord.h"
#include "fuzzsupport.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/inprocess.h"
#include "ssalibrary/transport.h"

namespace {

constexpr size_t kItemInput = 1 + kLoggerRequestSize;

// Output files of the view and the analysis stay inside the state directory:
// an absolute name becomes a relative one.
void KeepInside(uint8_t* item) {
  const int32_t fn = static_cast<int32_t>(plat::LoadLE32(item));
  const uint32_t at = fn == kFnView ? kViewFile : fn == kFnAnalyse ? kAnaFile : 0;
  if (at && item[at] == '/') item[at] = '_';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return fuzz::PlainSchedule(argc, argv); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::System& system = fuzz::System::Get();
  // The logger's message and control files, found on its PATH as where it
  // was installed: the same for every input, so written once.
  static const bool installed = [] {
    const std::string dir = plat::StatePath("installed");
    fuzz::Require(mkdir(dir.c_str(), 0755) == 0, "no directory for the logger's files");
    testsupport::WriteFile(dir + "/evnlog.nls", fuzz::LoggerMessageText());
    testsupport::WriteFile(dir + "/evnctrlf.txt", "Logfile = ssaevent.log\nLogSize = 64\n");
    const char* path = std::getenv("PATH");
    setenv("PATH", (dir + (path && *path ? std::string(":") + path : "")).c_str(), 1);
    return true;
  }();
  (void)installed;
  fuzz::System::Input input(system);
  qvxsim::Engine& engine = system.engine();
  // The logger writes its log and its outputs in its working directory,
  // the input's own; the fuzzer's own paths are relative to the one it
  // started in.
  const int home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  fuzz::Require(home >= 0 && chdir(system.InputDir().c_str()) == 0, "no working directory for the logger");

  SetTransportBuild(TransportBuild::Extended);
  SetLoggerExitHook([](int) {});

  int32_t wanted = 0;
  fuzz::Require(LoggerStartup(nullptr, &wanted), "the logger does not start");
  fuzz::Reached(data, size);
  // Items put into the queue here, not through the system's ports: the
  // queue is emptied at every reset, and nothing an adapter answers depends
  // on it.
  for (size_t at = 0; at < size; at += kItemInput) {
    uint8_t item[kLoggerRequestSize] = {};
    std::memcpy(item, data + at + 1, std::min<size_t>(size - at - 1, kLoggerRequestSize));
    KeepInside(item);
    engine.queue().Put(data[at], item, kLoggerRequestSize);
  }
  for (;;) {
    uint8_t item[kLoggerRequestSize] = {};
    uint8_t kind = 17;
    int32_t r = IPN_ReadEvent(kProxyNode, &wanted, &kind, 0, item);
    if (IpnClass(r) == 1 && IpnApp(r) == kIpnNoItemYet) break;
    if (HandleLoggerItem(r, kind, item, &wanted) == kItemExit) break;
    system.clock().Advance(1000);
  }
  WaitForPopups();
  ResetLoggerForTest();
  SetTransportBuild(TransportBuild::Standard);
  SetLoggerExitHook(nullptr);
  fuzz::Require(fchdir(home) == 0, "the fuzzer's working directory is gone");
  close(home);
  return 0;
}
