// The screens of the resource lists: the resources of one filter, the
// candidates for a new resource and the components of one resource. Each
// row is numbered from 1, and the number is its item id.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"

struct OperatingData;
struct FilteredList;
struct ResourceItem;

// The access column of an attached disk from its privacy owner (8 bytes,
// or null for none): 0 and the text, or -1 after the error screen.
int AccessText(const uint8_t* owner, uint32_t node, std::string* text);
// One row of the resource list, by the list's filter.
std::string ResourceRow(int32_t ordinal, const ResourceItem* item, char filter, const std::string& access);

// 0 shown, -1 failure. Built only on a rebuild; the extra-line byte is
// cleared by every build.
int ShowResourceList(OperatingData* data, bool rebuild);
void RemoveResourceList();
int ShowCandidateList(ScreenRecord* record, FilteredList* list, bool rebuild);
void RemoveCandidateList();
// The component list is drawn in a block that the caller owns.
int ShowComponentList(ScreenRecord* record, ScreenData* block, FilteredList* list, bool rebuild);
void RemoveComponentList(ScreenData* block);
