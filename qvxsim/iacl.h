// IACL filter requests (2/101/6): parameter {opcode (16-bit), type letter,
// 0, fields...}; the answer in the Status area {+0 the opcode, +4 the data
// length, +8 the data}. The length always counts the whole data, also when
// the caller's area is too short for it, so that a caller can ask for the
// length first.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine.h"

namespace qvxsim {

struct IaclRequest {
  uint16_t opcode = 0;
  char letter = 0;
};

using IaclHandler = void (*)(Engine& engine, World& world, SimAdapter& adapter, Command& cmd, const IaclRequest& r);

void IaclAnswer(Command& cmd, uint16_t opcode, const void* data, uint32_t length);

// The filter the request names must be one the adapter has; else the
// request is answered with the refusal.
bool HasNamedFilter(const SimAdapter& a, Command& cmd, const IaclRequest& r);

// The 15 serial characters at `at` of the parameter; false (and the request
// refused) when the parameter is too short to hold `need` bytes.
bool ParmSerial(Command& cmd, uint32_t need, uint32_t at, char serial[16]);

struct Listed;

// Answers a page of list entries as SNS records {serial field, four bytes},
// at most `limit` of them.
void AnswerEntries(Command& cmd, uint16_t opcode, const std::vector<Listed>& entries, uint32_t first, uint32_t count,
                   uint32_t limit);
// The resource of the request's filter that the serial at +4 names; false
// (and the request answered) when the filter lists no such resource.
bool LookupResource(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r, uint32_t need, Listed& out);

// The requests about resources (resource_cmds.cpp, inquiry.cpp,
// dataareas.cpp).
const std::map<uint16_t, IaclHandler>& ResourceOpcodes();
// The requests that change the configuration or serve a disk
// (config_cmds.cpp).
const std::map<uint16_t, IaclHandler>& ConfigOpcodes();
// The hot-spare pools (pools.cpp).
const std::map<uint16_t, IaclHandler>& PoolOpcodes();
// Whether a usable spare of the pool a member is assigned to can stand in
// for it; false for a member of no pool.
bool PoolProtects(const World& w, const SimAdapter& a, const SimComponent& member);
void InquiryPassThrough(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r);
void ReadData(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r);
void WriteData(Engine& e, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r);

// The adapter's vital product data as opcode 19 answers it.
std::vector<uint8_t> BuildVpd(const SimAdapter& adapter);

}  // namespace qvxsim
