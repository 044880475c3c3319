// The attribute form, the creation wizard (attribute page, candidate page,
// mirroring confirmation, creation requests) and the modify-attributes
// page. The wizard keeps its state in the forms only: every step is written
// while the action handler of the page that started it handles its action,
// and every step's form returns to that handler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/requests.h"
#include "ssalibrary/sds.h"

class IpcMessage;
class StorPages;

// How the attribute form is written.
enum AttributeFormMode : int32_t {
  kFormModify = 1,   // editable, no name rows
  kFormSummary = 2,  // read-only, name and number of components
  kFormView = 3,     // read-only with a title row, two attributes a row
  kFormCreate = 4,   // editable, name input and number of components
};

// Display rules in the high bits of an entry's flags; the low 12 bits are
// the unit.
constexpr uint32_t kSdsReadOnly = 0x80000000;   // not changed by a modification
constexpr uint32_t kSdsDoubling = 0x20000000;   // Min times a power of two
constexpr uint32_t kSdsCreateOnly = 0x10000000; // only on the creation form
constexpr uint32_t kSdsNeverShown = 0x08000000;
constexpr uint32_t kSdsNotCreate = 0x04000000;  // not on the creation form
constexpr uint32_t kUnitOnOff = 8;
constexpr uint32_t kUnitNetwork = 0x200;
constexpr uint8_t kIdNetwork = 21;
constexpr uint8_t kIdSplitResolution = 17;
constexpr uint8_t kIdAllowDelete = 31;
constexpr uint8_t kIdPoolNumber = 44;

// The wizard's buttons (answers) and the actions that start it.
constexpr uint32_t kAnswerCreate = 3036, kAnswerOk = 3037, kAnswerCancel = 3038, kAnswerAuto = 3045,
                   kAnswerAdd = 3063, kAnswerConfirm = 3064;
constexpr uint32_t kActionCreateArray = 3003, kActionCreateHotspare = 3004, kActionCreate = 3046,
                   kActionCreateFw = 3048, kActionCreatePool = 3059, kActionAddHotspare = 3061;

// Value checks shared by the form and the reading of a submission.
// IsPowerOfTwoMultiple: value = min x 2^k (k >= 0) not above max; with min 0
// only 0. Computed in 64 bits, so no doubling wraps.
bool IsPowerOfTwoMultiple(uint32_t min, uint32_t max, uint32_t value);
// 0, or 4716 below Min, 4717 above Max, 4733 not a power-of-two multiple,
// 4730 out of step (no step check for a step of 0).
uint32_t ValidateAttributeValue(uint32_t value, const SdsEntry& entry);
// The allowed values from Min, by step or doubling, at most `limit` of them
// (a step of 0 repeats Min, so such an attribute always takes a text input).
std::vector<uint32_t> AllowedValues(const SdsEntry& entry, size_t limit);
// The value-limits unit text of a flags word ("" for none).
std::string UnitText(const StorPages& page, uint32_t flags);
// 0 with the hint text, 7000 when the filter's list names the attribute
// without a text, 114 when no list names it.
uint32_t AttributeHint(const StorPages& page, char letter, uint32_t id, std::string& text);
// The default name of a new array: the adapter serial from its fourth
// character followed by the time in at least 9 digits, cut to the 14
// characters a name may have.
std::string MakeUniqueName(const char* adapterSerial, uint64_t seconds);

// The form (see AttributeFormMode). `name` is the serial shown in summary
// mode (null: the context's resource name); `components` the number shown
// in summary mode and the default of the number input in create mode. The
// caller sets the context's filter letter to the letter of the entries.
void WriteAttributeForm(StorPages& page, const SdsEntry* entries, uint32_t count, uint32_t minComponents,
                        uint32_t maxComponents, bool editable, int32_t mode, const char* name,
                        uint32_t components);

