// Ink boxes of text for page flattening: the box of each glyph, measured
// once from its outline (or, for Type 3 fonts, from its glyph procedure) and
// kept in a GlyphBboxCache, the box of a text run on the page, and the box
// of what a content stream paints.
//
// Glyph space here is text space per unit of font size: font units scaled
// by 1 / units-per-em (1000 when the font says 0) with y up, or the font
// matrix of a Type 3 font. A glyph procedure that draws itself, directly or
// through forms, stops with no box. The cache is borrowed and may be shared
// by several threads; this class keeps nothing else.
#pragma once

#include <set>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Element;
class Font;
class GlyphBboxCache;

class GlyphBoxes {
 public:
  // The streams whose box is being measured.
  using InProgress = std::set<const SDF::Obj*>;

  explicit GlyphBoxes(GlyphBboxCache& cache) noexcept : m_cache(cache) {}

  // The box of a glyph's outline; false when it has none, when its area is
  // 0, or (unless `keep_blank`) when it maps to one white-space character
  // (the box is then zero).
  bool CalcTightBbox(const Font& font, UInt32 code, Common::Rect& out, InProgress& in_progress, bool keep_blank);
  // The outline box widened to the advance (x1 = 0, x2 at least the
  // advance); answers whether the outline box was usable (tight).
  bool CreateGlyphBBox(const Font& font, UInt32 code, Common::Rect& out, InProgress& in_progress, bool keep_blank);
  // A stored box (tight: true, loose: false), else CreateGlyphBBox's,
  // stored for the next time.
  bool GetGlyphBox(const Font& font, UInt32 code, Common::Rect& out, InProgress& in_progress, bool keep_blank);

  // The glyph box a text run's box is made of: the stored tight box, else
  // the outline box; false for a glyph without any outline.
  bool GlyphPlacementBox(const Font& font, UInt32 code, Common::Rect& out);

  // The box of a text run in the element's page space (its current
  // transformation applied): the union of its glyphs' boxes, each grown by
  // half the line width for the stroking modes. False without glyphs.
  bool TextElementBox(Element& text, Common::Rect& out);

  // The line boxes of a text run for annotation appearances, in the run's
  // page space: `line` spans the run's glyphs (each glyph's box at its
  // place, blank glyphs by their advance) from the baseline up to the top
  // of the glyphs; `upper` spans the same from the baseline up to 0.8 of
  // the font size. False for anything but a text run with glyphs.
  bool TextLineBox(Element& text, Common::Rect& line, Common::Rect& upper);

  // The box of what `stream` paints, read with `resources`, in the
  // stream's own space; false when nothing is painted.
  bool ContentStreamBox(SDF::Obj* stream, SDF::Obj* resources, Common::Rect& out, InProgress& in_progress);

 private:
  GlyphBboxCache& m_cache;
};

}  // namespace PDF
}  // namespace zel
