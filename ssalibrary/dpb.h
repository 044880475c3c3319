// The device parameter block: the unit of work of the transport. In memory it
// holds native pointers; its byte-exact 112-byte form exists only inside the
// driver request buffer (transport.cpp).
#pragma once

#include <cstdint>

#include "platform/miniport.h"

using plat::miniport::DT_None;
using plat::miniport::DT_VAddress;

// A data descriptor: the data lies at address + offset, length bytes.
struct DDR {
  uint8_t type = DT_None;
  void* address = nullptr;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The body of a device request.
struct TCB {
  uint32_t nodeNumber = 0;  // 11 to 62, or 1 for the driver's proxy event queue
  uint32_t service = 0;
  uint16_t command = 0;
  uint8_t cls = 0;
  DDR TCB_Parm;
  DDR TCB_Xmit;
  DDR TCB_Recv;
  DDR TCB_Stat;
  int16_t ApplicationResult = 0;
  int8_t NetworkResult = 0;
  uint8_t resultSpare = 0;  // carried back with the results, no meaning
};

// The arguments of a service call.
struct ServiceArgs {
  uint32_t answer = 0;        // service 6
  uint8_t subCode = 0;        // service 31: 1 message, 2 fatal message; 32: severity
  uint8_t option = 0;         // service 13
  uint8_t errorCode = 0;      // service 32
  uint32_t size = 0;          // service 13
  void* address = nullptr;    // service 13 (answer), 14
  const char* text = nullptr; // service 31: the finished text
};

struct DPB;
using CompletionRoutine = void (*)(DPB*);

struct DPB {
  CompletionRoutine completionRoutine = nullptr;
  uint8_t DPB_Number = 0;
  uint8_t DPB_Flag = 0;  // 0 or 5 synchronous; 2 synchronous, then the completion routine
  int8_t completionCode = 0;
  TCB tcb;
  ServiceArgs svc;
};

// Service numbers.
enum : uint8_t {
  DPB_QueryService = 6,
  DPB_Allocate = 13,
  DPB_Free = 14,
  DPB_Device = 19,
  DPB_Print = 31,
  DPB_Error = 32,
};

// Completion codes the transport itself writes.
constexpr int8_t kCompletionTransportFailure = -3;
constexpr int8_t kCompletionNoPort = -8;
