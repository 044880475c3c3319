// A small client of the logger (for the tests and storelogctl): puts a
// request into the proxy queue and reads the queue until the reply to it
// arrives. It polls every 20 ms within one overall time limit.
#pragma once

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "errlog/logger_io.h"
#include "errlog/logrecord.h"
#include "platform/bytes.h"

namespace logclient {

struct Reply {
  bool ok = false;
  int32_t type = 0;
  int32_t code = 0;
  uint8_t bytes[kItemDeliveredBytes] = {};
};

inline uint8_t* NewRequest(uint8_t rec[kLoggerRequestSize], int32_t fn, uint32_t id) {
  std::memset(rec, 0, kLoggerRequestSize);
  plat::StoreLE32(rec, static_cast<uint32_t>(fn));
  plat::StoreLE32(rec + kReqId, id);
  return rec;
}

// Sends the request and waits for the reply of `replyType` carrying its id;
// `pump` runs between reads (an in-process logger), or the reads wait for a
// logger elsewhere.
template <typename Pump>
Reply Ask(const uint8_t rec[kLoggerRequestSize], int32_t replyType, Pump pump, int timeoutMs = 20000) {
  Reply reply;
  int32_t wanted = 0;
  if (IPN_GetSequence(kProxyNode, &wanted) != 0) return reply;
  if (IPN_Reply(kProxyNode, rec) != 0) return reply;
  const uint32_t id = plat::LoadLE32(rec + kReqId);
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    pump();
    uint8_t item[kLoggerRequestSize] = {};
    uint8_t kind = 16;
    int32_t seq = wanted;
    int32_t r = IPN_ReadEvent(kProxyNode, &seq, &kind, 0, item);
    if (IpnClass(r) == 1 && IpnApp(r) == kIpnNoItemYet) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (r != 0 && IpnApp(r) != kIpnItemsLost) return reply;
    wanted = seq + 1;
    if (static_cast<int32_t>(plat::LoadLE32(item)) == replyType && plat::LoadLE32(item + kReqId) == id) {
      reply.ok = true;
      reply.type = replyType;
      reply.code = static_cast<int32_t>(plat::LoadLE32(item + kReqData));
      std::memcpy(reply.bytes, item, sizeof reply.bytes);
      return reply;
    }
  }
  return reply;
}

}  // namespace logclient
