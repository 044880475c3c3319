// A stand-in for storbase in the page tests: it records what the pages ask
// and answers each request code (or code and filter letter) with a recorded
// reply.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "appfw/ipcmessage.h"
#include "base/requests.h"
#include "pagefixtures.h"
#include "recordedreplies.h"

namespace standin {

using Bytes = std::vector<uint8_t>;
using Reply = std::function<uint32_t(IpcMessage&)>;

struct Sent {
  uint32_t code;
  std::vector<Bytes> fields;
};

// What the stand-in back-end was asked, and how it answers: by request code
// and filter letter, else by request code.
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
  // Requests that name a filter carry its letter in field 3 (a u32, or one
  // byte from the logical view).
  char letter = 0;
  if (m.ParamCount() > 3 && (sent.fields[3].size() == 1 || sent.fields[3].size() == 4))
    letter = static_cast<char>(sent.fields[3][0]);
  auto it = g_answers.find(Key(m.Code(), letter));
  if (it == g_answers.end()) it = g_answers.find(Key(m.Code()));
  return it == g_answers.end() ? kIpcNoReply : it->second(m);
}

inline void StandIn(IpcMessage* m) { m->SetStatus(Answer(*m)); }

// Answers with storbase's reply recorded on the default system
// (tests/replies, checked against storbase by the contract tests).
inline Reply Recorded(const std::string& name) {
  const recorded::Reply r = recorded::Load(name);
  EXPECT_NE(r.status, 0xFFFFFFFFu) << "no recorded reply " << name;
  return [r](IpcMessage& m) { return recorded::Answer(r, m); };
}

// Answers with a recorded reply of storbase's that `damage` changed as a
// damaged or hostile back-end's would be: the rest of it stays storbase's.
inline Reply Damaged(const std::string& name, const std::function<void(recorded::Reply&)>& damage) {
  recorded::Reply r = recorded::Load(name);
  EXPECT_NE(r.status, 0xFFFFFFFFu) << "no recorded reply " << name;
  damage(r);
  return [r](IpcMessage& m) { return recorded::Answer(r, m); };
}

// Answers every request as storbase answered it on the default system (the
// replies recorded in tests/replies), each for the request and, for the
// resource lists, the filter letter it was recorded for.
inline void AnswerAsTheDefaultSystem() {
  const std::pair<uint32_t, const char*> replies[] = {
      {REQ_ADAPTER_LIST, "adapter_list"},         {REQ_ADAPTER_VIEW, "adapter_view"},
      {REQ_ADAPTER_VPD, "adapter_vpd"},           {REQ_LOGICAL_VIEW, "logical_view"},
      {REQ_PHYSICAL_VIEW, "physical_view"},       {REQ_ARRAY_VIEW, "array_view_RAID5A"},
      {REQ_RESOURCE_MEMBERS, "members_RAID5A"},   {REQ_DISK_VIEW, "disk_view_D10"},
      {REQ_RESOURCE_RECORD, "resource_record_D10"}, {REQ_CREATE_ATTRIBUTES, "create_attributes_K"},
      {REQ_ARRAY_CANDIDATES, "array_candidates_K"}, {REQ_POOL_LIST, "pool_list"},
      {REQ_POOL_VIEW, "pool_view_A0"},            {REQ_ENCLOSURE_LIST, "enclosure_list"},
      {REQ_ENCLOSURE, "enclosure_E1"},            {REQ_ENCLOSURE_VIEW, "enclosure_view_E1"},
      {REQ_ADAPTER_CONFIG, "adapter_config"},     {REQ_ALL_RESOURCES, "all_resources_K"},
      {REQ_LOGGER_READ_CTRL, "logger_control"},   {REQ_SYSTEM_SNAPSHOT, "snapshot_node11_C"},
  };
  for (const auto& [code, name] : replies) g_answers[Key(code)] = Recorded(name);
  for (const char* letter = "ABCFGKOPTUWXYZ"; *letter; ++letter)
    g_answers[Key(REQ_RESOURCE_LIST, *letter)] = Recorded(std::string("resource_list_") + *letter);
  g_answers[Key(REQ_RESOURCES_BY_STATE, 'E')] = Recorded("resources_by_state_E");
}

// Answers the logical view and its lists as storbase answered them on the
// system of tests/states.hw, before its cache card failed.
inline void AnswerAsTheStatesSystem() {
  g_answers[Key(REQ_LOGICAL_VIEW)] = Recorded("states/logical_view");
  for (const char* letter = "ABCFGKOPTUWXYZ"; *letter; ++letter)
    g_answers[Key(REQ_RESOURCE_LIST, *letter)] = Recorded(std::string("states/resource_list_") + *letter);
  g_answers[Key(REQ_RESOURCES_BY_STATE, 'E')] = Recorded("states/resources_by_state_E_none");
  g_answers[Key(REQ_POOL_LIST)] = Recorded("states/pool_list");
}

inline void U32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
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
