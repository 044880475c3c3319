// The simulated driver's image file: what the host's file-version query
// reads, a version resource block (VS_VERSIONINFO) of our own writing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvxsim {

// A version resource block whose string table (language 0409, code page
// 04B0) holds "FileVersion" = `fileVersion`, and whose fixed part carries the
// numbers of its last word ("1.20.0.7").
std::vector<uint8_t> VersionInfoBlock(const std::string& fileVersion);

// $SSA_STATE_DIR/drivers/qvxssa.sys
std::string DriverImagePath();

}  // namespace qvxsim
