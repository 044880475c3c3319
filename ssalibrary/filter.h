// One resource kind of one adapter, named by its type letter: the library's
// view of the adapter's filter. A filter knows whether the adapter has this
// kind at all; every question about its resources goes to the adapter as an
// IACL filter request.
#pragma once

#include <cstdint>

#include "address.h"

class Adapter;
class Pfa;

class Filter {
 public:
  // Asks the adapter whether it has the filter (IACL opcode 1). The first
  // present 'D' filter of the process opens the shared predictive-failure
  // file; the last one to go closes it.
  Filter(Adapter* adapter, char type, const char* name);
  Filter(Adapter* adapter, char type);
  ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // IACL opcode 1: the transaction's result; value = the answer's data word
  // on success, else 0.
  int32_t CheckPresenceWithStatus(uint32_t& value, int16_t& failingValue);
  int32_t CheckPresence(uint32_t& value);
  uint32_t IsPresent() const { return present_; }

  Adapter* GetAdapter() const { return adapter_; }
  // Every request of this filter and its resources goes there.
  const AdapterAddress& GetAdapterTarget() const;
  char GetType() const { return static_cast<char>(type_); }
  uint8_t GetTypeByte() const { return type_; }
  const char* GetName() const { return name_; }
  bool IsArrayFilter() const;
  static bool IsDiskUsageType(char letter);

  // The shared predictive-failure file: 101 on a filter other than 'D', 2
  // when there is none or it reports an error.
  int32_t GetPfaFile(Pfa*& pfa) const;

 private:
  void Construct(Adapter* adapter, char type, const char* name);

  Adapter* adapter_ = nullptr;
  uint8_t type_ = 0;
  char name_[20] = {};
  uint32_t present_ = 0;
  uint8_t* sds_ = nullptr;
};
