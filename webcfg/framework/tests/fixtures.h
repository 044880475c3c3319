// Fixtures of the request tests.
#pragma once

#include <streambuf>
#include <string>
#include <vector>

#include "webcfg/framework/url.h"

// The argument texts of a URL, in order.
inline std::vector<std::string> ArgsOf(const URL& url) {
  std::vector<std::string> args;
  for (int32_t i = 0; i < url.ArgCount(); ++i) args.emplace_back(url.Arg(i));
  return args;
}

// A connection in memory: reads come from a fixed text, writes collect in a
// string.
class MemoryBuf : public std::streambuf {
 public:
  explicit MemoryBuf(std::string input) : input_(std::move(input)) {
    setg(input_.data(), input_.data(), input_.data() + input_.size());
  }
  std::string& Output() { return output_; }

 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) output_.push_back(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    output_.append(s, static_cast<size_t>(n));
    return n;
  }

 private:
  std::string input_;
  std::string output_;
};
