/*
 * Converts CMYK colours to gray, RGB and CMYK. RGB goes through the colour engine's transform when
 * there is one, and otherwise through interpolation between the measured-style corner colours in
 * kCorners; the buffer form follows the same choice. Gray is a weighted sum that never consults
 * the engine, and CMYK is passed on as it is.
 */
#include "PDF/Color/DeviceCMYK.h"

#include <cstring>

#include "CMS/CMSBase.h"
#include "PDF/Color/ColorHandOver.h"
#include "PDF/Color/ColorUtil.h"

namespace zel {
namespace PDF {
namespace Color {

namespace {

// RGB appearance of each corner of the CMYK unit cube, indexed by the bits
// C M Y K (C the highest).
constexpr double kCorners[16][3] = {
    {1, 1, 1},                      // 0 0 0 0
    {0.1373, 0.1216, 0.1255},       // 0 0 0 1
    {1, 0.949, 0},                  // 0 0 1 0
    {0.1098, 0.102, 0},             // 0 0 1 1
    {0.9255, 0, 0.549},             // 0 1 0 0
    {0.1412, 0, 0},                 // 0 1 0 1
    {0.9294, 0.1098, 0.1412},       // 0 1 1 0
    {0.1333, 0, 0},                 // 0 1 1 1
    {0, 0.6784, 0.9373},            // 1 0 0 0
    {0, 0.0588, 0.1412},            // 1 0 0 1
    {0, 0.651, 0.3137},             // 1 0 1 0
    {0, 0.0745, 0},                 // 1 0 1 1
    {0.1804, 0.1922, 0.5725},       // 1 1 0 0
    {0, 0, 0.0078},                 // 1 1 0 1
    {0.2118, 0.2119, 0.2235},       // 1 1 1 0
    {0, 0, 0},                      // 1 1 1 1
};

// Each corner is weighted by the product of v or 1 - v along the four axes, and the weights add up
// to 1. Pure cyan puts all weight on corner 8, giving (0, 0.6784, 0.9373); black at 0.5 puts half
// each on corners 0 and 1, so red is 0.56865.
void InterpolateCorners(double c, double m, double y, double k, ColorPt& out) {
  double r = 0, g = 0, b = 0;
  const double v[4] = {c, m, y, k};
  for (int corner = 0; corner < 16; ++corner) {
    double w = 1.0;
    for (int axis = 0; axis < 4; ++axis) {
      // Axis 0 (cyan) reads bit 3 and axis 3 (black) bit 0, matching the order of the table rows.
      const bool one = (corner >> (3 - axis)) & 1;
      w *= one ? v[axis] : 1.0 - v[axis];
    }
    r += w * kCorners[corner][0];
    g += w * kCorners[corner][1];
    b += w * kCorners[corner][2];
  }
  // Inputs outside 0 to 1 produce weights outside that range too, so the sums need clamping.
  out.Set(0, Clamp01(r));
  out.Set(1, Clamp01(g));
  out.Set(2, Clamp01(b));
}

}  // namespace

// The initial colour is black: no coloured ink and full K.
void DeviceCMYK::InitColor(ColorPt& color) const { color.Set(0.0, 0.0, 0.0, 1.0); }

void DeviceCMYK::Convert2Gray(const ColorPt& in, ColorPt& out) const {
  // Cyan 0.5 with black 0.2 gives 1 - 0.2 - 0.1495 = 0.6505; heavy ink sums below zero end at 0.
  out.Set(0, Clamp01(1.0 - in.Get(3) - 0.299 * in.Get(0) - 0.587 * in.Get(1) - 0.114 * in.Get(2)));
}

void DeviceCMYK::Convert2RGB(const ColorPt& in, ColorPt& out) const {
  if (CMS::ColorTransform* t = CMS::GetCMYK2RGBTransform()) {
    HandOverColor(out, t, in);
    return;
  }
  InterpolateCorners(in.Get(0), in.Get(1), in.Get(2), in.Get(3), out);
}

void DeviceCMYK::Convert2RGB(const Byte* in, UInt32 in_len, Byte* out) const {
  // Less than one pixel writes nothing, and the four-byte read below needs a whole one.
  if (in_len <= 3) return;
  if (CMS::ColorTransform* t = CMS::GetCMYK2RGBTransform()) {
    t->TransformBuffer(in, in_len, out);
    return;
  }
  // Runs of equal pixels reuse the previous result.
  const UInt32 pixels = in_len / 4;
  UInt32 prev_word = 0;
  std::memcpy(&prev_word, in, 4);
  // Adding one makes the value differ from the first pixel, even on wrap-around, so that pixel is
  // converted instead of taking the zeros in prev_rgb.
  ++prev_word;
  Byte prev_rgb[3] = {0, 0, 0};
  ColorPt rgb;
  for (UInt32 p = 0; p < pixels; ++p, in += 4, out += 3) {
    UInt32 word;
    // The word serves only to compare pixels, so byte order does not matter, and memcpy allows an
    // unaligned `in`.
    std::memcpy(&word, in, 4);
    if (word != prev_word) {
      InterpolateCorners(in[0] * kInv255, in[1] * kInv255, in[2] * kInv255, in[3] * kInv255, rgb);
      for (int k = 0; k < 3; ++k) prev_rgb[k] = ToByte(rgb.Get(k));
      prev_word = word;
    }
    out[0] = prev_rgb[0];
    out[1] = prev_rgb[1];
    out[2] = prev_rgb[2];
  }
}

void DeviceCMYK::Convert2CMYK(const ColorPt& in, ColorPt& out) const {
  out.Set(in.Get(0), in.Get(1), in.Get(2), in.Get(3));
}

void DeviceCMYK::Convert2CMYK(const Byte* in, UInt32 in_len, Byte* out) const {
  // memmove allows the buffers to overlap; the length is copied as given, without rounding to
  // whole pixels.
  if (in != out) std::memmove(out, in, in_len);
}

}  // namespace Color
}  // namespace PDF
}  // namespace zel
