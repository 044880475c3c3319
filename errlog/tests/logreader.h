// An independent reader of the event log file, written from the layout
// alone: it shares no code with the logger, so that a fault of the writer
// cannot hide behind the same fault in the reader. And a writer of bare
// layouts, a header and links, for the logs appends never leave.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

using Links = std::vector<std::pair<uint32_t, std::vector<uint32_t>>>;

// A log file of `size` bytes: a header and the links of records at their
// offsets; everything else is filler.
inline void WriteLayout(const std::string& path, const std::vector<uint32_t>& header, const Links& links,
                        size_t size) {
  std::string b(size, 'x');
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  for (size_t i = 0; i < header.size(); ++i) put(i * 4, header[i]);
  for (auto& [at, words] : links)
    for (size_t i = 0; i < words.size(); ++i) put(at + i * 4, words[i]);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
}

// A log whose records' links agree with their neighbours': its header (the
// high-water mark, oldest, newest and write position), its records'
// offsets chained oldest first, and the file's size.
struct Layout {
  std::vector<uint32_t> header;
  std::vector<uint32_t> chain;
  size_t size;

  void Write(const std::string& path) const {
    Links links;
    for (size_t k = 0; k < chain.size(); ++k)
      links.push_back({chain[k], {chain[(k + chain.size() - 1) % chain.size()], chain[(k + 1) % chain.size()]}});
    WriteLayout(path, header, links, size);
  }
};

}  // namespace logreader
