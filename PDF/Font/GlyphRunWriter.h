// Shaped glyph runs of the flow output written as page content, one text
// element per glyph, while the run stays extractable as text: a character
// drawn by several glyphs is wrapped in a Span with ActualText, and a glyph
// of a Type 0 font that stands for characters its font cannot map is
// recorded in the font's "__toUnicodeSup" dictionary, which the save step
// merges into the ToUnicode map.
//
// TextContentWriter is the least element writer these runs need: it turns
// text and marked-content elements into content-stream operators and
// names the fonts in a resource dictionary.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Common/Matrix2D.h"
#include "FontSupport/ShapedGlyph.h"
#include "PDF/ElementWriter.h"
#include "PDF/Font.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class ElementBuilder;

namespace Fnt {

struct GlyphRunState {
  Font font;
  double size = 1;         // s: the main-axis size
  double cross_size = 1;   // t
  double horizontal_scaling = 1;
  Common::Matrix2D matrix;
  // 0 left, 1 up, 2 right, 3 down (positions grow downwards).
  Int32 direction = 2;
  bool no_unicode_recording = false;
  ElementBuilder* builder = nullptr;
  ElementWriter* writer = nullptr;
};

// Writes the glyphs of `records` (x, y in 1/40 unit, glyph code or -1,
// advance, code point starting at the record or 0, 1 when the glyph needs
// no Unicode recording). Answers the number of elements written.
UInt32 WriteGlyphRun(GlyphRunState& state, const std::vector<FontSupport::ShapedGlyph>& records);

class TextContentWriter : public ElementWriter {
 public:
  // Font resources go into `resources` /Font (made when missing).
  explicit TextContentWriter(SDF::Obj* resources) : mp_resources(resources) {}
  void WriteElement(Element* element) override;
  const std::string& GetContent() const noexcept { return m_content; }

 private:
  std::string FontResourceName(const Font& font);

  SDF::Obj* mp_resources;
  std::string m_content;
  std::map<UInt32, std::string> m_font_names;
  SDF::Obj* mp_font = nullptr;
  double m_size = -1;
  bool m_in_text = false;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
