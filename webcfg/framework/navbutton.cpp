/*
 * NavButton::Set fills one toolbar entry from C strings, with each null text read as empty, and
 * NavButtonsList::Add builds such an entry and appends it to the list, turning an allocation
 * failure into -3.
 */
#include "webcfg/framework/navbutton.h"

#include <new>

namespace {
const char* OrEmpty(const char* t) { return t ? t : ""; }
}  // namespace

void NavButton::Set(const char* image_, const char* tooltip_, int32_t width_, int32_t height_, const char* link_,
                    const char* target_, const char* features_) {
  // A zero size stores nothing but resets the button, and Add still appends it; WriteBody skips it
  // because its image is empty.
  if (width_ == 0 || height_ == 0) {
    Clear();
    return;
  }
  image = OrEmpty(image_);
  tooltip = OrEmpty(tooltip_);
  link = OrEmpty(link_);
  target = OrEmpty(target_);
  // Features are kept only with a link, because only a linked button opens a window.
  features = link.empty() ? nullptr : features_;
  width = width_;
  height = height_;
}

void NavButton::Clear() {
  target.clear();
  link.clear();
  image.clear();
  tooltip.clear();
  features = nullptr;
  width = -1;
  height = -1;
}

int NavButtonsList::Add(const char* image, const char* tooltip, int32_t width, int32_t height, const char* link,
                        const char* target, const char* features) {
  // A bad_alloc from the string copies or from growing the vector is caught here, and the list
  // keeps its earlier contents.
  try {
    NavButton b;
    b.Set(image, tooltip, width, height, link, target, features);
    buttons_.push_back(std::move(b));
  } catch (const std::bad_alloc&) {
    return -3;
  }
  return 0;
}
