#include "fuzzsupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "errlog/nls.h"
#include "platform/bytes.h"
#include "platform/miniport.h"
#include "ssalibrary/inject.h"
#include "platform/testsupport/testsupport.h"

namespace fuzz {

namespace {

int RemoveBelowTop(const char* path, const struct stat*, int, struct FTW* at) {
  if (at->level > 0) ::remove(path);
  return 0;
}

void Empty(const std::string& dir) { nftw(dir.c_str(), RemoveBelowTop, 16, FTW_DEPTH | FTW_PHYS); }

void RemoveBase();

const std::string& DefaultHardware() {
  static const std::string hardware = testsupport::ReadFile(SSA_DEFAULT_HARDWARE);
  return hardware;
}

const std::string& SystemHardware() {
  static const std::string hardware = testsupport::ReadFile(SSA_FUZZ_HARDWARE);
  return hardware;
}

const std::string& Base() {
  static const std::string base = [] {
    // TMPDIR first: a campaign gives every harness a parent it removes at
    // the end, since an input that fails ends the process before it can
    // clean up.
    const char* tmp = std::getenv("TMPDIR");
    std::string parent = tmp && *tmp ? tmp : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string path = parent + "/ssafuzzXXXXXX";
    if (mkdtemp(path.data()) == nullptr) {
      std::perror("fuzz: no scratch directory");
      std::abort();
    }
    setenv("SSA_STATE_DIR", path.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    // A write that never ends is a fault to report, not a memory file
    // system to fill: past this size a write ends the process.
    const rlimit fileSize{64 << 20, 64 << 20};
    setrlimit(RLIMIT_FSIZE, &fileSize);
    return path;
  }();
  // Registered once the path exists, so that it runs before the path's
  // own destructor at exit.
  static const bool removedAtExit = std::atexit(RemoveBase) == 0;
  (void)removedAtExit;
  return base;
}

void RemoveBase() { testsupport::RemoveTree(Base()); }

}  // namespace

Scratch::Scratch() { Empty(Base()); }
Scratch::~Scratch() { Empty(Base()); }

const std::string& Scratch::dir() const { return Base(); }

std::string Scratch::Write(const std::string& name, const uint8_t* data, size_t size) const {
  return Write(name, std::string(reinterpret_cast<const char*>(data), size));
}

std::string Scratch::Write(const std::string& name, const std::string& text) const {
  std::string path = dir() + "/" + name;
  testsupport::WriteFile(path, text);
  return path;
}

}  // namespace fuzz

namespace fuzz {

Simulator::Simulator() {
  std::string error;
  if (!engine.Load(DefaultHardware(), error)) {
    std::fprintf(stderr, "fuzz: the default hardware does not load: %s\n", error.c_str());
    std::abort();
  }
}

}  // namespace fuzz

namespace fuzz {

System& System::Get() {
  static System system;
  return system;
}

System::System() {
  Empty(Base());
  inputDir_ = Base() + "/input";
  std::string error;
  if (!engine_.Load(SystemHardware(), error) || !engine_.WriteDeviceMap(&error)) {
    std::fprintf(stderr, "fuzz: the system's hardware does not load: %s\n", error.c_str());
    std::abort();
  }
  driver_ = std::make_unique<qvxsim::InProcessDriver>(engine_);
  // The library's adapters stay open for the process: the driver outlives
  // every Reset, and opening them reads the whole registry each time.
  InjectInit();
}

void System::Reset() {
  std::string error;
  if (!engine_.Load(SystemHardware(), error)) std::abort();
  engine_.queue().DropThrough(engine_.queue().Newest());
  engine_.notified().clear();
  engine_.ClearTrace();
  driver_->SetAnswerHook(nullptr);
  testsupport::RemoveTree(inputDir_);
  if (mkdir(inputDir_.c_str(), 0700) != 0) std::abort();
}

uint8_t* DescribedArea(uint8_t* buffer, uint32_t length, uint32_t ddr, uint32_t& n) {
  namespace mp = plat::miniport;
  n = plat::LoadLE32(buffer + ddr + mp::kDdrLength);
  const uint64_t at =
      uint64_t(plat::LoadLE32(buffer + ddr + mp::kDdrAddress)) + plat::LoadLE32(buffer + ddr + mp::kDdrOffset);
  return n && mp::kOffData + at + n <= length ? buffer + mp::kOffData + at : nullptr;
}

bool IsRequest(const uint8_t* buffer, uint8_t cls, uint16_t command, uint32_t service) {
  namespace mp = plat::miniport;
  return buffer[mp::kOffClass] == cls && plat::LoadLE16(buffer + mp::kOffCommand) == command &&
         plat::LoadLE32(buffer + mp::kOffService) == service;
}

void FillArea(uint8_t* area, uint32_t n, const uint8_t* data, size_t size) {
  std::memset(area, 0, n);
  std::memcpy(area, data, size < n ? size : n);
}

const std::string& LoggerMessageText() {
  static const std::string text = testsupport::ReadFile(SSA_DATA_DIR "/evnlog.nls");
  return text;
}

void LoadLoggerMessages() {
  static const bool loaded = [] {
    InitMessageArgCounts();
    NlsResult r = NLS_Load(SSA_DATA_DIR "/evnlog.nls", kLoggerMessageCount, g_Messages);
    if (r.cls) {
      std::fprintf(stderr, "fuzz: %s\n", NlsErrorText(r, "evnlog.nls").c_str());
      std::abort();
    }
    return true;
  }();
  (void)loaded;
}

}  // namespace fuzz
