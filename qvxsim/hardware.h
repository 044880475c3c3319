// The hardware description: a small text file, one record per line,
//
//   <kind> <name> key=value key="value with blanks" ...
//
// '#' starts a comment. The kinds and their keys are checked when the world
// is built from the records (world.cpp).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qvxsim {

struct HwRecord {
  int line = 0;
  std::string kind;
  std::string name;
  std::map<std::string, std::string> attrs;
  std::vector<std::string> order;  // keys in the order written
};

// Splits the description into records. False with a message naming the line
// when a line cannot be read.
bool ParseHardware(const std::string& text, std::vector<HwRecord>& records, std::string& error);

}  // namespace qvxsim
