// The process's terminal as a text screen: raw input, the alternate screen,
// no line wrap, and one idempotent restore that every way out of the process
// runs (normal exit, fatal messages, signals) before anything is printed.
#pragma once

#include <cstddef>

namespace plat {

// A terminal that a text screen draws on and reads keys from. The real one
// is the process's controlling terminal (TtyDevice); tests put a fake in its
// place.
class TerminalDevice {
 public:
  virtual ~TerminalDevice() = default;
  // Takes the terminal over; false when it is no terminal.
  virtual bool Open() = 0;
  // Gives it back as it was found; safe to call more than once.
  virtual void Close() = 0;
  // The current size; false when it cannot be read.
  virtual bool Size(int* columns, int* rows) = 0;
  virtual void Write(const char* data, size_t length) = 0;
  // One input byte, waiting at most timeoutMs (negative: without limit), or
  // console::kNoByte, or console::kResized when the size changed meanwhile.
  virtual int ReadByte(int timeoutMs) = 0;
  // Waits until the size changes (keys stay unread meanwhile).
  virtual void WaitForResize() = 0;
};

// The terminal on two file descriptors (standard input and output unless
// told otherwise).
class TtyDevice : public TerminalDevice {
 public:
  explicit TtyDevice(int inFd = 0, int outFd = 1) : in_(inFd), out_(outFd) {}
  bool Open() override;
  void Close() override;
  bool Size(int* columns, int* rows) override;
  void Write(const char* data, size_t length) override;
  int ReadByte(int timeoutMs) override;
  void WaitForResize() override;

 private:
  int in_;
  int out_;
};

// Gives the terminal back if a TtyDevice holds it: modes, colours, cursor,
// line wrap, the normal screen, the old interrupt handler. Idempotent and
// async-signal-safe; called by the fatal paths before they print.
void RestoreTerminal();

}  // namespace plat
