// The web host: loads a plug-in library, asks its service attributes,
// initialises it, listens, and hands every request whose URL key is the
// plug-in's to its page entry on a pool of worker threads, in a HostRequest,
// once the whole request has arrived (slow clients wait at the gate, not on a
// worker).
// The host owns each connection and closes it after the page entry returns.
// Of the other keys the host answers its own index ("/index") and main menu
// ("main"), which the pages' footer names, and pictures and help files; the
// rest is answered "404 Error".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/connectiongate.h"
#include "webcfg/framework/hostnames.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/tcpstream.h"

// A request's head as the host reads it and hands it on: nothing decoded.
struct RequestHead {
  std::string method;
  std::string path;
  std::vector<std::string> arguments;  // the query's items, then a form body's
  std::vector<std::string> headers;    // as received, without their line ends
  bool nulInPath = false;              // a NUL, or %00, which would cut a name

  bool HeadOnly() const { return method == "HEAD"; }
};

enum class HeadReading {
  kRead,
  kShort,    // the bytes (or the time) ended first
  kRefused,  // a bound broken, a Content-length refused, no request line
};

// Reads the request line, the header lines up to the line that ends the
// head (EndsHead, as the gate's framing ends it) and, with `withBody`, a
// form body: that of a method beginning with 'P' that is not multipart, of
// Content-length bytes.
HeadReading ReadRequestHead(std::istream& in, RequestHead& head, bool withBody = true);

// A worker's reading of a request the gate handed on: what the gate took out
// of the socket first, as it was sent, then the socket, all of it by
// `deadline` (steady clock, ms), however the client sends it. The body of a
// multipart request stays for the plug-in.
HeadReading ReadHandedRequest(tcpstreambuf& buffer, std::string taken, uint64_t deadline, RequestHead& head);

struct WebHostOptions {
  std::string plugin;               // path of the plug-in library
  std::string address = "127.0.0.1";
  uint16_t port = 8080;             // 0: the system chooses
  int workers = 4;
  uint32_t clientCodePage = 0;      // browsers' code page; 0: no conversion
  // A client's whole request at the gate, and the worker's reading of it;
  // each send of an answer.
  int timeoutMs = 30000;
  std::vector<std::string> hostNames;  // further names the host answers to
};

// The plug-in's exports and its service attributes.
struct Plugin {
  using AttributesFn = uint32_t (*)(uint32_t, uint32_t*, uint32_t*);
  using InitFn = uint32_t (*)(uint32_t*, uint32_t*);
  using HotFn = uint32_t (*)();
  using EntryFn = int32_t (*)(HostRequest*);

  void* library = nullptr;
  AttributesFn getServiceAttributes = nullptr;
  InitFn initWebDll = nullptr;
  HotFn hotLoading = nullptr;
  HotFn hotUnloading = nullptr;
  EntryFn entry = nullptr;
  std::string urlKey;
  std::string application;
  std::string entryName;
  std::string description;
};

class WebHost {
 public:
  explicit WebHost(WebHostOptions options);
  ~WebHost();
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Loads and initialises the plug-in and starts listening; false with a
  // message in `error` when any step fails.
  bool Start(std::string& error);
  uint16_t Port() const { return port_; }
  const Plugin& LoadedPlugin() const { return plugin_; }
  // Serves until Stop; then waits for the workers' requests to end.
  void Run();
  // Safe from a signal handler.
  void Stop();

 private:
  // A connection handed to a worker, with the rest of an answer that
  // could not be sent at once (empty: the request is to be served), and
  // the part of the request's head that the gate took out of the socket.
  struct Job {
    plat::SOCKET socket = plat::INVALID_SOCKET;
    std::string rest;
    std::string taken;
  };
  bool LoadPlugin(std::string& error);
  // Answers a request that is not the plug-in's (a small file or "404
  // Error") on the gate's own thread; false when a worker is to serve it,
  // with `rest` set when only the end of its answer is left to send.
  bool AnswerQuickly(plat::ClientRequest& request, std::string& rest);
  void Work();
  // Serves a request the gate handed on, read by `deadline` (steady
  // clock, ms).
  void Serve(plat::SOCKET socket, std::string taken, uint64_t deadline);

  WebHostOptions options_;
  Plugin plugin_;
  std::unique_ptr<plat::ConnectionGate> gate_;
  uint16_t port_ = 0;
  std::string hostName_;
  HostNames acceptedHosts_;
  CPMapping* localMapping_ = nullptr;
  CPMapping* clientMapping_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Job> pending_;
  std::vector<std::thread> workers_;
};
