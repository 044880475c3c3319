#include "fuzzsupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <map>
#include <memory>
#include <memory_resource>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "errlog/nls.h"
#include "platform/bytes.h"
#include "platform/device.h"
#include "platform/miniport.h"
#include "platform/statedir.h"
#include "platform/unixsock.h"
#include "ssalibrary/inject.h"
#include "platform/testsupport/testsupport.h"
#include "ssalibrary/answercache.h"

// A harness allocates and frees without end: with the sanitizer's usual
// quarantine of freed blocks (256 MiB) nearly every allocation lands on a
// page never touched before, and the page faults cost more than the code
// fuzzed. A quarantine of 16 MiB still holds the blocks freed by the input
// that is running. The environment's ASAN_OPTIONS come after this.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

namespace fuzz {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: the harness's set-up failed: %s\n", what);
  std::abort();
}

namespace {

// The inputs that reached the code under test, kept only for a replay that
// asks for their number.
struct ReachedInputs {
  const char* file = std::getenv("SSA_FUZZ_REACHED");
  std::set<std::string> inputs;
};

ReachedInputs& Reach() {
  static ReachedInputs* reached = new ReachedInputs;
  return *reached;
}

void WriteReached() {
  std::ofstream(Reach().file) << Reach().inputs.size() << "\n";
}

}  // namespace

void Reached(const uint8_t* data, size_t size) {
  ReachedInputs& reached = Reach();
  if (!reached.file || !*reached.file) return;
  static const bool written = std::atexit(WriteReached) == 0;
  (void)written;
  reached.inputs.emplace(reinterpret_cast<const char*>(data), size);
}

int PlainSchedule(int* argc, char*** argv) {
  // Right after the program's name, so that a flag given on the command
  // line comes later and wins.
  static char plain[] = "-entropic=0";
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + (args.empty() ? 0 : 1), plain);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

namespace {

int RemoveBelowTop(const char* path, const struct stat*, int, struct FTW* at) {
  if (at->level > 0) ::remove(path);
  return 0;
}

// Removes everything in `dir`, which stays. Most inputs leave a directory
// empty or with a few files in it: a look through a stream kept open for
// the directory is cheaper than a walk, which opens it again each time and
// looks at every name twice.
void Empty(const std::string& dir) {
  static auto* kept = new std::map<std::string, DIR*>;  // open for the process
  DIR*& stream = (*kept)[dir];
  if (!stream) stream = opendir(dir.c_str());
  if (!stream) return;
  for (bool removed = true; removed;) {
    removed = false;
    rewinddir(stream);
    while (const dirent* e = readdir(stream)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      if (unlinkat(dirfd(stream), e->d_name, 0) != 0) {
        if (errno != EISDIR && errno != EPERM) continue;
        const std::string sub = dir + "/" + e->d_name;
        nftw(sub.c_str(), RemoveBelowTop, 16, FTW_DEPTH | FTW_PHYS);
        if (unlinkat(dirfd(stream), e->d_name, AT_REMOVEDIR) != 0) continue;
      }
      removed = true;
    }
  }
}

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
    Require(mkdtemp(path.data()) != nullptr, "no scratch directory");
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

Daemon& Daemon::At(const std::string& relative) {
  static std::map<std::string, Daemon*> daemons;
  Daemon*& d = daemons[relative];
  if (!d) d = new Daemon(relative);
  return *d;
}

Daemon::Daemon(const std::string& relative) {
  // The state directory is made once, here, and never emptied under the
  // socket.
  Base();
  const std::string path = plat::StatePath(relative);
  Require(plat::EnsureStateDir(relative.substr(0, relative.rfind('/'))), "no directory for the daemon's socket");
  listener_ = plat::ListenUnix(path);
  Require(listener_ >= 0, "the daemon's socket does not listen");
  std::thread([this] { Serve(); }).detach();
}

void Daemon::Answer(const uint8_t* data, size_t size) {
  std::lock_guard<std::mutex> l(mu_);
  bytes_.assign(reinterpret_cast<const char*>(data), size);
}

void Daemon::Serve() {
  for (;;) {
    const int fd = plat::AcceptAllowed(listener_);
    if (fd < 0) continue;
    std::string bytes;
    {
      std::lock_guard<std::mutex> l(mu_);
      bytes = bytes_;
    }
    // A client that stops reading early ends the write; it never waits.
    plat::WriteAll(fd, bytes.data(), bytes.size());
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
    ::close(fd);
  }
}

// The default hardware built once for the process: copying it back costs
// a small part of building it again from its description.
qvxsim::Engine& BuiltDefault() {
  static qvxsim::Engine* built = [] {
    auto* e = new qvxsim::Engine;
    std::string error;
    Require(e->Load(DefaultHardware(), error), ("the default hardware does not load: " + error).c_str());
    return e;
  }();
  return *built;
}

Simulator::Simulator() { engine.Restore(BuiltDefault()); }

void Simulator::Restore() {
  engine.Restore(BuiltDefault());
  clock.ClearSleeps();
}

Simulator& Simulator::Get() {
  static Simulator* simulator = new Simulator;
  return *simulator;
}

void Simulator::Reset() {
  bool changed = false;
  for (const qvxsim::TraceEntry& e : engine.Trace()) {
    changed = AnswerCache::EffectOf(e.cls, e.command, e.service, e.parm.data(),
                                    static_cast<uint32_t>(e.parm.size())) != AnswerCache::Effect::kRead;
    if (changed) break;
  }
  if (changed) engine.Restore(BuiltDefault());
  engine.ClearTrace();
}

}  // namespace fuzz

