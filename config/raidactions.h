// The actions on the resources of one filter: the view of a resource, its
// components with their exchange, the creation of a new resource from
// candidates, its deletion and the change of its attributes, and the choice
// of a candidate that creating, hot spares and exchanges share.
#pragma once

#include <cstdint>

#include "engine.h"
#include "listscreens.h"

struct OperatingData;
struct FilteredList;
struct ResourceItem;

constexpr uint32_t PromptInsert = 0x20;
constexpr uint32_t PromptXcmp = 0x800;
constexpr uint32_t PromptModAtt = 0x1000;

// The serial of the placeholder that leaves a component's place blank.
constexpr const char* kBlankReserved = "Blank ReservedZ";

// A screen level and the record's screen part for the life of an action;
// the record's screen is the caller's again afterwards.
class ActionScope {
 public:
  ActionScope(OperatingData* data, uint32_t promptMask);
  ~ActionScope();
  ActionScope(const ActionScope&) = delete;
  ActionScope& operator=(const ActionScope&) = delete;
  bool ok() const { return ok_; }

 private:
  OperatingData* data_;
  ScreenRecord saved_;
  bool ok_;
};

// The item a row ordinal (1-based) of a list names, or null.
ResourceItem* ChosenItem(FilteredList* list, int32_t ordinal);

// 0 with the chosen candidate unlinked into *chosen (or none), -3 when the
// user left with Exit, -1 after a failure. Unless `listReady`, the
// attributes are asked for first and the candidate list built.
int CandidateSelection(OperatingData* data, uint32_t node, ResourceItem** chosen, int diskOrder, bool listReady);

// The view of a resource; *exchanged tells that a component was exchanged
// meanwhile. 0, or -1 (ended by a choice other than the components).
int ResourceViewAction(OperatingData* data, uint32_t node, char letter, ResourceItem* item, bool* exchanged);
int ComponentListAction(OperatingData* data, uint32_t node, char letter, ResourceItem* resource, bool* exchanged);
// The components of a new resource chosen from the candidates into the
// record's component list: 0 (chosen or none), -3 (left the attribute
// form) or -1.
int CreateAction(OperatingData* data, uint32_t node, char letter);
// 0, -4 (wrong, the error screen was shown) or -1.
int ComponentCountCheck(char letter, uint32_t node, uint32_t count);
int ComponentExchange(ResourceItem* resource, char letter, ResourceItem* component);
int ModifyAttributes(char letter, ResourceItem* resource);
// Insert and Delete of the resource list.
int InsertResource(OperatingData* data, uint32_t node, char letter, bool* rebuild);
int DeleteResource(uint32_t node, char letter, ResourceItem* item, bool* rebuild);

// The help panels of the view, the component screens and the hot-spare and
// NVRAM lists.
int ResourceViewHelp(char letter);
int ComponentHelp(char letter);

// What the boot-record probe says about a disk: 1 a boot record, 0 none,
// -1 the probe failed.
int ProbeMasterBootRecord(uint32_t node, const char* serial);
