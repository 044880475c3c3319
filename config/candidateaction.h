// The choice of a candidate for a new resource: the attribute values the
// candidates must fit, the candidate list, and the user's pick from it.
#pragma once

#include <cstdint>

struct OperatingData;
struct ResourceItem;

// 0 with *chosen the picked candidate, taken out of the candidate list and
// the caller's to release (or null), -1 after a failure, -3 when the user
// left with Exit. With `listReady` the candidate list is shown as it is.
int CandidateSelection(OperatingData* data, uint32_t node, ResourceItem** chosen, int diskOrder, int listReady);
