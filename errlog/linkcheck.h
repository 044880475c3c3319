// The link-speed check: walks the loop of each adapter hop by hop, reads the
// state of the ports on both sides of each link, and posts an adapter event
// of type 6 (SSA_LINK_ERROR) for every link that runs slower than both its
// ends could. The logger then reads, logs and analyses those events like any
// other. Hourly when the control file asks for it, and on request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Room for the devices of one walk; a walk ends when it is full.
constexpr size_t kMaxLoopDevices = 58;
// The characters of a remote adapter's serial text that are kept.
constexpr size_t kRemoteSerialRoom = 8;
constexpr uint32_t kPortRecordSize = 32;

struct LoopDevice {
  char serial[16] = {};  // 15 characters and a NUL
  bool remoteAdapter = false;
  uint8_t arrivalPort = 0;  // 1 or 2
  uint8_t port[2][kPortRecordSize] = {};  // the port-state answers of ports 1 and 2
  bool portValid[2] = {false, false};
};

struct LoopWalk {
  bool goesOn = true;
  std::vector<LoopDevice> devices;
};

// The port-state speeds of a port record: best at +16, current at +18, both
// taken as 1 when the count at +4 is 20 or less.
uint16_t BestSpeed(const uint8_t* record);
uint16_t CurrentSpeed(const uint8_t* record);

// Bytes 2 to 7 of an 8-byte identifier as 12 upper-case hexadecimal digits,
// then "00D".
std::string SerialFromUid(const uint8_t id[8]);
// Walks the loop of the node's adapter from `sic`, `port`: the adapter
// itself first, then the devices at positions 0, 1, ... Gives the
// transaction class of the first question when that failed, else 0 (the
// loop closed or ended, or the list is full).
int WalkLoop(uint32_t node, uint8_t sic, uint8_t port, LoopWalk& walk);
// The state of one port: with `own` the adapter's own port (the
// first-query mark), else port `devicePort` of the device at position `hop`
// of the walk.
bool ReadPortState(uint32_t node, uint8_t sic, uint8_t port, uint32_t hop, uint8_t devicePort, uint8_t out[32],
                   bool own);
// The serial text of a remote adapter through the gateway; false when it
// cannot be read.
bool ReadRemoteAdapterSerial(uint32_t node, const uint8_t id[8], char serial[16]);
// Posts one event per slow link of the walk; gives the number posted.
int PostLinkSpeedEvent(const LoopWalk& walk);

// The check over node numbers 11 to 62, both loops of each adapter.
void LinkSpeedCheckThread();
// Starts the check on its own thread unless one runs; false when none was
// started.
bool StartLinkCheckThread();
bool LinkCheckRunning();
// Waits until no check runs (for the logger's end and the tests).
void WaitForLinkCheck();
