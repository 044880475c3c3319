// Conversion throughput of the library against iconv(3) on the same buffers,
// side by side: each pair is <case>/cpxlate and <case>/iconv, and
// script/bench-codepage prints the ratio of their medians. The local code
// page is 1252 (SSA_ACP unset or 1252).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <iconv.h>
#include <string>
#include <vector>

#include "codepage/cpxlate.h"

namespace {

constexpr size_t kTextSize = 64 * 1024;

// Mostly printable ASCII as in real pages, one character in four drawn from
// `others`.
std::string MixedText(const std::string& others) {
  std::string t;
  uint32_t seed = 12345;
  while (t.size() < kTextSize) {
    seed = seed * 1103515245 + 12345;
    uint32_t r = seed >> 8;
    t += r % 4 ? static_cast<char>(0x20 + r % 95) : others[r % others.size()];
  }
  return t;
}

// Every defined non-zero byte of 1252 can occur.
const std::string& Text1252() {
  static const std::string text = [] {
    std::string defined;
    for (int b = 1; b < 256; b++) {
      if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D) defined += static_cast<char>(b);
    }
    return MixedText(defined);
  }();
  return text;
}

// Only the 1252 bytes that EBCDIC 37 also has (iconv stops at the first
// character it cannot convert, so both sides must get a text it converts).
const std::string& TextLatin() {
  static const std::string text = [] {
    std::string common;
    for (int b = 1; b < 256; b++) {
      if (b < 0x80 || b >= 0xA0) common += static_cast<char>(b);
    }
    return MixedText(common);
  }();
  return text;
}

const std::vector<uint16_t>& TextUcs2() {
  static const std::vector<uint16_t> text = [] {
    std::vector<uint16_t> t(kTextSize + 1);
    KXConvertLocalToUnicode(Text1252().c_str(), t.data(), static_cast<int>(t.size()), '?', nullptr);
    return t;
  }();
  return text;
}

class IconvConverter {
 public:
  IconvConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) std::abort();
  }
  ~IconvConverter() { iconv_close(cd_); }
  // Converts the whole input; gives the output bytes left over.
  size_t Run(const void* in, size_t inBytes, void* out, size_t outBytes) {
    char* inp = const_cast<char*>(static_cast<const char*>(in));
    char* outp = static_cast<char*>(out);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd_, &inp, &inBytes, &outp, &outBytes) == static_cast<size_t>(-1) || inBytes != 0) std::abort();
    return outBytes;
  }

 private:
  iconv_t cd_;
};

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kTextSize);
}

// A whole-text conversion of the library into a destination of `Unit`s with
// room for the converted text.
template <class Unit, class Source>
void Cpxlate(benchmark::State& state, int (*convert)(const Source*, Unit*, int, int, int*), const Source* text) {
  std::vector<Unit> out(kTextSize + 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert(text, out.data(), static_cast<int>(out.size()), '?', nullptr));
    benchmark::ClobberMemory();
  }
  Finish(state);
}

// The same text through iconv, `inWidth` bytes a character in and
// `outWidth` out.
void Iconv(benchmark::State& state, const char* to, const char* from, const void* text, size_t inWidth,
           size_t outWidth) {
  IconvConverter cd(to, from);
  std::vector<char> out((kTextSize + 1) * outWidth);
  for (auto _ : state) {
    benchmark::DoNotOptimize(cd.Run(text, kTextSize * inWidth, out.data(), out.size()));
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void ToUnicode_cpxlate(benchmark::State& state) { Cpxlate(state, KXConvertLocalToUnicode, Text1252().c_str()); }
void ToUnicode_iconv(benchmark::State& state) { Iconv(state, "UCS-2LE", "CP1252", Text1252().data(), 1, 2); }
void FromUnicode_cpxlate(benchmark::State& state) { Cpxlate(state, KXConvertUnicodeToLocal, TextUcs2().data()); }
void FromUnicode_iconv(benchmark::State& state) { Iconv(state, "CP1252", "UCS-2LE", TextUcs2().data(), 2, 1); }
void ToEBCDIC_cpxlate(benchmark::State& state) { Cpxlate(state, KXConvertLocalToEBCDIC, TextLatin().c_str()); }
void ToEBCDIC_iconv(benchmark::State& state) { Iconv(state, "IBM037", "CP1252", TextLatin().data(), 1, 1); }

// One character per call, as the page stream converts.

void CharToUnicode_cpxlate(benchmark::State& state) {
  CPMapping* m = KXLoadCPMapping(1252);
  const std::string& text = Text1252();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kTextSize;) {
      uint16_t value;
      i += KXConvertCPCharToUnicode(m, &text[i], &value, '*', nullptr);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state);
  KXFreeCPMapping(m);
}

void CharToUnicode_iconv(benchmark::State& state) {
  IconvConverter cd("UCS-2LE", "CP1252");
  const std::string& text = Text1252();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kTextSize; i++) {
      uint16_t value = 0;
      cd.Run(&text[i], 1, &value, 2);
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state);
}

void CharFromUnicode_cpxlate(benchmark::State& state) {
  CPMapping* m = KXLoadCPMapping(1252);
  const std::vector<uint16_t>& text = TextUcs2();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kTextSize; i++) {
      char out[2];
      KXConvertUnicodeCharToCP(m, text[i], out, '*', nullptr);
      sum += static_cast<uint8_t>(out[0]);
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state);
  KXFreeCPMapping(m);
}

void CharFromUnicode_iconv(benchmark::State& state) {
  IconvConverter cd("CP1252", "UCS-2LE");
  const std::vector<uint16_t>& text = TextUcs2();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kTextSize; i++) {
      char out[2] = {};
      cd.Run(&text[i], 2, out, 2);
      sum += static_cast<uint8_t>(out[0]);
    }
    benchmark::DoNotOptimize(sum);
  }
  Finish(state);
}

}  // namespace

BENCHMARK(ToUnicode_cpxlate);
BENCHMARK(ToUnicode_iconv);
BENCHMARK(FromUnicode_cpxlate);
BENCHMARK(FromUnicode_iconv);
BENCHMARK(ToEBCDIC_cpxlate);
BENCHMARK(ToEBCDIC_iconv);
BENCHMARK(CharToUnicode_cpxlate);
BENCHMARK(CharToUnicode_iconv);
BENCHMARK(CharFromUnicode_cpxlate);
BENCHMARK(CharFromUnicode_iconv);
