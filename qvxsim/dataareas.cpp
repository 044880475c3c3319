// Ops 27 and 28 on 'C' or 'A': the data areas the adapters keep on a disk;
// on 'D' the disk's own blocks, the block number at 20, at most 744 bytes
// of a block at a time.
// Area bytes starting with 0x80 address the 32-byte privacy record, zero
// area bytes the 512-byte boot block. A serial behind a fast-write cache
// ("...E") reaches the disk beneath it.
#include <algorithm>

#include "iacl.h"
#include "results.h"
#include "views.h"

namespace qvxsim {

namespace {

constexpr uint32_t kHead = 28;  // parameter bytes before the data of a write
constexpr uint8_t kPrivacyArea = 0x80;

// The disk the request names: in the addressed filter, else among every
// disk the adapter reaches (a boot block is read from disks of any use).
// An attached array keeps its record on its first member.
int AreaDisk(World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  if (r.letter != 'C' && r.letter != 'A' && r.letter != 'D') {
    cmd.application = result::kBadRequest;
    return -1;
  }
  if (!HasNamedFilter(a, cmd, r)) return -1;
  char serial[16];
  if (!ParmSerial(cmd, kHead, 4, serial)) return -1;
  int disk = -1;
  const std::vector<Listed> named = FilterList(w, a, r.letter);
  if (const Listed* l = FindListed(named, serial)) disk = DiskOf(w, a, l->ref, true);
  const std::vector<Listed> disks = disk < 0 ? FilterList(w, a, 'D') : std::vector<Listed>{};
  if (const Listed* l = FindListed(disks, serial)) disk = l->ref.index;
  if (disk < 0) cmd.application = result::kNoSuchResource;
  return disk;
}

bool Unreadable(const SimDisk& d, bool privacy, Command& cmd) {
  if (!d.Failed()) return false;
  cmd.application = privacy ? result::kAreaUnreadable : result::kDiskFailed;
  return true;
}

constexpr uint32_t kMostBlockBytes = 744;

// The block a 'D' request names, or -1 (out of limits).
int64_t BlockOf(const SimDisk& d, Command& cmd) {
  const uint32_t block = cmd.parm.Get32(20);
  if (block >= d.blocks) {
    cmd.application = result::kOutOfLimits;
    return -1;
  }
  return block;
}

uint32_t BlockBytes(const SimDisk& d) { return std::min(d.blockSize, kMostBlockBytes); }

}  // namespace

void ReadData(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  const int disk = AreaDisk(w, a, cmd, r);
  if (disk < 0) return;
  const SimDisk& d = w.disks[disk];
  const bool privacy = cmd.parm.Get8(24) == kPrivacyArea;
  if (Unreadable(d, privacy, cmd)) return;
  if (r.letter == 'D') {
    const int64_t block = BlockOf(d, cmd);
    if (block < 0) return;
    std::vector<uint8_t> data(BlockBytes(d), 0);
    auto it = d.written.find(static_cast<uint32_t>(block));
    if (it != d.written.end()) std::copy_n(it->second.begin(), std::min(data.size(), it->second.size()), data.begin());
    IaclAnswer(cmd, r.opcode, data.data(), static_cast<uint32_t>(data.size()));
    return;
  }
  if (privacy)
    IaclAnswer(cmd, r.opcode, d.privacy.data(), static_cast<uint32_t>(d.privacy.size()));
  else
    IaclAnswer(cmd, r.opcode, d.boot.data(), static_cast<uint32_t>(d.boot.size()));
}

void WriteData(Engine&, World& w, SimAdapter& a, Command& cmd, const IaclRequest& r) {
  const int disk = AreaDisk(w, a, cmd, r);
  if (disk < 0) return;
  SimDisk& d = w.disks[disk];
  const bool privacy = cmd.parm.Get8(24) == kPrivacyArea;
  if (Unreadable(d, privacy, cmd)) return;
  const uint32_t n = cmd.parm.size - kHead;
  if (r.letter == 'D') {
    const int64_t block = BlockOf(d, cmd);
    if (block < 0) return;
    d.written[static_cast<uint32_t>(block)].assign(cmd.parm.data + kHead, cmd.parm.data + kHead + std::min(n, BlockBytes(d)));
    return;
  }
  if (privacy) {
    if (n < d.privacy.size()) {
      cmd.application = result::kBadRequest;
      return;
    }
    std::memcpy(d.privacy.data(), cmd.parm.data + kHead, d.privacy.size());
  } else {
    std::fill(d.boot.begin(), d.boot.end(), 0);
    std::memcpy(d.boot.data(), cmd.parm.data + kHead, std::min<size_t>(n, d.boot.size()));
  }
  w.configChanged = true;
}

}  // namespace qvxsim
