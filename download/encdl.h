// storencdl: enclosure microcode through the SES pages of the disks that
// offer enclosure services.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "intelhex.h"

constexpr uint32_t kPageBufferSize = 256;
constexpr uint32_t kDescriptorPageBufferSize = 1024;

// The run of storencdl: the image, the selectors and the enclosures done.
struct EnclosureRun {
  uint8_t image[kMicrocodeImageSize];
  unsigned long fileLevel = 0;
  std::string eli;      // -e, upper case; empty for any
  std::string display;  // -d; empty for any
  bool temporary = false;
  std::vector<std::string> done;  // ELI texts, newest first
};

// The file name rule: exactly 12 characters ending in ".hex"; unless
// `force`, characters 6 to 8 are the decimal level. Empty when it holds,
// else the message.
std::string CheckMicrocodeFileName(const std::string& name, bool force, unsigned long* level);

// Whether page 0 lists the pages 0, 1, 4, 7 and 8 (its count kept inside
// the page's buffer).
bool ListsDownloadPages(const uint8_t* page0);

// The controller's code level from page 7: the first descriptor of at least
// 36 text bytes whose text holds "FN " at 0, "SN " at 12 and "CL " at 28,
// its decimal level at 31. False when the walk reaches the end of the page
// (its length, or the bytes read) without one.
bool FindEnclosureCodeLevel(const uint8_t* page7, uint32_t size, unsigned long* level);

// The ELI text: the 8 bytes from page-1 byte 12 as 16 upper-case hex digits.
std::string EliText(const uint8_t* page1);

// A RECEIVE DIAGNOSTIC RESULTS (send false) or SEND DIAGNOSTIC through the
// open device, repeated while its result asks for it: a check condition with
// short sense or "becoming ready" (2/0x35/2), and any result that is not a
// known failure, at most 20 times with a pause of 1 s; a check condition of
// 4/0x35/3 at most 10 attempts.
int32_t DiagPassThrough(uint32_t node, uint32_t service, uint32_t handle, bool send, uint8_t page, uint8_t* data,
                        uint16_t length);

// The device routine of the node scan (context: an EnclosureRun).
int EnclosureDevice(uint32_t node, uint32_t service, uint32_t resourceId, void* context);

// storencdl's entry.
int EnclosureMain(int argc, char** argv);
