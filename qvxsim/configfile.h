// The adapters' configuration as the daemon keeps it across restarts: the
// domains' arrays, attachments, hot spares, fast-write resources, NVRAM entries and lists,
// the data areas and the condition of the disks, and the settings the hosts
// wrote into the enclosures, written in the records of the hardware
// description between a head line and a closing line that carries the
// record count and a CRC-32 of everything before it.
#pragma once

#include <string>
#include <vector>

#include "hardware.h"
#include "world.h"

namespace qvxsim {

std::string ConfigText(const World& w);

// Rebuilds `world` from the description's hardware and the configuration in
// `text`. A text that is damaged (no head, no closing line, a wrong count or
// checksum, a record that does not fit the hardware) is refused whole with a
// message, and `world` stays as it was.
bool ApplyConfig(const std::string& text, const std::vector<HwRecord>& description, World& world, std::string& error);

}  // namespace qvxsim
