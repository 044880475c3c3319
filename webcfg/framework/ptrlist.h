// A growable list of pointers the list does not own: the pages keep short
// stacks of borrowed texts in one (the explorer's ancestor images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PtrList {
 public:
  // Appends; 1.
  int32_t Add(const void* item);
  // Removes the item at `index`, the following ones moving up; an index that
  // is negative or not below the count removes nothing. 0.
  int32_t RemoveAt(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // The slot of the item at `index`; null outside the list.
  const void* const* At(int32_t index) const;

 private:
  std::vector<const void*> items_;
};
