// Replies of storbase recorded on the simulator's default system and on the
// systems of recordings_test.cpp, one file each in tests/replies/ (those of
// a system other than the default in its own folder): the page tests answer
// the pages with them, and the contract tests ask storbase again and
// compare, so that the pages' stand-in and the back-end cannot drift apart.
// tests/record_replies.sh writes them afresh.
//
// A file holds comment lines ('#'), one line "status <decimal>" and one line
// "field <hexadecimal bytes>" per reply field, in order.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "appfw/ipcmessage.h"

namespace recorded {

struct Reply {
  uint32_t status = 0;
  std::vector<std::vector<uint8_t>> fields;
  bool operator==(const Reply&) const = default;
};

inline std::string Path(const std::string& name) { return std::string(REPLIES_DIR) + "/" + name + ".reply"; }

inline std::string Text(const Reply& r, const std::string& comment) {
  std::ostringstream out;
  out << "# " << comment << "\nstatus " << r.status << "\n";
  static const char kHex[] = "0123456789abcdef";
  for (const auto& f : r.fields) {
    out << "field ";
    for (uint8_t b : f) out << kHex[b >> 4] << kHex[b & 15];
    out << "\n";
  }
  return out.str();
}

// The recorded reply of that name; an empty reply with status 0xFFFFFFFF when
// the file cannot be read.
inline Reply Load(const std::string& name) {
  Reply r;
  std::ifstream in(Path(name));
  if (!in) {
    r.status = 0xFFFFFFFF;
    return r;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("status ", 0) == 0) r.status = static_cast<uint32_t>(std::stoul(line.substr(7)));
    if (line.rfind("field", 0) != 0) continue;
    std::vector<uint8_t> field;
    const std::string hex = line.size() > 6 ? line.substr(6) : "";
    for (size_t i = 0; i + 1 < hex.size(); i += 2) field.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    r.fields.push_back(std::move(field));
  }
  return r;
}

// The reply a message received.
inline Reply Of(const IpcMessage& m) {
  Reply r;
  r.status = m.Status();
  for (uint32_t i = 0; i < m.ReplyParamCount(); ++i) {
    const auto* p = static_cast<const uint8_t*>(m.ReplyParam(i));
    r.fields.emplace_back(p, p + m.ReplyParamSize(i));
  }
  return r;
}

// Puts a recorded reply into a message as the back-end would; its status.
inline uint32_t Answer(const Reply& r, IpcMessage& m) {
  for (const auto& f : r.fields) m.AddReplyParam(f.data(), static_cast<uint32_t>(f.size()));
  return r.status;
}

}  // namespace recorded
