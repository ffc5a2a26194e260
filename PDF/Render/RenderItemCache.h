// The glyph outline cache of a page render: per font (by its PDF object) a
// table of glyph outlines in glyph space with their advance and bounding
// box, so that text drawn again and again asks the font once per glyph.
//
// Bounds: more than kMaxFonts fonts drop the least recently used one with
// its glyphs; a font table that holds more than kMaxGlyphs glyphs drops its
// oldest glyph. A key that differs from the one a font was cached with
// (another substitution, another matrix) empties that font's table.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Font;

struct GlyphOutline {
  std::vector<Byte> ops;
  std::vector<double> points;
  double advance = 0;
  bool has_outline = false;
  Common::Rect box;
};

class RenderItemCache {
 public:
  static constexpr size_t kMaxFonts = 30;
  static constexpr size_t kMaxGlyphs = 256;

  // Makes the font's table current, creating it (or emptying it for
  // another key); false for a font without a PDF object (nothing cached).
  bool UseFont(const Font& font, UInt64 key);
  // The outline of a glyph of the current font, loaded on first use.
  const GlyphOutline& GetGlyphOutline(const Font& font, UInt32 code);
  void Clear() noexcept;

  size_t FontCount() const noexcept { return m_fonts.size(); }
  size_t GlyphCount() const noexcept { return m_current ? m_current->glyphs.size() : 0; }
  bool HasFont(const SDF::Obj* font) const { return m_fonts.count(font) != 0; }

 private:
  struct FontTable {
    UInt64 key = 0;
    std::map<UInt32, GlyphOutline> glyphs;
    std::deque<UInt32> order;
    std::list<const SDF::Obj*>::iterator recency;
  };

  std::map<const SDF::Obj*, FontTable> m_fonts;
  std::list<const SDF::Obj*> m_recency;  // least recently used first
  FontTable* m_current = nullptr;
  GlyphOutline m_uncached;
};

}  // namespace PDF
}  // namespace zel
