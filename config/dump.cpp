/*
 * Writes a plain-text dump of every adapter's configuration to a file the user names.
 * DumpConfiguration asks for the name, sends error screens to the log while the dump runs, and
 * writes through an atomic file. WriteDump walks the nodes and their adapters, and WriteAdapter
 * writes the adapter's VPD and then one section per filter. WriteFilter lists each resource,
 * followed by WriteResourceDetail and, for 'D', WriteDiskHardware. WriteAdapter sets the global
 * CurrentAdapter to the adapter being written, and WriteDump clears it at the end; g_dumpFile
 * keeps the name to propose on the next dump.
 */
#include "dump.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "adapters.h"
#include "dialogs.h"
#include "errorlog.h"
#include "listscreens.h"
#include "nls.h"
#include "platform/atomicfile.h"
#include "platform/clock.h"
#include "platform/statedir.h"
#include "resources.h"
#include "sds.h"
#include "storcfg.h"
#include "transaction.h"
#include "viewscreens.h"

namespace {

constexpr const char* kModule = "cfgdump";
// The longest name AskText takes; g_dumpFile has one more byte for the terminator.
constexpr int kMaxDumpFileName = 47;
constexpr uint32_t kVpdBytes = 256;
constexpr uint32_t kStandardInquiryBytes = 118;
// A hop count byte of this value is not written.
constexpr uint8_t kNoHops = 255;

std::string Text(const char* item) { return NLS_Text("Screen", item, 0); }

// Empty until the first dump fills it with the default name; after that it holds the last name
// used.
char g_dumpFile[kMaxDumpFileName + 1] = "";

struct Out {
  FILE* f;
  void Line(const char* label, const std::string& value) {
    // The label is translated from the "Screen" section and right-aligned in 30 columns, so every
    // value starts in the same column.
    std::fprintf(f, "\n%30s : %s", Text(label).c_str(), value.c_str());
  }
};

// The view's details, components and attributes of one resource; false
// when the component list failed and the filter ends.
bool WriteResourceDetail(Out& out, char letter, uint32_t node, const ResourceItem* item) {
  uint8_t view[kViewAnswerSize] = {};
  // A failed view gives a not-available line and returns true, so the filter goes on with its next
  // item.
  if (ResourceView(item->SerialNumber, letter, node, view) != 0) {
    out.Line("DumpDetail", Text("NotAvailable"));
    return true;
  }
  // The view holds the state at bytes 48 and 49, the component count at 8, the block count at 12
  // and the attribute data from 16, read in host byte order.
  out.Line("DumpStatus2", StateText(view[48], view[49]));
  uint32_t blocks = 0, components = 0;
  std::memcpy(&components, view + 8, 4);
  std::memcpy(&blocks, view + 12, 4);
  uint32_t blockSize = 0;
  // Capacity is added only when the block size reads as nonzero; for example, 1000 blocks of 512
  // give 512000 bytes to CapacityText.
  if (GetSdsField(letter, SdsBlockSize, node, &blockSize, view + 16) == 0 && blockSize != 0) {
    std::fprintf(out.f, "\n%30s : %ld blocks (%s)", Text("DumpCapacity").c_str(), static_cast<long>(blocks),
                 CapacityText(static_cast<double>(blocks) * blockSize).c_str());
  } else {
    std::fprintf(out.f, "\n%30s : %ld blocks", Text("DumpCapacity").c_str(), static_cast<long>(blocks));
  }
  if (components > 0) {
    std::fprintf(out.f, "\n%30s : ", Text("DumpComponents").c_str());
    FilteredList list{};
    Que_Init(&list.queue);
    if (BuildComponentList(item, letter, &list) != 0) {
      std::fprintf(out.f, "\n\n>>> Error returned generating Component List");
      // Returning false stops WriteFilter's loop, so that filter's later items are not written.
      return false;
    }
    QUE* first = Que_First(&list.queue);
    if (first == nullptr || first == &list.queue) {
      std::fprintf(out.f, "\n\n>>> Error processing top of Component List");
    } else {
      for (QUE* q = first; q && q != &list.queue; q = Que_Next(q))
        std::fprintf(out.f, "\n%50s", reinterpret_cast<const ResourceItem*>(q)->SerialNumber);
    }
    EmptyResourceList(&list);
    std::fprintf(out.f, "\n");
  }
  const int fields = SdsFieldCount(letter, node);
  // Attribute indices run from 1 to the count; a field that cannot be read or is malformed is
  // logged and skipped.
  for (int i = 1; i <= fields; ++i) {
    SdsField field{};
    if (SdsFieldByIndex(letter, static_cast<uint32_t>(i), node, &field) != 0 || SdsFieldMalformed(field)) {
      LogErrorWithComment(kModule, __LINE__, " field %d", i);
      continue;
    }
    // Shown as the adapter holds it, inside its limits or not.
    const uint32_t value = ReadSdsValue(field, view + 16);
    const std::string name = SdsFieldName(field.id);
    // On/off fields print the translated On or Off; all other fields print the number and its
    // unit.
    if (field.flags & kSdsOnOff) {
      std::fprintf(out.f, "\n%30s : %s", name.c_str(), Text(value ? "On" : "Off").c_str());
    } else {
      std::fprintf(out.f, "\n%30s : %ld %s", name.c_str(), static_cast<long>(value), UnitText(field.flags).c_str());
    }
  }
  return true;
}

void WriteDiskHardware(Out& out, uint32_t node, const ResourceItem* item) {
  uint8_t answer[16] = {};
  // The hardware inquiry and the standard inquiry are tried independently, so either can be
  // missing.
  if (IaclHardwareInquiry(node, item->SerialNumber, answer) != 0) {
    out.Line("DumpHardwareInquiry", Text("NotAvailable"));
  } else {
    // The status is byte 12 of the answer; the hop counts are bytes 11 down to 8, one per port.
    std::fprintf(out.f, "\n%30s : %s", Text("DumpHardwareStatus").c_str(), HardwareStatusText(answer[12]).c_str());
    std::fprintf(out.f, "\n%30s :", Text("DumpHopCounts").c_str());
    static const struct {
      int at;
      const char* port;
    } kPorts[] = {{11, "SicA Port1"}, {10, "SicA Port2"}, {9, "SicB Port1"}, {8, "SicB Port2"}};
    for (const auto& p : kPorts)
      if (answer[p.at] != kNoHops) std::fprintf(out.f, "\n%50s %d", p.port, answer[p.at]);
  }
  uint8_t vpd[kStandardInquiryBytes] = {};
  // 118 bytes of standard inquiry data, written as a hex dump.
  if (DiskInquiry(item->SerialNumber, node, 0, 0, vpd, sizeof vpd, "Standard VPD Inquiry") == 0) {
    std::fprintf(out.f, "\n%30s :\n", Text("DumpDiskVpd").c_str());
    std::fputs(HexDump(vpd, sizeof vpd).c_str(), out.f);
  } else {
    out.Line("DumpDiskVpd", Text("NoVpdData"));
  }
}

void WriteFilter(Out& out, char letter, uint32_t node) {
  std::fprintf(out.f, "\n\n>>> %s %s", Text("DumpManagingFilter").c_str(), FilterName(letter).c_str());
  std::fprintf(out.f, "\n");
  FilteredList list{};
  Que_Init(&list.queue);
  // Only -1 ends the section; other nonzero results still list what was generated.
  if (GenerateResourceList(letter, node, &list) == -1) {
    std::fprintf(out.f, "\n\n>>> Error returned generating Resource List");
    return;
  }
  QUE* first = Que_First(&list.queue);
  // A count of zero writes None; a nonzero count with no first item is reported as an error.
  if (list.count == 0) {
    std::fprintf(out.f, "\n    None");
  } else if (first == nullptr || first == &list.queue) {
    std::fprintf(out.f, "\n\n>>> Error processing top of Resource List");
  } else {
    for (QUE* q = first; q && q != &list.queue; q = Que_Next(q)) {
      const auto* item = reinterpret_cast<const ResourceItem*>(q);
      out.Line("DumpDisplayName", item->displayName ? item->displayName : item->SerialNumber);
      out.Line("DumpRealName", item->SerialNumber);
      out.Line("DumpStatus1", StateText(item->state[0], item->state[1]));
      std::fprintf(out.f, "\n%30s : %ld", Text("DumpNode").c_str(), static_cast<long>(item->node));
      // Only 'C' items show a disk number, in decimal and hex, plus an owner when OwnerText gives
      // one.
      if (letter == 'C') {
        std::fprintf(out.f, "\n%30s : %d (0x%x)", Text("DumpDiskNumber").c_str(), item->diskNumber, item->diskNumber);
        // The item holds the owner as the disk view reads it, not the record.
        if (const std::string owner = OwnerText(item); !owner.empty())
          std::fprintf(out.f, "\n%30s : %-8s", Text("PrivacySN").c_str(), owner.c_str());
      }
      // 'X' items get only the summary lines; 'D' items also get the hardware data.
      if (letter != 'X') {
        if (!WriteResourceDetail(out, letter, node, item)) break;
        if (letter == 'D') WriteDiskHardware(out, node, item);
      }
      std::fprintf(out.f, "\n");
    }
  }
  // Also reached after an early break, so the list is always emptied.
  EmptyResourceList(&list);
}

void WriteAdapter(Out& out, AdapterEntry* entry) {
  // Set before any request for this adapter; WriteDump clears it after the last one.
  CurrentAdapter = entry;
  const uint32_t node = entry->node->nodeNumber;
  std::fprintf(out.f, "\n\n>>> %s - %s", Text("DumpAdapter").c_str(), EntryDisplayText(entry).c_str());
  std::fprintf(out.f, "\n    %20s : ", Text("DumpAdapterVpd").c_str());
  uint8_t vpd[kVpdBytes] = {};
  if (IaclAdapterVpd(node, vpd, sizeof vpd) == 0) {
    std::fputs(HexDump(vpd, sizeof vpd).c_str(), out.f);
  } else {
    std::fprintf(out.f, "%s", Text("NotAvailable").c_str());
  }
  std::fprintf(out.f, "\n");
  // 'B', 'A' and 'C' are always written; the others only when IaclFilterPresent returns 0 for
  // them.
  for (char letter : {'B', 'A', 'C'}) WriteFilter(out, letter, node);
  for (char letter : {'F', 'G', 'K', 'O', 'E', 'W', 'X', 'Y', 'D'})
    if (IaclFilterPresent(node, letter) == 0) WriteFilter(out, letter, node);
}


}  // namespace

