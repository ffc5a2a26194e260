// Colour spaces and helpers shared by the image sample filter tests.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Filters/Image2ColorConverter.h"
#include "SeekableTestSource.h"

namespace zel {
namespace image2_test {

// Device-like spaces: gray, RGB and CMYK rows convert in one call. CMYK
// converts to CMYK unchanged; the others use the interface's RGB-based
// CMYK conversion.
class FakeDevice : public PDF::iImage2ColorConverter {
 public:
  explicit FakeDevice(UInt32 comps) : m_comps(comps) {}
  UInt32 GetComponentNum() const override { return m_comps; }
  bool ConvertsRows() const override { return true; }
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override {
    if (m_comps == 1) out.Set(in[0], in[0], in[0], 0);
    else out.Set(in[0], in[1], in[2], 0);
  }
  void Convert2RGB(const Byte* in, UInt32 n, Byte* out) const override {
    for (UInt32 i = 0; i < n; i += m_comps, out += 3) {
      out[0] = in[i];
      out[1] = in[m_comps == 1 ? i : i + 1];
      out[2] = in[m_comps == 1 ? i : i + 2];
    }
  }
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override {
    if (m_comps == 4) out.Set(in[0], in[1], in[2], in[3]);
    else iImage2ColorConverter::Convert2CMYK(in, out);
  }
  void Convert2CMYK(const Byte* in, UInt32 n, Byte* out) const override {
    if (m_comps == 4) std::copy(in, in + n, out);
    else iImage2ColorConverter::Convert2CMYK(in, n, out);
  }

 private:
  UInt32 m_comps;
};

// A space that must convert each pixel: two components, red = c0, green =
// c1, blue = their mean; its CMYK is (c0, c1, 0, 0).
class FakePerPixel : public PDF::iImage2ColorConverter {
 public:
  UInt32 GetComponentNum() const override { return 2; }
  bool ConvertsRows() const override { return false; }
  void Convert2RGB(const ColorPt& in, ColorPt& out) const override {
    out.Set(in[0], in[1], (in[0] + in[1]) / 2, 0);
  }
  void Convert2RGB(const Byte*, UInt32, Byte*) const override { ADD_FAILURE() << "row call"; }
  void Convert2CMYK(const ColorPt& in, ColorPt& out) const override {
    out.Set(in[0], in[1], 0, 0);
  }
  void Convert2CMYK(const Byte*, UInt32, Byte*) const override { ADD_FAILURE() << "row call"; }
};

// An indexed space of hival + 1 entries: entry i is RGB (i, 2i, 255 - i),
// CMYK (i, 255 - i, 0, 3), and in its two base components (i, 100).
class FakeIndexed : public PDF::iImage2ColorConverter {
 public:
  explicit FakeIndexed(Int32 hival) : m_hival(hival) {}
  UInt32 GetComponentNum() const override { return 1; }
  Int32 GetPaletteHighVal() const override { return m_hival; }
  void GetPaletteRGB(UInt32 i, Byte* rgb) const override {
    rgb[0] = static_cast<Byte>(i);
    rgb[1] = static_cast<Byte>(2 * i);
    rgb[2] = static_cast<Byte>(255 - i);
  }
  void GetPaletteCMYK(UInt32 i, Byte* cmyk) const override {
    cmyk[0] = static_cast<Byte>(i);
    cmyk[1] = static_cast<Byte>(255 - i);
    cmyk[2] = 0;
    cmyk[3] = 3;
  }
  UInt32 GetPaletteBaseComponentNum() const override { return 2; }
  void GetPaletteBaseColor(UInt32 i, Byte* c) const override {
    c[0] = static_cast<Byte>(i);
    c[1] = 100;
  }
  bool ConvertsRows() const override { return true; }
  void Convert2RGB(const ColorPt&, ColorPt&) const override {}
  void Convert2RGB(const Byte*, UInt32, Byte*) const override {}

 private:
  Int32 m_hival;
};

inline std::string Hex(const std::string& s) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

inline Filters::Filter::Ptr Src(const std::string& bytes, UInt64 chunk = 1 << 20) {
  return std::make_unique<testing_support::SeekableTestSource>(bytes, chunk);
}

}  // namespace image2_test
}  // namespace zel
