// Rows in memory are coded through the coefficient route (coefficients
// computed here, entropy-coded by the library); rows read through a reader
// go the library's own scanline route. Both must give the same bytes, in
// every form of the block operations the processor has.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/JPEGBlocks.h"
#include "Filters/JPEGCompress.h"
#include "support/ChunkFilters.h"

namespace zel {
namespace Filters {
namespace {

using testing_support::ChunkSource;
using testing_support::CollectSink;

// Restores the best form when a test ends.
struct FormGuard {
  JPEGBlocks::Form saved = JPEGBlocks::CurrentForm();
  ~FormGuard() { JPEGBlocks::UseForm(saved); }
};

UInt32 Mix(UInt32 x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  return x ^ (x >> 16);
}

// One sample (component k of pixel x, y) of each pattern.
using Pattern = std::function<Byte(int x, int y, int k, int w, int h)>;

struct Named {
  const char* name;
  Pattern sample;
};

const std::vector<Named>& Patterns() {
  static const std::vector<Named> p = {
      {"paper", [](int, int, int k, int, int) { return Byte(k == 1 ? 250 : 255); }},
      {"black", [](int, int, int, int, int) { return Byte(0); }},
      {"noise", [](int x, int y, int k, int, int) { return Byte(Mix(UInt32(x * 7919 + y * 104729 + k))); }},
      {"gradients",
       [](int x, int y, int k, int w, int h) {
         return Byte(k == 0 ? x * 255 / (w > 1 ? w - 1 : 1) : k == 1 ? y * 255 / (h > 1 ? h - 1 : 1) : (x + y) * 3);
       }},
      // Paper with unaligned noisy boxes and one-pixel lines: flat and busy
      // blocks side by side.
      {"boxes on paper",
       [](int x, int y, int k, int, int) {
         if ((x >= 5 && x < 22 && y >= 3 && y < 13) || (x >= 27 && x < 30 && y >= 20))
           return Byte(Mix(UInt32(x * 31 + y * 977 + k * 5)) >> 1);
         if (y == 17 || x == 40) return Byte(20 + 60 * k);
         return Byte(255);
       }},
      // Each row one colour, the next another: flat rows that differ.
      {"stripes", [](int, int y, int k, int, int) { return Byte((y * 37 + k * 90) & 0xFF); }},
      // Flat but for the last column and the last row, which the padding
      // repeats.
      {"edges",
       [](int x, int y, int k, int w, int h) {
         return Byte(x == w - 1 ? 10 + k : y == h - 1 ? 200 - k * 50 : 128);
       }},
      // Full swings: checkerboards of 0 and 255, by pixel and by 8 x 8
      // block, and saturated primaries (chroma at its ends).
      {"pixel checks", [](int x, int y, int, int, int) { return Byte((x + y) & 1 ? 255 : 0); }},
      {"block checks", [](int x, int y, int, int, int) { return Byte((x / 8 + y / 8) & 1 ? 255 : 0); }},
      {"primaries",
       [](int x, int y, int k, int, int) {
         const int c = (x / 3 + y / 5) % 3;
         return Byte(c == k ? 255 : 0);
       }},
  };
  return p;
}

// The pixels of a pattern laid out as the colour kind stores them, each row
// `pad` bytes longer than its pixels.
std::string Pixels(const Pattern& f, int w, int h, Int32 kind, int pad) {
  const int bpp = kind == 0 ? 1 : kind == 1 ? 3 : 4;
  std::string px;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (kind == 0) {
        px.push_back(char(f(x, y, 0, w, h)));
      } else {
        const Byte r = f(x, y, 0, w, h), g = f(x, y, 1, w, h), b = f(x, y, 2, w, h);
        if (kind == 1)
          px += {char(r), char(g), char(b)};
        else
          px += {char(b), char(g), char(r), char(Mix(UInt32(x + y)))};  // fourth byte anything
      }
    }
    px.append(static_cast<size_t>(pad), char(0x5A));
  }
  EXPECT_EQ(px.size(), size_t(h) * (size_t(w) * bpp + pad));
  return px;
}

std::string ByLibrary(const std::string& px, int w, int h, int stride, Int32 kind, double dpi, Int32 quality) {
  ChunkSource src({px});
  FilterReader reader(src);
  CollectSink sink(4096);
  JPEGCompress(sink, reader, h, w, static_cast<UInt32>(stride), kind, dpi, 8, quality, false);
  return sink.m_data;
}

std::string InPlace(const std::string& px, int w, int h, int stride, Int32 kind, double dpi, Int32 quality) {
  CollectSink sink(4096);
  JPEGCompressRows(sink, reinterpret_cast<const Byte*>(px.data()), stride, h, w, kind, dpi, quality, false);
  return sink.m_data;
}

TEST(JPEGBlocks, CoefficientRouteGivesTheLibrarysBytesInEveryForm) {
  FormGuard guard;
  // The widest form the processor has is the one in use.
  if (JPEGBlocks::UseForm(JPEGBlocks::Form::kAVX2))
    EXPECT_EQ(guard.saved, JPEGBlocks::Form::kAVX2);
  else if (JPEGBlocks::UseForm(JPEGBlocks::Form::kSSE2))
    EXPECT_EQ(guard.saved, JPEGBlocks::Form::kSSE2);
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {1, 17}, {17, 1}, {8, 8}, {15, 15}, {16, 16}, {17, 33}, {31, 9}, {33, 18}, {45, 31}, {64, 48}};
  const Int32 qualities[] = {1, 10, 50, 60, -1, 90, 100};
  const Int32 kinds[] = {0, 1, 3};
  int forms = 0;
  for (const JPEGBlocks::Form form : {JPEGBlocks::Form::kPortable, JPEGBlocks::Form::kSSE2, JPEGBlocks::Form::kAVX2}) {
    if (!JPEGBlocks::UseForm(form)) continue;
    ++forms;
    int turn = 0;
    for (const Named& p : Patterns())
      for (const Size& s : sizes)
        for (const Int32 kind : kinds) {
          const Int32 quality = qualities[turn % 7];
          const int pad = turn % 3 == 0 ? 0 : 5;
          const double dpi = turn % 4 == 0 ? 72 : 0;
          ++turn;
          SCOPED_TRACE(testing::Message() << "form " << int(form) << ", " << p.name << " " << s.w << "x" << s.h
                                          << ", kind " << kind << ", quality " << quality);
          const std::string px = Pixels(p.sample, s.w, s.h, kind, pad);
          const int stride = static_cast<int>(px.size() / size_t(s.h));
          const std::string want = ByLibrary(px, s.w, s.h, stride, kind, dpi, quality);
          ASSERT_GT(want.size(), 100u);
          ASSERT_EQ(InPlace(px, s.w, s.h, stride, kind, dpi, quality), want);
        }
  }
  EXPECT_GE(forms, 1);
}

