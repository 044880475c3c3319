// The text of an adapter's configuration dump, made from the back-end's
// configuration record: a header with the time, the adapter with its vital
// product data, every filter with its resources (their attributes and
// components, recursively) and the drawer enclosures the adapter sees.
//
// The record comes from another process, so it is read only within its
// size: every count is held against the bytes that are left, the VPD walk
// stops at an item that would pass the VPD area, and component lists nest
// no deeper than kDumpMostLevels. What cannot be read ends the part cleanly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

class ExtNHttp;
class StorPages;

// The adapter part that every record begins with, and the VPD area in it.
constexpr uint32_t kDumpAdapterPart = 546;
constexpr uint32_t kDumpVpdArea = 512;
// The deepest component list that is followed (an array of arrays of disks
// is three levels; a record that nests deeper is damaged).
constexpr uint32_t kDumpMostLevels = 8;

// One blank and then `column` - `length` copies of `fill` (at most 69), or
// one blank alone when the length passes the column.
std::string DumpPad(size_t length, size_t column, char fill);

// A moment as the dump's header writes it (local time, as ctime writes it
// without the line end).
std::string DumpTimeText(time_t when);

// The whole dump as the file holds it (line feeds only; the file writer makes
// them CR LF).
void WriteAdapterDump(StorPages& page, const uint8_t* record, size_t size, std::string& out);
// The shortened dump that the page shows when the file cannot be made: no
// empty line first, the enclosures without their element details.
void WriteDumpPageFallback(StorPages& page, const uint8_t* record, size_t size, std::string& out);

// The dump file's text into the page, read in chunks of 1024 bytes, each CR LF
// made a line feed and the text escaped for the preformatted block.
void CopyStreamToPage(FILE* file, ExtNHttp& stream);
