// The simulated hardware: what the engine owns and answers from. Every answer
// is derived from this state, so a change shows in every later answer.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "hardware.h"

namespace qvxsim {

// One SCSI port of the host. SSA ports have the driver "qvxssa"; a port
// reports the node number of the adapter behind it (0 for none).
struct SimPort {
  int number = 0;
  std::string driver = "qvxssa";
  int node = 0;
};

struct SimAdapter {
  std::string name;
  int port = -1;  // SCSI port in this host; -1 for an adapter of another host
  int node = 0;   // node number in this host; 0 for an adapter of another host
  std::string level = "05";
  std::string serial;  // 8 characters
  std::array<uint8_t, 8> uid{};

  bool IsLocal() const { return port >= 0; }
};

struct World {
  std::vector<SimPort> ports;
  std::vector<SimAdapter> adapters;

  // The local adapter at exactly this node number (alternates never match).
  SimAdapter* AdapterAtNode(uint32_t node);
  SimAdapter* AdapterByName(const std::string& name);
  SimPort* Port(int number);
};

// Builds the world from a parsed description. False with a message naming
// the line when a record is not valid.
bool BuildWorld(const std::vector<HwRecord>& records, World& world, std::string& error);

// Formats an 8-byte id as 16 hexadecimal characters.
std::string HexId(const std::array<uint8_t, 8>& id);

}  // namespace qvxsim
