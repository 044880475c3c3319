// The resource list behind a filter item of the adapter menu (and the hot
// spares and NVRAM entries): the resources of the filter with their views,
// creation, deletion, attribute changes, identify lights, help and a
// refresh.
#pragma once

#include <cstdint>

struct OperatingData;

constexpr uint32_t PromptFlashOn = 0x200;
constexpr uint32_t PromptFlashOff = 0x400;

// 0 on a normal end, -1 after a failure (logged).
int ResourceListAction(OperatingData* data, uint32_t node, char letter);
// The help panel of the resource list of a filter.
int ResourceListHelp(char letter);