std::string HexDump(const uint8_t* data, size_t length) {
  std::string out;
  char cell[16];
  // Rows of 16 bytes: the offset in hex, each byte as two hex digits, then the bytes as characters
  // with '*' for unprintable ones. For 118 bytes that gives 8 rows, the last with 6 bytes and 10
  // blank cells; zero bytes give "\n" only.
  for (size_t row = 0; row < length; row += 16) {
    const size_t n = length - row < 16 ? length - row : 16;
    std::snprintf(cell, sizeof cell, "\n%4x : ", static_cast<unsigned>(row));
    out += cell;
    for (size_t i = 0; i < 16; ++i) {
      if (i < n) {
        std::snprintf(cell, sizeof cell, "%2.2x ", data[row + i]);
        out += cell;
      } else {
        out += "   ";
      }
    }
    out += "  ";
    for (size_t i = 0; i < 16; ++i) {
      if (i < n) {
        const unsigned char c = data[row + i];
        out += std::isprint(c) ? static_cast<char>(c) : '*';
      } else {
        out += ' ';
      }
    }
  }
  return out + "\n";
}

std::string HardwareStatusText(uint8_t status) {
  switch (status) {
    case 0: return "Good";
    case 1: return "Failed";
    case 2: return "Power Problem";
    case 3: return "Formatting";
    // Any other value is shown with its number; for example, 7 gives "(7) Unknown!".
    default: return "(" + std::to_string(status) + ") Unknown!";
  }
}

