// The view request (records on one side of a time bound as readable text)
// and the fix request (marks a device's records fixed, so that the analysis
// no longer counts them).
#pragma once

#include <cstdint>
#include <string>

#include "logresult.h"

struct ViewRequest {
  uint32_t bound = 0;     // seconds since 1970
  int32_t direction = 0;  // 1: at or after, oldest first; 0: at or before, newest first
  std::string outputFile;
};

LogResult ViewLog(const ViewRequest& request);
LogResult MarkDeviceFixed(const char serial[15]);
