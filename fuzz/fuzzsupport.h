// Helpers shared by the fuzzing harnesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"

namespace fuzz {

// Every harness checks its set-up with this: when `ok` is false the
// process ends, naming `what`. A harness that went on without its set-up
// would return at once on every input, fuzz nothing, and its replay would
// still pass.
void Require(bool ok, const char* what);

// Every harness calls this once the input has gone past its set-up into the
// code it fuzzes. With SSA_FUZZ_REACHED naming a file, the number of
// different inputs that got there is written to it at exit: the replay of
// the seeds checks that every seed does.
void Reached(const uint8_t* data, size_t size);

// For a harness's LLVMFuzzerInitialize: libFuzzer's plain schedule of
// inputs (-entropic=0) unless the command line asks for another. An input
// that drives the simulated system reaches twenty thousand and more
// features, and the entropic schedule's count of every feature of every
// input was most of the time of such a harness (five inputs in six of
// storbase_request's).
int PlainSchedule(int* argc, char*** argv);

}  // namespace fuzz

namespace fuzz {

// The state directory of one input: SSA_STATE_DIR names it, and it is empty
// when the input starts and again when it ends, so that no run sees another's
// files. One directory serves the whole process (under TMPDIR, else on a
// memory file system where there is one): making a directory and naming it in the environment
// for every input would cost more than most inputs. Local time is UTC.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& dir() const;
  // Writes the bytes as the file `name` inside the directory; gives its path.
  std::string Write(const std::string& name, const uint8_t* data, size_t size) const;
  std::string Write(const std::string& name, const std::string& text) const;
};

}  // namespace fuzz

namespace fuzz {

// A stand-in for the simulator daemon on a socket of the state directory
// (`relative` to it), for the clients that read its replies: every
// connection is answered with the bytes last given to Answer, after which
// the daemon sends nothing more and waits for the client to close. It
// lives as long as the process.
class Daemon {
 public:
  static Daemon& At(const std::string& relative);
  void Answer(const uint8_t* data, size_t size);

 private:
  explicit Daemon(const std::string& relative);
  void Serve();
  int listener_ = -1;
  std::mutex mu_;
  std::string bytes_;
};

}  // namespace fuzz

namespace fuzz {

// The simulator's engine in this process on its default hardware, with
// simulated time on a manual clock for as long as it lives.
struct Simulator {
  Simulator();
  // One for the process, for a harness whose inputs are requests to the
  // engine: Reset() before each input puts the default hardware back when
  // the engine carried out a command since the last reset that may change
  // it (a read leaves it as it was), and empties the trace.
  static Simulator& Get();
  void Reset();
  // Puts the default hardware back whatever the last input did (control
  // commands, a configuration read), as a new Simulator would have it, and
  // empties the trace and the clock's sleeps.
  void Restore();
  plat::ManualClock clock;
  plat::ScopedClock scoped{&clock};
  qvxsim::Engine engine;
};

}  // namespace fuzz

namespace fuzz {

// The simulated system of a harness whose every input needs the adapters,
// built once for the process: the engine on a small system of every kind of
// hardware (fuzz/system.hw), its device map in the state directory, the
// driver in this process and simulated time on a manual clock, the
// library's adapters open. Reset() before each input puts the hardware back
// as the description has it (configuration, faults, the queue's items, the
// trace) and empties the input's own directory, so that every input meets
// the same system. A harness that uses it uses no Scratch, which would
// empty the state directory under it.
//
// Most inputs only ask the adapters questions, and the same ones: while an
// input has changed nothing, an answer the system gave before to the same
// request bytes is given again without the engine, which is most of an
// input's time; the first request that may change the system goes to the
// engine, as does every request after it, and Reset then builds the system
// again. A pass-through that only reads a device's pages goes to the engine
// too, and Reset closes the devices it opened. The answer hook sees every
// answer either way.
class System {
 public:
  static System& Get();
  void Reset();
  // An input's time on the system: reset when the input starts and again
  // when it ends, so that what the input changed is freed within it (the
  // fuzzer takes memory an input leaves behind for a leak, runs the input
  // again and searches the whole heap).
  class Input {
   public:
    explicit Input(System& system) : system_(system) { system_.Reset(); }
    ~Input() { system_.Reset(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

   private:
    System& system_;
  };
  // The directory of the input's own files.
  const std::string& InputDir() const { return inputDir_; }
  qvxsim::Engine& engine() { return engine_; }
  plat::ManualClock& clock() { return clock_; }
  // Runs on every answer before the caller sees it, until Reset.
  void SetAnswerHook(qvxsim::InProcessDriver::AnswerHook hook);
  // For a harness that changes the engine itself (control commands): no
  // answer is taken from before, and Reset builds the system again. The
  // proxy queue needs none: it is emptied at every reset, and nothing an
  // adapter answers depends on it.
  void Changed();
  // The adapter requests answered since Reset.
  uint64_t Exchanges() const;

  class Ports;

 private:
  System();
  plat::ManualClock clock_;
  plat::ScopedClock scoped_{&clock_};
  qvxsim::Engine engine_;
  // The system as its description builds it, which Reset copies back.
  qvxsim::Engine built_;
  std::unique_ptr<qvxsim::InProcessDriver> driver_;
  std::unique_ptr<Ports> ports_;
  std::string inputDir_;
};

}  // namespace fuzz

namespace fuzz {

// The longest list count the harnesses that replace adapters' answers leave
// an input: two whole pages of sixteen entries and one more. The code under
// test asks about every entry of a list, and a campaign's inputs drift
// towards the longest counts it takes.
constexpr uint32_t kShortCounts = 33;
// Whether a request buffer is of this class, command and service.
bool IsRequest(const uint8_t* buffer, uint8_t cls, uint16_t command, uint32_t service);
// Puts the input in an answer's area, zeros after it.
void FillArea(uint8_t* area, uint32_t n, const uint8_t* data, size_t size);

}  // namespace fuzz

namespace fuzz {

// The logger's shipped messages, loaded once for the process (the view and
// the analysis write with them).
void LoadLoggerMessages();
// The text of that message file.
const std::string& LoggerMessageText();

}  // namespace fuzz
