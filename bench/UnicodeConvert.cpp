// UTF-8 <-> UTF-16 conversion speed of the library's bulk converters against
// ICU's converters, on the same ASCII-heavy, mixed European and CJK texts.
// Registered as <Conversion><Text>_Ours / _Theirs pairs, which bench/run.sh
// turns into time ratios.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "Common/UnicodeUtils.h"

namespace {

using zel::UInt16;
using zel::UInt8;

// About 64 KiB of text made by repeating a sample.
std::string Repeat(const std::string& sample) {
  // Only whole samples are appended, so no multi-byte sequence is cut at the end and the result
  // may pass 64 KiB by less than one sample. A 100-byte sample is added 656 times, giving 65600
  // bytes. The sample must not be empty, or the loop would not end.
  std::string s;
  while (s.size() < 64 * 1024) s += sample;
  return s;
}

const std::string& Text(int which) {
  // The order must match kTitles in the registration below. Literals are split after some escapes,
  // as in "\x9F" "e", because a hex escape takes in every hex digit that follows and would swallow
  // the letter.
  static const std::string kTexts[] = {
      Repeat("The quick brown fox jumps over the lazy dog; page 12 of the caf\xC3\xA9 "
             "report, section 4.2 (draft). Values: 3.14159, 2.71828 and 1.41421.\n"),
      Repeat("Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, fa\xC3\xA7" "ade \xC3\xA0 Paris, "
             "\xC5\xBC\xC3\xB3\xC5\x82w w \xC5\x81odzi, "
             "\xCE\xBA\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1, "
             "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 - "
             "na\xC3\xAFve \xE2\x82\xAC" "5.\n"),
      Repeat("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE6\x9B\xB8\xE3"
             "\x82\x92\xE5\xA4\x89\xE6\x8F\x9B\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"
             "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\xA1\xA3\xE8\xBD\xAC\xE6\x8D\xA2\xE3\x80"
             "\x82\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x84\x9C\xE3\x80\x82"
             "\xF0\x9F\x98\x80\n"),
  };
  // The index is not checked; it has to be 0, 1 or 2.
  return kTexts[which];
}

std::vector<UInt16> AsUtf16(const std::string& s) {
  // One unit per input byte is enough room: sequences of 1, 2 and 3 bytes become one unit, and a
  // 4-byte sequence becomes a surrogate pair.
  std::vector<UInt16> out(s.size());
  size_t used = 0, put = 0;
  zel::Uni::Convert_UTF8_to_UTF16Nat(reinterpret_cast<const UInt8*>(s.data()), s.size(),
                                     out.data(), out.size(), used, put);
  // Cuts the vector to the units written, since its size later serves as the input length of the
  // UTF-16 benchmarks.
  out.resize(put);
  return out;
}

void Ours8to16(benchmark::State& state, int which) {
  const std::string& text = Text(which);
  // Allocated once outside the loop, so that the timing covers the conversion and not the
  // allocation.
  std::vector<UInt16> out(text.size());
  for (auto _ : state) {
    size_t used = 0, put = 0;
    zel::Uni::Convert_UTF8_to_UTF16Nat(reinterpret_cast<const UInt8*>(text.data()), text.size(),
                                       out.data(), out.size(), used, put);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(put);
  }
  // Counts bytes of UTF-8 text. The other three functions count the same way, also when the input
  // is UTF-16, so byte rates are comparable across directions.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ICU8to16(benchmark::State& state, int which) {
  const std::string& text = Text(which);
  std::vector<UChar> out(text.size());
  for (auto _ : state) {
    // The code must be reset for each call: ICU functions return at once when they are handed an
    // error code that already signals failure, and the loop would then time nothing.
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strFromUTF8(out.data(), static_cast<int32_t>(out.size()), &len, text.data(),
                  static_cast<int32_t>(text.size()), &err);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Ours16to8(benchmark::State& state, int which) {
  const std::string& text = Text(which);
  const std::vector<UInt16> in = AsUtf16(text);
  // Converting back well-formed text gives text.size() bytes again; the 16 more are slack.
  std::vector<UInt8> out(text.size() + 16);
  for (auto _ : state) {
    size_t used = 0, put = 0;
    zel::Uni::Convert_UTF16Nat_to_UTF8(in.data(), in.size(), out.data(), out.size(), used, put);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(put);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void ICU16to8(benchmark::State& state, int which) {
  const std::string& text = Text(which);
  const std::vector<UInt16> in16 = AsUtf16(text);
  // ICU takes UChar, which can be a different type from UInt16, so the units are copied by value
  // here, before timing starts.
  const std::vector<UChar> in(in16.begin(), in16.end());
  std::vector<char> out(text.size() + 16);
  for (auto _ : state) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &len, in.data(),
                static_cast<int32_t>(in.size()), &err);
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(len);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// One pair per conversion and text: "Utf8To16Cjk_Ours", "Utf8To16Cjk_Theirs", ...
const bool kRegistered = [] {
  // This lambda runs during static initialization, which puts the benchmarks in the list before
  // main starts. The texts are not built here but on the first call of Text.
  const char* const kTitles[] = {"Ascii", "European", "Cjk"};
  // Both function pointers take the text index as a second parameter, which RegisterBenchmark
  // passes on as an extra argument.
  struct Pair {
    const char* name;
    void (*ours)(benchmark::State&, int);
    void (*theirs)(benchmark::State&, int);
  } pairs[] = {{"Utf8To16", Ours8to16, ICU8to16}, {"Utf16To8", Ours16to8, ICU16to8}};
  // Two conversions by three texts give six pairs, twelve benchmarks. A new text needs an entry in
  // kTexts, one in kTitles and a higher bound in the inner loop.
  for (const auto& p : pairs)
    for (int text = 0; text < 3; ++text) {
      const std::string base = std::string(p.name) + kTitles[text];
      benchmark::RegisterBenchmark((base + "_Ours").c_str(), p.ours, text);
      benchmark::RegisterBenchmark((base + "_Theirs").c_str(), p.theirs, text);
    }
  return true;
}();

}  // namespace
