// The text style of one rich-text style attribute: which declarations
// change which field, what an absent or unreadable one leaves, and the
// failures for a start past the end and a line height that is no number.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PDF/ColorSpace.h"
#include "PDF/Image/AnnotStyleText.h"

using namespace zel;
using namespace zel::PDF;

namespace {

struct Style {
  std::string family = "Helv";
  double size = 9;
  ColorPt colour = ColorPt(0.5, 0.5, 0.5);
  ColorSpace space;
  double line_height = 7;
  void Parse(const std::string& text, UInt32 start = 0) {
    ParseAnnotStyleText(text, start, family, size, colour, space, line_height);
  }
};

TEST(AnnotStyleText, DeclarationsIntoTheFields) {
  const struct {
    const char* text;
    const char* family;
    double size, line_height;
    bool rgb;
    double red;
  } cases[] = {
      {"font-size:12pt;color:#FF0000", "Helv", 12, 7, true, 1},
      {"font-size:12px", "Helv", -1, 7, false, 0.5},
      {"font-size:12", "Helv", -1, 7, false, 0.5},
      {"font-size:pt", "Helv", 0, 7, false, 0.5},
      // "normal" takes the new size, written before it or not.
      {"line-height:normal;font-size:9pt", "Helv", 9, 9, false, 0.5},
      {"line-height:normal", "Helv", 9, 9, false, 0.5},
      {"line-height:1.5em", "Helv", 9, 1.5, false, 0.5},
      {"line-height: 2 ", "Helv", 9, 2, false, 0.5},
      {"font-family:'Times New Roman', serif", "'Times New Roman', serif", 9, 7, false, 0.5},
      {"color:nonsense", "Helv", 9, 7, false, 0.5},
      {"color:rgb(0, 0, 255)", "Helv", 9, 7, true, 0},
      // Read up to the closing quote only, or to the end without one.
      {"font-size:10pt\" other=\"font-size:20pt", "Helv", 10, 7, false, 0.5},
      {"font-size:11pt", "Helv", 11, 7, false, 0.5},
      {"", "Helv", 9, 7, false, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Style s;
    s.Parse(c.text);
    EXPECT_EQ(s.family, c.family);
    EXPECT_EQ(s.size, c.size);
    EXPECT_EQ(s.line_height, c.line_height);
    EXPECT_EQ(s.space.IsValid(), c.rgb);
    if (c.rgb) EXPECT_EQ(s.space.GetType(), ColorSpace::e_device_rgb);
    EXPECT_EQ(s.colour[0], c.red);
  }
  // A later call overrides what an earlier one set; the start skips what
  // lies before it.
  Style s;
  const std::string rc = "<p style=\"font-size:8pt;color:#00FF00\">";
  s.Parse(rc, 10);
  s.Parse("font-size:14pt");
  EXPECT_EQ(s.size, 14);
  EXPECT_EQ(s.colour[1], 1);
}

TEST(AnnotStyleText, Failures) {
  Style s;
  // A start at the end reads nothing; past it fails and changes nothing.
  s.Parse("font-size:12pt", 14);
  EXPECT_EQ(s.size, 9);
  try {
    s.Parse("font-size:12pt", 15);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "basic_string::substr");
  }
  EXPECT_EQ(s.size, 9);
  // A line height that is no number fails after the other fields were set.
  try {
    s.Parse("line-height:abc;font-size:12pt;color:#0000FF");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "stod");
  }
  EXPECT_EQ(s.size, 12);
  EXPECT_EQ(s.colour[2], 1);
  EXPECT_EQ(s.line_height, 7);
  EXPECT_THROW(s.Parse("line-height:1e999"), std::out_of_range);
}

}  // namespace
