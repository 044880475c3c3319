/*
 * Builds page messages and keeps a page's list ordered by kind, with each added message going
 * behind those of its own kind.
 */
#include "webcfg/framework/message.h"

#include <algorithm>
#include <new>

Message::Message(int32_t code, uint32_t kind_, uint8_t errorClass, const char* text_, uint32_t extra_)
    : kind(kind_), key{errorClass, code}, text(text_), extra(extra_) {}

int MessageList::InsertSorted(const Message& message) {
  // Comparing with strictly greater keeps messages of equal kind in the order they arrived.
  auto at = std::find_if(items_.begin(), items_.end(), [&](const Message& m) { return m.kind > message.kind; });
  try {
    items_.insert(at, message);
  } catch (const std::bad_alloc&) {
    // The list keeps what it has.
  }
  return 1;
}
