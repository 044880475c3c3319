// The adapters' answers within one back-end request. A request builds its
// library objects afresh and asks through them; the same question often
// reaches the same adapter several times (a view read for the block size and
// again for the size, a filter's presence asked by every object that wants
// the filter, a list read again by a second pass over the same walk). While
// an AnswerCache lives on a thread, a read that this thread already sent to
// the same adapter with the same parameter is answered from what came back
// the first time, in the order the caller asks; any other command (a create,
// a write, a reset, a queue request) may change what the adapters would
// answer, and everything kept is forgotten before it goes out, except the
// pass-through that reads a device's diagnostic pages.
//
// Only answers are kept, and the adapter's word that it has no such filter
// or takes no IACL requests. A read that the adapter refused, or that failed
// on its way to the adapter (the driver, the network, the gateway), is asked
// again as the caller asks again: a refusal of a moment must not become the
// answer of the whole request.
// Nothing outlives the request: the next one asks the adapters afresh, so
// that what changed in between (a fault that came or went, new microcode,
// an adapter that joined the driver) shows in its answers.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class Transaction;

class AnswerCache {
 public:
  // Takes effect on the calling thread until destroyed; inside another one
  // it leaves the outer one in force and does nothing itself.
  AnswerCache();
  ~AnswerCache();
  AnswerCache(const AnswerCache&) = delete;
  AnswerCache& operator=(const AnswerCache&) = delete;

  // The cache in force on this thread, or null.
  static AnswerCache* Active();

  // What a command does to the answers kept: a read may be kept; a command
  // that reaches a device through the adapter without changing anything the
  // adapter answers (opening and closing a pass-through, reading a
  // diagnostic page) is sent every time and leaves them; any other may
  // change them.
  enum class Effect { kRead, kNeutral, kChange };
  static Effect EffectOf(uint8_t cls, uint16_t command, uint32_t service, const uint8_t* parameter,
                         uint32_t length);

  // Fills the transaction's areas and results from a kept answer; false when
  // none is kept (and forgets everything when the command is not a read).
  bool Recall(Transaction& t);
  // Keeps the answer the transaction just received, when it may be kept.
  void Remember(const Transaction& t);

  // Answers given from memory and commands sent since construction.
  uint64_t Recalled() const { return recalled_; }
  uint64_t Sent() const { return sent_; }

  // One answer as the adapter gave it.
  struct Answer {
    int16_t application = 0;
    int8_t network = 0;
    int8_t dsb = 0;
    std::vector<uint8_t> recv, status;
  };

 private:
  static std::string KeyOf(const Transaction& t);
  static void Fill(Transaction& t, const Answer& a);
  static Answer AnswerOf(const Transaction& t);
  // The adapter answered that it has no such filter, or takes no IACL
  // requests: a word that holds for the whole request.
  static bool AdapterSaysAbsent(const Transaction& t);

  bool owner_ = false;
  std::unordered_map<std::string, Answer> answers_;
  uint64_t recalled_ = 0;
  uint64_t sent_ = 0;
};
