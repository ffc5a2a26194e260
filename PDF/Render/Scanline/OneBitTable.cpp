/*
 * Reduces the two possible sample values of a one-bit image to gray bytes, then expands them into
 * a lookup table whose ownership passes to the caller.
 */
#include "PDF/Render/Scanline/OneBitTable.h"

#include <cmath>
#include <new>

#include "Common/ColorPt.h"
#include "PDF/Image/ImageLevels.h"

namespace zel {
namespace PDF {

// Must mirror the aligned array allocation in MakeOneBitTable, with the same alignment of 64.
void OneBitTableFree::operator()(Byte* p) const noexcept { ::operator delete[](p, std::align_val_t(64)); }

namespace {

Byte TruncatedByte(double v) noexcept {
  // NaN fails the comparison and gives 0, so the cast only sees values between 0 and 255.
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<Byte>(v);
}

// The gray level of a decoded value through the colour space.
Byte Level(double d, bool image_mask, const ColorSpace& cs) {
  // A mask value is inverted: 0 gives 255 and 1 gives 0.
  if (image_mask) return TruncatedByte((1 - d) * 255);
  if (!cs.IsValid()) return TruncatedByte(d * 255);
  if (cs.GetType() == ColorSpace::e_indexed) {
    const Int32 hival = cs.GetHighVal();
    // Rounds halves up, so 2.5 selects entry 3.
    const double r = std::floor(d + 0.5);
    // A decoded index outside the table takes the nearest entry.
    const Int32 index = !(r > 0) ? 0 : r >= hival ? hival : static_cast<Int32>(r);
    const ColorSpace base = cs.GetBaseColorSpace();
    // With a one-component base the table byte already serves as the gray level and no conversion
    // is made.
    if (base.IsValid() && base.GetComponentNum() == 1) {
      const Byte* lut = cs.GetLookupTable();
      if (lut != nullptr && index >= 0) return lut[index];
      return 0;
    }
    ColorPt gray;
    cs.Convert2Gray(ColorPt(index), gray);
    return TruncatedByte(255 * gray.Get(0));
  }
  ColorPt gray;
  cs.Convert2Gray(ColorPt(d), gray);
  return TruncatedByte(255 * gray.Get(0));
}

}  // namespace

OneBitTable MakeOneBitTable(const std::vector<double>& decode, bool image_mask, const ColorSpace& cs) {
  const double d0 = decode.size() >= 2 ? decode[0] : 0.0;
  const double d1 = decode.size() >= 2 ? decode[1] : 1.0;
  const Byte hi = Level(d1, image_mask, cs);
  const Byte lo = Level(d0, image_mask, cs);
  OneBitTable table(static_cast<Byte*>(::operator new[](4096, std::align_val_t(64))));
  BuildBitExpansionTable(table.get(), hi, lo);
  return table;
}

}  // namespace PDF
}  // namespace zel