// Reads a submission into a fresh copy of the entries of the context's
// filter letter (request 200, or 201 in modify mode). Code 0, or the failure
// that was added as a message; an IPC status as its Code.
struct AttributeValues {
  std::vector<SdsEntry> entries;
  uint32_t minComponents = 0, maxComponents = 0;
  bool networkGiven = false;
};
RequestStatus ReadAttributes(StorPages& page, int32_t mode, AttributeValues& out);
// ReadAttributes, then the number of components within the reply's limits
// (6504 too small, 6505 too big, added as messages). 0 or the failure.
uint32_t ReadAttributesFor(StorPages& page, int32_t mode, uint32_t components, AttributeValues& out);
// A submitted count: a text that is no number reads as 0, one beyond 32
// bits as the largest count (never wrapped into range).
uint32_t SubmittedCount(const char* text);
// The 32-byte RDV block of the entries' values; false (block untouched
// beyond zeroing) when an entry lies outside the block or has a width that is
// neither below 8 nor a whole number of bytes up to 32.
bool BuildRdvBlock(const SdsEntry* entries, size_t count, uint8_t block[32]);
void WriteAttributeHiddenFields(StorPages& page, const SdsEntry* entries, size_t count);
// Carries the attribute fields 1 to 67 of the request as hidden inputs.
void CopyAttributeFields(StorPages& page);

// One chosen candidate of the candidate page's form.
struct CandidateRef {
  std::string index;   // the two-digit row index ("" for hot spares)
  std::string serial;  // 15 characters and, when carried, the network letter
  uint32_t pool = 0;
  std::string location;
  char Network() const { return serial.size() > 15 ? serial[15] : 0; }
  std::string Field(char prefix) const { return std::string(1, prefix) + index; }
  std::string Value() const { return index + serial; }
};
struct CandidateSelection {
  std::vector<CandidateRef> refs;
  uint32_t components = 0;
  bool pools = false, locations = false;
  char network = 0;
};
// Reads "newarn", "numacomp" and the chosen candidates with their pool
// choices and locations. `networkCheck`: 0 none, 1 the network was given on
// the attribute page, 2 the serials only. 0 or the failure added as a
// message.
uint32_t ReadCandidateSelection(StorPages& page, bool withPools, bool withLocations, int32_t networkCheck,
                                CandidateSelection& out);
// Puts the candidates into the order their order selects give: 0 or 6817.
uint32_t ApplyComponentOrder(StorPages& page, std::vector<CandidateRef>& refs);
// A resource serial the adapters take as a name: 15 characters, letters,
// digits, blanks and '_', at least two letters or digits.
bool ValidResourceName(const char* text);
// The typed name (at most 14 characters) padded with '_' to 14 and the
// filter letter; false when the result is no valid resource serial.
bool PadResourceName(const char* typed, char letter, char out[16]);

// Wizard steps. Each returns 0 when its page was written (or, for the
// requests, on success), else a message code already added or an IPC
// status.
uint32_t CreateAttributesPage(StorPages& page, char letter);
uint32_t CreateArrayCands(StorPages& page, int32_t mode);
uint32_t SendCreateResource(StorPages& page, char letter);
uint32_t SendCreateHotspares(StorPages& page);
uint32_t SendAutoCreate(StorPages& page);
uint32_t SendCreatePool(StorPages& page);
// Page 26, reached by the candidate page's "Confirm" and by its own buttons.
uint32_t CArr10Confirm(StorPages& page);
// The modify-attributes page (14) and its submission for the letter L.
uint32_t ModifyRDVs(StorPages& page, char letter);
uint32_t SendModifyAttributes(StorPages& page, char letter);

// Runs the wizard step that the pending action (the context's action id)
// and the submitted answer ask for. `goOn` says whether the starting page is
// still to be drawn (it is, with the messages, after a request or a
// failure); the result is the step's.
uint32_t RunCreationWizard(StorPages& page, uint32_t& goOn);
// The browser function that finds a form field by name (the creation pages
// put it into their head script).
const char* FindInputFieldScript();
// Reply field `index` as a u32; `fallback` when the field is missing or
// shorter than 4 bytes.
uint32_t ReplyU32(const IpcMessage& message, uint32_t index, uint32_t fallback);
// Shared by the wizard's pages: the page-history shift of a wizard step and
// the heading with the page's picture, filter, title and subtitle.
void ShiftPageIds(StorPages& page, uint32_t newPage);
void WriteWizardHeading(StorPages& page, uint32_t pageId, int32_t height, int32_t width, uint32_t subtitle);
