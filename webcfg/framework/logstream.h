// A log written to a file stream: texts, numbers and characters, each line
// sent to the file as soon as it ends. It starts closed; its owner opens it.
#pragma once

#include <cstdint>
#include <fstream>

class LogStream : public std::ofstream {
 public:
  // The arguments name nothing yet: the stream starts closed.
  LogStream(const char* name, int32_t mode);
  ~LogStream() override = default;
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  // Every level back to 20.
  void SetUp();
  int32_t Level(int index) const { return index >= 0 && index < 4 ? levels_[index] : 0; }

  LogStream& WriteText(const char* text);
  LogStream& operator<<(const char* text) { return WriteText(text); }
  LogStream& operator<<(unsigned long value);
  LogStream& operator<<(long value);
  // A line feed sends the line to the file.
  LogStream& operator<<(char c);

 private:
  int32_t levels_[4] = {};
};
