// Helpers shared by the fuzzing harnesses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "qvxsim/engine.h"
#include "qvxsim/inprocess.h"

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

// The simulator's engine in this process on its default hardware, with
// simulated time on a manual clock for as long as it lives.
struct Simulator {
  Simulator();
  plat::ManualClock clock;
  plat::ScopedClock scoped{&clock};
  qvxsim::Engine engine;
};

}  // namespace fuzz

namespace fuzz {

// The simulated system of a harness whose every input needs the adapters,
// built once for the process: the engine on a small system of every kind of
// hardware (fuzz/system.hw), its device
// map in the state directory, the driver in this process and simulated time
// on a manual clock, the library's adapters open. Reset() before each input puts the hardware back as the
// description has it (configuration, faults, the queue's items, the trace)
// and empties the input's own directory, so that every input meets the same
// system. A harness that uses it uses no Scratch, which would empty the
// state directory under it.
class System {
 public:
  static System& Get();
  void Reset();
  // The directory of the input's own files.
  const std::string& InputDir() const { return inputDir_; }
  qvxsim::Engine& engine() { return engine_; }
  qvxsim::InProcessDriver& driver() { return *driver_; }
  plat::ManualClock& clock() { return clock_; }

 private:
  System();
  plat::ManualClock clock_;
  plat::ScopedClock scoped_{&clock_};
  qvxsim::Engine engine_;
  std::unique_ptr<qvxsim::InProcessDriver> driver_;
  std::string inputDir_;
};

}  // namespace fuzz

namespace fuzz {

// The area of a request buffer that the data descriptor at offset `ddr`
// names, its length in `n`; null when it is empty or lies outside the buffer.
uint8_t* DescribedArea(uint8_t* buffer, uint32_t length, uint32_t ddr, uint32_t& n);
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