namespace fuzz {

// The system's ports: each request goes to the engine's in-process driver,
// or, while the input has changed nothing, is answered as the engine
// answered the same bytes before.
class System::Ports : public plat::DeviceProvider {
 public:
  Ports(qvxsim::Engine& engine, qvxsim::InProcessDriver& driver, plat::ManualClock& clock)
      : engine_(engine), driver_(driver), clock_(clock) {}

  std::unique_ptr<plat::DeviceConnection> OpenPort(int port) override {
    std::unique_ptr<plat::DeviceConnection> inner = driver_.OpenPort(port);
    if (!inner) return nullptr;
    return std::make_unique<Port>(*this, port, std::move(inner));
  }

  void Reset() {
    hook_ = nullptr;
    changed_ = false;
    passed_ = false;
    exchanges_ = 0;
  }
  // Whether the system may differ from the description since the last
  // reset.
  bool changed() const { return changed_; }
  // Whether a pass-through to a device went to the engine since then,
  // leaving the device's handle behind.
  bool passed() const { return passed_; }
  void Change() { changed_ = true; }
  void SetHook(qvxsim::InProcessDriver::AnswerHook hook) { hook_ = std::move(hook); }
  uint64_t exchanges() const { return exchanges_; }

 private:
  struct Answer {
    bool ok;
    uint32_t returned;
    uint64_t tookMs;  // the simulated time the engine let pass
    std::pmr::string bytes;
  };

  class Port : public plat::DeviceConnection {
   public:
    Port(Ports& ports, int port, std::unique_ptr<plat::DeviceConnection> inner)
        : ports_(ports), port_(port), inner_(std::move(inner)) {}
    bool Exchange(uint32_t ioctl, uint8_t* buffer, uint32_t length, uint32_t* returned) override {
      return ports_.Exchange(*inner_, port_, ioctl, buffer, length, returned);
    }
    void Shutdown() override { inner_->Shutdown(); }

   private:
    Ports& ports_;
    int port_;
    std::unique_ptr<plat::DeviceConnection> inner_;
  };

