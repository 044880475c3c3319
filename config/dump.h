// The configuration dump of the main menu: a text report of every adapter,
// its filters, resources, attributes and disks, written to a file the user
// names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

struct OperatingData;

// 0, or -1 (left with Exit, or the file could not be written).
int DumpConfiguration(OperatingData* data);
// The header and every adapter, into an open file.
void WriteDump(FILE* file, OperatingData* data);
// Rows of 16 bytes: offset, hex and the printable characters ('*' for the
// others), a short last row padded; ends with a new-line.
std::string HexDump(const uint8_t* data, size_t length);
// The text of a disk's hardware status.
std::string HardwareStatusText(uint8_t status);
