// A terminal for the screen tests: keys come from a script, output is kept,
// and the size can change between keys.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "config/cell.h"
#include "config/console.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace cfgtest {

class FakeTerminal : public plat::TerminalDevice {
 public:
  int columns = 80;
  int rows = 25;
  bool open = false;
  std::string output;

  // One key's bytes; a lone "\x1b" is the Escape key.
  void Key(const std::string& bytes) { script_.push_back({bytes, 0, 0}); }
  void Keys(const std::vector<std::string>& keys) {
    for (const auto& k : keys) Key(k);
  }
  // The terminal takes another size before the next key.
  void Resize(int c, int r) { script_.push_back({"", c, r}); }
  bool Drained() const { return script_.empty() && current_.empty(); }

  bool Open() override {
    open = true;
    return true;
  }
  void Close() override { open = false; }
  bool Size(int* c, int* r) override {
    *c = columns;
    *r = rows;
    return true;
  }
  void Write(const char* data, size_t length) override { output.append(data, length); }
  int ReadByte(int timeoutMs) override {
    if (current_.empty()) {
      if (timeoutMs >= 0) return plat::console::kNoByte;  // the key ended
      if (script_.empty()) {
        // The script ran out: leave whatever waits with Escape, and stop a
        // test that would loop for ever.
        ADD_FAILURE() << "the screen wanted more keys than the test gave";
        if (++starved_ > 20) std::abort();
        return 27;
      }
      Entry e = script_.front();
      script_.pop_front();
      if (e.columns) {
        columns = e.columns;
        rows = e.rows;
        return plat::console::kResized;
      }
      current_ = e.bytes;
    }
    const int c = static_cast<uint8_t>(current_[0]);
    current_.erase(0, 1);
    return c;
  }
  void WaitForResize() override {
    while (!script_.empty() && script_.front().columns == 0) script_.pop_front();
    if (script_.empty()) {
      ADD_FAILURE() << "waited for a resize that the test did not give";
      std::abort();
    }
    columns = script_.front().columns;
    rows = script_.front().rows;
    script_.pop_front();
  }

 private:
  struct Entry {
    std::string bytes;
    int columns;
    int rows;
  };
  std::deque<Entry> script_;
  std::string current_;
  int starved_ = 0;
};

// Keys as the terminal sends them.
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";
inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";
inline const std::string kPageDown = "\x1b[6~";
inline const std::string kPageUp = "\x1b[5~";
inline const std::string kF1 = "\x1bOP";
inline const std::string kF2 = "\x1bOQ";
inline const std::string kBackspace = "\x7f";

// The characters of a row of the shadow copy.
inline std::string Row(int row, int column = 0, int count = -1) {
  int columns = 0, rows = 0;
  Cell_Geometry(&columns, &rows);
  if (count < 0) count = columns - column;
  std::vector<uint8_t> cells(static_cast<size_t>(count) * 2);
  Cell_Read(cells.data(), count * 2, row, column);
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>(cells[2 * i]);
  return text;
}

inline uint8_t Attribute(int row, int column) {
  uint8_t cell[2] = {};
  Cell_Read(cell, 2, row, column);
  return cell[1];
}

inline std::vector<uint8_t> Snapshot() {
  int columns = 0, rows = 0;
  Cell_Geometry(&columns, &rows);
  std::vector<uint8_t> cells(static_cast<size_t>(columns) * rows * 2);
  Cell_Read(cells.data(), static_cast<int>(cells.size()), 0, 0);
  return cells;
}

}  // namespace cfgtest