void WriteDump(FILE* file, OperatingData* data) {
  Out out{file};
  const time_t now = plat::Time();
  // ctime's text already ends in a newline.
  std::fprintf(file, "Dump of Configuration Data at %s", std::ctime(&now));
  std::fprintf(file, "Configurator Version: %s\n", VersionWord);
  // When BuildNodeList fails the entries are not rebuilt, and the adapter list is walked as it
  // stands.
  if (BuildNodeList(data) == 0) BuildAdapterEntries(&data->adapterList);
  // Two levels: the node records in data->adapterList, then the adapter entries of each node.
  for (QUE* n = Que_First(&data->adapterList.queue); n && n != &data->adapterList.queue; n = Que_Next(n)) {
    auto* node = reinterpret_cast<NodeRecord*>(n);
    for (QUE* a = Que_First(&node->adapters.queue); a && a != &node->adapters.queue; a = Que_Next(a))
      WriteAdapter(out, reinterpret_cast<AdapterEntry*>(a));
  }
  CurrentAdapter = nullptr;
}

int DumpConfiguration(OperatingData* data) {
  // Only the first dump computes a default; later dumps propose the last name used.
  if (!g_dumpFile[0]) DefaultFileName(g_dumpFile, sizeof g_dumpFile, "DefaultDumpFileName");
  const bool inhibited = InhibitDisplay;
  // Saved and set for the dump so error screens go to the log; every return below restores it.
  InhibitDisplay = true;
  char answer[kMaxDumpFileName + 1] = {};
  const std::string prompt = Text("GetDumpFile");
  const int asked = AskText(prompt.c_str(), g_dumpFile, answer, kMaxDumpFileName);
  if (asked != 1) {
    // 7 is Exit and is not logged; any other failure is.
    if (asked != 7) LogError(kModule, __LINE__);
    InhibitDisplay = inhibited;
    return -1;
  }
  TrimBlanks(answer);
  // Fits, because the answer holds at most kMaxDumpFileName characters and g_dumpFile has one more
  // byte.
  std::strcpy(g_dumpFile, answer);
  // Command 1 shows the status and goes on while the dump runs.
  if (StatusWindow(Text("DumpLogStatus").c_str(), 1) != 0) LogDisplayStatus(kModule, __LINE__);
  // The dump goes to a new file beside the named one, which replaces it only
  // once every byte is written: a failure leaves an earlier dump of that name
  // as it was. A device (a terminal, a pipe) is written in place.
  plat::AtomicFile file;
  plat::AtomicFileOptions options;
  options.mode = 0666;
  options.devicesInPlace = true;
  if (file.Open(g_dumpFile, options)) {
    WriteDump(file.Stream(), data);
    file.Commit();
  }
  // A nonzero Error() is an errno value, shown through strerror together with the file name.
  if (file.Error() != 0) {
    // The status window comes down before the error screen goes up.
    if (StatusWindow(nullptr, 3) != 0) LogDisplayStatus(kModule, __LINE__);
    // The user asked for this file: the failure is shown, not only logged.
    InhibitDisplay = inhibited;
    const std::string text =
        FormatErrorItem("WriteFileOpenError", nullptr, nullptr, 0, "ss", g_dumpFile, std::strerror(file.Error()));
    if (ShowErrorText(text.c_str()) != 0) LogDisplayError(kModule, __LINE__);
    return -1;
  }
  if (StatusWindow(nullptr, 3) != 0) LogDisplayStatus(kModule, __LINE__);
  InhibitDisplay = inhibited;
  // Command 2 keeps the success text up until the user leaves it.
  if (StatusWindow(NLS_Text("Screen", "DumpLogSuccess", 1, g_dumpFile), 2) != 0) LogDisplayStatus(kModule, __LINE__);
  return 0;
}
