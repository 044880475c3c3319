// An independent reader of the event log file, written from the layout
// alone: it shares no code with the logger, so that a fault of the writer
// cannot hide behind the same fault in the reader.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace logreader {

inline uint32_t U32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0xFFFFFFFF;
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

struct Log {
  bool ok = false;
  std::string why;
  uint32_t hwm = 0, oldest = 0, newest = 0, wp = 0;
  std::vector<uint32_t> offsets;        // oldest first
  std::vector<std::string> records;     // their data
};

// Reads the file and walks the circle from the oldest record, checking every
// link both ways.
inline Log Read(const std::string& path) {
  Log log;
  std::ifstream in(path, std::ios::binary);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 16) {
    log.why = "no header";
    return log;
  }
  log.hwm = U32(b, 0);
  log.oldest = U32(b, 4);
  log.newest = U32(b, 8);
  log.wp = U32(b, 12);
  if (log.hwm == 16) {
    log.ok = true;
    return log;
  }
  if (log.hwm > b.size()) {
    log.why = "file shorter than the high-water mark";
    return log;
  }
  uint32_t cur = log.oldest, expectPrev = log.newest;
  for (size_t n = 0; n < b.size(); ++n) {
    uint32_t prev = U32(b, cur), next = U32(b, cur + 4);
    if (prev != expectPrev) {
      log.why = "previous link of " + std::to_string(cur) + " is " + std::to_string(prev);
      return log;
    }
    uint32_t end = cur < next ? ((log.wp > cur && log.wp < next) ? log.wp : next) : log.hwm;
    if (end <= cur + 8 || end > log.hwm) {
      log.why = "bad length at " + std::to_string(cur);
      return log;
    }
    log.offsets.push_back(cur);
    log.records.push_back(b.substr(cur + 8, end - cur - 8));
    if (cur == log.newest) {
      if (next != log.oldest) {
        log.why = "the newest does not lead to the oldest";
        return log;
      }
      log.ok = true;
      return log;
    }
    expectPrev = cur;
    cur = next;
  }
  log.why = "the chain does not close";
  return log;
}

}  // namespace logreader
