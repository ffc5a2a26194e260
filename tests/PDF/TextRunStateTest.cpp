// The run state the page flattener reads for text it keeps: run matrix,
// direction class, sizes, line extent and colour.
#include <gtest/gtest.h>

#include <string>

#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/TextRunState.h"
#include "ReaderTestUtil.h"

namespace zel {
namespace PDF {
namespace {

using test::MakePage;

const char* const kRes =
    "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
    " /F2 << /Type /Font /Subtype /TrueType /BaseFont /NoSuchFont /FirstChar 32 /LastChar 32 /Widths [500]"
    " /FontDescriptor << /Type /FontDescriptor /FontName /NoSuchFont /Flags 32 /FontBBox [0 0 0 0]"
    " /Ascent 0 /Descent 0 /ItalicAngle 0 /StemV 80 /CapHeight 0 >> >> >> >>";

// The state of the first text element of `content` (its font handle
// dropped with the document); the result in `ok`.
TRunState Compose(const std::string& content, Int32& ok, bool orientation = true) {
  test::OnePageDoc d = MakePage({content}, kRes);
  ElementReader reader;
  reader.Begin(d.page);
  TRunState state;
  ok = -1;
  while (Element* e = reader.Next())
    if (e->GetType() == Element::e_text) {
      ok = ComposeTRunState(*e, state, orientation, [](double s) { return s * 2; });
      break;
    }
  reader.End();
  EXPECT_TRUE(state.font.IsValid());
  state.font = Font();  // the handle does not outlive its document
  return state;
}

TEST(TextRunStateTest, ANewRecordIsEmpty) {
  const TRunState s;
  EXPECT_FALSE(s.font.IsValid());
  EXPECT_EQ(s.font_type, 0);
  EXPECT_TRUE(s.horizontal);
  EXPECT_EQ(s.direction, 0);
  for (double v : {s.rot_cos, s.rot_sin, s.tx, s.ty, s.horizontal_scale, s.font_size, s.page_size, s.derived,
                   s.ascent, s.descent, s.type3_height, s.type3_scale})
    EXPECT_EQ(v, 0);
  EXPECT_TRUE(s.run_matrix.IsIdentity());
  EXPECT_TRUE(s.unrotated.IsIdentity());
  EXPECT_EQ(s.rgb[0] | s.rgb[1] | s.rgb[2], 0);
}

TEST(TextRunStateTest, DirectionClasses) {
  const struct {
    double degrees;
    Byte cls;
  } cases[] = {{0, 0}, {4.9, 0}, {5, 1}, {90, 10}, {180, 20}, {355.9, 39}, {358, 0}, {359.99, 0}};
  for (const auto& c : cases) EXPECT_EQ(DirectionClass(c.degrees), c.cls) << c.degrees;
}

TEST(TextRunStateTest, RunMatrixSizesAndColour) {
  Int32 ok = 0;
  TRunState s = Compose("q 2 0 0 2 10 20 cm BT 1 0 0 rg /F1 10 Tf 50 Tz 0 1 -1 0 100 0 Tm (a) Tj ET Q", ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(s.direction, 10);  // turned by 90 degrees
  EXPECT_NEAR(s.run_matrix.m_b, 2, 1e-9);
  EXPECT_NEAR(s.run_matrix.m_h, 210, 1e-9);
  EXPECT_NEAR(s.run_matrix.m_v, 20, 1e-9);
  EXPECT_EQ(s.rot_cos, 0);
  EXPECT_EQ(s.rot_sin, 1);
  // Turned back, the baseline is horizontal.
  EXPECT_NEAR(s.unrotated.m_a, 2, 1e-9);
  EXPECT_NEAR(s.unrotated.m_b, 0, 1e-9);
  EXPECT_NEAR(s.font_size, 10, 1e-9);
  EXPECT_NEAR(s.page_size, 20, 1e-9);
  EXPECT_NEAR(s.derived, 40, 1e-9);
  EXPECT_NEAR(s.horizontal_scale, 0.5, 1e-9);
  EXPECT_EQ(s.rgb[0], 255);
  EXPECT_EQ(s.rgb[1], 0);
  EXPECT_GT(s.ascent, 0);
  EXPECT_LT(s.descent, 0);
  EXPECT_TRUE(s.horizontal);
  // Upright text keeps the run matrix as it is.
  s = Compose("BT /F1 12 Tf 1 0 0 1 5 6 Tm (a) Tj ET", ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(s.direction, 0);
  EXPECT_NEAR(s.unrotated.m_h, 5, 1e-9);
  EXPECT_NEAR(s.unrotated.m_v, 6, 1e-9);
}

TEST(TextRunStateTest, DegenerateMatrixAndFontBox) {
  Int32 ok = 0;
  Compose("BT /F1 12 Tf 0 0 1 1 0 0 Tm (a) Tj ET", ok);
  EXPECT_EQ(ok, 0);  // zero first column
  Compose("BT /F1 12 Tf 0 0 1 1 0 0 Tm (a) Tj ET", ok, false);
  EXPECT_EQ(ok, 1);  // no orientation asked
  // Equal ascent and descent: the line runs from -0.35 to 0.95 of the size.
  const TRunState s = Compose("BT /F2 20 Tf (a) Tj ET", ok);
  ASSERT_EQ(ok, 1);
  EXPECT_NEAR(s.ascent, 19, 1e-9);
  EXPECT_NEAR(s.descent, -7, 1e-9);
}

}  // namespace
}  // namespace PDF
}  // namespace zel
