/*
 * Wraps a vector of borrowed pointers so that bad indexes remove nothing or yield null.
 */
#include "webcfg/framework/ptrlist.h"

int32_t PtrList::Add(const void* item) {
  items_.push_back(item);
  return 1;
}

int32_t PtrList::RemoveAt(int32_t index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
  return 0;
}

const void* const* PtrList::At(int32_t index) const {
  // The returned slot address stays valid only until the next Add or RemoveAt.
  return index >= 0 && index < Count() ? &items_[static_cast<size_t>(index)] : nullptr;
}
