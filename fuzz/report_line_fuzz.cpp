// A line of the event logger's analysis report as storcfg splits it into its
// five texts (the logger writes the file; any bytes may be in it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/eventlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, std::strlen(line.c_str()));
  ReportEntry entry{};
  if (SplitReportLine(line.c_str(), &entry)) {
    for (const auto& text : entry.texts)
      if (std::strlen(text) >= sizeof text) __builtin_trap();
  }
  return 0;
}
