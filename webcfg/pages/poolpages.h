// The hot-spare pool pages: an adapter's pools of both networks, and one
// pool with its hot spares and the array components it protects.
#pragma once

#include <cstdint>

class StorPages;

// The pool list record: its counts and flags, then 14-byte summaries.
namespace poolrec {
constexpr uint32_t kListHead = 9, kSummary = 14;
constexpr uint32_t kSummaryPoolId = 12, kSummaryFlags = 13;
constexpr uint8_t kNoPools = 255;
// The pool view record: a 22-byte head, the hot-spare serials, then each
// assigned array {u32 count, serial[16], count 21-byte components}.
constexpr uint32_t kViewHead = 22, kSpareSerial = 16, kArrayHead = 20, kComponent = 21;
}  // namespace poolrec

// The adapter-wide warning after the bit held in `cursor` (0: from the
// start); the cursor is set to the bit found, or to 0 with 0 returned after
// the last one.
uint32_t PoolWarningText(uint8_t flags, uint32_t& cursor);
// The status cell of one protected component.
void WriteComponentPoolStatus(StorPages& page, const char* mouseOut, uint32_t status, uint8_t protectedFlag);
// Reads `hpId` ("A0", "B12") into the page's name: 0, or 6809 (absent) or
// 6808 (not a network letter and a pool number).
uint32_t ReadPoolReference(StorPages& page);
// Deletes the pool (740); the default pool of a network is refused without
// asking. 0, the failure code, or an IPC status.
uint32_t SendDeletePool(StorPages& page, const char* reference);