// A page-sized thumbnail, mostly paper, at every quality step of ten.
TEST(JPEGBlocks, ThumbnailSizedPagesGiveTheLibrarysBytes) {
  FormGuard guard;
  const int w = 310, h = 400;
  const Named& page = Patterns()[4];
  for (const JPEGBlocks::Form form : {JPEGBlocks::Form::kPortable, JPEGBlocks::Form::kSSE2, JPEGBlocks::Form::kAVX2}) {
    if (!JPEGBlocks::UseForm(form)) continue;
    for (Int32 quality = 0; quality <= 100; quality += 10) {
      SCOPED_TRACE(testing::Message() << "form " << int(form) << ", quality " << quality);
      const std::string px = Pixels(page.sample, w, h, 3, 0);
      EXPECT_EQ(InPlace(px, w, h, w * 4, 3, 57.6, quality), ByLibrary(px, w, h, w * 4, 3, 57.6, quality));
    }
  }
}

// Failures on the coefficient route: an output that runs out of room gives
// the compression error; an exception from the rows' source passes through
// (the compressor released on the way).
TEST(JPEGBlocks, FailuresOnTheCoefficientRoute) {
  const int w = 40, h = 40;
  for (const Int32 kind : {0, 3}) {
    SCOPED_TRACE(kind);
    const std::string px = Pixels(Patterns()[2].sample, w, h, kind, 0);
    const int stride = static_cast<int>(px.size() / h);
    CollectSink full(64, 0);
    try {
      JPEGCompressRows(full, reinterpret_cast<const Byte*>(px.data()), stride, h, w, kind, 0, 60, false);
      FAIL() << "no exception";
    } catch (const Common::Exception& e) {
      EXPECT_STREQ(e.GetMessage(), "An error encountered during JPEG compression");
    }
    struct FirstBand final : JPEGRowBands {
      const std::string& px;
      int stride;
      FirstBand(const std::string& p, int s) : px(p), stride(s) {}
      void Fill(Int32 y, Int32 n, const Byte** rows) override {
        if (y > 0) throw std::runtime_error("rows lost");
        for (Int32 i = 0; i < n; ++i) rows[i] = reinterpret_cast<const Byte*>(px.data()) + i * stride;
      }
    } bands(px, stride);
    CollectSink sink(4096);
    EXPECT_THROW(JPEGCompressBands(sink, bands, h, w, kind, 0, 60, false), std::runtime_error);
  }
}

}  // namespace
}  // namespace Filters
}  // namespace zel
