// storbase: the back-end that answers the requests of the web pages. It
// registers as the IPC application "StorBase", opens the adapters and runs a
// message loop while the IPC library delivers the requests to its receive
// callback. A termination signal stands for the quit message from outside.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <thread>

#include "appfw/ipcapplication.h"
#include "base/dispatcher.h"
#include "platform/computername.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/threadmsg.h"
#include "ssalibrary/inject.h"
#include "ssalibrary/transport.h"

namespace {

// The service node exists before the adapters are open; a request that comes
// in between is held until Run, which follows the opening, instead of finding
// no adapter.
class StorBaseApp : public IpcApplication {
 public:
  StorBaseApp() : IpcApplication("StorBase", 0, 0, 32768) {}
  int ProcessMessage(IpcMessage* message) override {
    StorBaseDispatch(message);
    return 1;
  }
};

int g_adaptersOpen = 0;

// The adapters' ports are opened once, at start, and never again while
// storbase runs: one started while the driver was away answers as if there
// were no adapter until it is started again. Its log says so once, at start.
void ReportAdapterPorts() {
  const int ports = OpenAdapterPortCount();
  if (ports > 0) {
    std::fprintf(stderr, "storbase: opened %d port%s of the SSA adapter driver\n", ports, ports == 1 ? "" : "s");
    return;
  }
  std::fprintf(stderr,
               "storbase: opened no port of the SSA adapter driver (is the driver running?); this storbase sees no "
               "adapter until it is started again, after the driver\n");
}

const char kHelp[] =
    "storbase: the back-end of the storage management pages. It registers as the IPC\n"
    "application \"StorBase\", opens the SSA adapters and answers the pages' requests\n"
    "until it is told to end (SIGTERM, SIGINT or SIGHUP). It takes no options; it\n"
    "works in the state directory named by SSA_STATE_DIR.\n";

}  // namespace

int main(int argc, char** argv) {
  // Nothing else on the command line has a meaning; a word that is taken for
  // an option must not start a back-end that then ignores it.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  if (argc > 1) {
    std::fprintf(stderr, "storbase: unknown argument '%s'; it takes none (storbase --help says what it is)\n",
                 argv[1]);
    return 2;
  }
  if (!plat::RequireStateDir("storbase")) return 1;
  plat::ExitIfRegistryDamaged("storbase");
  // Signals go to one thread of ours, which turns them into the quit message
  // of the main thread's loop; every other thread inherits the mask.
  sigset_t quit;
  sigemptyset(&quit);
  sigaddset(&quit, SIGTERM);
  sigaddset(&quit, SIGINT);
  sigaddset(&quit, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &quit, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const uint32_t mainThread = plat::GetCurrentThreadId();
  plat::MSG msg;
  plat::PeekMessageA(&msg, nullptr, 0, 0, plat::PM_NOREMOVE);  // the queue exists from now on
  std::thread([quit, mainThread] {
    int sig = 0;
    sigwait(&quit, &sig);
    plat::PostThreadMessageA(mainThread, plat::WM_QUIT, 0, 0);
  }).detach();

  HideFromTaskList();
  auto* app = new (std::nothrow) StorBaseApp;
  if (!app) return 111;
  if (app->IsRegistered()) {
    if (g_adaptersOpen == 0) {
      InjectInit();
      ReportAdapterPorts();
    }
    ++g_adaptersOpen;
    ReadComputerName();
    app->Run();
    if (g_adaptersOpen == 1) InjectTerm();
    --g_adaptersOpen;
  } else {
    std::fprintf(stderr,
                 "storbase: cannot register the IPC application \"StorBase\" in %s (is another storbase "
                 "serving it?); ending\n",
                 plat::StateDir().c_str());
  }
  delete app;
  return 1;
}
