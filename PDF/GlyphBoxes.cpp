/*
 * Measures the space taken by glyphs, text elements and content streams. An ordinary glyph is
 * bounded by its outline points, scaled to an em of 1. A Type 3 glyph is itself a content stream,
 * so it goes through ContentStreamBox, which in turn calls GetGlyphBox for text it meets. The
 * InProgress set passed along these calls names the streams being measured and keeps that
 * recursion finite. Glyph boxes are kept in m_cache and then placed on the page through Placement
 * and the element's matrices.
 */
#include "PDF/GlyphBoxes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Common/Exception.h"
#include "PDF/Element.h"
#include "PDF/ElementReader.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/GlyphBboxCache.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

// An area limit in CalcTightBbox and a width limit in CreateGlyphBBox. A square of one unit in a
// 1000-unit font has an area of 1e-6 and passes.
constexpr double kTolerance = 1e-9;
// Forms nested deeper than this inside one measured stream are not
// followed (the reader itself stops long before).
constexpr size_t kMaxFormDepth = 128;

void SoftCheck(const char* function, const char* message) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, function, message);
}

// Judges by the Unicode mapping and not by ink. A code that maps to several units, or to none, is
// not blank.
bool IsBlank(const Font& font, UInt32 code) {
  Unicode units[4];
  Int32 count = 0;
  if (!font.MapToUnicode(code, units, 4, count, true) || count != 1) return false;
  const Unicode u = units[0];
  return u == 0x20 || u == 0x09 || u == 0x0A || u == 0x0D || u == 0xA0 || u == 0x3000 ||
         (u >= 0x2000 && u <= 0x200B);
}

// The negated comparisons make NaN edges count as empty, along with crossed ones.
bool Empty(const Common::Rect& r) noexcept { return !(r.x2 > r.x1) || !(r.y2 > r.y1); }

// r clipped by c; an empty result when they do not meet.
Common::Rect Clipped(const Common::Rect& r, const Common::Rect& c) noexcept {
  // Clipping 0 to 1 by 2 to 3 gives x1 = 2 and x2 = 1. Empty recognises these crossed edges, so
  // the result must not be normalized before that test.
  return Common::Rect(std::max(r.x1, c.x1), std::max(r.y1, c.y1), std::min(r.x2, c.x2), std::min(r.y2, c.y2));
}

bool Meets(const Common::Rect& r, const Common::Rect& c) noexcept {
  return r.x1 <= c.x2 && c.x1 <= r.x2 && r.y1 <= c.y2 && c.y1 <= r.y2;
}

// The first rectangle replaces the old contents of into; a union would mix them in.
void Grow(Common::Rect& into, bool& any, const Common::Rect& r) {
  if (!any) {
    into = r;
    any = true;
  } else {
    into.Union(r);
  }
}

// The placement of glyph space at a character of a text run, in the run's
// text space.
Common::Matrix2D Placement(GState& gs, double x, double y) {
  // The scale is a percentage and acts on x alone. Size 12 at 50 gives factors 6 and 12, so a
  // glyph box from 0 to 0.5 placed at x = 10 spans 10 to 13.
  double th = gs.GetHorizontalScale() / 100.0;
  if (!std::isfinite(th)) th = 1;
  const double size = gs.GetFontSize();
  return Common::Matrix2D(size * th, 0, 0, size, x, y);
}

bool Stroking(Int32 mode) noexcept { return mode == 1 || mode == 2 || mode == 5 || mode == 6; }

}  // namespace

bool GlyphBoxes::CalcTightBbox(const Font& font, UInt32 code, Common::Rect& out, InProgress& in_progress,
                               bool keep_blank) {
  if (font.GetType() == Font::e_Type3) {
    SDF::Obj* proc = font.GetType3GlyphStream(code);
    if (proc == nullptr) {
      SoftCheck("CalcTightBbox", "No Type3GlyphStream available.");
      return false;
    }
    Common::Rect box;
    // A glyph whose stream shows the same glyph again gets false here, because its stream is
    // already in in_progress.
    if (!ContentStreamBox(proc, font.GetResourceDict(), box, in_progress)) return false;
    out = Common::Rect::Transform(box, font.GetType3FontMatrix());
    out.Normalize();
    return true;
  }
  std::vector<Byte> ops;
  std::vector<double> points;
  try {
    if (!font.GetGlyphPath(code, ops, points) || ops.empty() || points.size() < 2) return false;
  } catch (const Common::Exception&) {
    return false;  // an outline that cannot be produced gives no box
  }
  UInt32 units = font.GetUnitsPerEm();
  if (units == 0) units = 1000;
  const double s = 1.0 / units;
  // Any control points count too, so the box can be larger than the visible shape. With 1000 units
  // per em, y from -700 to 0 becomes 0 to 0.7 after the flip.
  double x1 = points[0], x2 = points[0], y1 = points[1], y2 = points[1];
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    x1 = std::min(x1, points[i]);
    x2 = std::max(x2, points[i]);
    y1 = std::min(y1, points[i + 1]);
    y2 = std::max(y2, points[i + 1]);
  }
  // Outlines come with y down.
  const Common::Rect box(x1 * s, -y2 * s, x2 * s, -y1 * s);
  // One infinite or NaN edge makes the sum non-finite, so a single test covers all four.
  if (!std::isfinite(box.x1 + box.x2 + box.y1 + box.y2) || std::fabs(box.Width() * box.Height()) <= kTolerance)
    return false;
  if (!keep_blank && IsBlank(font, code)) {
    out = Common::Rect(0, 0, 0, 0);
    return false;
  }
  out = box;
  return true;
}

