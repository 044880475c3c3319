// What the page harnesses share: reply fields read from the input, and a
// page run whose every back-end request is answered with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "fuzz/replyfields.h"
#include "webcfg/pages/pages.h"
#include "webcfg/pages/tests/pagefixtures.h"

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

// The fields from `at` on (see LengthPrefixedFields), at most `most`.
inline void ReadFields(const uint8_t* data, size_t size, size_t at, size_t most = 8) {
  Fields() = LengthPrefixedFields(data, size, at, most);
}

// Dispatches the page of `query` with the replies read.
inline void RunPage(const std::string& query, uint32_t status) {
  Status() = status;
  SetInProcessRequests(Answer);
  DispatchQuery(query);
  SetInProcessRequests(nullptr);
  // What the input allocated is freed with it: libFuzzer runs an input
  // that leaves more allocations than it freed again, to look for a leak.
  std::vector<std::string>().swap(Fields());
}

}  // namespace pagefuzz
