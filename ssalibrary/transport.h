// The lowest layer of the device library: the SCSI ports of the SSA adapter
// driver, one device handle per port, the node number of the adapter behind
// each, and one device parameter block at a time carried to the driver.
#pragma once

#include <cstdint>

#include "dpb.h"
#include "platform/device.h"

struct AdapterHandleSlot {
  plat::Handle handle = plat::kInvalidHandle;
  int32_t adapterNumber = 0;  // as the driver reported it; 0 for none
};

constexpr int kAdapterPortCount = 16;
extern AdapterHandleSlot AdapterHandles[kAdapterPortCount];

// The event logger and the downloaders are built with a longer request
// buffer: their adapter-number query is 144 bytes with Length 116, and their
// requests allocate three spare bytes more.
enum class TransportBuild { Standard, Extended };
void SetTransportBuild(TransportBuild build);

void OpenAdapters();
void QueryAdapterNumbers();
// Closes every valid handle and resets the slots to {invalid, 0}.
void CloseAdapters();
plat::Handle FindAdapterHandle(uint32_t nodeNumber);
// How many ports of the SSA adapter driver OpenAdapters opened, and whether
// it opened any at all.
int OpenAdapterPortCount();
bool AnyAdapterPortOpen();
// Whether the driver answers now on one of the open ports (the adapter-number
// query, which changes nothing): false when no port was opened or the driver
// has gone since.
bool AdapterDriverAnswers();
// 11..18 <-> 21..28, else -1.
int32_t AlternateNodeNumber(uint32_t nodeNumber);
// Executes one device request; always 0. The outcome is in the block.
int32_t SendDPB(DPB* dpb);
