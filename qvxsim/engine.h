// The simulated SSA adapter driver and the hardware behind it. The engine
// takes the driver's request buffer for one port and answers it from the
// current state of the world; the daemon serves it to other processes, and
// tests can use it in-process behind the same device calls.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "command.h"
#include "queue.h"
#include "world.h"

namespace qvxsim {

// The control commands, one or two lines each, as `help` lists them.
const std::string& ControlHelp();
// A count word of a control command: decimal digits only, no sign, within
// the range of a 64-bit count. False for anything else.
bool CountWord(const std::string& word, size_t* count);

struct TraceEntry {
  uint64_t seq = 0;
  int port = 0;
  uint32_t node = 0;
  uint8_t cls = 0;
  uint16_t command = 0;
  uint32_t service = 0;
  std::vector<uint8_t> parm;  // the first bytes of the parameter area
  int8_t completion = 0;
  int16_t application = 0;
  int8_t network = 0;
};

// An armed fault: a name, its arguments and how many more times it fires
// (-1: until cleared). A fault with a time window ends by itself.
struct Fault {
  std::string name;
  std::map<std::string, std::string> args;
  long remaining = -1;
  uint64_t armedMs = 0;  // steady clock when armed
  uint64_t untilMs = 0;  // end of its window; 0 for none
};

class Engine {
 public:
  Engine();

  // Replaces the world with the one a hardware description gives; no fault
  // stays armed.
  bool Load(const std::string& description, std::string& error);
  bool LoadFile(const std::string& path, std::string& error);
  // Puts this engine back as `pristine` is: its world, description, faults,
  // kept configuration's file, adapter notices and random numbers, with no
  // trace and the queue emptied (its numbering goes on), its simulated clock
  // standing where `pristine`'s jobs stand from this moment on. A copy of
  // the built world costs a small part of building it again from the
  // description, for a caller that starts many runs from one system.
  void Restore(Engine& pristine);

  // Keeps the adapters' configuration in `path` from now on, as hardware
  // keeps it: a configuration found there replaces the description's, and
  // every change is written back atomically. False with a message when the
  // file is damaged or does not fit the hardware; nothing of it is used.
  bool PersistConfig(const std::string& path, std::string& error);

  // One miniport control request on SCSI port `port`, buffer in and out.
  // False when the request fails as a whole (the caller sees a failed device
  // call). `delayMs` receives the time the answer should take, for the caller
  // to wait outside the engine's lock. `client` names the connection the
  // request came on (0: none), for ClientGone.
  bool Ioctl(int port, uint32_t ioctl, uint8_t* buffer, uint32_t length, uint32_t* returned,
             uint32_t* delayMs = nullptr, uint64_t client = 0);
  // A client has gone (its connection closed, as when its program ended or
  // was killed): the devices it opened and did not close are closed, as the
  // driver does for a process that ends.
  void ClientGone(uint64_t client);

  // One control command (see ControlHelp); the reply's first line is "ok",
  // "error: <why>" for a command the engine does not take as given (a word,
  // a value or a name it does not know), or "failed: <why>" for one it took
  // and could not carry out.
  std::string Control(const std::string& line);

  // The registry's SCSI device map for the world's ports and the host's own
  // disks, with the host's drive table to match.
  // False, with the reason in `error` when given, when the registry does not
  // take it.
  bool WriteDeviceMap(std::string* error = nullptr);
  void RemoveDeviceMap();
  // The driver's image file in the state directory and its service key;
  // false, with the reason, when either cannot be written.
  bool InstallDriver(std::string* error = nullptr);

  // Observation for tests.
  std::vector<TraceEntry> Trace();
  void ClearTrace();
  World& world() { return world_; }  // only with lock() held while others may run
  std::mutex& lock() { return mu_; }

  // Faults, by name: true (and counts one firing) when an armed fault of that
  // name matches the command (its node=) and the adapter it reaches (its
  // adapter=).
  // `match` names further keys whose numeric value must equal the fault's
  // when the fault gives that key.
  // `accept`, when given, must agree too.
  bool FaultFires(const std::string& name, const Command* cmd = nullptr, Fault* fired = nullptr,
                  const SimAdapter* target = nullptr, const std::map<std::string, long>& match = {},
                  const std::function<bool(const Fault&)>& accept = {});
  // Whether a fault of that name is armed at all (for checks that cost).
  bool FaultArmed(const std::string& name) const;

  // The armed faults of that name, without counting a firing: faults that
  // stand for a state of the hardware (a link that is down) rather than for
  // one answer. Only with lock() held.
  std::vector<Fault> Armed(const std::string& name);

