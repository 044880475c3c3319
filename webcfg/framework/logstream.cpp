/*
 * Writes log output through the ofstream base, with null texts written as empty; construction
 * opens nothing, and only a line-feed character flushes.
 */
#include "webcfg/framework/logstream.h"

LogStream::LogStream(const char*, int32_t) {}

void LogStream::SetUp() {
  for (int32_t& level : levels_) level = 20;
}

LogStream& LogStream::WriteText(const char* text) {
  static_cast<std::ofstream&>(*this) << (text ? text : "");
  return *this;
}

LogStream& LogStream::operator<<(unsigned long value) {
  static_cast<std::ofstream&>(*this) << value;
  return *this;
}

LogStream& LogStream::operator<<(long value) {
  static_cast<std::ofstream&>(*this) << value;
  return *this;
}

LogStream& LogStream::operator<<(char c) {
  put(c);
  // A text ending in "\n" sent through WriteText is not flushed; only this character overload
  // flushes.
  if (c == '\n') flush();
  return *this;
}
