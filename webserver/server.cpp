#include "webserver/server.h"

#include <cstring>
#include <new>
#include <unistd.h>

#include "platform/tcpconn.h"
#include "webcfg/framework/exthttp.h"
#include "webcfg/framework/http.h"
#include "webcfg/framework/storpages.h"
#include "webcfg/framework/tcpstream.h"
#include "webserver/security.h"

namespace web {

namespace {

constexpr const char* kUrlKey = "ssa";
constexpr const char* kModuleName = "STORPAGES.WEB";
constexpr size_t kNameBuffer = 256;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

uint32_t HandleSsaRequest(ExtNHttp& stream, Security& security, plat::HMODULE* module) {
  uint32_t result;
  {
    StorPages page(security, module, &stream);
    result = page.DispatchSecurePage();
  }
  security.EndRequest();
  return result;
}

}  // namespace

std::string StaticFileName(const char* path) {
  std::string text = path ? path : "";
  while (!text.empty() && text[0] == '/') text.erase(0, 1);
  if (text.empty()) return "";
  std::string name;
  if (Contains(text, ".gif")) name = Contains(text, "gifs/") ? text : "gifs/" + text;
  else if (Contains(text, ".htm")) name = Contains(text, "help/") ? text : "help/" + text;
  else return "";
  // Only a plain name in gifs/ or help/: no other folder, no way out of it.
  if (name.size() >= kNameBuffer || name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
    return "";
  const size_t slash = name.find('/');
  if (name.find('/', slash + 1) != std::string::npos) return "";
  const std::string folder = name.substr(0, slash);
  if (folder != "gifs" && folder != "help") return "";
  const std::string file = name.substr(slash + 1);
  if (file.empty() || file[0] == '.') return "";
  for (char c : file)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return "";
  return name;
}

void DispatchRequest(ExtNHttp& stream, Security& security, plat::HMODULE* module) {
  if (stream.Refused() || stream.ComponentCount() == 0) return;
  const char* first = stream.Component(0);
  if (first == nullptr || *first == '\0') return;
  if (std::strcmp(first, kUrlKey) == 0) {
    HandleSsaRequest(stream, security, module);
    return;
  }
  if (stream.Method() == nullptr || (std::strcmp(stream.Method(), "GET") != 0 && !stream.HeadOnly())) return;
  // Every browser asks for the site's icon with each page it shows: there
  // is none, and it is told so rather than left with a closed connection.
  if (std::strcmp(stream.Path(), "/favicon.ico") == 0) {
    stream << SimpleAnswer("404 Not Found", "Not found", "Not found");
    stream.flush();
    return;
  }
  const std::string name = StaticFileName(stream.Path());
  if (!name.empty()) stream.SendFile(name);
}

WebServer::WebServer(const ServerParameters& parameters, Security& security)
    : parameters_(parameters), hosts_(parameters.hostNames), security_(security) {}

bool WebServer::Open(std::string& error) {
  module_ = plat::GetModuleHandleA(kModuleName);
  // Answers to a client that stops reading give up after the request time.
  plat::SetTcpTimeout(static_cast<int>(parameters_.requestSeconds * 1000));
  plat::GateOptions options;
  options.address = parameters_.bindAddress;
  options.port = parameters_.port;
  options.requestMs = parameters_.requestSeconds * 1000;
  options.frame = FrameRequest;
  options.maxRequest = kMaxRequestBytes;
  gate_ = std::make_unique<plat::ConnectionGate>(options);
  if (!gate_->Valid()) {
    error = std::string("cannot listen on port ") + std::to_string(parameters_.port) + ": " +
            std::strerror(gate_->Error());
    return false;
  }
  return true;
}

void WebServer::Answer(plat::ClientRequest& request) {
  try {
    const uint32_t local = gate_->LocalAddress(request.socket);
    auto buffer = std::make_unique<tcpstreambuf>(request.socket);
    request.socket = plat::INVALID_SOCKET;  // the buffer closes it
    // The gate finishes the close, so that this thread never waits for a
    // client to read the end of its answer.
    buffer->SetCloser([this](plat::SOCKET s) { gate_->Close(s); });
    buffer->Prepend(std::move(request.bytes));
    security_.SetClientAddress(request.peer);
    ExtNHttp stream(std::move(buffer), kServerPageFlags);
    // The stream sends the head alone of what is written for a HEAD request.
    if (!stream.Refused() && stream.BadRequest()) {
      stream << BadRequestAnswer();
      stream.flush();
    } else if (!stream.Refused() && !hosts_.Accepts(stream.HostValue(), local, Port())) {
      stream << MisdirectedAnswer();
      stream.flush();
    } else {
      try {
        DispatchRequest(stream, security_, &module_);
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        // Whatever a page throws ends that page only: the client learns that
        // it failed and the server goes on with the next request.
        security_.EndRequest();
        stream.WritePageFailure();
      }
    }
  } catch (const std::bad_alloc&) {
    // Only this connection is lost: a page or URL text that cannot be copied
    // ends this request, not the server that every user's pages run in.
    security_.EndRequest();
  }
  if (request.socket != plat::INVALID_SOCKET) gate_->Close(request.socket);
}

void WebServer::Serve() {
  plat::ClientRequest request;
  while (!stopping_ && gate_ && gate_->Next(request)) Answer(request);
}

void WebServer::Stop() {
  stopping_ = true;
  if (gate_) gate_->Stop();
}

}  // namespace web
