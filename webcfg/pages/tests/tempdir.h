// A fresh directory that is the working directory while the object lives:
// the pages look there for help files, dump files and ssalink.txt.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/testsupport/testsupport.h"

struct InTempDir {
  InTempDir() {
    if (getcwd(old, sizeof old) == nullptr) old[0] = '\0';
    if (chdir(dir.path().c_str()) != 0) ADD_FAILURE() << "cannot change to " << dir.path();
  }
  ~InTempDir() {
    if (old[0] != '\0' && chdir(old) != 0) ADD_FAILURE() << "cannot change back to " << old;
  }
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;
  void Write(const std::string& name, const std::string& content) const {
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) mkdir((dir.path() + "/" + name.substr(0, slash)).c_str(), 0755);
    testsupport::WriteFile(dir.path() + "/" + name, content);
  }
  testsupport::TempStateDir dir;
  char old[4096];
};