// Turns the ink box into a cell: x starts at the glyph origin and reaches at least the advance,
// while y stays as measured. Ink from -0.02 to 0.48 with a width of 500 becomes 0 to 0.5. Without
// an ink box the cell has the advance but no height, and the result is false.
bool GlyphBoxes::CreateGlyphBBox(const Font& font, UInt32 code, Common::Rect& out, InProgress& in_progress,
                                 bool keep_blank) {
  out = Common::Rect(0, 0, 0, 0);
  const bool tight = CalcTightBbox(font, code, out, in_progress, keep_blank);
  const double width = font.GetWidth(code);
  if (!(width > 0)) SoftCheck("CreateGlyphBBox", "Unusual glyph width, please save the document to PDFTest\\FONT\\AdvWidth");
  double advance = std::isfinite(width) ? width / 1000.0 : 0;
  // Type 3 widths are in glyph space, so the font matrix scales them in place of the fixed 1/1000.
  if (font.GetType() == Font::e_Type3) {
    const Common::Matrix2D fm = font.GetType3FontMatrix();
    advance = std::isfinite(width) ? width * fm.m_a : 0;
  }
  out.x1 = 0;
  out.x2 = std::max(out.x2, advance);
  if (std::fabs(out.x2 - out.x1) <= kTolerance) SoftCheck("CreateGlyphBBox", "Glyph Bbox width is zero.");
  if (!(out.x1 < out.x2) || out.y1 > out.y2) SoftCheck("CreateGlyphBBox", "Glyph bbox is not normalized.");
  return tight;
}

// On a cache hit the map that held the box supplies the return value: true for an outline box,
// false for a fallback one.
bool GlyphBoxes::GetGlyphBox(const Font& font, UInt32 code, Common::Rect& out, InProgress& in_progress,
                             bool keep_blank) {
  const void* key = font.GetSDFObj();
  if (auto tight = m_cache.Find(key, static_cast<Int32>(code))) {
    out = tight->box;
    return true;
  }
  if (auto loose = m_cache.FindFallback(key, code)) {
    out = loose->box;
    return false;
  }
  const bool tight = CreateGlyphBBox(font, code, out, in_progress, keep_blank);
  GlyphBox box;
  box.box = out;
  if (tight) {
    m_cache.Store(box, key, static_cast<Int32>(code));
    m_cache.GrowFontBox(key, box);
  } else {
    m_cache.StoreFallbackBox(box, key, code);
  }
  return tight;
}

bool GlyphBoxes::GlyphPlacementBox(const Font& font, UInt32 code, Common::Rect& out) {
  const void* key = font.GetSDFObj();
  if (auto tight = m_cache.Find(key, static_cast<Int32>(code))) {
    out = tight->box;
    return true;
  }
  InProgress in_progress;
  // A failure is not recorded, so the next call measures again.
  if (!CalcTightBbox(font, code, out, in_progress, true)) return false;
  GlyphBox box;
  box.box = out;
  m_cache.Store(box, key, static_cast<Int32>(code));
  m_cache.GrowFontBox(key, box);
  return true;
}

bool GlyphBoxes::TextElementBox(Element& text, Common::Rect& out) {
  if (text.GetType() != Element::e_text) return false;
  GState* gs = text.GetGState();
  if (gs == nullptr) return false;
  const Font font = gs->GetFont();
  if (!font.IsValid()) return false;
  const Common::Matrix2D to_page = text.GetCTM() * text.GetTextMatrix();
  double grow = 0;
  if (Stroking(gs->GetTextRenderMode())) {
    const Common::Matrix2D ctm = text.GetCTM();
    // Half the line width times the square root of the CTM's area factor: a width of 2 under a
    // uniform scale of 3 has determinant 9 and grows the box by 3.
    grow = std::fabs(gs->GetLineWidth()) / 2 * std::sqrt(std::fabs(ctm.m_a * ctm.m_d - ctm.m_b * ctm.m_c));
    if (!std::isfinite(grow)) grow = 0;
  }
  bool any = false;
  for (CharCodeIterator it = text.GetCharIterator(), end = text.GetCharIteratorEnd(); it != end; ++it) {
    Common::Rect g;
    if (!GlyphPlacementBox(font, static_cast<UInt32>(it.char_code), g)) continue;
    Common::Rect b = Common::Rect::Transform(g, to_page * Placement(*gs, it.x, it.y));
    b.Normalize();
    if (!std::isfinite(b.x1 + b.x2 + b.y1 + b.y2)) continue;
    if (grow > 0) b.Inflate(grow);
    Grow(out, any, b);
  }
  return any;
}

