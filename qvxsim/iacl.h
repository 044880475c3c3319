// IACL filter requests (2/101/6): parameter {opcode (16-bit), type letter,
// 0, fields...}; the answer in the Status area {+0 the opcode, +4 the data
// length, +8 the data}. The length always counts the whole data, also when
// the caller's area is too short for it, so that a caller can ask for the
// length first.
#pragma once

#include <cstdint>
#include <vector>

#include "engine.h"

namespace qvxsim {

struct IaclRequest {
  uint16_t opcode = 0;
  char letter = 0;
};

using IaclHandler = void (*)(Engine& engine, World& world, SimAdapter& adapter, Command& cmd, const IaclRequest& r);

void IaclAnswer(Command& cmd, uint16_t opcode, const void* data, uint32_t length);

// The adapter's vital product data as opcode 19 answers it.
std::vector<uint8_t> BuildVpd(const SimAdapter& adapter);

}  // namespace qvxsim
