// The topology screen: the devices of both SICs of an adapter in loop
// order, each loop between the lines of its two ports, with a delimiter
// where the loop is broken and marks for each disk's identify light,
// service state and health.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine.h"

struct TopologyList;

struct TopologyLine {
  int32_t id;
  uint32_t flags;
  std::string text;
};

// The lines the screen shows: devices numbered from 1 through both lists.
std::vector<TopologyLine> TopologyLines(TopologyList* sicA, TopologyList* sicB);

// 0 shown, -1 failure. Show with `rebuild` whenever the screen may not be
// built; Remove only while it is.
int ShowTopology(ScreenRecord* record, TopologyList* sicA, TopologyList* sicB, bool rebuild);
void RemoveTopology();
