/*
 * Stores and looks up measured glyph boxes by font and character code, keeping outline boxes,
 * fallback boxes and font boxes in three maps under one mutex that each method holds until it
 * returns.
 */
#include "PDF/GlyphBboxCache.h"

namespace zel {
namespace PDF {

void GlyphBboxCache::Store(const GlyphBox& box, FontKey font, Int32 code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Find converts the code in the same way, so -1 is stored and found as 4294967295.
  m_tight[font].emplace(static_cast<UInt32>(code), box);
}

void GlyphBboxCache::StoreFallbackBox(const GlyphBox& box, FontKey font, UInt32 code) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fallback[font].emplace(code, box);
}

void GlyphBboxCache::GrowFontBox(FontKey font, const GlyphBox& box) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An existing font box is left as it is; the zero rectangle serves a font's first glyph.
  auto it = m_font_box.try_emplace(font, Common::Rect(0, 0, 0, 0)).first;
  it->second.Union(box.box);
}

std::optional<GlyphBox> GlyphBboxCache::Find(FontKey font, Int32 code) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto f = m_tight.find(font);
  if (f == m_tight.end()) return std::nullopt;
  auto g = f->second.find(static_cast<UInt32>(code));
  if (g == f->second.end()) return std::nullopt;
  // The caller gets a copy, which stays valid after the lock is released.
  return g->second;
}

std::optional<GlyphBox> GlyphBboxCache::FindFallback(FontKey font, UInt32 code) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto f = m_fallback.find(font);
  if (f == m_fallback.end()) return std::nullopt;
  auto g = f->second.find(code);
  if (g == f->second.end()) return std::nullopt;
  return g->second;
}

std::optional<Common::Rect> GlyphBboxCache::FontBox(FontKey font) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto f = m_font_box.find(font);
  if (f == m_font_box.end()) return std::nullopt;
  return f->second;
}

}  // namespace PDF
}  // namespace zel
