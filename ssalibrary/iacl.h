// IACL filter requests: class 2, command 101, service 6, with the parameter
// {opcode (16-bit), type letter, 0, fields...} and the answer in the Status
// area {+0 not used, +4 length of the data, +8 data}.
#pragma once

#include <cstdint>

#include "address.h"

constexpr char kIaclAdapterLetter = '[';  // requests about the adapter as a whole

// Writes the 4-byte head of an IACL parameter.
void IaclHead(uint8_t* parameter, uint16_t opcode, char letter);

// Sends one IACL request to `target`; gives the transaction's result code and
// its failing value.
int32_t SendIacl(const AdapterAddress& target, const void* parameter, uint32_t parameterLength, void* status,
                 uint32_t statusLength, int16_t& failingValue);
