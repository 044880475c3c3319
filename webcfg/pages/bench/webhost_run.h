// What the page benchmarks share: the web host with a plug-in started for a
// benchmark, and one page fetched from it over loopback.
#pragma once

#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

// The whole answer (head and body) of GET `path`; "" when nothing answers.
inline std::string Fetch(uint16_t port, const char* path) {
  int s = testsupport::ConnectLoopback(port);
  if (s < 0) return "";
  // The Host names the port: the host refuses a name it does not answer to.
  std::string request = std::string("GET ") + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = testsupport::ReadUntilClosed(s);
  close(s);
  return answer;
}

// The host with `plugin`, serving the directory `site`, its port and log
// named by `name` in `dir`; the port it listens on, 0 when it did not start.
inline uint16_t StartHost(testsupport::ChildProcess& host, const std::string& dir, const std::string& site,
                          const char* plugin, const char* name) {
  std::string portFile = dir + "/" + name + ".port";
  host.Start({VTLWEB_PATH, "--plugin", plugin, "--port", "0", "--port-file", portFile, "--dir", site, "--workers", "4"},
             dir + "/" + name + ".log");
  testsupport::WaitFor([&] { return !testsupport::ReadFile(portFile).empty(); });
  std::string p = testsupport::ReadFile(portFile);
  return p.empty() ? 0 : static_cast<uint16_t>(std::stoi(p));
}
