// A full redraw of the main menu over the desktop into a pseudo-terminal:
// through the cell layer (runs of one attribute, moves and colours only where
// they change) against the same cells written raw, a cursor move and a colour
// for every cell. Both send one write per redraw, so the difference is what
// is sent, not how often.
#include <benchmark/benchmark.h>

#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "config/cell.h"
#include "config/console.h"
#include "config/engine.h"
#include "config/nls.h"
#include "config/screens.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace {

namespace pc = plat::console;

// The slave side of the pty, counting what is written; the one key the main
// menu waits for is Escape.
class PtyDevice : public plat::TtyDevice {
 public:
  explicit PtyDevice(int fd) : plat::TtyDevice(fd, fd) {}
  void Write(const char* data, size_t length) override {
    bytes += length;
    plat::TtyDevice::Write(data, length);
  }
  int ReadByte(int timeoutMs) override {
    if (timeoutMs < 0 && !keyGiven) {
      keyGiven = true;
      return 27;
    }
    return pc::kNoByte;
  }
  size_t bytes = 0;
  bool keyGiven = false;
};

struct Screen {
  int master = -1;
  int slave = -1;
  PtyDevice* device = nullptr;
  std::thread drain;
  std::vector<uint8_t> cells;
  bool ok = false;

  Screen() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
    // Whatever the terminal is sent is read and dropped, as a terminal would.
    drain = std::thread([fd = master] {
      char buf[65536];
      while (::read(fd, buf, sizeof buf) > 0) {
      }
    });
    drain.detach();
    device = new PtyDevice(slave);
    Con_SetDevice(device);
    Invocation = SSA_DATA_DIR "/storcfg";
    if (MenuInitialise(Invocation) != 0) return;
    ScreenRecord record{};
    record.level = 1;
    if (ShowMainMenu(&record) != 0) return;
    cells.resize(80 * 25 * 2);
    Cell_Read(cells.data(), static_cast<int>(cells.size()), 0, 0);
    ok = true;
  }
};

Screen& TheScreen() {
  static Screen* screen = new Screen;
  return *screen;
}

// Every cell the naive way: where, which colours, which character.
size_t RawRedraw(const Screen& s) {
  std::string out;
  for (int r = 0; r < 25; ++r) {
    for (int c = 0; c < 80; ++c) {
      const uint8_t* cell = &s.cells[2 * (r * 80 + c)];
      pc::AppendCursorMove(out, c, r);
      pc::AppendSgr(out, cell[1]);
      out += pc::Cp437ToUtf8(cell[0]);
    }
  }
  s.device->plat::TtyDevice::Write(out.data(), out.size());
  return out.size();
}

void BM_MainMenuRedraw(benchmark::State& state) {
  Screen& s = TheScreen();
  if (!s.ok) {
    state.SkipWithError("no screen on the pseudo-terminal");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = s.device->bytes;
    Cell_Repaint();
    bytes = s.device->bytes - before;
  }
  const size_t raw = RawRedraw(s);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["raw_bytes"] = static_cast<double>(raw);
  state.counters["bytes_ratio"] = static_cast<double>(bytes) / static_cast<double>(raw);
}

void BM_MainMenuRedraw_Baseline(benchmark::State& state) {
  Screen& s = TheScreen();
  if (!s.ok) {
    state.SkipWithError("no screen on the pseudo-terminal");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) bytes = RawRedraw(s);
  state.counters["bytes"] = static_cast<double>(bytes);
}

BENCHMARK(BM_MainMenuRedraw);
BENCHMARK(BM_MainMenuRedraw_Baseline);

}  // namespace
