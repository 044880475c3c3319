// A page through the web host and the plug-in (a stand-in adapter list of a
// full system's size, through the page context, dispatcher, page writer and
// element writers) beside the same host serving the same bytes as a static
// file, in one run: the ratio of the two medians is the framework's cost.
#include <benchmark/benchmark.h>

#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

namespace {

// kFile is the page's body saved as a static file by Hosts, so both benchmarks fetch the same
// bytes.
constexpr const char* kPage = "/ssa?pageid=0";
constexpr const char* kFile = "/ssa/gifs/page.gif";

// Returns an empty answer when the connection fails. With HTTP/1.0 the host closes the connection
// after its answer, so ReadUntilClosed gets it whole; MSG_NOSIGNAL keeps a closed socket from
// raising SIGPIPE.
std::string Fetch(uint16_t port, const char* path) {
  int s = testsupport::ConnectLoopback(port);
  if (s < 0) return "";
  std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = testsupport::ReadUntilClosed(s);
  close(s);
  return answer;
}

uint16_t StartHost(testsupport::ChildProcess& host, const std::string& dir, const char* plugin, const char* name) {
  std::string portFile = dir + "/" + name + ".port";
  // Port 0 lets the host pick a free port and write it into the port file.
  host.Start({VTLWEB_PATH, "--plugin", plugin, "--port", "0", "--port-file", portFile, "--dir", dir + "/site",
              "--workers", "4"},
             dir + "/" + name + ".log");
  testsupport::WaitFor([&] { return !testsupport::ReadFile(portFile).empty(); });
  std::string p = testsupport::ReadFile(portFile);
  // 0 when the port file is still empty after WaitFor.
  return p.empty() ? 0 : static_cast<uint16_t>(std::stoi(p));
}

struct Hosts {
  Hosts() {
    char tmpl[] = "/tmp/storpagesbenchXXXXXX";
    dir = mkdtemp(tmpl);
    // Set before either host starts, so both children inherit the temporary state directory.
    setenv("SSA_STATE_DIR", dir.c_str(), 1);
    mkdir((dir + "/site").c_str(), 0755);
    mkdir((dir + "/site/gifs").c_str(), 0755);
    // The page host is started first: its answer's body, the bytes after "\r\n\r\n", becomes
    // page.gif, and only then does the file host start on the same site directory.
    pagePort = StartHost(pages, dir, STORPAGESSTANDIN_PATH, "pages");
    std::string answer = Fetch(pagePort, kPage);
    size_t body = answer.find("\r\n\r\n");
    if (body != std::string::npos) {
      pageBytes = answer.size() - body - 4;
      testsupport::WriteFile(dir + "/site/gifs/page.gif", answer.substr(body + 4));
    }
    filePort = StartHost(files, dir, TEST_PLUGIN_PATH, "files");
  }
  ~Hosts() {
    if (pages.Running()) pages.Stop();
    if (files.Running()) files.Stop();
    testsupport::RemoveTree(dir);
  }
  std::string dir;
  testsupport::ChildProcess pages, files;
  uint16_t pagePort = 0, filePort = 0;
  size_t pageBytes = 0;
};

// A function-local static: the hosts start on first use and are stopped at program exit.
Hosts& TheHosts() {
  static Hosts hosts;
  return hosts;
}

void Run(benchmark::State& state, uint16_t port, const char* path) {
  size_t want = TheHosts().pageBytes;
  // A page under 4096 bytes or a short first answer means a host is not serving the full page; the
  // benchmark is skipped rather than timing errors.
  if (want < 4096 || Fetch(port, path).size() < want) {
    state.SkipWithError("no full page");
    return;
  }
  for (auto _ : state) {
    if (Fetch(port, path).size() < want) {
      state.SkipWithError("short answer");
      break;
    }
  }
  state.counters["page_bytes"] = static_cast<double>(want);
  // One item per fetched page, so items per second compare directly between the two benchmarks.
  state.SetItemsProcessed(state.iterations());
}

void BM_PageThroughPlugin(benchmark::State& state) { Run(state, TheHosts().pagePort, kPage); }
void BM_PageThroughPlugin_Baseline(benchmark::State& state) { Run(state, TheHosts().filePort, kFile); }

}  // namespace

BENCHMARK(BM_PageThroughPlugin)->UseRealTime();
BENCHMARK(BM_PageThroughPlugin_Baseline)->UseRealTime();
BENCHMARK_MAIN();
