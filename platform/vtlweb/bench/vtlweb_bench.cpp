// A small static answer through the web host, beside the same bytes served
// by nginx on this machine in the same run: requests per second (one client,
// and four at once) and the time of one request, each as a ratio against the
// nginx baseline.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

namespace {

constexpr const char* kNginx = "/usr/sbin/nginx";
constexpr const char* kPath = "/ssa/gifs/small.gif";

uint16_t FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool Answers(uint16_t port);

// Both servers with the same file, for the whole run.
struct Servers {
  Servers() {
    char tmpl[] = "/tmp/vtlwebbenchXXXXXX";
    dir = mkdtemp(tmpl);
    chmod(dir.c_str(), 0755);
    std::string site = dir + "/ssa";
    mkdir(site.c_str(), 0755);
    mkdir((site + "/gifs").c_str(), 0755);
    std::string gif = "GIF89a" + std::string(1018, '\x55');  // 1 KiB
    testsupport::WriteFile(site + "/gifs/small.gif", gif);

    std::string portFile = dir + "/vtlweb.port";
    host.Start({VTLWEB_PATH, "--plugin", TEST_PLUGIN_PATH, "--port", "0", "--port-file", portFile, "--dir", site,
                "--workers", "4"},
               dir + "/vtlweb.log");
    testsupport::WaitFor([&] { return !testsupport::ReadFile(portFile).empty(); });
    std::string p = testsupport::ReadFile(portFile);
    hostPort = p.empty() ? 0 : static_cast<uint16_t>(std::stoi(p));

    if (access(kNginx, X_OK) == 0) {
      nginxPort = FreePort();
      std::ofstream conf(dir + "/nginx.conf");
      conf << "worker_processes 1;\n"
           << "pid " << dir << "/nginx.pid;\n"
           << "error_log " << dir << "/nginx.err;\n"
           << "events { worker_connections 256; }\n"
           << "http {\n  access_log off;\n  default_type image/gif;\n"
           << "  client_body_temp_path " << dir << "/tmp;\n"
           << "  server {\n    listen 127.0.0.1:" << nginxPort << ";\n    root " << dir << ";\n  }\n}\n";
      conf.close();
      nginx.Start({kNginx, "-p", dir, "-c", dir + "/nginx.conf", "-g", "daemon off;"}, dir + "/nginx.log");
      testsupport::WaitFor([&] { return Answers(nginxPort); }, 5000);
    }
  }
  ~Servers() {
    if (host.Running()) host.Stop();
    if (nginx.Running()) nginx.Stop(SIGQUIT);
    testsupport::RemoveTree(dir);
  }
  std::string dir;
  testsupport::ChildProcess host, nginx;
  uint16_t hostPort = 0;
  uint16_t nginxPort = 0;
};

Servers& TheServers() {
  static Servers servers;
  return servers;
}

// One HTTP/1.0 request; the number of bytes of the answer, 0 on failure.
size_t Fetch(uint16_t port) {
  int s = testsupport::ConnectLoopback(port);
  if (s < 0) return 0;
  // The Host names the port: the host refuses a name it does not answer to.
  const std::string request =
      std::string("GET ") + kPath + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  size_t total = testsupport::ReadUntilClosed(s).size();
  close(s);
  return total;
}

bool Answers(uint16_t port) { return port != 0 && Fetch(port) > 1024; }

void Run(benchmark::State& state, uint16_t port) {
  if (!Answers(port)) {
    state.SkipWithError("server not answering");
    return;
  }
  for (auto _ : state) {
    if (Fetch(port) <= 1024) {
      state.SkipWithError("short answer");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_StaticAnswer(benchmark::State& state) { Run(state, TheServers().hostPort); }
void BM_StaticAnswer_Baseline(benchmark::State& state) { Run(state, TheServers().nginxPort); }

}  // namespace

BENCHMARK(BM_StaticAnswer)->UseRealTime();
BENCHMARK(BM_StaticAnswer_Baseline)->UseRealTime();
BENCHMARK(BM_StaticAnswer)->UseRealTime()->Threads(4);
BENCHMARK(BM_StaticAnswer_Baseline)->UseRealTime()->Threads(4);

BENCHMARK_MAIN();
