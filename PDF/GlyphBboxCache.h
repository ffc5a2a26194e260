// The glyph boxes of one document, measured once per glyph: boxes from
// glyph outlines (tight), boxes that came from the fallback path, and per
// font the union of its boxes. Entries are only added or grown while the
// document lives. Fonts are keyed by an address that identifies them (the
// font's PDF object or its shared data); every operation takes the cache's
// mutex, so several rendering threads of a document may store at once.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "Common/BasicTypes.h"
#include "Common/Rect.h"

namespace zel {
namespace PDF {

struct GlyphBox {
  Common::Rect box;
  double extra = 0;
};

class GlyphBboxCache {
 public:
  using FontKey = const void*;

  // Adds the box of a glyph measured from its outline; a code that has a
  // box keeps its first one.
  void Store(const GlyphBox& box, FontKey font, Int32 code);
  // The same for a glyph whose box did not come from an outline.
  void StoreFallbackBox(const GlyphBox& box, FontKey font, UInt32 code);
  // Grows the font's box (starting from the zero rectangle, so it always
  // holds the origin) to include the box's rectangle.
  void GrowFontBox(FontKey font, const GlyphBox& box);

  std::optional<GlyphBox> Find(FontKey font, Int32 code) const;
  std::optional<GlyphBox> FindFallback(FontKey font, UInt32 code) const;
  std::optional<Common::Rect> FontBox(FontKey font) const;

 private:
  struct KeyLess {
    bool operator()(FontKey a, FontKey b) const noexcept {
      return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    }
  };
  using GlyphMap = std::map<UInt32, GlyphBox>;
  std::map<FontKey, GlyphMap, KeyLess> m_tight;
  std::map<FontKey, GlyphMap, KeyLess> m_fallback;
  std::map<FontKey, Common::Rect, KeyLess> m_font_box;
  mutable std::mutex m_mutex;
};

}  // namespace PDF
}  // namespace zel
