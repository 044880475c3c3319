// What the storbase benchmarks share: storbase started beside the simulator
// the benchmark runs, ready once its IPC node answers.
#pragma once

#include <cstddef>
#include <string>

#include "appfw/ipcapplication.h"
#include "platform/statedir.h"
#include "platform/testsupport/testsupport.h"
#include "qvxsim/testing/simdaemon.h"

inline bool StartStorBase(testsupport::ChildProcess& storbase) {
  return storbase.Start({STORBASE_PATH}, plat::StatePath("storbase.log")) &&
         testsupport::WaitFor([] { return ServiceNodeExists("StorBase") != 0; });
}
