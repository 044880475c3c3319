// A stack of signed 32-bit integers of fixed capacity (the screen levels).
#pragma once

#include <cstdint>

enum : uint8_t { kStackEmpty = 1, kStackHolding = 2, kStackFull = 3 };

struct STACK {
  int32_t* base;
  int32_t* top;  // the topmost entry; below base while empty
  int32_t capacity;
  uint8_t state;
};

// Results: 0 success; -1 capacity 0 or less; -2 no memory; -4 full; -5 empty.
int StackCreate(int32_t capacity, STACK** out);
int StackDestroy(STACK* stack);
int StackPush(STACK* stack, int32_t value);
int StackPop(STACK* stack, int32_t* out);
int StackPeek(STACK* stack, int32_t* out);
