/*
 * Parses the explorer's request block into a tree of adapter, filter and item entries, and looks
 * up branches in that tree. A Reader walks the block recursively, one level per entry kind. For
 * each entry, Entry checks that the entry and its Next-sized subtree fit inside the parent's
 * bound, then the level below reads exactly the declared children and must end where the subtree
 * ends. Any mismatch fails the whole parse and the tree is left empty.
 */
#include "base/explorer.h"

#include <cstring>

#include "platform/bytes.h"

namespace {

// Reads the entries of one level between `at` and `end`; false when they do
// not fit or their links disagree with them.
class Reader {
 public:
  Reader(const uint8_t* body) : body_(body) {}

  // Items nest to any depth, yet recursion stays bounded: each child range is the parent's Next
  // minus the parent entry's own bytes, so it shrinks by at least 24 bytes per level.
  bool Items(uint32_t& at, uint32_t end, uint32_t count, std::vector<ExplorerItemEntry>& out) {
    for (uint32_t i = 0; i < count; ++i) {
      ExplorerItemEntry item;
      uint32_t childEnd, children;
      if (!Entry(at, end, explorer::kItemEntry, explorer::kItemEntryLink, childEnd, children)) return false;
      const char* value = reinterpret_cast<const char*>(body_ + at);
      // strnlen caps the value at 16 bytes, so a value filling its whole field without a NUL is
      // still read whole and no further.
      item.value.assign(value, strnlen(value, explorer::kItemValue));
      at += explorer::kItemEntry;
      // `at != childEnd` rejects a Next that claims more or fewer bytes than the declared children
      // actually take.
      if (!Items(at, childEnd, children, item.children) || at != childEnd) return false;
      out.push_back(std::move(item));
    }
    return true;
  }

  bool Filters(uint32_t& at, uint32_t end, uint32_t count, std::vector<ExplorerFilterEntry>& out) {
    for (uint32_t i = 0; i < count; ++i) {
      ExplorerFilterEntry filter;
      uint32_t childEnd, children;
      if (!Entry(at, end, explorer::kFilterEntry, explorer::kFilterEntryLink, childEnd, children)) return false;
      filter.letter = static_cast<char>(body_[at]);
      at += explorer::kFilterEntry;
      if (!Items(at, childEnd, children, filter.items) || at != childEnd) return false;
      out.push_back(std::move(filter));
    }
    return true;
  }

  bool Adapters(uint32_t& at, uint32_t end, uint32_t count, std::vector<ExplorerAdapterEntry>& out) {
    for (uint32_t i = 0; i < count; ++i) {
      ExplorerAdapterEntry adapter;
      uint32_t childEnd, children;
      if (!Entry(at, end, explorer::kAdapterEntry, explorer::kAdapterEntryLink, childEnd, children)) return false;
      // Only the first 8 of the entry's 9 serial bytes are kept.
      std::memcpy(adapter.serial, body_ + at, sizeof adapter.serial);
      at += explorer::kAdapterEntry;
      if (!Filters(at, childEnd, children, adapter.filters) || at != childEnd) return false;
      out.push_back(std::move(adapter));
    }
    return true;
  }

 private:
  // The entry at `at` must fit before `end`, and its subtree (Next) too.
  bool Entry(uint32_t at, uint32_t end, uint32_t size, uint32_t link, uint32_t& subtreeEnd, uint32_t& children) {
    // Written as `end - at < size` rather than `at + size > end` so the check cannot wrap around.
    if (at > end || end - at < size) return false;
    const uint32_t next = plat::LoadLE32(body_ + at + link);
    children = plat::LoadLE32(body_ + at + link + 4);
    // Next must cover at least the entry itself and stay inside the bound. For an item at 100 with
    // end 200, Next may range from 24 to 100.
    if (next < size || next > end - at) return false;
    // Every child takes at least the smallest entry's bytes.
    if (children > (next - size) / explorer::kFilterEntry) return false;
    subtreeEnd = at + next;
    return true;
  }

  const uint8_t* body_;
};

}  // namespace

// Compares exactly 8 bytes, so `serial` must point at 8 readable bytes even when it is a shorter
// string.
const ExplorerAdapterEntry* ExplorerTree::FindAdapter(const char* serial) const {
  for (const ExplorerAdapterEntry& a : adapters)
    if (std::memcmp(a.serial, serial, sizeof a.serial) == 0) return &a;
  return nullptr;
}

const ExplorerFilterEntry* FindFilter(const ExplorerAdapterEntry& adapter, char letter) {
  for (const ExplorerFilterEntry& f : adapter.filters)
    if (f.letter == letter) return &f;
  return nullptr;
}

// Cuts `value` at 16 characters the same way stored values were cut, so an unterminated 16-byte
// key still matches.
const ExplorerItemEntry* FindItem(const std::vector<ExplorerItemEntry>& items, const char* value) {
  for (const ExplorerItemEntry& i : items)
    if (i.value == std::string(value, strnlen(value, explorer::kItemValue))) return &i;
  return nullptr;
}

bool ParseExplorerRequest(const uint8_t* body, size_t size, ExplorerTree& out) {
  out.adapters.clear();
  if (body == nullptr || size != explorer::kRequestSize) return false;
  const uint32_t count = plat::LoadLE32(body);
  // An adapter entry takes at least 17 bytes, so at most (1152-4)/17 = 67 adapters fit. A larger
  // count is refused before any entry is read.
  if (count > (explorer::kRequestSize - 4) / explorer::kAdapterEntry) return false;
  Reader reader(body);
  uint32_t at = 4;
  // Bytes after the last adapter's subtree are not examined.
  if (!reader.Adapters(at, explorer::kRequestSize, count, out.adapters)) {
    out.adapters.clear();
    return false;
  }
  return true;
}
