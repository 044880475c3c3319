/*
 * Keeps a fixed-capacity stack of int32_t in a MemAlloc'd array, with `state` recording empty,
 * holding or full so that `top` is read only when something is on it. StackCreate must come first,
 * and StackDestroy frees both blocks.
 */
#include "intstack.h"

#include "memory.h"

int StackCreate(int32_t capacity, STACK** out) {
  *out = nullptr;
  if (capacity <= 0) return -1;
  auto* stack = static_cast<STACK*>(MemAlloc(sizeof(STACK), __FILE__, __LINE__));
  if (!stack) return -2;
  stack->base = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<uint32_t>(capacity), __FILE__, __LINE__));
  if (!stack->base) {
    MemFree(stack);
    return -2;
  }
  stack->top = nullptr;
  stack->capacity = capacity;
  stack->state = kStackEmpty;
  *out = stack;
  return 0;
}

int StackDestroy(STACK* stack) {
  if (!stack) return 0;
  MemFree(stack->base);
  MemFree(stack);
  return 0;
}

int StackPush(STACK* stack, int32_t value) {
  if (stack->state == kStackFull) return -4;
  stack->top = stack->state == kStackEmpty ? stack->base : stack->top + 1;
  *stack->top = value;
  // With capacity 3, the third push leaves top at base + 2, so 2 + 1 == 3 and the stack becomes
  // full; a fourth push then gets -4.
  stack->state = (stack->top - stack->base + 1 == stack->capacity) ? kStackFull : kStackHolding;
  return 0;
}

int StackPop(STACK* stack, int32_t* out) {
  if (stack->state == kStackEmpty) return -5;
  *out = *stack->top;
  if (stack->top == stack->base) {
    stack->top = nullptr;
    stack->state = kStackEmpty;
  } else {
    --stack->top;
    stack->state = kStackHolding;
  }
  return 0;
}

int StackPeek(STACK* stack, int32_t* out) {
  if (stack->state == kStackEmpty) return -5;
  *out = *stack->top;
  return 0;
}
