// A stand-in for storbase in the page tests: it records what the pages ask
// and answers each request code (and for the resource lists each filter
// letter) with a recorded reply.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "pagefixtures.h"

namespace standin {

using Bytes = std::vector<uint8_t>;
using Reply = std::function<uint32_t(IpcMessage&)>;

struct Sent {
  uint32_t code;
  std::vector<Bytes> fields;
};

// What the stand-in back-end was asked, and how it answers: by request code,
// and for the resource lists by code and filter letter.
inline std::vector<Sent> g_sent;
inline std::map<uint32_t, Reply> g_answers;

inline uint32_t Key(uint32_t code, char letter = 0) { return code * 256 + static_cast<uint8_t>(letter); }

inline uint32_t Answer(IpcMessage& m) {
  Sent sent{m.Code(), {}};
  for (uint32_t i = 0; i < m.ParamCount(); ++i) {
    const auto* p = static_cast<const uint8_t*>(m.Param(i));
    sent.fields.emplace_back(p, p + m.ParamSize(i));
  }
  g_sent.push_back(sent);
  char letter = 0;
  if ((m.Code() == REQ_RESOURCE_LIST || m.Code() == REQ_RESOURCES_BY_STATE) && m.ParamCount() > 3)
    letter = static_cast<char>(sent.fields[3][0]);
  auto it = g_answers.find(Key(m.Code(), letter));
  if (it == g_answers.end()) it = g_answers.find(Key(m.Code()));
  return it == g_answers.end() ? kIpcNoReply : it->second(m);
}

inline void StandIn(IpcMessage* m) { m->SetStatus(Answer(*m)); }

inline void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes ListField(const std::vector<ResourceBytes>& records) {
  Bytes b;
  U32(b, static_cast<uint32_t>(records.size()));
  for (const ResourceBytes& r : records) b.insert(b.end(), r.bytes, r.bytes + sizeof r.bytes);
  return b;
}

inline ResourceBytes Disk(const char* serial, char state = ')', uint8_t network = 2) {
  ResourceBytes r(serial, 'D', 'A', static_cast<uint8_t>(state));
  r.bytes[rec::res::kPoolListNumber] = network;
  return r;
}

inline ResourceBytes Array(const char* name, char letter, char state = '*') {
  return ResourceBytes(name, static_cast<uint8_t>(letter), static_cast<uint8_t>(letter), static_cast<uint8_t>(state));
}

// A hidden input as the page writer writes it.
inline std::string Hidden(const std::string& name, const std::string& value) {
  return "name=\"" + name + "\"\n       value=\"" + value + "\"";
}

inline size_t SentCount(uint32_t code) {
  size_t n = 0;
  for (const Sent& s : g_sent) n += s.code == code;
  return n;
}

inline constexpr const char* kLocal = "&node=11&Local=1&adpsn=S0712011";

// Each test begins with nothing asked and no answers, the pages' requests
// going to the stand-in.
class StandInPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    g_answers.clear();
    SetInProcessRequests(StandIn);
  }
  void TearDown() override { SetInProcessRequests(nullptr); }

  // Runs one request through the dispatcher; its result and the answer.
  std::string Run(const std::string& query, uint32_t* result = nullptr, const std::string& headers = "") {
    return DispatchQuery(query, result, headers);
  }
};

}  // namespace standin