  // What a request does to the system. Requests that only ask, as the
  // library's own answer cache tells them apart (and a few it never meets),
  // the same behind the gateway to a remote adapter, and the port's adapter
  // number leave it as it was. A pass-through that reads a device's
  // diagnostic pages leaves only the device's handle behind, the proxy
  // queue's commands and the logger's notices only those (kNeutral: to the
  // engine, but no building again). Any other may change it.
  using Effect = AnswerCache::Effect;
  static Effect EffectOf(const uint8_t* b, uint32_t length) {
    namespace mp = plat::miniport;
    if (length < mp::kOffData) return Effect::kChange;
    const uint32_t control = plat::LoadLE32(b + mp::kOffControlCode);
    if (control == mp::kControlAdapterNumber) return Effect::kRead;
    if (control != mp::kControlExecuteDpb) return Effect::kChange;
    uint32_t n = 0;
    const uint8_t* parm = mp::DescribedArea(const_cast<uint8_t*>(b), length, mp::kOffParmDdr, n);
    uint8_t cls = b[mp::kOffClass];
    uint16_t command = plat::LoadLE16(b + mp::kOffCommand);
    uint32_t service = plat::LoadLE32(b + mp::kOffService);
    if (!parm) n = 0;
    // The gateway's header: {SSA UID[8], 0, service (16-bit), 0, class,
    // command (16-bit)}, then the wrapped command's parameter.
    constexpr uint32_t kGatewayHeader = 16;
    if (cls == 2 && command == 154 && service == 9) {
      if (n < kGatewayHeader) return Effect::kChange;
      service = plat::LoadLE16(parm + 10);
      cls = parm[13];
      command = plat::LoadLE16(parm + 14);
      if (cls == 2 && command == 154 && service == 9) return Effect::kChange;
      parm = n > kGatewayHeader ? parm + kGatewayHeader : nullptr;
      n -= kGatewayHeader;
    }
    // Reads of the simulator that the back-end never sends, so that its
    // cache does not know them: port states, and the downloaders' device
    // list, serial records, inquiry data, adapter kind and memory.
    struct Triple {
      uint8_t cls;
      uint16_t command;
      uint32_t service;
    };
    static constexpr Triple kReads[] = {{2, 99, 7}, {2, 26, 1}, {2, 40, 16}, {2, 46, 16},
                                        {3, 11, 1}, {3, 4, 1},  {2, 3, 17}};
    for (const Triple& t : kReads)
      if (t.cls == cls && t.command == command && t.service == service) return Effect::kRead;
    // The proxy event queue's get, put and sequence, and the logger's
    // notice to an adapter: the queue and the notices are emptied at every
    // reset, and nothing an adapter answers depends on them.
    if (cls == 2 && service == 8 && command >= 110 && command <= 112) return Effect::kNeutral;
    if (cls == 3 && command == 9 && service == 1) return Effect::kNeutral;
    return AnswerCache::EffectOf(cls, command, service, parm, parm ? n : 0);
  }

  bool Exchange(plat::DeviceConnection& inner, int port, uint32_t ioctl, uint8_t* buffer, uint32_t length,
                uint32_t* returned) {
    ++exchanges_;
    const Effect effect = ioctl == plat::IOCTL_SCSI_MINIPORT ? EffectOf(buffer, length) : Effect::kChange;
    if (effect == Effect::kChange) changed_ = true;
    if (effect == Effect::kNeutral) passed_ = true;
    const bool asks = !changed_ && effect == Effect::kRead;
    // Looked up by the request's own bytes, which are copied only for an
    // answer not kept yet (the answer overwrites them): a copy for every
    // request cost as much as the look-up.
    std::pmr::string request(&arena_);
    bool ok;
    if (asks) {
      const Answers& kept = answers_[port];
      auto it = kept.find(std::string_view(reinterpret_cast<const char*>(buffer), length));
      if (it != kept.end()) {
        const Answer& a = it->second;
        std::memcpy(buffer, a.bytes.data(), length);
        if (returned) *returned = a.returned;
        if (a.tookMs) clock_.Advance(a.tookMs);
        ok = a.ok;
        if (ok && hook_) hook_(buffer, length);
        return ok;
      }
      request.assign(reinterpret_cast<const char*>(buffer), length);
    }
    const uint64_t before = clock_.SteadyMs();
    uint32_t got = 0;
    ok = inner.Exchange(ioctl, buffer, length, &got);
    if (returned) *returned = got;
    // Nothing reads the engine's trace nor the clock's sleeps here: what
    // they keep of an input would only outlive it, and the fuzzer takes an
    // input that leaves memory behind for a leak and runs it again.
    engine_.ClearTrace();
    clock_.ClearSleeps();
    if (asks) {
      // Requests made of damaged answers differ without end: a campaign
      // starts the collection again rather than let it grow.
      if (kept_ > kMostKept) {
        const std::string asked(request);  // the request's room goes with the rest
        {
          PortAnswers none(&arena_);
          answers_.swap(none);
        }
        arena_.release();
        kept_ = 0;
        request = std::pmr::string(asked, &arena_);
      }
      kept_ += 2 * length;
      answers_[port].emplace(std::move(request),
                             Answer{ok, got, clock_.SteadyMs() - before,
                                    std::pmr::string(reinterpret_cast<const char*>(buffer), length, &arena_)});
    }
    if (ok && hook_) hook_(buffer, length);
    return ok;
  }

