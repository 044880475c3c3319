// The pages of the plug-in by id: parent page, title, icon, name and the
// action buttons in display order.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t kPageCount = 35;
constexpr uint32_t kNoPage = 255;

// Minimum access levels of the buttons.
constexpr uint8_t kAccessView = 0x40;
constexpr uint8_t kAccessConfigure = 0x60;
constexpr uint8_t kAccessAdmin = 0x70;

struct PageButton {
  uint32_t textId;  // string-table id of the text, which is also the submitted value
  uint8_t access;
};

struct PageTableEntry {
  uint32_t parent;      // kNoPage: none
  uint32_t secondLink;  // kNoPage in every entry
  uint32_t title;       // string-table id
  const char* icon;
  const char* name;
  std::vector<PageButton> buttons;
};

extern const PageTableEntry PageTable[kPageCount];

// The parent of `page`; kNoPage when it has none or is out of range.
uint32_t ParentPage(uint32_t page);
