// The microcode levels found on the host: one list for adapters (type code
// and microcode level from their VPD) and one for disks (product name and
// its two revision levels), each keeping one entry per name with the highest
// level seen.
#pragma once

#include <string>
#include <vector>

class Adapter;
class Resource;

class LevelEntry {
 public:
  LevelEntry(const char* name, const char* level) : name_(name ? name : ""), level_(level ? level : "") {}
  bool HasName(const char* text) const { return name_ == (text ? text : ""); }
  // Byte-wise text comparison.
  bool LevelNotBelow(const char* text) const { return level_.compare(text ? text : "") >= 0; }
  void SetLevel(const char* text) { level_ = text ? text : ""; }
  const std::string& Name() const { return name_; }
  const std::string& Level() const { return level_; }

 private:
  std::string name_;
  std::string level_;
};

class LevelList {
 public:
  // A new name is appended; a known one keeps the higher of the two levels.
  void Add(const char* name, const char* level);
  // Null when the index is not below the count.
  const LevelEntry* At(size_t index) const { return index < entries_.size() ? &entries_[index] : nullptr; }
  size_t Count() const { return entries_.size(); }

 private:
  std::vector<LevelEntry> entries_;
};

// The adapter's VPD keywords "*LL" (name) and "*RL" (level); nothing when
// either is missing.
void AddAdapterLevel(LevelList& list, Adapter& adapter);
// The disk's product id and its two revision levels; nothing when the VPD
// items end before all three were seen.
void AddDiskLevel(LevelList& list, Resource& disk);
// The name a disk's product id stands under: its first four characters, and
// its last one when that is 'S' or 'T'.
std::string DiskLevelName(const std::string& product);
