// A page through the web host and the plug-in (a stand-in adapter list of a
// full system's size, through the page context, dispatcher, page writer and
// element writers) beside the same host serving the same bytes as a static
// file, in one run: the ratio of the two medians is the framework's cost.
#include <benchmark/benchmark.h>

#include <string>
#include <sys/stat.h>

#include "platform/testsupport/testsupport.h"
#include "webcfg/pages/bench/webhost_run.h"

namespace {

constexpr const char* kPage = "/ssa?pageid=0";
constexpr const char* kFile = "/ssa/gifs/page.gif";

struct Hosts {
  Hosts() {
    char tmpl[] = "/tmp/storpagesbenchXXXXXX";
    dir = mkdtemp(tmpl);
    setenv("SSA_STATE_DIR", dir.c_str(), 1);
    mkdir((dir + "/site").c_str(), 0755);
    mkdir((dir + "/site/gifs").c_str(), 0755);
    pagePort = StartHost(pages, dir, dir + "/site", STORPAGESSTANDIN_PATH, "pages");
    std::string answer = Fetch(pagePort, kPage);
    size_t body = answer.find("\r\n\r\n");
    if (body != std::string::npos) {
      pageBytes = answer.size() - body - 4;
      testsupport::WriteFile(dir + "/site/gifs/page.gif", answer.substr(body + 4));
    }
    filePort = StartHost(files, dir, dir + "/site", TEST_PLUGIN_PATH, "files");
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

Hosts& TheHosts() {
  static Hosts hosts;
  return hosts;
}

void Run(benchmark::State& state, uint16_t port, const char* path) {
  size_t want = TheHosts().pageBytes;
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
  state.SetItemsProcessed(state.iterations());
}

void BM_PageThroughPlugin(benchmark::State& state) { Run(state, TheHosts().pagePort, kPage); }
void BM_PageThroughPlugin_Baseline(benchmark::State& state) { Run(state, TheHosts().filePort, kFile); }

}  // namespace

BENCHMARK(BM_PageThroughPlugin)->UseRealTime();
BENCHMARK(BM_PageThroughPlugin_Baseline)->UseRealTime();
