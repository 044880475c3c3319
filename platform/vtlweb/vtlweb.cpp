// vtlweb: the web host that serves a plug-in's pages.
//
//   vtlweb --plugin <library> [--address A] [--port N] [--workers N]
//          [--dir D] [--codepage N] [--timeout-ms N] [--port-file F]
//          [--host-name NAME]...
//
// Listens on the loopback address unless --address names another, on port
// 8080 unless --port names another (0 lets the system choose; --port-file
// then receives the port). --dir is the directory the pages find their files
// in; --codepage names the browsers' code page when it differs from the
// server's. A request whose Host header names anything but the address it
// came to (or "localhost" on the loopback address) and the port is refused,
// unless --host-name gives that name. SIGTERM or SIGINT ends it after the
// requests in progress.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/modules.h"
#include "platform/vtlweb/webhost.h"

namespace {

// The host's one text: the page footer's link to the host's index page.
const plat::StringEntry kHostTexts[] = {{14303, "Web host index"}};
plat::ModuleRegistration g_hostModule("VTLWEB.EXE", kHostTexts, 1, true);

WebHost* g_host = nullptr;

void OnSignal(int) {
  if (g_host) g_host->Stop();
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "vtlweb: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: vtlweb --plugin <library> [--address A] [--port N] [--workers N] [--dir D]\n"
               "              [--codepage N] [--timeout-ms N] [--port-file F] [--host-name NAME]...\n");
  return 2;
}

bool Number(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  WebHostOptions options;
  std::string directory, portFile;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    static const char* const kOptions[] = {"--plugin", "--address", "--dir",      "--port-file", "--host-name",
                                           "--port",   "--workers", "--codepage", "--timeout-ms"};
    if (std::find(std::begin(kOptions), std::end(kOptions), a) == std::end(kOptions))
      return Usage("unknown option '" + a + "'");
    if (i + 1 >= argc) return Usage(a + " needs a value");
    const char* v = argv[++i];
    long n = 0;
    if (a == "--plugin") options.plugin = v;
    else if (a == "--address") options.address = v;
    else if (a == "--dir") directory = v;
    else if (a == "--port-file") portFile = v;
    else if (a == "--host-name") options.hostNames.push_back(v);
    else if (a == "--port" && Number(v, 0, 65535, n)) options.port = static_cast<uint16_t>(n);
    else if (a == "--workers" && Number(v, 1, 256, n)) options.workers = static_cast<int>(n);
    else if (a == "--codepage" && Number(v, 0, 65535, n)) options.clientCodePage = static_cast<uint32_t>(n);
    else if (a == "--timeout-ms" && Number(v, 1, 3600000, n)) options.timeoutMs = static_cast<int>(n);
    else return Usage(std::string("'") + v + "' is not a value for " + a);
  }
  if (options.plugin.empty()) return Usage("--plugin is needed");
  // The plug-in is found from where we were started, before moving to the
  // pages' directory.
  if (options.plugin.find('/') != std::string::npos && options.plugin[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) options.plugin = std::string(cwd) + "/" + options.plugin;
  }
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    std::fprintf(stderr, "vtlweb: cannot change to %s: %s\n", directory.c_str(), std::strerror(errno));
    return 1;
  }

  WebHost host(options);
  std::string error;
  if (!host.Start(error)) {
    std::fprintf(stderr, "vtlweb: %s\n", error.c_str());
    return 1;
  }
  g_host = &host;
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (!portFile.empty()) {
    std::string tmp = portFile + ".tmp";
    std::ofstream(tmp) << host.Port() << "\n";
    std::rename(tmp.c_str(), portFile.c_str());
  }
  std::printf("vtlweb: serving \"%s\" (%s) on http://%s:%u/%s\n", host.LoadedPlugin().urlKey.c_str(),
              host.LoadedPlugin().description.c_str(), options.address.c_str(), host.Port(),
              host.LoadedPlugin().urlKey.c_str());
  std::fflush(stdout);
  host.Run();
  g_host = nullptr;
  return 0;
}
