// stordiskdl: disk microcode, one image taken whole, to the disks of one
// vendor and product type.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DiskRun {
  std::vector<uint8_t> image;
  char type[5] = {};       // the file's product type, upper case
  uint16_t fileLevel = 0;  // from the file name, hexadecimal
  std::string serial;      // -u: 8 characters, upper case
  bool serialGiven = false;  // without -u every disk
  std::string vendor = "QVX";
};

// The checks of the command line: the -u serial (15 characters reduce to
// their characters 5 to 12, else exactly 8), the vendor, and the file name
// (at least 8 characters, 5 to 8 hexadecimal). Empty when all hold, else
// the message.
std::string CheckDiskSelectors(DiskRun& run, const std::string& fileName);

// The code level from inquiry bytes 32 to 35 as four hexadecimal digits;
// false when they are not.
bool DiskCodeLevel(const uint8_t* inquiry, uint16_t* level);

// The device routine of the node scan (context: a DiskRun).
int DiskDevice(uint32_t node, uint32_t service, uint32_t resourceId, void* context);

// stordiskdl's entry.
int DiskMain(int argc, char** argv);
