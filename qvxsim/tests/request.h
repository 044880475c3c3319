// Builds driver request buffers straight from the layout, independently of the
// library's transport, so the engine is tested against the layout itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "platform/device.h"
#include "platform/miniport.h"
#include "qvxsim/engine.h"

namespace qvxsim::testing {

namespace mp = plat::miniport;

// The defaults (node 11, class 2, command 94, service 7) are sent by any test that leaves them
// alone. parm and xmit are copied into the buffer, while recvSize and statSize only reserve zeroed
// space.
struct Request {
  uint32_t node = 11;
  uint8_t cls = 2;
  uint16_t command = 94;
  uint32_t service = 7;
  std::vector<uint8_t> parm, xmit;
  uint32_t recvSize = 0, statSize = 0;
};

// The three result fields are signed reads of their header bytes in the buffer after the call;
// recv and stat are copies of their slots.
struct Answer {
  bool ok = false;
  int8_t completion = 0;
  int16_t application = 0;
  int8_t network = 0;
  std::vector<uint8_t> recv, stat;
};

// The header length is fixed at 28, and the length field counts everything after it, so total must
// be at least 28. The rest of the buffer is zero-filled, which leaves the recv and stat slots zero
// for Build.
inline std::vector<uint8_t> Header(uint32_t control, uint32_t total) {
  std::vector<uint8_t> b(total, 0);
  plat::StoreLE32(&b[mp::kOffHeaderLength], 28);
  std::memcpy(&b[mp::kOffSignature], mp::kSignature, mp::kSignatureLength);
  plat::StoreLE32(&b[mp::kOffTimeout], mp::kTimeout);
  plat::StoreLE32(&b[mp::kOffControlCode], control);
  plat::StoreLE32(&b[mp::kOffLength], total - 28);
  return b;
}

// A fixed 140-byte head is followed by the data in the order parm, recv, xmit, stat. Each
// descriptor holds its area's offset from byte 140 and its length. Example: a 12-byte parm and a
// 136-byte stat give a 288-byte buffer with the stat descriptor at offset 12.
inline std::vector<uint8_t> Build(const Request& r) {
  uint32_t P = static_cast<uint32_t>(r.parm.size()), X = static_cast<uint32_t>(r.xmit.size());
  uint32_t R = r.recvSize, S = r.statSize;
  auto b = Header(mp::kControlExecuteDpb, 140 + P + R + X + S);
  b[mp::kOffDpbNumber] = 19;
  b[mp::kOffDpbFlag] = 5;
  plat::StoreLE32(&b[mp::kOffNode], r.node);
  plat::StoreLE32(&b[mp::kOffService], r.service);
  plat::StoreLE16(&b[mp::kOffCommand], r.command);
  b[mp::kOffClass] = r.cls;
  auto ddr = [&](uint32_t at, uint32_t offset, uint32_t len) {
    b[at + mp::kDdrType] = mp::DT_VAddress;
    plat::StoreLE32(&b[at + mp::kDdrAddress], offset);
    plat::StoreLE32(&b[at + mp::kDdrLength], len);
  };
  ddr(mp::kOffParmDdr, 0, P);
  ddr(mp::kOffRecvDdr, P, R);
  ddr(mp::kOffXmitDdr, P + R, X);
  ddr(mp::kOffStatDdr, P + R + X, S);
  if (P) std::memcpy(&b[140], r.parm.data(), P);
  if (X) std::memcpy(&b[140 + P + R], r.xmit.data(), X);
  return b;
}

// Slot offsets are recomputed from the request, not read back from the descriptors, so the answer
// is read from where Build placed each area. The fields are read whether or not the call
// succeeded.
inline Answer Decode(const Request& r, const std::vector<uint8_t>& b, bool ok) {
  Answer a;
  a.ok = ok;
  a.completion = static_cast<int8_t>(b[mp::kOffCompletion]);
  a.application = static_cast<int16_t>(plat::LoadLE16(&b[mp::kOffApplicationResult]));
  a.network = static_cast<int8_t>(b[mp::kOffNetworkResult]);
  uint32_t P = static_cast<uint32_t>(r.parm.size());
  a.recv.assign(b.begin() + 140 + P, b.begin() + 140 + P + r.recvSize);
  uint32_t s = 140 + P + r.recvSize + static_cast<uint32_t>(r.xmit.size());
  a.stat.assign(b.begin() + s, b.begin() + s + r.statSize);
  return a;
}

// Sends one request to an engine on `port`.
inline Answer Send(Engine& e, const Request& r, int port = 1) {
  auto b = Build(r);
  uint32_t returned = 0;
  // The engine answers in place in the same buffer that Decode then reads; the returned byte count
  // is not used.
  bool ok = e.Ioctl(port, plat::IOCTL_SCSI_MINIPORT, b.data(), static_cast<uint32_t>(b.size()), &returned);
  return Decode(r, b, ok);
}

// A command of the triple `cls/command/service` to `node`.
inline Request Cmd(uint32_t node, uint8_t cls, uint16_t command, uint32_t service, std::vector<uint8_t> parm = {},
               uint32_t stat = 0, uint32_t recv = 0) {
  Request r;
  r.node = node;
  r.cls = cls;
  r.command = command;
  r.service = service;
  r.parm = std::move(parm);
  r.statSize = stat;
  r.recvSize = recv;
  return r;
}

// The parameter block starts with opcode, zero, filter letter, zero, followed by any extra bytes.
// It is sent as class 2, command 101, service 6 with a status area of the size given.
inline Request Iacl(uint32_t node, uint8_t opcode, char letter, uint32_t stat, std::vector<uint8_t> extra = {}) {
  std::vector<uint8_t> parm = {opcode, 0, static_cast<uint8_t>(letter), 0};
  parm.insert(parm.end(), extra.begin(), extra.end());
  return Cmd(node, 2, 101, 6, parm, stat);
}

// The same request for the adapter with `uid`, through the gateway of `r.node`.
inline Request Wrap(Request r, const uint8_t* uid) {
  // The 16-byte prefix holds the uid in bytes 0-7, the service cut to 16 bits in bytes 10-11, the
  // class in byte 13 and the command in bytes 14-15; bytes 8, 9 and 12 stay zero. The original
  // parameters follow. Node, xmit and the recv and stat sizes pass through unchanged.
  std::vector<uint8_t> parm(16, 0);
  std::memcpy(parm.data(), uid, 8);
  plat::StoreLE16(&parm[10], static_cast<uint16_t>(r.service));
  parm[13] = r.cls;
  plat::StoreLE16(&parm[14], r.command);
  parm.insert(parm.end(), r.parm.begin(), r.parm.end());
  r.parm = parm;
  r.cls = 2;
  r.command = 154;
  r.service = 9;
  return r;
}

}  // namespace qvxsim::testing
