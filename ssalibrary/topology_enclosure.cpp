/*
 * Fills in the topology's enclosure tag and slot byte for an enclosure-services disk by reading
 * two diagnostic pages through the given address.
 */
#include "topology_enclosure.h"

#include <cstring>

#include "enclosure.h"
#include "transaction.h"

void ReadEnclosurePlace(const AdapterAddress& address, Resource& disk, uint8_t level[4], uint8_t& flags) {
  constexpr uint32_t kConfigurationPage = 112, kStatusPage = 172, kTagOffset = 40;
  // Sized for the longer status page so one buffer serves both reads; a negative slot keeps 255.
  uint8_t page[kStatusPage] = {};
  if (ReceiveDiagnosticPage(1, page, address, &disk, kConfigurationPage) == kTrxOk) {
    std::memcpy(level, page + kTagOffset, 4);
  } else {
    const uint8_t unread[4] = {1, 0, 0, 0};
    std::memcpy(level, unread, 4);
  }
  flags = 0xFF;
  if (ReceiveDiagnosticPage(2, page, address, &disk, kStatusPage) == kTrxOk) {
    const int32_t slot = FindReportingSlot(page);
    if (slot >= 0) flags = static_cast<uint8_t>(slot);
  }
}
