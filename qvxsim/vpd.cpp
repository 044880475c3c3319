// The vital product data of an adapter: a 7-byte head {"VPD", 0, length of
// the keyword area in 16-bit words, 0, 0}, then keyword records {'*', two
// letters, record length in words, data}. Readers take fixed offsets: the
// serial number's data at 35 and the level's at 87, so the records up to the
// level keep their sizes and order.
#include <string>

#include "iacl.h"
#include "world.h"

namespace qvxsim {

namespace {

class VpdWriter {
 public:
  VpdWriter() : b_{'V', 'P', 'D', 0, 0, 0, 0} {}

  // `size` data bytes, the text padded with `pad`.
  void Add(const char* keyword, const std::string& text, size_t size, char pad = ' ') {
    std::string data = text.substr(0, size);
    data.resize(size, pad);
    const size_t record = (4 + size + 1) & ~size_t(1);
    b_.push_back('*');
    b_.push_back(static_cast<uint8_t>(keyword[0]));
    b_.push_back(static_cast<uint8_t>(keyword[1]));
    b_.push_back(static_cast<uint8_t>(record / 2));
    b_.insert(b_.end(), data.begin(), data.end());
    b_.resize(b_.size() + record - 4 - size, 0);
  }

  std::vector<uint8_t> Finish() {
    b_[4] = static_cast<uint8_t>((b_.size() - 7) / 2);
    return b_;
  }

 private:
  std::vector<uint8_t> b_;
};

std::string Description(const std::string& level) {
  if (level == "10") return "SSA Pair Adapter";
  if (level == "03" || level == "11") return "SSA Adapter";
  return "SSA RAID Adapter";
}

}  // namespace

std::vector<uint8_t> BuildVpd(const SimAdapter& a) {
  VpdWriter v;
  v.Add("PN", "QX" + a.level + "A100", 8);
  v.Add("FN", "QX" + a.level + "F200", 8);
  v.Add("SN", a.serial, 8);
  v.Add("EC", "EC" + a.level + "0042", 8);
  v.Add("MF", "QVX 0001", 8);
  v.Add("RL", a.ros, 12, '\0');
  v.Add("LL", a.level, 2);
  v.Add("DD", "0001", 4);
  v.Add("DS", Description(a.level), 16);
  // The RAID adapters tell their memory (MB), their fast-write cache (MB,
  // "00" without the card) and their SSA UID.
  if (a.HasUid()) {
    v.Add("Z0", "64", 2);
    v.Add("Z1", a.cache ? "32" : "00", 2);
    v.Add("Z2", HexId(a.uid), 16);
  }
  return v.Finish();
}

}  // namespace qvxsim
