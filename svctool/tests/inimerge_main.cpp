// A stand-in for the Vantrel service manager's inimerge, for the tests of
// svctool: "inimerge merge FILE" merges FILE into hostsvc.ini of the current
// directory (see inimerge.h). Exit status 0; 1 for another command line; 2
// when a file cannot be read; 3 when hostsvc.ini cannot be written.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "inimerge.h"

namespace {

bool Read(const char* path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "merge") != 0) {
    std::fprintf(stderr, "usage: inimerge merge FILE\n");
    return 1;
  }
  std::string base, addition;
  if (!Read("hostsvc.ini", base) || !Read(argv[2], addition)) {
    std::fprintf(stderr, "inimerge: cannot read hostsvc.ini or %s\n", argv[2]);
    return 2;
  }
  std::ofstream out("hostsvc.ini.new", std::ios::binary | std::ios::trunc);
  out << inimerge::Merge(base, addition);
  if (!out.flush() || std::rename("hostsvc.ini.new", "hostsvc.ini") != 0) {
    std::fprintf(stderr, "inimerge: cannot write hostsvc.ini\n");
    return 3;
  }
  std::printf("merged %s into hostsvc.ini\n", argv[2]);
  return 0;
}
