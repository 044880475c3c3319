#include "answercache.h"

#include <cstring>

#include "platform/bytes.h"
#include "transaction.h"

namespace {

thread_local AnswerCache* t_active = nullptr;

constexpr uint16_t kPresenceOpcode = 1;
// The adapter's own word that it has no filter of the letter asked about,
// and that it takes no IACL requests at all.
constexpr int16_t kNoSuchFilter = -301;
constexpr int16_t kRefusesIacl = -495;

// IACL filter requests that only read: presence, resource count and list,
// view, candidate count and list, component view, metadata, inquiry
// pass-through, hardware inquiry, exchange count and list, adapter VPD, read
// data, serial number, pool status, list and view, component order, bulk
// components.
bool IsReadOpcode(uint16_t opcode) {
  switch (opcode) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 10: case 12: case 15: case 16: case 17: case 18:
    case 19: case 27: case 29: case 32: case 33: case 34: case 35: case 45:
      return true;
    default:
      return false;
  }
}

bool IsIacl(uint8_t cls, uint16_t command, uint32_t service) { return cls == 2 && command == 101 && service == 6; }

}  // namespace

AnswerCache::AnswerCache() {
  if (t_active) return;
  owner_ = true;
  t_active = this;
}

AnswerCache::~AnswerCache() {
  if (owner_) t_active = nullptr;
}

AnswerCache* AnswerCache::Active() { return t_active; }

AnswerCache::Effect AnswerCache::EffectOf(uint8_t cls, uint16_t command, uint32_t service,
                                          const uint8_t* parameter, uint32_t length) {
  if (IsIacl(cls, command, service)) {
    // The empty request asks whether the adapter takes IACL requests at all.
    if (length == 0) return Effect::kRead;
    return length >= 4 && parameter && IsReadOpcode(plat::LoadLE16(parameter)) ? Effect::kRead : Effect::kChange;
  }
  struct Triple {
    uint8_t cls;
    uint16_t command;
    uint32_t service;
  };
  // The adapter's SSA UID, the UIDs it sees, bus and slot, master priority,
  // error and error-code registers, loop positions, a device's location and
  // state, the adapter's serial number.
  static constexpr Triple kReads[] = {{2, 94, 7}, {2, 153, 9}, {3, 1, 1}, {2, 97, 7}, {3, 2, 6},
                                      {3, 3, 6},  {2, 93, 7},  {2, 32, 1}, {2, 66, 16}, {3, 8, 1}};
  for (const Triple& r : kReads)
    if (r.cls == cls && r.command == command && r.service == service) return Effect::kRead;
  // A pass-through to a device: opened, a command, closed. Only a command
  // that receives a diagnostic page leaves everything as it was.
  constexpr uint8_t kReceiveDiagnostic = 28;
  if (cls == 2 && service == 16 && (command == 50 || command == 51)) return Effect::kNeutral;
  if (cls == 2 && command == 59 && service == 16 && length > 8 && parameter && parameter[8] == kReceiveDiagnostic)
    return Effect::kNeutral;
  return Effect::kChange;
}

std::string AnswerCache::KeyOf(const Transaction& t) {
  std::string key;
  auto put = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  const uint32_t node = t.nodeNumber_;
  put(&node, sizeof node);
  const uint8_t remote = t.remoteId_ ? 1 : 0;
  put(&remote, 1);
  if (t.remoteId_) put(t.remoteId_, 8);
  const uint32_t recv = t.recv_.length, status = t.status_.length;
  put(&t.class_, sizeof t.class_);
  put(&t.command_, sizeof t.command_);
  put(&t.service_, sizeof t.service_);
  put(&recv, sizeof recv);
  put(&status, sizeof status);
  const uint32_t parameter = t.parameter_.length, xmit = t.xmit_.length;
  put(&parameter, sizeof parameter);
  if (parameter) put(t.parameter_.pointer, parameter);
  put(&xmit, sizeof xmit);
  if (xmit) put(t.xmit_.pointer, xmit);
  return key;
}

void AnswerCache::Fill(Transaction& t, const Answer& a) {
  if (t.recv_.length) std::memcpy(t.recv_.pointer, a.recv.data(), t.recv_.length);
  if (t.status_.length) std::memcpy(t.status_.pointer, a.status.data(), t.status_.length);
  t.applicationResult_ = a.application;
  t.networkResult_ = a.network;
  t.dsbResult_ = a.dsb;
}

AnswerCache::Answer AnswerCache::AnswerOf(const Transaction& t) {
  Answer a;
  a.application = t.applicationResult_;
  a.network = t.networkResult_;
  a.dsb = t.dsbResult_;
  const auto* recv = static_cast<const uint8_t*>(t.recv_.pointer);
  const auto* status = static_cast<const uint8_t*>(t.status_.pointer);
  if (t.recv_.length) a.recv.assign(recv, recv + t.recv_.length);
  if (t.status_.length) a.status.assign(status, status + t.status_.length);
  return a;
}

bool AnswerCache::Recall(Transaction& t) {
  const auto* parameter = static_cast<const uint8_t*>(t.parameter_.pointer);
  switch (EffectOf(t.class_, t.command_, t.service_, parameter, t.parameter_.length)) {
    case Effect::kRead: break;
    case Effect::kNeutral: return false;
    case Effect::kChange:
      answers_.clear();
      return false;
  }
  auto it = answers_.find(KeyOf(t));
  if (it == answers_.end()) return false;
  Fill(t, it->second);
  ++recalled_;
  return true;
}

void AnswerCache::Remember(const Transaction& t) {
  ++sent_;
  const auto* parameter = static_cast<const uint8_t*>(t.parameter_.pointer);
  if (EffectOf(t.class_, t.command_, t.service_, parameter, t.parameter_.length) != Effect::kRead) return;
  const bool ok = t.applicationResult_ == 0 && t.networkResult_ == 0 && t.dsbResult_ == 0;
  // That the adapter has no such filter, or takes no IACL requests, holds
  // for the whole request, as the adapter object built for it keeps its
  // filters. Any other refusal or failure may pass (an adapter in
  // transition, a busy disk, the driver or the network): where the caller
  // asks again (a list's second pass, a candidate page asked again, a filter
  // whose presence was refused made again) the question goes to the adapter
  // again.
  if (!ok && !AdapterSaysAbsent(t)) return;
  answers_[KeyOf(t)] = AnswerOf(t);
}

bool AnswerCache::AdapterSaysAbsent(const Transaction& t) {
  if (t.dsbResult_ != 0 || t.networkResult_ != 0 || !IsIacl(t.class_, t.command_, t.service_)) return false;
  if (t.parameter_.length == 0) return t.applicationResult_ == kRefusesIacl;
  const auto* parameter = static_cast<const uint8_t*>(t.parameter_.pointer);
  return plat::LoadLE16(parameter) == kPresenceOpcode && t.applicationResult_ == kNoSuchFilter;
}
