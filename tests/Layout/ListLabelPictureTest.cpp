/*
 * Runs ScaleListLabelPicture on a fake picture whose mask and laid-out size come from a table, and
 * checks the size and scaling bytes the function hands back through the picture's setters.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Layout/FlowDocument/SimpleParagraph.h"
#include "tests/support/FakePaginationContext.h"

namespace zel {
namespace Layout {
namespace {

// A laid-out picture with a settable size, reporting the mask it is given.
class SizedPicture final : public iMutableElement, public iResizableLaidOut {
 public:
  SizedPicture(ObjectPool* pool, iPaginationContext* context, iMutableElement* previous, TypeMaskBits mask,
               double width, double height)
      : iMutableElement(pool, context, previous), m_mask(mask), m_w(width), m_h(height) {}
  TypeMaskBits TypeMask() const override { return m_mask; }
  double LaidOutWidth() const override { return m_w; }
  double LaidOutHeight() const override { return m_h; }
  // Only records the request: m_w and m_h keep the size the picture started with.
  void SetLaidOutSize(Int32 width, Int32 height) override {
    units_w = width;
    units_h = height;
    resized = true;
  }
  void SetScalingBytes(UInt8 horizontal, UInt8 vertical) override {
    scaling_h = horizontal;
    scaling_v = vertical;
  }

  // Tells a picture that was never resized from one resized to 0 by 0.
  bool resized = false;
  Int32 units_w = 0, units_h = 0;
  UInt8 scaling_h = 0, scaling_v = 0;

 private:
  TypeMaskBits m_mask;
  double m_w, m_h;
};

TEST(ListLabelPictureTest, BoxPicturesScaleToTheLabelFontAndEmptyOnesStay) {
  // Every ordered comparison with NaN is false, so a plain "height <= 0" test would let it
  // through; these rows expect it to be turned away.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  static const struct {
    TypeMaskBits mask;
    double width, height, font_size;
    bool resized;
    // The height becomes 0.944 of the font size, the width follows by the same factor, and both
    // are rounded at 40 units to the point. In the third row 25 pt gives 23.6 pt, a factor of
    // 11.8, so 5 by 2 grows to 59 by 23.6 pt: 2360 and 944 units.
    Int32 units_w, units_h;
  } kCases[] = {
      {TypeMask::kMutableBox, 40, 20, 10, true, 755, 378},  // t = 0.472: 18.88 and 9.44 pt
      {TypeMask::kMutableBox, 10, 9.44, 10, true, 400, 378},
      {TypeMask::kMutableBox | 0x80, 5, 2, 25, true, 2360, 944},  // extra bits still a box
      {TypeMask::kMutableBox, 40, 0, 10, false, 0, 0},            // no height: left as it is
      {TypeMask::kMutableBox, 40, -3, 10, false, 0, 0},
      {TypeMask::kMutableBox, 40, nan, 10, false, 0, 0},
      {TypeMask::kMutableBox, 40, 20, nan, false, 0, 0},
      {TypeMask::kMutable, 40, 20, 10, false, 0, 0},  // not a laid-out box
  };
  for (const auto& c : kCases) {
    test::FakePaginationContext context;
    SizedPicture* p =
        context.Pools().Create<SizedPicture>(kPoolImage, &context, nullptr, c.mask, c.width, c.height);
    ScaleListLabelPicture(*p, c.font_size);
    EXPECT_EQ(p->resized, c.resized) << c.width << "x" << c.height << " at " << c.font_size;
    // The unit columns of rows that are not resized are only filler and go unchecked.
    if (!c.resized) continue;
    EXPECT_EQ(p->units_w, c.units_w);
    EXPECT_EQ(p->units_h, c.units_h);
    EXPECT_EQ(p->scaling_h, 2);
    EXPECT_EQ(p->scaling_v, 2);
  }
}

}  // namespace
}  // namespace Layout
}  // namespace zel
