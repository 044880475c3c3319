/*
 * Turns the two SIC lists into screen lines and hands them to the menu engine. TopologyLines walks
 * list A and then list B with one shared counter, so device ids run on from A into B. ListLines
 * frames each list between its two port lines and places the break delimiter, while DeviceRow
 * formats a single device. ShowTopology rebuilds TopologyScreenData from these lines only when
 * asked and then draws it; RemoveTopology frees it.
 */
#include "topologyscreen.h"

#include <cstdio>

#include "cfgassert.h"
#include "nls.h"
#include "topology.h"

namespace {

constexpr const char* kModule = "cfgmenu5";
constexpr uint32_t kDeviceRow = 0;
constexpr uint32_t kInactiveRow = 1;
constexpr uint32_t kSeparatorRow = 5;

std::string ScreenText(const char* item) { return NLS_Text("Screen", item, 0); }

// An empty text gives a blank mark, so no character is read from an empty string.
char FirstOf(const char* item) {
  const std::string text = ScreenText(item);
  return text.empty() ? ' ' : text[0];
}

void Separator(std::vector<TopologyLine>& lines, const char* item) {
  lines.push_back({kSeparatorItem, kSeparatorRow, ScreenText(item)});
}

std::string DeviceRow(const TopologyItem* item) {
  // Indexed by service state: states 0 and 1 get no mark, and ServiceWrapped (4) shows the
  // ServiceModeChar text; the bound check below keeps states 7 and above out.
  static const char* const kServiceMarks[] = {nullptr, nullptr, "FormatChar", "CertifyChar",
                                              "ServiceModeChar", "DiagChar", "InitChar"};
  static const char* const kStatus[] = {"DiskStatusGood", "DiskStatusFailed", "DiskStatusPower", "DiskStatusFormat"};
  const char flash = item->disk && item->flashMark ? FirstOf("FlashingChar") : ' ';
  const char service = item->serviceState < 7 && kServiceMarks[item->serviceState] != nullptr
                           ? FirstOf(kServiceMarks[item->serviceState])
                           : ' ';
  const std::string kind = item->identifiedAdapter ? ScreenText("Adapter") : "";
  const std::string status = !item->disk ? "   " : item->hardwareStatus < 4 ? ScreenText(kStatus[item->hardwareStatus])
                                                                             : "???";
  // snprintf cuts a row longer than 127 characters.
  char row[128];
  std::snprintf(row, sizeof row, "%c%c %-8s %s   %s", flash, service, kind.c_str(), item->displayName,
                status.c_str());
  return row;
}

void ListLines(std::vector<TopologyLine>& lines, TopologyList* list, const char* port1, const char* port2,
               int32_t* ordinal) {
  QUE* head = &list->queue;
  QUE* first = Que_First(head);
  // An empty list still shows both port lines, with the NoDisks text between them.
  if (first == nullptr || first == head) {
    Separator(lines, port1);
    Separator(lines, "NoDisks");
    Separator(lines, port2);
    return;
  }
  Separator(lines, port1);
  // A broken loop: the devices seen only from port 2 follow a delimiter.
  const auto* item = reinterpret_cast<const TopologyItem*>(first);
  bool pending = false;
  // Pending means the loop starts seen from port 1 only. The delimiter then goes before the first
  // device port 1 does not see, or after the last device. Hop pairs (1,U),(2,U),(U,1) give port1,
  // dev, dev, delimiter, dev, port2; (1,U),(2,U) alone put the delimiter just before port2.
  if (item->hop1 != kHopUnknown && item->hop2 == kHopUnknown) pending = true;
  // When port 1 sees none of the first device, the break lies before every device of the list.
  if (item->hop1 == kHopUnknown) Separator(lines, "StringDelimiter");
  for (QUE* q = first; q != nullptr && q != head; q = Que_Next(q)) {
    item = reinterpret_cast<const TopologyItem*>(q);
    if (pending && item->hop1 == kHopUnknown) {
      Separator(lines, "StringDelimiter");
      pending = false;
    }
    // The counter is incremented first, so the first device of list A is 1. Devices that are not
    // disks get the inactive row flags.
    lines.push_back({++*ordinal, item->disk ? kDeviceRow : kInactiveRow, DeviceRow(item)});
  }
  if (pending) Separator(lines, "StringDelimiter");
  Separator(lines, port2);
}

}  // namespace

std::vector<TopologyLine> TopologyLines(TopologyList* sicA, TopologyList* sicB) {
  std::vector<TopologyLine> lines;
  int32_t ordinal = 0;
  ListLines(lines, sicA, "PortA1", "PortA2", &ordinal);
  ListLines(lines, sicB, "PortB1", "PortB2", &ordinal);
  return lines;
}

int ShowTopology(ScreenRecord* record, TopologyList* sicA, TopologyList* sicB, bool rebuild) {
  if (rebuild) {
    // Any earlier screen is freed before building, and each failing step returns -1 at once.
    FreeScreen(&TopologyScreenData);
    if (BuildScreen(&TopologyScreenData, kScreenFlags, ScreenText("TopologyHeader").c_str(),
                    ScreenText("TopologySubHeader").c_str(), record->level, record->promptMask, kModule,
                    __LINE__) != 0)
      return -1;
    for (const TopologyLine& line : TopologyLines(sicA, sicB))
      if (AddScreenItem(&TopologyScreenData, line.id, line.flags, line.text.c_str(), kModule, __LINE__) != 0)
        return -1;
  }
  // Without rebuild the screen must already have been built by an earlier call.
  CFG_ASSERT(TopologyScreenData.Status == InUse);
  return DrawMenu(TopologyScreenData.pMenu, record);
}

void RemoveTopology() {
  CFG_ASSERT(TopologyScreenData.Status == InUse);
  FreeScreen(&TopologyScreenData);
}
