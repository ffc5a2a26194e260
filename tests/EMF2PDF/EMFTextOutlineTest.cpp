// Text inside path brackets, synthetic bold, symbol-font codes and the
// clip of fonts with clip precision 0x40.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "MetafileTestUtil.h"
#include "PDF/Element.h"
#include "PDF/ElementBuilder.h"
#include "PDF/ElementWriter.h"
#include "support/MetafileBuilder.h"
#include "support/SoftReports.h"

namespace zel {
namespace EMF {
namespace {

using test::Count;
using test::Player;
using zel::test::EmfBuilder;
using zel::test::ExtTextOutWBody;
using zel::test::LogFontBody;

// The points of the path operators m, l and c in the content.
struct Box {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  size_t points = 0;
};
Box PathBox(const std::string& content, size_t skip = 0) {
  Box b;
  std::istringstream in(content);
  std::vector<double> nums;
  for (std::string tok; in >> tok;) {
    char* end = nullptr;
    const double v = std::strtod(tok.c_str(), &end);
    if (end && *end == 0 && !tok.empty()) {
      nums.push_back(v);
      continue;
    }
    if (tok == "m" || tok == "l" || tok == "c") {
      for (size_t i = 0; i + 1 < nums.size(); i += 2) {
        if (skip > 0) {
          --skip;
          continue;
        }
        b.x0 = std::min(b.x0, nums[i]), b.x1 = std::max(b.x1, nums[i]);
        b.y0 = std::min(b.y0, nums[i + 1]), b.y1 = std::max(b.y1, nums[i + 1]);
        ++b.points;
      }
    }
    nums.clear();
  }
  return b;
}

// A text record inside BEGINPATH ... ENDPATH adds the glyph outlines to the
// path and shows no text; FILLPATH then fills them where the text would be.
TEST(EMFTextPath, TextInsideABracketBecomesGlyphOutlines) {
  Player p;
  // 100 logical units high (0.1 of the unit square), baseline alignment.
  p.Play(EmfBuilder()
             .Raw(82, LogFontBody(1, -100, 400, "DejaVu Sans"))
             .Rec(37, {1})
             .Rec(22, {24})
             .Rec(39, {2, 0, 0, 0})
             .Rec(37, {2})
             .Rec(59, {})
             .Raw(84, ExtTextOutWBody(100, 500, "Ho"))
             .Rec(60, {})
             .Rec(62, {0, 0, 0, 0})
             .Finish());
  EXPECT_TRUE(p.result);
  EXPECT_EQ(p.content.find("BT"), std::string::npos) << p.content;
  EXPECT_EQ(p.content.find("Tj"), std::string::npos) << p.content;
  EXPECT_GE(Count(p.content, " c\r"), 4u) << p.content;  // the curves of "o"
  EXPECT_EQ(Count(p.content, "f*"), 1u) << p.content;
  // The bracket begins with a move to the current position (0, 1).
  const Box b = PathBox(p.content, 1);
  ASSERT_GT(b.points, 20u);
  // "H" starts at x 0.1; "Ho" is about 1.4 em wide; the glyphs stand on the
  // baseline at y 0.5 and reach the cap height (0.073).
  EXPECT_NEAR(b.x0, 0.1, 0.015);
  EXPECT_NEAR(b.x1, 0.1 + 0.133, 0.02);
  EXPECT_NEAR(b.y0, 0.5, 0.003);
  EXPECT_NEAR(b.y1, 0.5 + 0.073, 0.005);

  // Outside a bracket the same record is text.
  Player q;
  q.Play(EmfBuilder()
             .Raw(82, LogFontBody(1, -100, 400, "DejaVu Sans"))
             .Rec(37, {1})
             .Raw(84, ExtTextOutWBody(100, 500, "Ho"))
             .Finish());
  EXPECT_NE(q.content.find("Tj"), std::string::npos) << q.content;
  EXPECT_EQ(Count(q.content, " c\r"), 0u) << q.content;
}

// Per-character positions carry over to the outlines.
TEST(EMFTextPath, SpacingValuesPlaceTheOutlines) {
  Player p;
  p.Play(EmfBuilder()
             .Raw(82, LogFontBody(1, -100, 400, "DejaVu Sans"))
             .Rec(37, {1})
             .Rec(22, {24})
             .Rec(59, {})
             .Raw(84, ExtTextOutWBody(100, 500, "II", 0, {0, 0, -1, -1}, {400, 400}, 2))
             .Rec(60, {})
             .Rec(62, {0, 0, 0, 0})
             .Finish());
  const Box b = PathBox(p.content, 1);
  // The second "I" starts 400 units (0.4) after the first.
  EXPECT_GT(b.x1, 0.5);
  EXPECT_LT(b.x1, 0.55);
}

// Compatible-mode text whose space is wider than the font size moves by
// 0.235 times its spacing values times the record's scale; a record without
// a scale, and text of ordinary spacing, keep the spacing values as given.
TEST(EMFTextPath, CompatibleModeWideSpacesUseScaledPositions) {
  struct Case {
    const char* name;
    int32_t space;
    float scale;
    double last_from, last_to;  // x of the right edge of the last "I"
  } cases[] = {
      {"wide space, scale 0.235 x 2", 400, static_cast<float>(2 / 0.235), 1.7, 1.76},
      {"wide space, scale 0.235 x 1", 400, static_cast<float>(1 / 0.235), 0.9, 0.96},
      {"wide space, no scale", 400, 0, 0.9, 0.96},
      {"narrow space, scale ignored", 50, static_cast<float>(2 / 0.235), 0.55, 0.61},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p;
    p.Play(EmfBuilder()
               .Raw(82, LogFontBody(1, -100, 400, "DejaVu Sans"))
               .Rec(37, {1})
               .Rec(22, {24})
               .Rec(59, {})
               .Raw(84, ExtTextOutWBody(100, 500, "I I", 0, {0, 0, -1, -1}, {400, c.space, 400}, 1, c.scale))
               .Rec(60, {})
               .Rec(62, {0, 0, 0, 0})
               .Finish());
    const Box b = PathBox(p.content, 1);
    EXPECT_GT(b.x1, c.last_from) << p.content;
    EXPECT_LT(b.x1, c.last_to) << p.content;
  }
}

// The escapement turns text counterclockwise as seen on the page, in a
// y-down mapping mode and in a y-up one alike (where the text's logical y
// is negative).
TEST(EMFText, EscapementTurnsTextTheSameWayInEveryMappingMode) {
  struct Case {
    const char* name;
    uint32_t map_mode;
    int32_t y;
  } cases[] = {{"MM_TEXT", 1, 500}, {"MM_LOMETRIC", 2, -500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> font = LogFontBody(1, -100, 400, "DejaVu Sans");
    const int32_t escapement = 900;
    std::memcpy(font.data() + 12, &escapement, 4);
    Player p;
    p.Play(EmfBuilder()
               .Rec(17, {c.map_mode})
               .Raw(82, font)
               .Rec(37, {1})
               .Raw(84, ExtTextOutWBody(100, c.y, "H"))
               .Finish());
    std::istringstream in(p.content);
    std::vector<double> nums;
    bool found = false;
    for (std::string tok; in >> tok;) {
      if (tok == "Tm" && nums.size() >= 6) {
        const double a = nums[nums.size() - 6], b = nums[nums.size() - 5];
        EXPECT_NEAR(a, 0, 1e-6) << p.content;
        EXPECT_GT(b, 0) << p.content;
        found = true;
        break;
      }
      char* end = nullptr;
      const double v = std::strtod(tok.c_str(), &end);
      if (end && *end == 0) nums.push_back(v);
      else nums.clear();
    }
    EXPECT_TRUE(found) << p.content;
  }
}

// A face lighter than the requested weight is filled and stroked in the
// text colour; a face of that weight is only filled.
TEST(EMFText, SyntheticBoldStrokesTheGlyphs) {
  struct Case {
    const char* face;
    int32_t weight;
    bool stroked;
  } cases[] = {
      {"WenQuanYi Micro Hei", 700, true},  // one weight only
      {"WenQuanYi Micro Hei", 400, false},
      {"DejaVu Sans", 700, false},  // a bold face exists
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight));
    Player p;
    p.Play(EmfBuilder()
               .Raw(82, LogFontBody(1, -100, c.weight, c.face))
               .Rec(37, {1})
               .Raw(84, ExtTextOutWBody(100, 500, "Hi"))
               .Finish());
    ASSERT_EQ(p.conv->Objects()[1].m_kind, EMF_GdiObject::kFont);
    EXPECT_EQ(p.conv->Objects()[1].m_synthetic_bold, c.stroked);
    EXPECT_EQ(p.content.find("2 Tr") != std::string::npos, c.stroked) << p.content;
    if (c.stroked) {
      // Line width: the page font size (0.1) / 35.
      EXPECT_NE(p.content.find("0.00285714 w"), std::string::npos) << p.content;
    }
  }
}

// A font record carrying design-vector axes is reported once and the font
// is made all the same; a record of the plain or extended size, or one with
// no axes, is not reported.
TEST(EMFText, DesignVectorAxesAreReportedAndIgnored) {
  struct Case {
    const char* name;
    size_t body_size;  // the LOGFONT body padded to this size; 0: as it is
    uint32_t axes;
    size_t reports;
  } cases[] = {
      {"plain LOGFONT", 0, 0, 0},
      {"extended, no design vector", 324, 0, 0},
      {"design vector without axes", 368, 0, 0},
      {"design vector with two axes", 368, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> body = LogFontBody(1, -100, 400, "DejaVu Sans");
    if (c.body_size > body.size()) body.resize(c.body_size, 0);
    if (c.axes) {
      // The axis count sits at record offset 364: body offset 356.
      for (int k = 0; k < 4; ++k) body[356 + k] = static_cast<uint8_t>(c.axes >> (8 * k));
    }
    testing_support::SoftReports reports;
    Player p;
    p.Play(EmfBuilder().Raw(82, body).Finish());
    EXPECT_TRUE(p.result);
    EXPECT_EQ(reports.Count("EXTCREATEFONTINDIRECT has DesignVector data.  Unexplained in spec, unimplemented."),
              c.reports);
    EXPECT_EQ(p.conv->Objects()[1].m_kind, EMF_GdiObject::kFont);
  }
}

TEST(EMFText, SymbolFontCodesMoveToTheSymbolPage) {
  struct Case {
    const char* family;
    Unicode in;
    Unicode out;
  } cases[] = {
      {"Symbol", 'A', 0xF041},       {"wingdings", 0x20, 0xF020},    {"Wingdings 2", 0xE041, 0xF041},
      {"WEBDINGS", 0xF8FF, 0xF0FF},  {"Wingdings 3", 0xE000, 0xE000}, {"Symbol", 0x100, 0x100},
      {"Symbol", 0xF900, 0xF900},    {"DejaVu Sans", 'A', 'A'},       {"", 'A', 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.in));
    std::vector<Unicode> text{c.in};
    EMF_ConvertBase::MapSymbolText(c.family, text);
    EXPECT_EQ(text[0], c.out);
  }
}

// With clip precision 0x40 the record's rectangle, within the clip and
// widened by 5% about its centre, joins the clip: here the clip x 0..200
// and the rectangle 100..200 widen to 97.5..202.5, whose union with the
// clip reaches x 0.2025.
TEST(EMFText, ClipPrecision40WidensTheClipByTheTextRectangle) {
  for (uint8_t precision : {0x40, 0x00}) {
    SCOPED_TRACE(static_cast<int>(precision));
    Player p;
    p.Play(EmfBuilder()
               .Rec(30, {0, 0, 200, 1000})
               .Raw(82, LogFontBody(1, -100, 400, "DejaVu Sans", precision))
               .Rec(37, {1})
               .Raw(84, ExtTextOutWBody(100, 500, "Hi", 0, {100, 400, 200, 600}))
               .Finish());
    EXPECT_TRUE(p.result);
    EXPECT_EQ(p.content.find("0.2025") != std::string::npos, precision == 0x40) << p.content;
    EXPECT_EQ(Count(p.content, "W"), precision == 0x40 ? 4u : 2u) << p.content;
  }
}

// A text line is centred or right-aligned in the width it is given.
TEST(EMFText, WriteAlignedTextLineShiftsByTheSpareWidth) {
  Player p;
  p.Play(EmfBuilder().Raw(82, LogFontBody(1, -100, 400, "DejaVu Sans")).Rec(37, {1})
             .Raw(84, ExtTextOutWBody(0, 0, "H")).Finish());
  ASSERT_EQ(p.fonts.fonts.size(), 1u);
  const PDF::Font font = p.fonts.fonts[0];
  const Unicode text[] = {'H', 'i'};
  for (Int32 quadding : {0, 1, 2, 3}) {
    SCOPED_TRACE(quadding);
    PDF::ElementBuilder b;
    PDF::ElementWriter w;
    w.Begin(p.doc, false);
    PDF::Element* e = b.CreateUnicodeTextRun(text, 2, &font, 10);
    const double length = e->GetTextLength();
    ASSERT_GT(length, 5);
    ASSERT_LT(length, 20);
    EMF_ConvertBase::WriteAlignedTextLine(e, quadding, Matrix2D(1, 0, 0, 1, 7, 3), w, 100);
    const double want = quadding == 1 ? 7 + (100 - length) / 2 : quadding == 2 ? 7 + 100 - length : 7;
    EXPECT_NEAR(e->GetTextMatrix().m_h, want, 1e-9);
    EXPECT_EQ(e->GetTextMatrix().m_v, 3);
    const std::string content = test::StreamText(w.End());
    EXPECT_NE(content.find("Tj"), std::string::npos) << content;
  }
}

}  // namespace
}  // namespace EMF
}  // namespace zel
