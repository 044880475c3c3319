// The event logger's analysis report as storcfg reads it: one line split
// into its five texts and its SRN with the place after it, and the whole input as the report file, read into
// storcfg's list of entries and searched for an adapter's first entry (the
// logger writes the file; any bytes may be in it).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "config/eventlog.h"
#include "config/queue.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.substr(0, std::strlen(line.c_str()));
  ReportEntry entry{};
  if (SplitReportLine(line.c_str(), &entry)) {
    for (const auto& text : entry.texts)
      if (std::strlen(text) >= sizeof text) __builtin_trap();
    // The SRN and the place the logger adds after it, as a report row shows
    // them: the SRN ends at the first '|'.
    std::string place;
    if (ReportSrn(entry, &place).find('|') != std::string::npos) __builtin_trap();
  }

  fuzz::Scratch scratch;
  const std::string file = scratch.Write("report", data, size);
  ReportList list{};
  Que_Init(&list.queue);
  ReadReportFile(file.c_str(), &list);
  int32_t count = 0;
  for (QUE* q = Que_First(&list.queue); q && q != &list.queue; q = Que_Next(q)) ++count;
  if (count != list.count) __builtin_trap();
  EmptyReportList(&list);
  std::string first;
  ReportEntriesOfDevice("S0712011", file.c_str(), &first);
  return 0;
}
