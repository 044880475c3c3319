// Message boxes of programs that run without a desktop (services). A box
// becomes one line in the journal $SSA_STATE_DIR/msgbox.log and in the system
// log, and is answered at once with IDOK. Tests can hold boxes open to see how
// many are showing at a time.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_SERVICE_NOTIFICATION = 0x200000;
constexpr int IDOK = 1;

// Shows (records) a box; gives the button pressed.
int MessageBox(const std::string& text, const std::string& caption, uint32_t style);
// The sound before a box; recorded nowhere.
void MessageBeep(uint32_t type);

// The journal file of the current state directory.
std::string MessageBoxJournal();

// Test hook: while held, boxes stay open (their calls block) until released.
void HoldMessageBoxes(bool hold);
// How many boxes are open right now.
int OpenMessageBoxes();

}  // namespace plat
