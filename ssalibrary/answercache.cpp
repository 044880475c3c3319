#include "answercache.h"

#include <cstring>
#include <mutex>

#include "dpb.h"
#include "iacl.h"
#include "platform/bytes.h"
#include "transaction.h"
#include "transport.h"

namespace {

thread_local AnswerCache* t_active = nullptr;

constexpr uint16_t kPresenceOpcode = 1;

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

constexpr uint16_t kMetadataOpcode = 12;
constexpr uint16_t kVpdOpcode = 19;

uint16_t OpcodeOf(const Transaction& t) {
  return t.GetParameterLength() >= 4 && t.GetParameter() ? plat::LoadLE16(t.GetParameter()) : 0;
}

bool IsIaclOf(const Transaction& t) { return IsIacl(t.GetClass(), t.GetCommand(), t.GetService()); }

// The adapter's VPD: {19, 0, '[', 0}.
bool IsVpdQuestion(const Transaction& t) {
  if (!IsIaclOf(t) || t.GetParameterLength() != 4) return false;
  const auto* p = static_cast<const uint8_t*>(t.GetParameter());
  return OpcodeOf(t) == kVpdOpcode && p[2] == kIaclAdapterLetter;
}

// Answers that come with the adapter's microcode and card: whether it takes
// IACL requests, which filters it has and their attribute descriptors, its
// SSA UID, its bus and slot.
bool ComesWithTheCard(const Transaction& t) {
  if (IsIaclOf(t)) {
    if (t.GetParameterLength() == 0) return true;
    const uint16_t op = OpcodeOf(t);
    return op == kPresenceOpcode || op == kMetadataOpcode;
  }
  return (t.GetClass() == 2 && t.GetCommand() == 94 && t.GetService() == 7) ||
         (t.GetClass() == 3 && t.GetCommand() == 1 && t.GetService() == 1);
}

// What is kept across requests, for every thread.
struct Kept {
  std::mutex mu;
  struct Held {
    AnswerCache::Answer answer;
    // A refusal is given again only once a later request met it alike: a
    // failure that passes (one injected, one of a moment) is not the
    // adapter's word that it has no such filter.
    bool confirmed = false;
  };
  struct Card {
    std::vector<uint8_t> vpd;  // the VPD the answers were kept with
    std::unordered_map<std::string, Held> answers;
  };
  std::unordered_map<std::string, Card> cards;  // by adapter
  // The driver's answers for node numbers without an adapter.
  std::unordered_map<std::string, AnswerCache::Answer> empty;
  // The ports the answers were learnt through.
  uint64_t generation = 0;

  // Under `mu`: forgets everything learnt through ports that have been
  // opened, closed or numbered again since.
  void DropIfPortsChanged() {
    const uint64_t now = PortsGeneration();
    if (now == generation) return;
    cards.clear();
    empty.clear();
    generation = now;
  }
};

bool SameAnswer(const AnswerCache::Answer& a, const AnswerCache::Answer& b) {
  return a.application == b.application && a.network == b.network && a.dsb == b.dsb && a.recv == b.recv &&
         a.status == b.status;
}

Kept& KeptAnswers() {
  static Kept* kept = new Kept;  // outlives every thread that may still ask
  return *kept;
}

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

std::string AnswerCache::AdapterOf(const Transaction& t) {
  std::string key;
  auto put = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
  const uint32_t node = t.nodeNumber_;
  put(&node, sizeof node);
  const uint8_t remote = t.remoteId_ ? 1 : 0;
  put(&remote, 1);
  if (t.remoteId_) put(t.remoteId_, 8);
  return key;
}

std::string AnswerCache::KeyOf(const Transaction& t) {
  std::string key = AdapterOf(t);
  auto put = [&key](const void* p, size_t n) { key.append(static_cast<const char*>(p), n); };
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
      // The change may be new microcode: what came with the card is
      // trusted again only once the VPD was read after it.
      vpds_.clear();
      return false;
  }
  const std::string key = KeyOf(t);
  auto it = answers_.find(key);
  if (it == answers_.end()) return RecallKept(t, key);
  Fill(t, it->second);
  ++recalled_;
  return true;
}

