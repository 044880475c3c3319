// A stand-in for the alert command ALRMSEND, put first on PATH for the
// lifetime of the object: each call appends its arguments to a file, one a
// line, and exits with the chosen code.
#pragma once

#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "platform/testsupport/testsupport.h"

namespace errlogtest {

class AlrmsendStandIn {
 public:
  AlrmsendStandIn(const std::string& dir, int exitCode = 0) : argsFile(dir + "/alrmsend.args") {
    std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0755);
    testsupport::WriteFile(bin + "/ALRMSEND", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" +
                                                  argsFile + "'\nexit " + std::to_string(exitCode) + "\n");
    chmod((bin + "/ALRMSEND").c_str(), 0755);
    const char* path = std::getenv("PATH");
    saved_ = path ? path : "";
    setenv("PATH", (bin + ":" + saved_).c_str(), 1);
  }
  ~AlrmsendStandIn() { setenv("PATH", saved_.c_str(), 1); }
  AlrmsendStandIn(const AlrmsendStandIn&) = delete;
  AlrmsendStandIn& operator=(const AlrmsendStandIn&) = delete;

  std::string Calls() const { return testsupport::ReadFile(argsFile); }
  const std::string argsFile;

 private:
  std::string saved_;
};

}  // namespace errlogtest