// Both results share the x extent of the character cells and start at the baseline of the first
// measured character, so descenders play no part.
bool GlyphBoxes::TextLineBox(Element& text, Common::Rect& line, Common::Rect& upper) {
  if (text.GetType() != Element::e_text) return false;
  GState* gs = text.GetGState();
  if (gs == nullptr) return false;
  const Font font = gs->GetFont();
  if (!font.IsValid()) return false;
  double th = gs->GetHorizontalScale() / 100.0;
  if (!std::isfinite(th)) th = 1;
  const double size = gs->GetFontSize();
  InProgress in_progress;
  bool any = false;
  double x1 = 0, x2 = 0, top = 0, base = 0;
  for (CharCodeIterator it = text.GetCharIterator(), end = text.GetCharIteratorEnd(); it != end; ++it) {
    Common::Rect g;
    GetGlyphBox(font, static_cast<UInt32>(it.char_code), g, in_progress, true);
    g.Normalize();
    const double a = it.x + g.x1 * size * th, b = it.x + g.x2 * size * th;
    if (!std::isfinite(a + b + g.y2)) continue;
    if (!any) x1 = std::min(a, b), x2 = std::max(a, b), top = g.y2 * size, base = it.y, any = true;
    else x1 = std::min({x1, a, b}), x2 = std::max({x2, a, b}), top = std::max(top, g.y2 * size);
  }
  if (!any) return false;
  const Common::Matrix2D to_page = text.GetCTM() * text.GetTextMatrix();
  // Taking min and max with zero keeps the rectangle ordered when a negative font size puts the
  // top below the baseline. At size 10, a glyph top of 0.7 gives a line height of 7 and an upper
  // height of 8.
  line = Common::Rect::Transform(Common::Rect(x1, base + std::min(0.0, top), x2, base + std::max(0.0, top)), to_page);
  line.Normalize();
  const double cap = 0.8 * size;
  upper = Common::Rect::Transform(Common::Rect(x1, base + std::min(0.0, cap), x2, base + std::max(0.0, cap)), to_page);
  upper.Normalize();
  return true;
}