  // Runs a command on one adapter, local or reached through a gateway.
  void ExecuteOnAdapter(SimAdapter& adapter, Command& cmd);
  // The engine's time: the steady clock of the clock seam.
  uint64_t NowMs() const;
  // The simulated hardware's time, which long work (format, rebuild) runs
  // on: the engine's time times the speed factor, plus the steps taken.
  uint64_t SimMs() const;
  // The engine's time at which the simulated clock reaches `simMs`: 0 when
  // it has, never (UINT64_MAX) while the clock stands still.
  uint64_t NowMsAtSim(uint64_t simMs) const;

  // Between the steps of long work for `cmd` (an event storm): releases the
  // engine's lock for a moment so that other clients are not held up for the
  // whole of it. Whatever the caller read from the world may change meanwhile.
  void LetOthersIn(Command& cmd);
  // Runs each time a command lets others in, with the engine unlocked (tests).
  void SetLetOthersInHook(std::function<void()> hook) { letOthersInHook_ = std::move(hook); }

  // The driver's proxy event queue (node 1), and the 3/9/1 notifications
  // each adapter received; only with lock() held while others may run.
  ProxyQueue& queue() { return queue_; }
  std::map<std::string, uint32_t>& notified() { return notified_; }

 private:
  bool ExecuteDpb(int port, uint8_t* buffer, uint32_t length, uint32_t* delayMs, uint64_t client,
                  std::unique_lock<std::mutex>& lock);
  void Dispatch(Command& cmd);
  void Record(const Command& cmd);
  std::string Status();
  std::string TraceText(size_t last);
  std::string ArmFault(const std::vector<std::string>& words);
  std::string DiskControl(const std::vector<std::string>& words);
  std::string ClockControl(const std::vector<std::string>& words);
  std::string Run(const std::vector<std::string>& words);
  // Moves the long work on to the simulated time of now.
  void Tick();
  // Writes the kept configuration when it changed; false with the reason
  // when it could not be written (it is tried again after the next request).
  bool SaveConfig(std::string* failure = nullptr);

  std::mutex mu_;
  World world_;
  std::vector<HwRecord> description_;
  std::string configPath_;
  std::string saveFailure_;  // the last failure reported, so that a lasting one is logged once
  HandlerTable adapterHandlers_;
  std::deque<TraceEntry> trace_;
  uint64_t traceSeq_ = 0;
  std::vector<Fault> faults_;
  std::mt19937 rng_{12345};
  ProxyQueue queue_;
  std::map<std::string, uint32_t> notified_;
  std::function<void()> letOthersInHook_;
  // The simulated clock: simulated time at the engine time `clockBase_`,
  // running at `speed_` from there; `jobsAt_` is how far the jobs have run.
  uint64_t simBase_ = 0;
  uint64_t clockBase_ = 0;
  double speed_ = 1.0;
  uint64_t jobsAt_ = 0;
};

// Registration of each family of adapter commands.
void RegisterIdentityCommands(HandlerTable& table);
void RegisterAdapterCommands(HandlerTable& table);
void RegisterIaclCommands(HandlerTable& table);
void RegisterGatewayCommands(HandlerTable& table);
void RegisterResourceCommands(HandlerTable& table);
void RegisterLoopCommands(HandlerTable& table);

// The configuration listing of `qvxsimctl config`.
std::string ConfigListing(const World& world);
// The hot-spare pools of each adapter of this host, network A's first, with
// their flags (`qvxsimctl pools`).
std::string PoolListing(Engine& engine, const World& world);

// The host's own disks in the device map, and its drive table to match.
void WriteHostView(const World& world);

// The conditions of an adapter that answer a command before its handler
// does (not responding, sick, not ready); true when the command is answered.
bool AdapterRefuses(Engine& engine, SimAdapter& adapter, Command& cmd);
// The adapter's condition, from its state and the armed faults, which name
// it by its node number or its name.
bool AdapterSick(Engine& engine, SimAdapter& adapter, Srn* srn = nullptr);
uint64_t AdapterNotReadyUntil(Engine& engine, SimAdapter& adapter);
// An armed "answer" fault for this command replaces its results.
void OverrideAnswer(Engine& engine, SimAdapter& adapter, Command& cmd);
// Whether the text is a triple "class/command/service"; its parts when given.
bool TripleText(const std::string& text, Triple* triple = nullptr);
bool AdapterFault(Engine& engine, const std::string& name, SimAdapter& adapter, Fault* fired = nullptr);

}  // namespace qvxsim
