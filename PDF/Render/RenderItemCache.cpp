#include "PDF/Render/RenderItemCache.h"

#include <algorithm>

#include "PDF/Font.h"

namespace zel {
namespace PDF {

namespace {

void Load(const Font& font, UInt32 code, GlyphOutline& g) {
  g.ops.clear();
  g.points.clear();
  g.advance = font.GetWidth(code);
  g.has_outline = false;
  if (font.GetType() == Font::e_Type3) return;
  if (!font.GetGlyphPath(code, g.ops, g.points) || g.ops.empty() || g.points.size() < 2) return;
  double x1 = g.points[0], y1 = g.points[1], x2 = x1, y2 = y1;
  for (size_t i = 0; i + 1 < g.points.size(); i += 2) {
    x1 = std::min(x1, g.points[i]);
    x2 = std::max(x2, g.points[i]);
    y1 = std::min(y1, g.points[i + 1]);
    y2 = std::max(y2, g.points[i + 1]);
  }
  if (!(x1 <= x2 && y1 <= y2)) return;
  g.box = Common::Rect(x1, y1, x2, y2);
  g.has_outline = true;
}

}  // namespace

bool RenderItemCache::UseFont(const Font& font, UInt64 key) {
  const SDF::Obj* obj = font.GetSDFObj();
  m_current = nullptr;
  if (!obj) return false;
  auto it = m_fonts.find(obj);
  if (it != m_fonts.end()) {
    FontTable& t = it->second;
    if (t.key != key) {
      t.glyphs.clear();
      t.order.clear();
      t.key = key;
    }
    m_recency.splice(m_recency.end(), m_recency, t.recency);
    m_current = &t;
    return true;
  }
  if (m_fonts.size() > kMaxFonts) {
    m_fonts.erase(m_recency.front());
    m_recency.pop_front();
  }
  FontTable& t = m_fonts[obj];
  t.key = key;
  t.recency = m_recency.insert(m_recency.end(), obj);
  m_current = &t;
  return true;
}

const GlyphOutline& RenderItemCache::GetGlyphOutline(const Font& font, UInt32 code) {
  if (!m_current) {
    Load(font, code, m_uncached);
    return m_uncached;
  }
  FontTable& t = *m_current;
  auto it = t.glyphs.find(code);
  if (it != t.glyphs.end()) return it->second;
  if (t.glyphs.size() > kMaxGlyphs) {
    t.glyphs.erase(t.order.front());
    t.order.pop_front();
  }
  GlyphOutline& g = t.glyphs[code];
  t.order.push_back(code);
  Load(font, code, g);
  return g;
}

void RenderItemCache::Clear() noexcept {
  m_fonts.clear();
  m_recency.clear();
  m_current = nullptr;
}

}  // namespace PDF
}  // namespace zel
