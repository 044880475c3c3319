// The values of the web host's request that the pages' helpers need without
// holding the request object: the host name and port, the two code-page
// mappings (server's and browser's), and the server name and port used when a
// request has no Host header.
//
// The host may serve several requests at once on different threads, so these
// belong to the request being served on the calling thread rather than to the
// process: a request built from the host's record makes its values current
// for its thread until it ends.
#pragma once

#include <cstdint>

struct CPMapping;

struct RequestValues {
  const char* hostName = nullptr;
  int32_t port = 0;
  CPMapping* localMapping = nullptr;
  CPMapping* clientMapping = nullptr;
  const char* serverName = nullptr;
  int32_t serverPort = 0;

  // Code-page conversion applies only when both mappings are set.
  bool Converts() const { return localMapping != nullptr && clientMapping != nullptr; }
};

// The values of the request served on this thread; all empty when none.
const RequestValues& CurrentRequestValues();

// Makes `values` current for this thread while it lives; the previous ones
// come back when it ends. `values` must outlive it.
class CurrentRequestScope {
 public:
  explicit CurrentRequestScope(const RequestValues* values);
  ~CurrentRequestScope();
  CurrentRequestScope(const CurrentRequestScope&) = delete;
  CurrentRequestScope& operator=(const CurrentRequestScope&) = delete;

 private:
  const RequestValues* previous_;
};
