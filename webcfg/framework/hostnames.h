// The names a web server answers to. A request whose Host header names
// anything else is refused: a page of another site whose own name has been
// pointed at this server's address (DNS rebinding) would otherwise be of the
// same origin as the pages and could read and drive them from a browser on
// this machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class HostNames {
 public:
  // `names`: further names the administrator gives the server (without a
  // port).
  explicit HostNames(std::vector<std::string> names = {});

  // Whether a Host header value (null: a request without one, as HTTP/1.0
  // allows) names this server on the connection that brought it: the
  // connection's own address (`localAddress`, first byte most significant)
  // or one of the given names, "localhost" too on a loopback address, each
  // with the server's `port` (none stands for 80).
  bool Accepts(const char* host, uint32_t localAddress, uint16_t port) const;

  // The names in a setting: separated by blanks or commas.
  static std::vector<std::string> Split(const std::string& setting);

 private:
  std::vector<std::string> names_;
};

// The address (first byte most significant) that a connected socket was
// reached on; 0 when it cannot be told.
uint32_t LocalAddressOf(int socket);
