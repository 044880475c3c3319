// A stand-in back-end for the page tests: it records every request the
// pages send and answers each by its request code from recorded replies.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "pagefixtures.h"

namespace recorded {

using Bytes = std::vector<uint8_t>;
using Reply = std::function<uint32_t(IpcMessage&)>;

struct Sent {
  uint32_t code;
  std::vector<Bytes> fields;
};

inline std::vector<Sent>& SentRequests() {
  static std::vector<Sent> sent;
  return sent;
}
inline std::map<uint32_t, Reply>& Replies() {
  static std::map<uint32_t, Reply> replies;
  return replies;
}

inline void Answer(IpcMessage* m) {
  Sent sent{m->Code(), {}};
  for (uint32_t i = 0; i < m->ParamCount(); ++i) {
    const auto* p = static_cast<const uint8_t*>(m->Param(i));
    sent.fields.emplace_back(p, p + m->ParamSize(i));
  }
  SentRequests().push_back(sent);
  auto it = Replies().find(m->Code());
  m->SetStatus(it == Replies().end() ? kIpcNoReply : it->second(*m));
}

inline void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A reply of these fields with status 0.
inline Reply Fields(std::vector<Bytes> fields) {
  return [fields](IpcMessage& m) {
    for (const Bytes& f : fields) m.AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
    return 0u;
  };
}

// A failure with its 12-byte status record.
inline Reply Failure(uint32_t code) {
  return [code](IpcMessage& m) {
    Bytes b;
    U32(b, code);
    U32(b, 0);
    U32(b, 0);
    m.AddReplyParam(b.data(), static_cast<uint32_t>(b.size()));
    return code;
  };
}

inline size_t SentCount(uint32_t code) {
  size_t n = 0;
  for (const Sent& s : SentRequests()) n += s.code == code;
  return n;
}

inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The fixture: pages run through the dispatcher against the recorded replies.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SentRequests().clear();
    Replies().clear();
    SetInProcessRequests(Answer);
  }
  void TearDown() override { SetInProcessRequests(nullptr); }

  std::string Run(const std::string& query, uint32_t* result = nullptr, const std::string& headers = "") {
    PageRun run(GetRequest("/ssa?" + query, headers));
    const uint32_t r = run.page.DispatchPage();
    if (result) *result = r;
    return run.Finish();
  }
};

}  // namespace recorded
