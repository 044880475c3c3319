// The lists every resource screen works on: the resources of one filter,
// the candidates a new resource (or a replaced component) may be built
// from, and the components of one resource; the choice of a candidate; the
// texts of filters, states and sizes.
#pragma once

#include <cstdint>
#include <string>

#include "queue.h"

struct FilteredList;

constexpr char FT_FirstFilter = 'A';
constexpr char FT_LastFilter = 'Z';
constexpr char FT_DriverManualDisk = 'C';
constexpr uint32_t D__SERIALNUMBERSIZE = 15;
constexpr uint32_t kListPage = 16;        // entries asked for in one list request
constexpr uint32_t kListEntrySize = 20;   // serial 16, two state bytes, 2 unused
constexpr uint32_t kListAnswerSize = 328;
constexpr uint32_t kViewAnswerSize = 52;  // components 8, blocks 12, attributes 16..47

struct ResourceItem {
  QUE links;
  char SerialNumber[16];
  char* displayName;  // SerialNumber, or the item's own display copy
  void* privacy;      // the disk's privacy record (filter 'C'); none until read
  uint16_t diskNumber;
  uint8_t state[2];
  uint32_t node;
  uint8_t remote;
  uint8_t secondFilter;
};

// 0, -1 (failure shown, list emptied) or -2 (built, but two disks carry one
// disk number). 'U' adds to the list that is there; every other letter
// starts it anew.
int GenerateResourceList(char filter, uint32_t node, FilteredList* list);
// 0 or -1. With `exchange`, the candidates for a component of `serial`.
int BuildCandidateList(char filter, uint32_t node, const uint8_t attributes[32], int diskOrder, int exchange,
                       const char* serial, FilteredList* list);
// Puts a candidate where the disk order flag wants it: other candidates in
// ascending letter order, disks after them (0) or before them (1).
void InsertCandidate(FilteredList* list, ResourceItem* item, int diskOrder);
// 0 or -1.
int BuildComponentList(const ResourceItem* resource, char filter, FilteredList* list);
void EmptyResourceList(FilteredList* list);
// An item of its own for `serial` (at most 15 characters) on the node, in
// no list; null after the memory error screen. Freed with FreeResourceItem.
ResourceItem* NewResourceItem(const char* serial, uint32_t node);
void FreeResourceItem(ResourceItem* item);
// The entries a 328-byte list answer holds: its byte count at 4 over 20,
// at most a page.
uint32_t ListAnswerEntries(const uint8_t answer[328]);

// The 52-byte view of a resource; 0, or -1 (shown).
int ResourceView(const char* serial, char letter, uint32_t node, uint8_t answer[52]);
// The component count of a resource, or -6 when the view failed (silent).
int ComponentCount(char letter, const ResourceItem* item);

// The owner an attached disk's privacy record names (up to 8 characters), or
// "" when the item has no record read or the record names no adapter.
std::string OwnerText(const ResourceItem* item);

// The filter letter a serial ends with; 0 for a serial of another length.
char LetterOfSerial(const char* serial);

std::string StateText(uint8_t code, uint8_t number);
std::string SizeText(const char* serial, char letter, uint32_t node);
