// The SSA loops as graphs: the nodes of each loop in cabling order and the
// link from each node to the next. Loop positions (2/93/7), the disks' hop
// counts (IACL 16) and the states and speeds of the ports (2/99/7) are all
// read off one graph built on each request, so they always agree.
//
// A walk from port 1 of an adapter's SIC goes forwards along the cabling
// order, one from port 2 backwards; the first node met is position 0. Every
// node other than the asking adapter is cabled so that a walk from adapter
// port p arrives at its port p: a node's port 1 is its link to the node
// before it, its port 2 its link to the node after it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"
#include "world.h"

namespace qvxsim {

class Engine;
struct Fault;

// Link speeds in units of 20 MB/s.
constexpr uint16_t kLinkSpeedFull = 2;
constexpr uint16_t kLinkSpeedSlow = 1;

// Node types of a position answer.
constexpr uint8_t kNodeAskingAdapter = 252;
constexpr uint8_t kNodeOtherAdapter = 251;
constexpr uint8_t kNodeDisk = 1;
constexpr uint8_t kNodeDevice = 3;

// Application results of the loop commands.
constexpr int16_t kNoDeviceAtHop = -2;     // nothing at that position of the walk
constexpr int16_t kHopNotAnswering = -7;   // the device at the position does not answer
constexpr int16_t kLoopConfiguring = -693; // the adapter is configuring the loop

struct LoopNode {
  enum class Kind : uint8_t { Adapter, Disk, Device };
  Kind kind = Kind::Disk;
  int index = -1;     // into World::adapters or World::disks; -1 for what a miswire adds
  bool copy = false;  // a real adapter met a second time (duplicate miswire)
  std::array<uint8_t, 8> uid{};  // as a position answer gives it; adapters carry their SIC in bit 0
  std::string serial;  // an added adapter's serial number
};

struct LoopLink {
  bool up = true;
  uint16_t best = kLinkSpeedFull;
  uint16_t current = kLinkSpeedFull;
};

struct LoopGraph {
  int loop = -1;
  std::vector<LoopNode> nodes;
  std::vector<LoopLink> links;  // links[i] joins nodes[i] to the next node (the last to the first)
  std::vector<int> crossed;     // adapters whose walks come round to their other SIC

  // The node of an adapter (not a copy); -1 when it is not on the loop.
  int NodeOfAdapter(int adapter) const;
  int NodeOfDisk(int disk) const;
  const LoopLink& LinkBefore(int node) const { return links[(node + links.size() - 1) % links.size()]; }
  const LoopLink& LinkAfter(int node) const { return links[node]; }
  // The nodes reached from port 1 (forwards) or 2 (backwards) of the node
  // `from`, position 0 first; the walk ends at a link that is down or where
  // it comes round to `from`, which is then its last node.
  std::vector<int> Walk(int from, int port) const;
};

// The loop as it is now: the cabling order, wrapped disks and the armed link
// and miswire faults applied.
LoopGraph BuildLoopGraph(Engine& engine, const World& world, int loop);

// Hops from each port of the adapter to the disk: {SIC 1 port 2, SIC 1
// port 1, SIC 0 port 2, SIC 0 port 1}, 255 where that port does not reach it.
std::array<uint8_t, 4> HopPositions(Engine& engine, const World& world, const SimAdapter& adapter, int disk);

// An adapter that a miswire fault adds to one of `local`'s loops, by SSA
// UID (bit 0 of the last byte ignored), for the gateway to reach.
bool FindAddedAdapter(Engine& engine, const World& world, const SimAdapter& local, const uint8_t* uid,
                      SimAdapter& out);

// Why a loop fault cannot be armed in this world; empty when it can.
std::string LoopFaultProblem(World& world, const Fault& fault);
// The loop a loop fault names (adapter or node, and sic); -1 when none.
int LoopOfFault(const World& world, const Fault& fault);

// `qvxsimctl loops`: each loop in cabling order with the state of its links.
std::string LoopListing(Engine& engine, const World& world);

void RegisterLoopCommands(HandlerTable& table);

}  // namespace qvxsim
