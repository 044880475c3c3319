// The enclosure pages: the list of an adapter's enclosures (page 27), the
// view of one enclosure as its front and rear (page 28) and its settings
// form (page 29), with the element cells and the two layouts they share:
// the standard one and the one of model 'T' enclosures.
#pragma once

#include <cstdint>

class CDrawerEnclosure;
class StorPages;

// Page 27: 0, an IPC status or the back-end's code (with its message).
uint32_t EnclosureList(StorPages& page);
// One row's cells (the caller opened the row); nothing for an invalid record.
void WriteEnclosureRow(StorPages& page, CDrawerEnclosure& enclosure);

// Pages 28 and 29: the action handler, then the view or the settings form.
// 0 when a page was written, 1 when the settings' "OK" was answered with a
// redirect to the view, 12000 (with a message) for the parent page, or an
// IPC status.
uint32_t EnclosureView(StorPages& page);
// Runs before every view; `view` false when the settings page was written
// (result 0) or the answer to the settings went out (its result).
uint32_t HandleEnclosureAction(StorPages& page, bool& view);
uint32_t ShowEnclosureSettings(StorPages& page);
// Reads the settings form into an empty record and sends it: 0, a message
// code (3722 for a value the form would not let through, with nothing
// sent) or an IPC status.
uint32_t ApplyEnclosureSettings(StorPages& page);

// The enclosure's picture with its vital product data as the click's hint
// (`elid` the identifier's 16 hexadecimal digits), and the thermometer.
void WriteEnclosureVpdImage(StorPages& page, CDrawerEnclosure& enclosure, const char* elid, const char* icon);
void WriteTemperatureImage(StorPages& page, const CDrawerEnclosure& enclosure);

// The element cells of the view. Each, but the panel table, completes the
// opening tag of a cell the caller started. `descriptors` is the 772-byte
// descriptor page or null (no detail boxes then).
void WriteEnclosurePanelTable(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors);
void WriteFanImage(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors, uint32_t fan);
void WritePowerSupplyCell(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors,
                          uint32_t supply);
// The picture of the card beside slot number `number` (1, 16, 4, 5, 8, 9,
// 12 or 13) and its partner.
void WriteBypassCardImage(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors,
                          uint32_t number);

// The view's drawings of the enclosure: model 'T' and every other.
void WriteEnclosureLayout(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors);
void WriteModelTEnclosureLayout(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t* descriptors);
// Each character followed by "<br>".
void WriteVerticalText(StorPages& page, const char* text);

// The settings forms, drawn as the matching layout; `id` the enclosure's
// 8-byte logical identifier.
void WriteEnclosureSettingsForm(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t id[8]);
void WriteModelTSettingsForm(StorPages& page, CDrawerEnclosure& enclosure, const uint8_t id[8]);
