// The toolbar of a page: image buttons, each with an optional link that opens
// in a named frame or window, and a status-line text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct NavButton {
  std::string target;
  std::string link;  // empty: the button is shown without a link
  std::string image;
  std::string tooltip;
  const char* features = nullptr;  // of a new window; kept only with a link
  int32_t width = -1;              // -1: unset
  int32_t height = -1;

  // A width or height of 0 empties the button instead.
  void Set(const char* image, const char* tooltip, int32_t width, int32_t height, const char* link,
           const char* target, const char* features);
  void Clear();
};

class NavButtonsList {
 public:
  explicit NavButtonsList(uint32_t capacity) { buttons_.reserve(capacity); }
  // 0, or -3 when memory is exhausted (the list is unchanged).
  int Add(const char* image, const char* tooltip, int32_t width, int32_t height, const char* link,
          const char* target, const char* features);
  void Clear() { buttons_.clear(); }
  uint32_t Count() const { return static_cast<uint32_t>(buttons_.size()); }
  const NavButton& At(uint32_t i) const { return buttons_[i]; }

 private:
  std::vector<NavButton> buttons_;
};