bool AnswerCache::RecallKept(Transaction& t, const std::string& key) {
  Kept& k = KeptAnswers();
  std::lock_guard<std::mutex> l(k.mu);
  k.DropIfPortsChanged();
  const Answer* kept = nullptr;
  if (auto e = k.empty.find(key); e != k.empty.end()) {
    kept = &e->second;
  } else if (ComesWithTheCard(t)) {
    const std::string adapter = AdapterOf(t);
    auto vpd = vpds_.find(adapter);
    auto card = k.cards.find(adapter);
    if (vpd == vpds_.end() || card == k.cards.end() || card->second.vpd != vpd->second) return false;
    auto a = card->second.answers.find(key);
    if (a == card->second.answers.end() || !a->second.confirmed) return false;
    kept = &a->second.answer;
  }
  if (!kept) return false;
  Fill(t, *kept);
  answers_[key] = *kept;
  ++recalled_;
  return true;
}

void AnswerCache::Remember(const Transaction& t) {
  ++sent_;
  const auto* parameter = static_cast<const uint8_t*>(t.parameter_.pointer);
  if (EffectOf(t.class_, t.command_, t.service_, parameter, t.parameter_.length) != Effect::kRead) return;
  const bool ok = t.applicationResult_ == 0 && t.networkResult_ == 0 && t.dsbResult_ == 0;
  // That the adapter has no such filter, or takes no IACL requests, holds
  // for the whole request; any other failure may pass.
  const bool refusal = t.dsbResult_ == 0 && t.networkResult_ == 0 && IsIacl(t.class_, t.command_, t.service_) &&
                       (t.parameter_.length == 0 || plat::LoadLE16(parameter) == kPresenceOpcode);
  const std::string key = KeyOf(t);
  RememberKept(t, key, ok, refusal);
  if (!ok && !refusal) return;
  answers_[key] = AnswerOf(t);
}

void AnswerCache::RememberKept(const Transaction& t, const std::string& key, bool ok, bool refusal) {
  Kept& k = KeptAnswers();
  // -8 is the driver's word that no adapter answers the node number (and
  // the library's own when no port is open at all); a node that a port
  // reports is asked every time, whatever it once answered.
  if (t.dsbResult_ == kCompletionNoPort && !t.remoteId_ && !PortReportsNode(t.nodeNumber_)) {
    std::lock_guard<std::mutex> l(k.mu);
    k.DropIfPortsChanged();
    k.empty[key] = AnswerOf(t);
    return;
  }
  const std::string adapter = AdapterOf(t);
  if (IsVpdQuestion(t)) {
    if (!ok) {
      vpds_.erase(adapter);
      return;
    }
    const auto* status = static_cast<const uint8_t*>(t.status_.pointer);
    std::vector<uint8_t> vpd(status, status + t.status_.length);
    std::lock_guard<std::mutex> l(k.mu);
    k.DropIfPortsChanged();
    Kept::Card& card = k.cards[adapter];
    if (card.vpd != vpd) card = Kept::Card{vpd, {}};
    vpds_[adapter] = std::move(vpd);
    return;
  }
  if ((!ok && !refusal) || !ComesWithTheCard(t)) return;
  auto vpd = vpds_.find(adapter);
  if (vpd == vpds_.end()) return;
  std::lock_guard<std::mutex> l(k.mu);
  k.DropIfPortsChanged();
  auto card = k.cards.find(adapter);
  if (card == k.cards.end() || card->second.vpd != vpd->second) return;
  Answer a = AnswerOf(t);
  auto held = card->second.answers.find(key);
  const bool again = held != card->second.answers.end() && SameAnswer(held->second.answer, a);
  card->second.answers[key] = Kept::Held{std::move(a), ok || again};
}
