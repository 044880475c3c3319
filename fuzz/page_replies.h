// What the page harnesses share: reply fields read from the input, and a
// page run whose every back-end request is answered with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "webcfg/pagefunctions.h"
#include "webcfg/tests/pagefixtures.h"

namespace pagefuzz {

inline std::vector<std::string>& Fields() {
  static std::vector<std::string> fields;
  return fields;
}
inline uint32_t& Status() {
  static uint32_t status = 0;
  return status;
}

inline void Answer(IpcMessage* m) {
  for (const std::string& f : Fields()) m->AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
  m->SetStatus(Status());
}

// Fields from `at` on: a 2-byte length (least significant first), then that
// many bytes; at most 8.
inline void ReadFields(const uint8_t* data, size_t size, size_t at) {
  Fields().clear();
  while (at + 2 <= size && Fields().size() < 8) {
    size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    Fields().emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
}

// Dispatches the page of `query` with the replies read.
inline void RunPage(const std::string& query, uint32_t status) {
  Status() = status;
  SetInProcessRequests(Answer);
  PageRun run(GetRequest("/ssa?" + query));
  run.page.DispatchPage();
  run.Finish();
  SetInProcessRequests(nullptr);
}

}  // namespace pagefuzz
