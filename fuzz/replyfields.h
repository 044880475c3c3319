// The reply fields of a back-end reply from fuzzing input: each a 16-bit
// little-endian length and that many bytes, the last one taking what is left.
#pragma once

#include <cstddef>
#include <cstdint>

#include "appfw/ipcmessage.h"

inline void AddReplyFields(IpcMessage& reply, const uint8_t* data, size_t size, uint32_t most = 8) {
  while (size > 0 && reply.ReplyParamCount() < most) {
    size_t n = size;
    if (size >= 2) {
      n = static_cast<size_t>(data[0] | data[1] << 8);
      data += 2;
      size -= 2;
      if (n > size) n = size;
    }
    reply.AddReplyParam(data, static_cast<uint32_t>(n));
    data += n;
    size -= n;
  }
}
