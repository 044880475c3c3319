// One message of a page (information, warning or error) and the list a page
// collects them in, sorted by kind.
#pragma once

#include <cstdint>
#include <vector>

#include "appfw/resstring.h"

enum MessageKind : uint32_t { kMessageInfo = 0, kMessageWarning = 1, kMessageError = 2 };

// How a message's text is made from its code: transaction results (3, 4 and
// 5), string-table ids (7), SRN and string-table ids (8).
constexpr uint8_t kClassNetwork = 3;
constexpr uint8_t kClassNetwork2 = 4;
constexpr uint8_t kClassApplication = 5;
constexpr uint8_t kClassString = 7;
constexpr uint8_t kClassSrn = 8;

struct IPNError {
  uint8_t errorClass = 0;
  int32_t code = 0;
};

// The SRN of a message, which the page shows as the link to its help: the
// five hexadecimal digits, the anchor of its help (the digits, or the first
// byte in decimal), and whether the status line goes back to the page's
// title when the pointer leaves the link. None while the digits are empty.
struct SrnReference {
  char digits[6] = {};
  char anchor[6] = {};
  bool titleOnLeave = false;
  bool Empty() const { return digits[0] == '\0'; }
};

struct Message {
  Message() = default;
  Message(int32_t code, uint32_t kind, uint8_t errorClass, const char* text, uint32_t extra);

  uint32_t kind = kMessageError;
  IPNError key{kClassString, 5000};
  uint8_t statusByte = 0;
  ResString text;
  uint32_t extra = 0;
  // The SRN that the text names, in its digits, where the page links it to
  // its help.
  SrnReference srn;

  bool operator==(const Message& o) const {
    return kind == o.kind && key.errorClass == o.key.errorClass && key.code == o.key.code;
  }
  bool operator<(const Message& o) const { return kind < o.kind; }
};

class MessageList {
 public:
  const Message& At(uint32_t i) const { return items_[i]; }
  uint32_t Count() const { return static_cast<uint32_t>(items_.size()); }
  // In front of the first message of a greater kind, else at the end; 1.
  int InsertSorted(const Message& message);

 private:
  std::vector<Message> items_;
};
