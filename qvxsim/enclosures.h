// The SES drawer enclosures of the simulated hardware: sixteen slots, eight
// bypass cards, three fans, two power supplies, a temperature sensor with
// its thresholds, a controller and an operator panel. Disks with enclosure
// services give access to their enclosure's SES pages through the device
// commands open (2/50/16), SCSI command (2/59/16) and close (2/51/16).
//
// The status page follows the SES layout: the configuration page lists the
// element types in page order (device slots 1-8 and 9-16, the bypass cards
// as a vendor type, fans, power supplies, temperature, controller, panel),
// each with its overall element first. The library reads the temperature,
// controller and panel at the places of their overall elements, so those
// carry the same bytes as the single element behind them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "command.h"
#include "hardware.h"

namespace qvxsim {

struct World;
class Engine;

struct SimBypassCard {
  uint8_t number = 1;       // the slot next to the card
  uint8_t type = 0x40;      // card type, bits 5-7: double
  uint8_t cable = 2;        // 40 MB/s copper
  uint8_t forcedMode = 0;   // 0 automatic, 4, 8, 12 or 16 (bits 2-4 of element byte 3)
  bool fault = false;
  bool swap = false;        // replaced since the swap bit was last reset
  bool missing = false;     // not installed
  bool bypassed = false;    // the card reports itself bypassed (element byte 3 bit 1)
  bool changed = false;     // the bypass-card fault changed type, cable, mode, presence or that bit
};

// A slot's element as the slot fault sets it, in place of what its disk
// gives: status code 0, 1, 5 (empty), 33 (bypassed drive) or 37 (dummy).
struct SimSlotState {
  bool set = false;
  int code = 1;
  bool pfa = false, swap = false, fault = false, identify = false;
};

struct SimFan {
  uint8_t speed = 3;  // speed code 0..7
  bool fault = false;
};

struct SimPowerSupply {
  bool fault = false;
  bool swap = false;
  // The power-state fault: not reported, not OK (not installed) or faulty
  // with an OK status; empty for none.
  std::string state;
};

struct SimEnclosure {
  std::string name;
  std::array<uint8_t, 8> logicalId{};
  std::string vendor = "QVX     ";      // 8 characters
  std::string product = "SSA DRAWER  ";  // 12 characters; the enclosure ID follows
  std::string id;                       // 4 characters
  std::string revision = "T012";        // the first character is the model letter
  std::string fru = "QX031710";         // 8 characters
  std::string codeLevel = "0042";
  std::string builtCodeLevel = "0042";  // as the description gives it
  std::string temporaryCode;  // a temporary download's level until a reset; empty for none
  uint32_t downloads = 0;
  std::vector<uint8_t> pages{0, 1, 2, 4, 5, 7, 8};  // the diagnostic pages it supports
  std::array<SimBypassCard, 8> bypass{};
  std::array<SimFan, 3> fans{};
  std::array<SimPowerSupply, 2> power{};
  int temperature = 24;                           // degrees C
  bool temperatureFault = false;                  // the sensor reads faultTemperature instead
  int faultTemperature = 0;
  std::array<int, 4> thresholds{55, 45, 10, 5};  // high critical, high warning, low warning, low critical
  std::string builtId;                            // the ID and thresholds as the description gives them
  std::array<int, 4> builtThresholds{};
  bool controllerFault = false;
  bool panelFault = false;
  bool panelSwap = false;
  bool panelAbsent = false;
  bool controllerUnreported = false;
  bool noThresholds = false;  // the threshold page reports none
  bool noStatus = false;      // the status page cannot be read: no element is reported
  std::array<SimSlotState, 16> slots{};
  // The disks that a forced bypass took off the loop, by group of four
  // slots (1-4, 5-8, 9-12, 13-16), to return when no card of the group
  // bypasses any more.
  std::array<std::vector<int>, 4> bypassedDisks{};
  uint32_t generation = 1;  // advanced by a new enclosure ID and by faults
  long staleWrites = 0;     // writes still to find the generation code changed under them
};

// An open device: the adapter that opened it, the disk, and the client
// connection it was opened on (0: none named).
struct SesHandle {
  std::string adapter;
  int disk = -1;
  uint64_t client = 0;
};

// The SES busy fault: answers of 2/59/16 replaced by a result.
struct SesBusy {
  std::string adapter;  // empty: any
  uint32_t node = 0;    // 0: any
  int16_t result = -14;
  long remaining = 1;   // -1 until cleared
  long page = -1;       // the page read or sent; -1: any
};

struct EnclosureState {
  std::vector<SimEnclosure> list;
  std::map<uint32_t, SesHandle> handles;
  uint32_t nextHandle = 1;
  std::vector<SesBusy> busy;

  SimEnclosure* Find(const std::string& name);
};

// The enclosure records of the description, and an enclosure with default
// values for every one that a disk names without a record:
//   enclosure <name> id=<4 chars> eli=<16 hex digits> vendor=<8> product=<12>
//             revision=<4> fru=<8> code=<4> temperature=<degrees>
//             thresholds=<high critical>,<high warning>,<low warning>,<low critical>
bool BuildEnclosures(const std::vector<HwRecord>& records, World& world, std::string& error);

// The SES page as an enclosure-services disk answers it; `reader` is the
// disk that reads it (its slot reports in page 2), -1 for none. Empty for a
// page the enclosure does not have.
std::vector<uint8_t> SesPage(const World& world, const SimEnclosure& e, uint8_t page, int reader = -1);

void RegisterEnclosureCommands(HandlerTable& table);

// The disks that the cards forced to bypass take off the loop, as they stand
// after the modes were restored from the kept configuration (no events).
void RestoreForcedBypass(World& world);

// The controller level that page 7 shows: a temporary download's until a
// reset, else the permanent one.
const std::string& ShownCodeLevel(const SimEnclosure& e);
// A reset of the adapter: the enclosures it reaches drop a temporary level.
void RevertTemporaryCode(World& world, const SimAdapter& adapter);
// The disk an open handle of the adapter names, or -1.
int OpenDisk(const World& world, const SimAdapter& adapter, uint32_t handle);

// The control commands of the enclosures: "enclosures", and "fault" and
// "clear" of the enclosure faults. An empty reply when the command is not
// theirs; "clear" and "clear all" clear the enclosure faults and give an
// empty reply, so that the engine clears its own. Runs with the engine
// locked.
std::string EnclosureControl(Engine& engine, World& world, const std::vector<std::string>& words);
// The armed enclosure faults, one a line, for "faults".
std::string EnclosureFaults(const World& world);
extern const char kEnclosureHelp[];

}  // namespace qvxsim
