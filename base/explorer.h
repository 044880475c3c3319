// The explorer's tree of open branches (the only field of request 550) and
// the records of the snapshot that answers it.
//
// The request is a 1152-byte block, zero-filled, little-endian and packed: a
// u32 adapter count, then each adapter entry followed by its subtree in
// pre-order. Every entry ends in a link {u32 Next, u32 ChildCount}: Next is
// the entry's own size plus the sizes of all its descendants.
//   adapter entry (17): char[9] serial, link
//   filter entry  (9):  u8 letter, link
//   item entry    (24): char[16] value (a resource serial or pool key), link
//
// The reply's tree: u32 node count, then per node an adapter record (100: an
// adapter record of the adapter list with the node number at 88) and its
// subtree; filter records (9: letter, link); item records (112: a resource
// record with the link at 104). Each record's link is {u32 Next, i32
// ChildCount}: a count above 0 says that many child records follow, below 0
// that the branch is closed and has minus that many children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace explorer {
constexpr uint32_t kRequestSize = 1152;
constexpr uint32_t kAdapterEntry = 17, kFilterEntry = 9, kItemEntry = 24;
constexpr uint32_t kAdapterEntryLink = 9, kFilterEntryLink = 1, kItemEntryLink = 16;
constexpr uint32_t kItemValue = 16;

constexpr uint32_t kAdapterRecord = 100, kFilterRecord = 9, kItemRecord = 112;
constexpr uint32_t kAdapterNodeNumber = 88, kAdapterLink = 92, kFilterLink = 1, kItemLink = 104;
constexpr char kRemoteAdapters = '[';
}  // namespace explorer

// The open branches of a request, read into a tree.
struct ExplorerItemEntry {
  std::string value;  // up to 16 characters
  std::vector<ExplorerItemEntry> children;
};
struct ExplorerFilterEntry {
  char letter = 0;
  std::vector<ExplorerItemEntry> items;
};
struct ExplorerAdapterEntry {
  char serial[8] = {};
  std::vector<ExplorerFilterEntry> filters;
};
struct ExplorerTree {
  std::vector<ExplorerAdapterEntry> adapters;

  // The first adapter entry whose serial's first 8 bytes are `serial`'s.
  const ExplorerAdapterEntry* FindAdapter(const char* serial) const;
};
const ExplorerFilterEntry* FindFilter(const ExplorerAdapterEntry& adapter, char letter);
const ExplorerItemEntry* FindItem(const std::vector<ExplorerItemEntry>& items, const char* value);

// Reads a request block. False when it is not exactly kRequestSize bytes or
// any entry, Next offset or child count leaves the block or contradicts the
// entries that follow; nothing of such a block is used.
bool ParseExplorerRequest(const uint8_t* body, size_t size, ExplorerTree& out);