// Plays the stream and unites what it paints, cut to a stack of clip rectangles. Returns false for
// a null stream, for one already being measured and when nothing was painted; out is then left
// unwritten.
bool GlyphBoxes::ContentStreamBox(SDF::Obj* stream, SDF::Obj* resources, Common::Rect& out, InProgress& in_progress) {
  if (stream == nullptr || !in_progress.insert(stream).second) return false;
  struct Leave {
    InProgress& set;
    const SDF::Obj* what;
    // The destructor runs on exceptions too, so the stream can be measured again later.
    ~Leave() { set.erase(what); }
  } leave{in_progress, stream};

  ElementReader reader;
  reader.Begin(stream, resources, nullptr, true);
  // The forms entered, with the clip depth each started at.
  struct Level {
    SDF::Obj* form;
    size_t clips;
  };
  std::vector<Level> levels;
  std::vector<Common::Rect> clips{Common::Rect(-1e7, -1e7, 1e7, 1e7)};
  bool any = false;
  bool text_clips = false;
  bool text_clip_any = false;
  Common::Rect text_clip;

  try {
    for (;;) {
      Element* e = reader.Next();
      if (e == nullptr) {
        // A null element ends the innermost open form, or the whole stream if none is open.
        if (levels.empty()) break;
        reader.End();
        // Removes the form's own clip and those of groups it left open.
        clips.resize(levels.back().clips);
        in_progress.erase(levels.back().form);
        levels.pop_back();
        continue;
      }
      const Element::Type type = e->GetType();
      // The stack size that a group end must not go below. A form entered at 3 clips has base 4,
      // so a surplus group end inside it cannot remove the form's own clip.
      const size_t base = levels.empty() ? 1 : levels.back().clips + 1;
      if (type == Element::e_group_begin) {
        clips.push_back(clips.back());
        continue;
      }
      if (type == Element::e_group_end) {
        if (clips.size() > base) clips.pop_back();
        continue;
      }
      if (type == Element::e_text_end) {
        // PDF applies text clipping when the text object ends, so glyph boxes are gathered until
        // here. If clipping was asked for and no glyph had a box, the clip becomes empty.
        if (text_clips) clips.back() = text_clip_any ? Clipped(text_clip, clips.back()) : Common::Rect(0, 0, 0, 0);
        text_clips = text_clip_any = false;
        continue;
      }
      if (!e->IsOCVisible() || Empty(clips.back())) continue;
      // The push_back in the form case can invalidate this reference, so that case reads it
      // beforehand.
      Common::Rect& top = clips.back();
      Common::Rect box;
      switch (type) {
        case Element::e_form: {
          SDF::Obj* form = e->GetXObject();
          if (form == nullptr || levels.size() >= kMaxFormDepth || in_progress.count(form)) break;
          double b[4];
          SDF::Obj* bbox = form->FindObj("BBox");
          Common::Rect fbox = top;
          if (bbox && bbox->IsArray() && bbox->Size() >= 4) {
            for (UInt32 i = 0; i < 4; ++i) {
              SDF::Obj* v = bbox->GetAt(i);
              b[i] = v && v->IsNumber() ? v->GetNumber() : 0;
            }
            const Common::Matrix2D m = SDF::ReadMatrixEntry(form);
            fbox = Common::Rect::Transform(Common::Rect(b[0], b[1], b[2], b[3]), e->GetCTM() * m);
            fbox.Normalize();
          }
          const Common::Rect inner = Clipped(fbox, top);
          in_progress.insert(form);
          levels.push_back(Level{form, clips.size()});
          clips.push_back(inner);
          reader.FormBegin();
          break;
        }
        case Element::e_path: {
          const bool painted = e->IsFilled() || e->IsStroked();
          if (!painted && !e->IsClippingPath()) break;
          if (!e->GetBBox(box)) break;
          box.Normalize();
          if (!Meets(box, top)) break;
          // Painting is recorded under the old clip, since a clipping path affects just what
          // follows it.
          if (painted) Grow(out, any, Clipped(box, top));
          if (e->IsClippingPath()) top = Clipped(box, top);
          break;
        }
        case Element::e_image:
        case Element::e_inline_image:
          if (e->GetBBox(box)) {
            box.Normalize();
            if (Meets(box, top)) Grow(out, any, Clipped(box, top));
          }
          break;
        case Element::e_shading:
          if (e->GetBBox(box)) {
            box.Normalize();
            if (Meets(box, top)) Grow(out, any, Clipped(box, top));
          } else {
            // A shading without a box of its own fills the current clip.
            Grow(out, any, top);
          }
          break;
        case Element::e_text: {
          GState* gs = e->GetGState();
          if (gs == nullptr) break;
          const Font font = gs->GetFont();
          if (!font.IsValid()) break;
          const Int32 mode = gs->GetTextRenderMode();
          const bool type3 = font.GetType() == Font::e_Type3;
          if (mode == 3 && !type3) break;
          const bool fills = mode == 0 || mode == 2 || mode == 4 || mode == 6;
          const double alpha = fills ? gs->GetFillAlpha() : gs->GetStrokeAlpha();
          const bool keep_blank = alpha != 0;
          const Common::Matrix2D to_page = e->GetCTM() * e->GetTextMatrix();
          const bool painted = mode != 3 && mode != 7;
          const bool clipping = mode >= 4 && mode <= 7;
          if (clipping) text_clips = true;
          for (CharCodeIterator it = e->GetCharIterator(), end = e->GetCharIteratorEnd(); it != end; ++it) {
            Common::Rect g;
            GetGlyphBox(font, static_cast<UInt32>(it.char_code), g, in_progress, keep_blank);
            // A glyph without ink has an advance but no height, such as (0, 0, 0.25, 0).
            if (Empty(g)) continue;
            box = Common::Rect::Transform(g, to_page * Placement(*gs, it.x, it.y));
            box.Normalize();
            if (!std::isfinite(box.x1 + box.x2 + box.y1 + box.y2) || !Meets(box, top)) continue;
            if (painted) Grow(out, any, Clipped(box, top));
            if (clipping) Grow(text_clip, text_clip_any, box);
          }
          break;
        }
        default:
          break;
      }
    }
  } catch (const Common::Exception& ex) {
    // What was measured before the failure still counts.
    SoftCheck("ContentStreamBox", ex.GetMessage());
  }
  // An exception can leave forms open. Each gets its own End before the one that closes the
  // stream, and leaves in_progress so that callers may measure it later.
  while (!levels.empty()) {
    reader.End();
    in_progress.erase(levels.back().form);
    levels.pop_back();
  }
  reader.End();
  return any;
}

}  // namespace PDF
}  // namespace zel
