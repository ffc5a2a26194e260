// Outlines of fonts drawn with a standard font's program: each glyph is
// read from the program once and kept, so later requests must still get
// their own font's narrowing and matrix, never an earlier request's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "PDF/Font.h"
#include "PDF/Font/Base14Fonts.h"
#include "PDF/Font/FontImpl.h"
#include "SDF/SDFDoc.h"
#include "FontTestDocs.h"

namespace zel {
namespace PDF {
namespace {

using fonttest::MakeFontDoc;

struct Outline {
  bool ok = false;
  std::vector<Byte> ops;
  std::vector<double> points;
};

Outline Of(const Font& font, UInt32 code, const Common::Matrix2D* m = nullptr) {
  Outline o;
  o.ok = font.GetGlyphPath(code, o.ops, o.points, m);
  return o;
}

double Extent(const std::vector<double>& points, size_t axis) {
  double lo = 1e300, hi = -1e300;
  for (size_t i = axis; i < points.size(); i += 2) lo = std::min(lo, points[i]), hi = std::max(hi, points[i]);
  return hi - lo;
}

TEST(StandardGlyphOutline, EachFontKeepsItsOwnNarrowingAndMatrix) {
  // 5: Helvetica as it is; 6: a "W" narrower than the program's (944);
  // 7: a wider one, which is never stretched.
  auto doc = MakeFontDoc({{5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                          {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 87 /LastChar 87 "
                              "/Widths [472] >>"},
                          {7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 87 /LastChar 87 "
                              "/Widths [2000] >>"}});
  const Font plain(doc->GetObj(5)), narrow(doc->GetObj(6)), wide(doc->GetObj(7));
  // The narrow font asks first, so a cache that kept its result would
  // hand the narrowed outline to the others.
  const Outline n1 = Of(narrow, 'W');
  const Outline p = Of(plain, 'W');
  const Outline w = Of(wide, 'W');
  const Outline n2 = Of(narrow, 'W');
  ASSERT_TRUE(n1.ok && p.ok && w.ok && n2.ok);
  ASSERT_FALSE(p.points.empty());

  // The program's own outline, read directly by glyph name.
  FontImpl* program = Fnt::GetStandardFont(Font::e_helvetica);
  ASSERT_NE(program, nullptr);
  std::vector<Byte> ref_ops;
  std::vector<double> ref_points;
  ASSERT_TRUE(program->GetGlyphPath("W", ref_ops, ref_points, true, nullptr));
  EXPECT_EQ(p.ops, ref_ops);
  EXPECT_EQ(p.points, ref_points);

  EXPECT_EQ(w.points, p.points);
  EXPECT_EQ(n2.points, n1.points);
  EXPECT_EQ(n1.ops, p.ops);
  EXPECT_NEAR(Extent(n1.points, 0), Extent(p.points, 0) / 2, 1.0);
  EXPECT_EQ(Extent(n1.points, 1), Extent(p.points, 1));

  // Another glyph is another outline.
  const Outline a = Of(plain, 'A');
  ASSERT_TRUE(a.ok);
  EXPECT_NE(a.points, p.points);

  // A matrix maps the unmapped outline, before narrowing as before.
  const Common::Matrix2D m(2, 0, 0, 3, 10, -5);
  const Outline pm = Of(plain, 'W', &m);
  ASSERT_EQ(pm.points.size(), p.points.size());
  for (size_t i = 0; i + 1 < p.points.size(); i += 2) {
    double x = p.points[i], y = p.points[i + 1];
    m.Mult(x, y);
    EXPECT_DOUBLE_EQ(pm.points[i], x);
    EXPECT_DOUBLE_EQ(pm.points[i + 1], y);
  }
  // And the plain outline is unchanged by the mapped request.
  EXPECT_EQ(Of(plain, 'W').points, p.points);
}

TEST(StandardGlyphOutline, EachStandardFontDrawsItsOwnProgram) {
  struct Case {
    const char* base_font;
    Font::StandardType1Font kind;
    UInt32 code;
    const char* glyph;
  };
  const Case cases[] = {{"Helvetica", Font::e_helvetica, 'A', "A"},
                        {"Times-Roman", Font::e_times_roman, 'A', "A"},
                        {"Helvetica", Font::e_helvetica, 'g', "g"},
                        {"Courier-Bold", Font::e_courier_bold, 'g', "g"},
                        {"Helvetica", Font::e_helvetica, 0xE9, "eacute"}};
  std::vector<std::vector<double>> seen;
  // Twice over: the second round is answered from what the first kept.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.base_font) + " " + c.glyph);
      auto doc = MakeFontDoc({{5, std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + c.base_font +
                                      " /Encoding /WinAnsiEncoding >>"}});
      const Outline o = Of(Font(doc->GetObj(5)), c.code);
      ASSERT_TRUE(o.ok);
      FontImpl* program = Fnt::GetStandardFont(c.kind);
      ASSERT_NE(program, nullptr);
      std::vector<Byte> ops;
      std::vector<double> points;
      ASSERT_TRUE(program->GetGlyphPath(c.glyph, ops, points, true, nullptr));
      EXPECT_EQ(o.ops, ops);
      EXPECT_EQ(o.points, points);
      if (round == 0) seen.push_back(o.points);
    }
  }
  // Five different outlines: no font or glyph was answered for another.
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t k = i + 1; k < seen.size(); ++k) EXPECT_NE(seen[i], seen[k]) << i << " " << k;
}

}  // namespace
}  // namespace PDF
}  // namespace zel
