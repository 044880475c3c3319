// The screens that show one resource: its view (state, size, every
// attribute its filter describes and, for a disk, lines of the disk's own
// inquiry data) and the attribute form in which the values of a new
// resource are entered or those of an existing one changed.
#pragma once

#include <cstdint>
#include <string>

#include "engine.h"

struct ResourceItem;

// The item id of the view's line that leads to the components.
constexpr int32_t kViewComponentsItem = 11;
// The name row of the attribute form.
constexpr int32_t kNameRowItem = 0;

// The view of `item` with the filter letter, in the caller's block: built on
// a rebuild and whenever the block is Unused. 0 shown, -1 failure.
int ShowResourceView(ScreenRecord* record, ScreenData* block, char letter, const ResourceItem* item, bool rebuild);
void RemoveResourceView(ScreenData* block);

// The form of the filter's attributes from `block`, with the name row
// holding `name`; modify shows the name and read-only fields as lines.
int ShowAttributeForm(ScreenRecord* record, char letter, uint32_t node, const uint8_t block[32], const char* name,
                      bool modify, bool rebuild);
void RemoveAttributeForm();

// The unit text of a field's flags ("" when none is set).
std::string UnitText(uint32_t flags);

// The lines of a disk's inquiry data in the view: from the 118-byte
// standard inquiry answer and the 48-byte answers of pages 3 and 0x80
// (null for a request that failed). Null `standard` gives "NoVpdData".
std::string DiskVpdLines(const uint8_t* standard, const uint8_t* page3, const uint8_t* page80);
// One inquiry (IACL 15) of a disk into `stat`: 0, or -1 (logged when the log
// is open, under `pageText`).
int DiskInquiry(const char* serial, uint32_t node, uint8_t evpd, uint8_t page, uint8_t* stat, uint32_t size,
                const char* pageText);
// The same read from the disk through the adapter; failures are logged.
std::string DiskVpdText(const char* serial, uint32_t node);
