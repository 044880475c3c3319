// The drawer enclosures of an adapter as the enclosure requests, the
// configuration block and the level-check query read them.
#pragma once

#include <cstdint>
#include <memory>

#include "base/dispatcher.h"

class Adapter;
class CDrawerEnclosure;
class CDrawers;

// The adapter a request names in fields 0 to 2 (built from node number and
// UID with its disk filter) and its enclosures discovered afresh into
// `list`. Null with the status when the adapter cannot be had or used.
std::unique_ptr<Adapter> DiscoverEnclosures(const RequestParams& p, CDrawers& list, RequestStatus& status);

// The enclosure's element descriptor page (a new 772-byte page, delete[] by
// the caller), read through the first of its slots, in slot order, whose
// drive the adapter's disk filter knows. 0 with the page; otherwise no page
// and the status of the last read, or 2 when no slot's drive is known.
int32_t ReadSlotDescriptors(const CDrawerEnclosure& enclosure, Adapter& adapter, uint8_t*& page);
