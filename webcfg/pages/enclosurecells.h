// What the enclosure pages and the configuration dump share: the texts of
// element codes, the temperature cell, the picture and usage label of a
// drive slot, the slot cell, the bypass-card controls of the settings forms
// and the script that asks before a bypass mode changes.
//
// Each text has its string id by a table (0: no text) and a loader that
// puts the text into `out` and gives it ("" for no text).
#pragma once

#include <cstdint>
#include <string>

#include "appfw/resstring.h"

class CDrawerBypass;
class CDrawerEnclosure;
class CDrawerTemperature;
class StorPages;

// Fan speed code 0..7: "Stop", "low" (1 to 5), "med", "high"; any other a blank.
uint32_t FanSpeedTextId(uint32_t code);
// Bypass modes 0 "Auto", 1 "Auto-Inl", 2 "Auto-Byp", 4 "FInl", 8 "FByp",
// 12 "FOpe", 16 "FInJ".
uint32_t BypassModeTextId(uint32_t mode);
// Card type byte: single (0, 32), double (64, 96), double pass-through
// (128, 160), else unknown.
uint32_t BypassCardTypeTextId(uint32_t type);
// Cable types 0 to 4 (4: none, the card bypassed).
uint32_t CableTypeTextId(uint32_t cable);
uint32_t TrueFalseTextId(uint32_t flag);
// A slot port's link character: '0', '1', '2' or 'F'.
uint32_t LinkStatusTextId(char status);
// A slot port's connection: bypass card 1..16, 17 another drive, 18 an
// empty or dummy drive.
uint32_t ConnectionTextId(uint32_t code);

const char* FanSpeedText(const StorPages& page, uint32_t code, ResString& out);
const char* BypassModeText(const StorPages& page, uint32_t mode, ResString& out);
// The mode of the card beside slot number 1, 16, 4, 5, 8, 9, 12 or 13; ""
// for any other number or a card the enclosure does not have.
const char* BypassSlotModeText(const StorPages& page, CDrawerEnclosure& enclosure, uint32_t slot, ResString& out);
const char* BypassCardTypeText(const StorPages& page, uint32_t type, ResString& out);
const char* CableTypeText(const StorPages& page, uint32_t cable, ResString& out);
const char* TrueFalseText(const StorPages& page, uint32_t flag, ResString& out);
const char* LinkStatusText(const StorPages& page, char status, ResString& out);
const char* ConnectionText(const StorPages& page, uint32_t code, ResString& out);

// The picture of a drive by its resource's usage code (a filter letter, or
// 2 for a component) and fast-write state (2: the fast-write pictures),
// built in the page's scratch text: stem + "disk.gif". `label` gets the
// usage text ("" for a code outside the table).
const char* ComponentImage(StorPages& page, uint32_t usage, ResString& label, uint32_t fastWriteState);

// One table cell with the temperature, red when critical, dark yellow when
// at a warning; a blank cell when the sensor does not report.
void WriteTemperatureCell(StorPages& page, const CDrawerTemperature& temperature);
// The controls of one bypass card in the settings form. `name` holds "bp",
// a placeholder and the card index as two digits; its third character
// becomes 's' for the swap-reset box and 'm' for the forced-mode list
// (modes 0, 4, 8, 12; none for a card forced to 16).
void WriteBypassModeSelect(StorPages& page, char* name, const CDrawerBypass& card);
// The script of ConfirmBypassChanges(), which the OK button of the settings
// page runs: it asks before a changed bypass mode is sent.
void WriteBypassConfirmScript(StorPages& page);

// The rest of a slot's cell (the caller wrote "<td" and its attributes):
// its colour, the picture whose click shows the slot's details and the link
// to its drive. Mode 1 (the view) marks a swapped drive with "* "; mode 0
// (the settings forms). `descriptors` is the 772-byte descriptor page or
// null.
void WriteSlotCell(StorPages& page, const CDrawerEnclosure& enclosure, const uint8_t* descriptors, uint32_t slot,
                   int32_t mode);

// Data put into a script string inside an attribute (alert texts).
std::string ScriptText(const char* text);
inline std::string ScriptText(const std::string& text) { return ScriptText(text.c_str()); }
