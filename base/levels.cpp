/*
 * Fills LevelList entries from VPD. For an adapter it reads two keyword texts; for a disk it reads
 * the product, ROS and RAM items one after another from its VPD item list. LevelList::Add keeps
 * one entry per name and replaces its level when a later one compares higher byte by byte.
 */
#include "base/levels.h"

#include <cstring>

#include "ssalibrary/adapter.h"
#include "ssalibrary/resource.h"
#include "ssalibrary/status.h"

namespace {

constexpr size_t kMaxKeywordText = 19;
constexpr uint32_t kItemProduct = 2, kItemRosLevel = 4, kItemRamLevel = 5;

// A keyword's data as text: up to its first NUL, at most 19 characters.
bool KeywordText(Adapter& adapter, const char* keyword, std::string& out) {
  uint32_t length = 0;
  const uint8_t* data = nullptr;
  if (adapter.FindVpdKeyword(keyword, length, data) != kStatusOk) return false;
  // The length is capped at 19 and at the keyword's own length, so a 30-byte keyword without a NUL
  // yields its first 19 characters.
  const size_t n = strnlen(reinterpret_cast<const char*>(data), length < kMaxKeywordText ? length : kMaxKeywordText);
  out.assign(reinterpret_cast<const char*>(data), n);
  return true;
}

}  // namespace

void LevelList::Add(const char* name, const char* level) {
  for (LevelEntry& e : entries_) {
    if (!e.HasName(name)) continue;
    // An equal level leaves the entry as it is.
    if (!e.LevelNotBelow(level)) e.SetLevel(level);
    return;
  }
  entries_.emplace_back(name, level);
}

void AddAdapterLevel(LevelList& list, Adapter& adapter) {
  std::string name, level;
  if (KeywordText(adapter, "*LL", name) && KeywordText(adapter, "*RL", level)) list.Add(name.c_str(), level.c_str());
}

std::string DiskLevelName(const std::string& product) {
  std::string name = product.substr(0, 4);
  if (!product.empty() && (product.back() == 'S' || product.back() == 'T')) name += product.back();
  return name;
}

void AddDiskLevel(LevelList& list, Resource& disk) {
  std::string product, ros, ram;
  bool haveProduct = false, haveRos = false, haveRam = false;
  const char* text = nullptr;
  uint32_t item = 0;
  int32_t rc = disk.GetVpdItemPointer(text, item);
  while (rc == kStatusOk && !(haveProduct && haveRos && haveRam)) {
    // A repeated item seen before all three are found replaces the earlier text. The walk ends at
    // the first read that does not return kStatusOk.
    if (item == kItemProduct) product = text, haveProduct = true;
    else if (item == kItemRosLevel) ros = text, haveRos = true;
    else if (item == kItemRamLevel) ram = text, haveRam = true;
    if (haveProduct && haveRos && haveRam) break;
    rc = disk.ReadNextVpdItemPointer(text, item);
  }
  if (!(haveProduct && haveRos && haveRam)) return;
  // The level is the ROS text followed directly by the RAM text.
  list.Add(DiskLevelName(product).c_str(), (ros + ram).c_str());
}
