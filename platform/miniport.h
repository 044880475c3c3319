// The request buffer of the SSA adapter driver's miniport control request:
// a 28-byte SRB_IO_CONTROL header, the 112-byte device parameter block copy at
// offset 28, and the data areas from offset 140 in the order Parameter, Recv,
// Xmit, Status. Offsets are bytes from the start of the buffer; multi-byte
// fields are least significant byte first.
#pragma once

#include <cstdint>

#include "bytes.h"

namespace plat::miniport {

constexpr uint32_t kHeaderLength = 28;
constexpr char kSignature[] = "qvxssa ";  // seven bytes are sent, no terminator
constexpr uint32_t kSignatureLength = 7;
constexpr uint32_t kTimeout = 4096;

constexpr uint32_t kControlExecuteDpb = 0x80000001;
constexpr uint32_t kControlAdapterNumber = 0x80000002;

// SRB_IO_CONTROL
constexpr uint32_t kOffHeaderLength = 0;
constexpr uint32_t kOffSignature = 4;
constexpr uint32_t kOffTimeout = 12;
constexpr uint32_t kOffControlCode = 16;
constexpr uint32_t kOffReturnCode = 20;
constexpr uint32_t kOffLength = 24;

// The device parameter block copy.
constexpr uint32_t kOffDpb = 28;
constexpr uint32_t kDpbSize = 112;
constexpr uint32_t kOffDpbNumber = kOffDpb + 8;
constexpr uint32_t kOffDpbFlag = kOffDpb + 10;
constexpr uint32_t kOffCompletion = kOffDpb + 11;  // 39
constexpr uint32_t kOffNode = kOffDpb + 32;        // 60
constexpr uint32_t kOffService = kOffDpb + 36;
constexpr uint32_t kOffCommand = kOffDpb + 40;
constexpr uint32_t kOffClass = kOffDpb + 42;
constexpr uint32_t kOffParmDdr = kOffDpb + 44;
constexpr uint32_t kOffXmitDdr = kOffDpb + 60;
constexpr uint32_t kOffRecvDdr = kOffDpb + 76;
constexpr uint32_t kOffStatDdr = kOffDpb + 92;
constexpr uint32_t kOffApplicationResult = kOffDpb + 108;  // 136
constexpr uint32_t kOffNetworkResult = kOffDpb + 110;      // 138
constexpr uint32_t kOffResultSpare = kOffDpb + 111;        // 139

// A data descriptor: byte 3 type, 4 address, 8 offset, 12 length.
constexpr uint32_t kDdrSize = 16;
constexpr uint32_t kDdrType = 3;
constexpr uint32_t kDdrAddress = 4;
constexpr uint32_t kDdrOffset = 8;
constexpr uint32_t kDdrLength = 12;
constexpr uint8_t DT_VAddress = 1;
constexpr uint8_t DT_None = 11;

constexpr uint32_t kOffData = 140;
// The adapter number reported by control code 0x80000002.
constexpr uint32_t kOffAdapterNumber = 140;

// The area that the data descriptor at offset `ddr` names in a buffer of
// `length` bytes, its size in `n`; null when it is empty or reaches past the
// buffer.
inline uint8_t* DescribedArea(uint8_t* buffer, uint32_t length, uint32_t ddr, uint32_t& n) {
  n = LoadLE32(buffer + ddr + kDdrLength);
  const uint64_t at = uint64_t(LoadLE32(buffer + ddr + kDdrAddress)) + LoadLE32(buffer + ddr + kDdrOffset);
  return n && kOffData + at + n <= length ? buffer + kOffData + at : nullptr;
}

}  // namespace plat::miniport
