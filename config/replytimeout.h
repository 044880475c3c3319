// The event logger's reply time-out, kept in rirara.txt beside the program.
#pragma once

#include <cstdint>
#include <string>

// Seconds; 9 until loaded, 10 to 99 after.
constexpr long kLeastReplyTimeout = 10;
constexpr long kMostReplyTimeout = 99;
extern uint32_t ReplyTimeout;

// Where rirara.txt lives: the program's directory, else the current one.
std::string ReplyTimeoutPath();
// Loads only while the value is below 10; a missing, empty or unreadable
// file gives 10, as does a value below 10. Only two characters are read.
void LoadReplyTimeout();
// 1, or the system's error number. The file is replaced through a temporary
// file and a rename, so a reader never sees it half written.
int SaveReplyTimeout();