  qvxsim::Engine& engine_;
  qvxsim::InProcessDriver& driver_;
  plat::ManualClock& clock_;
  qvxsim::InProcessDriver::AnswerHook hook_;
  bool changed_ = false;
  bool passed_ = false;
  uint64_t exchanges_ = 0;
  static constexpr size_t kMostKept = 32 << 20;
  size_t kept_ = 0;  // bytes of the answers kept
  // The request's bytes, looked up without a copy of them.
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>()(bytes); }
  };
  using Answers = std::pmr::unordered_map<std::pmr::string, Answer, Hash, std::equal_to<>>;
  using PortAnswers = std::pmr::unordered_map<int, Answers>;
  // The answers live in room taken once for the process, not allocated one
  // by one: an input that keeps a new answer then takes no memory the
  // fuzzer would see it leave behind, as a leak to run the input again for.
  std::unique_ptr<char[]> room_{new char[kMostKept + (kMostKept >> 1)]};
  std::pmr::monotonic_buffer_resource arena_{room_.get(), kMostKept + (kMostKept >> 1)};
  PortAnswers answers_{&arena_};  // by port
};

System& System::Get() {
  static System system;
  return system;
}

System::System() {
  Empty(Base());
  inputDir_ = Base() + "/input";
  Require(mkdir(inputDir_.c_str(), 0700) == 0, "no directory for the input");
  std::string error;
  Require(built_.Load(SystemHardware(), error), ("the system's hardware does not load: " + error).c_str());
  engine_.Restore(built_);
  Require(engine_.WriteDeviceMap(&error), ("the system's device map is not written: " + error).c_str());
  driver_ = std::make_unique<qvxsim::InProcessDriver>(engine_);
  ports_ = std::make_unique<Ports>(engine_, *driver_, clock_);
  plat::SetDeviceProvider(ports_.get());
  // The library's adapters stay open for the process: the ports outlive
  // every Reset, and opening them reads the whole registry each time.
  InjectInit();
}

void System::Reset() {
  if (ports_->changed()) {
    engine_.Restore(built_);
  } else if (ports_->passed()) {
    // The devices the pass-throughs opened, and their handles' numbers.
    std::lock_guard<std::mutex> l(engine_.lock());
    engine_.world().enclosures.handles.clear();
    engine_.world().enclosures.nextHandle = 1;
  }
  engine_.queue().DropThrough(engine_.queue().Newest());
  engine_.notified().clear();
  engine_.ClearTrace();
  ports_->Reset();
  Empty(inputDir_);
}

void System::SetAnswerHook(qvxsim::InProcessDriver::AnswerHook hook) { ports_->SetHook(std::move(hook)); }

void System::Changed() { ports_->Change(); }

uint64_t System::Exchanges() const { return ports_->exchanges(); }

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
    Require(r.cls == 0, NlsErrorText(r, "evnlog.nls").c_str());
    return true;
  }();
  (void)loaded;
}

}  // namespace fuzz
