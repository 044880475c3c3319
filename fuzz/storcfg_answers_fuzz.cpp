// The adapter's answers that storcfg's lists and views read: the entry count
// of a list page, a disk's inquiry data, and the attribute descriptors (SDS)
// through which each field of a 32-byte attribute block is read, written
// and checked. The first 328 bytes are a list answer (and, read again, the
// inquiry answers: standard data, then pages 3 and 0x80, and the answer to
// a read of a disk's privacy record and of its boot block), the next 32 an
// attribute block, the rest SDS data.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "config/privacy.h"
#include "config/resources.h"
#include "config/sds.h"
#include "config/viewscreens.h"
#include "fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Reached(data, size);
  uint8_t answer[kListAnswerSize] = {};
  std::memcpy(answer, data, size < sizeof answer ? size : sizeof answer);
  const uint32_t entries = ListAnswerEntries(answer);
  if (entries > kListPage || 8 + entries * kListEntrySize > sizeof answer) __builtin_trap();

  // An area read: the length announced at 4, cut to the area, sizes a heap
  // block of the data that follows.
  for (uint32_t area : {kPrivacyRecordSize, kBootAreaSize}) {
    uint32_t announced;
    std::memcpy(&announced, answer + 4, 4);
    const uint32_t n = AreaReadLength(announced, area);
    if (n > area) __builtin_trap();
    std::vector<uint8_t> read(n + 8, 0);
    std::memcpy(read.data(), data, size < read.size() ? size : read.size());
    uint32_t held;
    std::memcpy(&held, read.data() + 4, 4);
    held = AreaReadLength(held, n);
    char owner[9];
    if (PrivacyOwner(read.data() + 8, held, owner) && owner[8] != '\0') __builtin_trap();
    BootRecordPresent(read.data() + 8, held);
  }
  // The inquiry answers: 110 bytes of standard data, then 40 of each page.
  const std::vector<uint8_t> standard(answer, answer + 110), page3(answer + 110, answer + 150),
      page80(answer + 150, answer + 190);
  DiskVpdLines(standard.data(), page3.data(), page80.data());

  uint8_t block[kAttributeBlockSize] = {};
  size_t at = sizeof answer;
  if (size > at) std::memcpy(block, data + at, size - at < sizeof block ? size - at : sizeof block);
  at += sizeof block;
  // The SDS data on a heap block of its own size, so that a read past it
  // is seen.
  const std::vector<uint8_t> sds(size > at ? data + at : data, size > at ? data + size : data);
  for (int id = 0; id < 256; ++id) {
    SdsField field{};
    if (!FindSdsField(sds.data(), static_cast<uint32_t>(sds.size()), static_cast<uint8_t>(id), &field)) continue;
    if (SdsFieldMalformed(field)) continue;
    const uint32_t value = ReadSdsValue(field, block);
    WriteSdsValue(field, value, block);
    if (ReadSdsValue(field, block) != value) __builtin_trap();
    // Any limits, steps and flags: the check ends and gives its two codes.
    std::string message;
    const int rc = CheckSdsValue(field, value, &message);
    if (rc != 0 && rc != -4) __builtin_trap();
  }
  return 0;
}
