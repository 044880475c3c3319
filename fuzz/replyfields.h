// Back-end reply fields from fuzzing input: each a 16-bit little-endian
// length and that many bytes (fewer at the end of the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"

// The fields from `at` on, at most `most` of them. A single byte left at the
// end, too short for a length, is a field of its own when `loneLastByte` is
// set and is dropped otherwise.
inline std::vector<std::string> LengthPrefixedFields(const uint8_t* data, size_t size, size_t at, size_t most,
                                                     bool loneLastByte = false) {
  std::vector<std::string> fields;
  while (at < size && fields.size() < most) {
    size_t n = size - at;
    if (n >= 2) {
      n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
      at += 2;
      if (n > size - at) n = size - at;
    } else if (!loneLastByte) {
      break;
    }
    fields.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  return fields;
}

// Adds the fields of the whole input to the reply, up to `most` in all; the
// last one takes what is left.
inline void AddReplyFields(IpcMessage& reply, const uint8_t* data, size_t size, uint32_t most = 8) {
  const uint32_t have = reply.ReplyParamCount();
  if (have >= most) return;
  for (const std::string& f : LengthPrefixedFields(data, size, 0, most - have, true))
    reply.AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
}
