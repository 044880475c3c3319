// The web server's serving loop: one thread takes one complete request at a
// time from the connection layer, logs it in and answers it: the pages under
// the URL key "ssa", pictures from gifs/ and help files from help/ of the
// application directory. A request whose Host names another server is
// refused; anything else gets no answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/connectiongate.h"
#include "platform/modules.h"
#include "webcfg/framework/hostnames.h"
#include "webserver/parameters.h"

class ExtNHttp;

namespace web {

class Security;

// The page-writer flags of the server's answers: the button bar and message
// lines, no footer.
constexpr uint8_t kServerPageFlags = 13;

// Answers one request on its stream.
void DispatchRequest(ExtNHttp& stream, Security& security, plat::HMODULE* module);
// The file a picture or help path names (after the 8.3 cut is applied by
// the sender); empty when the path may name no file.
std::string StaticFileName(const char* path);

class WebServer {
 public:
  WebServer(const ServerParameters& parameters, Security& security);
  // Listens; false with the reason when the port cannot be had.
  bool Open(std::string& error);
  uint16_t Port() const { return gate_ ? gate_->Port() : 0; }
  // Serves until Stop, one request after another.
  void Serve();
  // From any thread: the request in hand is finished, then Serve returns.
  void Stop();
  // Answers one request whose bytes have arrived.
  void Answer(plat::ClientRequest& request);

 private:
  ServerParameters parameters_;
  HostNames hosts_;
  Security& security_;
  plat::HMODULE module_ = nullptr;
  std::unique_ptr<plat::ConnectionGate> gate_;
  std::atomic<bool> stopping_{false};
};

}  // namespace web
