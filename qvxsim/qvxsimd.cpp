// qvxsimd: serves the simulated SSA adapters to the programs of this host.
// Each SCSI port of the hardware description is a socket in the state
// directory; a control socket takes the commands of qvxsimctl.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "control.h"
#include "engine.h"
#include "serving.h"
#include "platform/device.h"
#include "platform/registry.h"
#include "platform/statedir.h"
#include "platform/unixsock.h"

#ifndef QVXSIM_DEFAULT_HARDWARE
#define QVXSIM_DEFAULT_HARDWARE "default.hw"
#endif

namespace {

// The one engine shared by every serving thread; the serving code calls it from many threads at
// once.
qvxsim::Engine g_engine;
// An eventfd. Each RequestStop adds to its counter, which makes it readable, and the poll loop
// stops on that.
int g_stopFd = -1;
// Stays -1 in the foreground, where no starting process waits.
int g_readyFd = -1;  // tells the starting process that the daemon serves
std::mutex g_connMu;
// The sockets of live client threads, so that stopping can shut them down; guarded by g_connMu.
std::set<int> g_connections;
// Only the accept loop changes this. The pre-increment there gives the first client 1.
uint64_t g_clients = 0;  // the number of the last client connection, from 1

void Track(int fd, bool add) {
  std::lock_guard<std::mutex> l(g_connMu);
  if (add)
    g_connections.insert(fd);
  else
    g_connections.erase(fd);
}

// Called from the signal thread and from control threads.
void RequestStop() {
  uint64_t one = 1;
  if (write(g_stopFd, &one, sizeof one) < 0) {
  }
}

void ServePort(int fd, int port, uint64_t client) {
  qvxsim::ServePortStream(g_engine, fd, port, client);
  // Dropped from the set before close, so the stop path never shuts down a descriptor number that
  // accept may already have reused.
  Track(fd, false);
  close(fd);
}

void ServeControl(int fd) {
  qvxsim::ServeControlStream(g_engine, fd, RequestStop);
  Track(fd, false);
  close(fd);
}

struct Listener {
  int fd;
  int port;  // -1: the control socket
  std::string path;
};

// The socket of every SSA port and the control socket.
bool Listen(std::vector<Listener>& listeners) {
  // Only ports whose driver is "qvxssa" get a socket. The control socket goes last, which is why
  // the banner counts size() - 1 ports.
  std::vector<std::pair<std::string, int>> wanted;
  for (auto& p : g_engine.world().ports)
    if (p.driver == "qvxssa") wanted.emplace_back(plat::PortSocketPath(p.number), p.number);
  wanted.emplace_back(qvxsim::ControlSocketPath(), -1);
  for (auto& [path, port] : wanted) {
    int fd = plat::ListenUnix(path);
    if (fd < 0) {
      const int e = errno;
      std::fprintf(stderr, "qvxsimd: cannot listen at %s: %s\n", path.c_str(), std::strerror(e));
      if (e == ENAMETOOLONG)
        std::fprintf(stderr, "qvxsimd: a socket name has at most %zu characters; choose a shorter SSA_STATE_DIR\n",
                     plat::MaxSocketPath());
      // Sockets opened before the failure stay in `listeners` for the caller's Unlisten.
      return false;
    }
    listeners.push_back({fd, port, path});
  }
  return true;
}

void Unlisten(std::vector<Listener>& listeners) {
  for (auto& l : listeners) {
    close(l.fd);
    unlink(l.path.c_str());
  }
  listeners.clear();
}

int Usage(const std::string& why) {
  std::fprintf(stderr, "qvxsimd: %s\n", why.c_str());
  std::fprintf(stderr,
               "usage: qvxsimd [--hardware FILE] [--background]\n"
               "Serves the simulated SSA adapters; the state directory is $SSA_STATE_DIR.\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string hardware = QVXSIM_DEFAULT_HARDWARE;
  bool background = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--hardware" && i + 1 < argc)
      hardware = argv[++i];
    else if (a == "--background")
      background = true;
    else
      return Usage(a == "--hardware" ? "--hardware needs a file" : "unknown option '" + a + "'");
  }
  if (!plat::RequireStateDir("qvxsimd")) return 2;
  plat::ExitIfRegistryDamaged("qvxsimd");
  std::string why;
  // An answer to ping means another daemon owns this state directory, so nothing is touched.
  if (qvxsim::SendControl("ping", why)) {
    std::fprintf(stderr, "qvxsimd: a simulator already runs for %s\n", plat::StateDir().c_str());
    return 1;
  }
  std::string error;
  if (!g_engine.LoadFile(hardware, error)) {
    std::fprintf(stderr, "qvxsimd: %s: %s\n", hardware.c_str(), error.c_str());
    return 1;
  }
  if (!plat::EnsureStateDir("dev") || !plat::EnsureStateDir("qvxsim")) {
    std::fprintf(stderr, "qvxsimd: cannot create %s: %s\n", plat::StateDir().c_str(), std::strerror(errno));
    return 1;
  }
  // The result is ignored; the queue still works without the file.
  g_engine.queue().Persist(plat::ProxyQueueNumberPath());
  if (!g_engine.PersistConfig(plat::StatePath("qvxsim/configuration"), error)) {
    std::fprintf(stderr, "qvxsimd: %s\n", error.c_str());
    return 1;
  }

  // Everything that can fail is done here, in the foreground, so that a start
  // in the background still reports why it did not come up.
  std::vector<Listener> listeners;
  if (!Listen(listeners)) {
    Unlisten(listeners);
    return 1;
  }
  if (!g_engine.WriteDeviceMap(&error)) {
    std::fprintf(stderr, "qvxsimd: cannot write the SCSI device map: %s\n", error.c_str());
    g_engine.RemoveDeviceMap();
    Unlisten(listeners);
    return 1;
  }
  if (!g_engine.InstallDriver(&error)) {
    std::fprintf(stderr, "qvxsimd: cannot install the driver image: %s\n", error.c_str());
    g_engine.RemoveDeviceMap();
    Unlisten(listeners);
    return 1;
  }

  if (background) {
    int readyPipe[2] = {-1, -1};
    if (pipe(readyPipe) != 0) {
      std::perror("qvxsimd: pipe");
      return 1;
    }
    pid_t pid = fork();
    if (pid < 0) {
      std::perror("qvxsimd: fork");
      return 1;
    }
    if (pid > 0) {
      // The daemon says when it serves; the listeners are its own now.
      close(readyPipe[1]);
      char ok = 0;
      ssize_t n = read(readyPipe[0], &ok, 1);
      if (n == 1 && ok == 1) return 0;
      std::fprintf(stderr, "qvxsimd: the daemon ended at its start; see %s\n",
                   plat::StatePath("qvxsim/qvxsimd.log").c_str());
      return 1;
    }
    close(readyPipe[0]);
    g_readyFd = readyPipe[1];
    // Detaches from the terminal. Stdin becomes /dev/null and stdout and stderr append to the log.
    setsid();
    std::string log = plat::StatePath("qvxsim/qvxsimd.log");
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    int devnull = open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
  }

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  // Blocked before any thread starts, so every thread inherits the mask and only the sigwait
  // thread takes these signals.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a departed client then fails with an error instead of ending the daemon.
  std::signal(SIGPIPE, SIG_IGN);
  g_stopFd = eventfd(0, EFD_CLOEXEC);

  std::string pidFile = plat::StatePath("qvxsim/qvxsimd.pid");
  if (FILE* f = std::fopen(pidFile.c_str(), "w")) {
    std::fprintf(f, "%d\n", getpid());
    std::fclose(f);
  }

  std::thread([signals] {
    int sig = 0;
    sigwait(&signals, &sig);
    RequestStop();
  }).detach();

  std::printf("qvxsimd: serving %zu port(s) for %s\n", listeners.size() - 1, plat::StateDir().c_str());
  std::fflush(stdout);
  // Sent only after the banner, so the parent returns 0 once the daemon is about to serve.
  if (g_readyFd >= 0) {
    char ok = 1;
    if (write(g_readyFd, &ok, 1) < 0) {
    }
    close(g_readyFd);
  }

  std::vector<pollfd> fds;
  // Entry i of fds is listener i; the stop eventfd is the last entry.
  for (auto& l : listeners) fds.push_back({l.fd, POLLIN, 0});
  fds.push_back({g_stopFd, POLLIN, 0});
  for (;;) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Stop is checked before accepting, so connections still pending are not served.
    if (fds.back().revents) break;
    for (size_t i = 0; i < listeners.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      int c = plat::AcceptAllowed(listeners[i].fd);
      if (c < 0) continue;
      Track(c, true);
      int port = listeners[i].port;
      if (port >= 0)
        std::thread(ServePort, c, port, ++g_clients).detach();
      else
        std::thread(ServeControl, c).detach();
    }
  }

  Unlisten(listeners);
  g_engine.RemoveDeviceMap();
  unlink(pidFile.c_str());
  {
    std::lock_guard<std::mutex> l(g_connMu);
    // Shutting the sockets down makes the blocked reads in the serving threads return.
    for (int fd : g_connections) shutdown(fd, SHUT_RDWR);
  }
  std::printf("qvxsimd: stopped\n");
  std::fflush(stdout);
  // _Exit ends the process without waiting for the detached threads or running static destructors
  // such as the engine's.
  std::_Exit(0);
}
