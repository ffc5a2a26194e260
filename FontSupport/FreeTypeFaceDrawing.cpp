// Drawing runs of positioned glyphs into 32-bit bitmaps and measuring their
// ink and outline boxes, through FreeType's outline renderer with span
// callbacks of our own (no FreeType bitmaps).
#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "FontSupport/FreeTypeFace.h"
#include "FontSupport/FreeTypeLibrary.h"

namespace zel::FT {

namespace {

// Renders or measures a run one glyph at a time. Each outline is loaded into the face's single
// glyph slot, shifted there to its place in the run, then either sent through FreeType's renderer,
// whose span callbacks paint pixels or gather ink extents, or measured by its control box. Every
// load overwrites the slot, so an outline must be used before the next load. The box font can be
// measured from line metrics instead, and a byte string becomes a run by adding up the slot's
// advances.
constexpr const char* kSource = "FontSupport/FreeTypeFace";

struct SpanPainter {
  Int32 x_origin = 0;
  Int32 y_origin = 0;
  UInt32 colour = 0;
  BitmapTarget target;
};

struct InkBounds {
  Int32 x = 0;
  Int32 y = 0;
  Int32 width = 0;
  Int32 height = 0;
  Int32 rows = 0;
};

// old * (255 - c) + colour * c, divided by 255 and rounded: full coverage
// gives the colour exactly.
inline Byte Blend(UInt32 old, UInt32 colour, UInt32 cov, UInt32 inv) noexcept {
  // Adding v >> 8 before the last shift stands in for the division by 255. Old 255, colour 0 and
  // coverage 128 give v = 255 * 127 + 128 = 32513, then (32513 + 127) >> 8 = 127.
  const UInt32 v = old * inv + colour * cov + 128;
  return static_cast<Byte>((v + (v >> 8)) >> 8);
}

void PaintSpans(int y, int count, const FT_Span* spans, void* user) {
  const SpanPainter& p = *static_cast<const SpanPainter*>(user);
  // FreeType's y grows upwards and bitmap rows downwards, hence the subtraction: with y_origin 0,
  // y = -5 lands in row 5. The raster gets no clip box, so the range checks in this callback do
  // the clipping.
  const Int64 row = Int64{p.y_origin} - y;
  if (row < 0 || row >= p.target.height) return;
  Byte* line = p.target.pixels + static_cast<size_t>(row) * p.target.stride;
  const Byte c0 = static_cast<Byte>(p.colour);
  const Byte c1 = static_cast<Byte>(p.colour >> 8);
  const Byte c2 = static_cast<Byte>(p.colour >> 16);
  for (int i = 0; i < count; ++i) {
    const FT_Span& s = spans[i];
    const Int64 start = Int64{s.x} + p.x_origin;
    if (start < 0 || start >= p.target.width || s.len == 0) continue;
    const Int64 end = std::min<Int64>(start + s.len, p.target.width);
    const UInt32 cov = s.coverage;
    const UInt32 inv = 255 - cov;
    for (Int64 x = start; x < end; ++x) {
      Byte* px = line + static_cast<size_t>(x) * 4;
      px[0] = Blend(px[0], c0, cov, inv);
      px[1] = Blend(px[1], c1, cov, inv);
      px[2] = Blend(px[2], c2, cov, inv);
      // The fourth byte keeps the highest coverage seen, so a faint edge of one glyph cannot lower
      // what an overlapping glyph left there.
      px[3] = std::max<Byte>(px[3], static_cast<Byte>(cov));
    }
  }
}

// Grows one box over every call, in whole pixels with y upwards, so b.y is the lowest row. Spans
// of a row arrive from left to right, so the first and last with coverage give its extent.
void CollectBounds(int y, int count, const FT_Span* spans, void* user) {
  InkBounds& b = *static_cast<InkBounds*>(user);
  int first = -1;
  int last = -1;
  for (int i = 0; i < count; ++i) {
    if (spans[i].coverage == 0) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return;
  const Int32 fx = spans[first].x;
  const Int32 lend = spans[last].x + spans[last].len;
  // Zero rows means no ink yet, so the first row sets the corner instead of being compared with
  // the initial zeros.
  if (b.rows == 0) {
    b.x = fx;
    b.y = y;
  } else if (fx < b.x) {
    // Widening by the shift holds the right edge still: x 10, width 5 and a span at 7 give x 7,
    // width 8.
    b.width += b.x - fx;
    b.x = fx;
  }
  if (lend > b.x + b.width) b.width = lend - b.x;
  if (y < b.y) {
    b.height += b.y - y;
    b.y = y;
  } else if (y > b.y + b.height) {
    b.height = y - b.y;
  }
  ++b.rows;
}

// The direct flag makes FreeType hand spans to the callback instead of filling a bitmap, so target
// stays null. FT_Outline_Render fills in the source outline itself; `user` must stay alive until
// it returns.
FT_Raster_Params MakeParams(FT_SpanFunc spans, void* user) {
  FT_Raster_Params rp{};
  rp.target = nullptr;
  rp.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT;
  rp.gray_spans = spans;
  rp.black_spans = nullptr;
  rp.bit_test = nullptr;
  rp.bit_set = nullptr;
  rp.user = user;
  return rp;
}

}  // namespace

void FreeTypeFace::DrawGlyphs(GlyphRun run, const BitmapTarget& target, Int32 x_offset,
                              Int32 y_offset, UInt32 colour) {
  SpanPainter painter;
  painter.colour = colour;
  painter.target = target;
  FT_Raster_Params rp = MakeParams(&PaintSpans, &painter);
  for (const FontSupport::ShapedGlyph& g : run) {
    LoadGlyphOutline(static_cast<UInt32>(g.glyph));
    // Positions and offsets are 26.6 units, so 64 moves the glyph one pixel. The shift changes the
    // slot's outline in place and is gone with the next load.
    FT_Outline_Translate(&mFace->glyph->outline, FT_Pos{x_offset} + g.x, FT_Pos{y_offset} + g.y);
    const int error = FT_Outline_Render(mLibrary->get(), &mFace->glyph->outline, &rp);
    if (error != 0) {
      throw FreeTypeException("FT_Outline_Render( mLibrary->get(), &mFace->glyph->outline, &rp)",
                              kSource, 784, error);
    }
  }
}

GlyphBounds FreeTypeFace::GetInkBounds(GlyphRun run, Int32 origin_x, Int32 origin_y) {
  if (mIsBoxFont) return GetBoxFontBounds(run, origin_x, origin_y);
  InkBounds acc;
  FT_Raster_Params rp = MakeParams(&CollectBounds, &acc);
  for (const FontSupport::ShapedGlyph& g : run) {
    LoadGlyphOutline(static_cast<UInt32>(g.glyph));
    FT_Outline_Translate(&mFace->glyph->outline, FT_Pos{g.x} + origin_x, FT_Pos{g.y} + origin_y);
    const int error = FT_Outline_Render(mLibrary->get(), &mFace->glyph->outline, &rp);
    if (error != 0) {
      throw FreeTypeException("FT_Outline_Render( mLibrary->get(), &mFace->glyph->outline, &rp)",
                              kSource, 885, error);
    }
  }
  // A null matrix means identity, so the face is left with no transform for later glyph loads.
  FT_Vector zero{0, 0};
  FT_Set_Transform(mFace, nullptr, &zero);
  return GlyphBounds{acc.x, acc.y, acc.width, acc.height};
}

GlyphBounds FreeTypeFace::GetOutlineBounds(GlyphRun run, UInt64 origin) {
  // The origin packs two signed 26.6 values, x in the low half and y in the high half; the casts
  // restore their signs.
  const Int32 ox = static_cast<Int32>(static_cast<UInt32>(origin));
  const Int32 oy = static_cast<Int32>(static_cast<UInt32>(origin >> 32));
  Int64 x = 0, top = 0, width = 0, height = 0;
  bool first = true;
  for (const FontSupport::ShapedGlyph& g : run) {
    LoadGlyphOutline(static_cast<UInt32>(g.glyph));
    FT_Outline_Translate(&mFace->glyph->outline, FT_Pos{g.x} - ox, FT_Pos{g.y} - oy);
    FT_BBox box;
    FT_Outline_Get_CBox(&mFace->glyph->outline, &box);
    if (first) {
      x = box.xMin;
      top = -box.yMax;
      first = false;
    }
    const Int64 bottom = -box.yMin;
    // The bottom is tested against the old top, and the top moves afterwards. With top -448 and
    // height 512, a yMax of 512 adds 64 to the height and sets top to -512, leaving the bottom at
    // 64.
    if (bottom > top + height) height = bottom - top;
    if (box.xMin < x) {
      width += x - box.xMin;
      x = box.xMin;
    }
    if (box.xMax > x + width) width = box.xMax - x;
    if (-box.yMax < top) {
      height += top + box.yMax;
      top = -box.yMax;
    }
  }
  const GlyphBounds result{static_cast<Int32>(x), static_cast<Int32>(top),
                           static_cast<Int32>(width), static_cast<Int32>(height)};
  if (width != 0 && height != 0) return result;
  if (mIsBoxFont) return GetBoxFontBounds(run, ox, oy);
  return result;
}

GlyphBounds FreeTypeFace::GetBoxFontBounds(GlyphRun run, Int32 origin_x,
                                           Int32 origin_y) const noexcept {
  const FT_Size_Metrics& m = mFace->size->metrics;
  GlyphBounds b;
  b.x = origin_x;
  // Here y grows downwards and the descender is normally negative: origin 1000, ascender 800 and
  // descender -200 give y 200 and height 1000. An empty run keeps the position with zero size.
  b.y = static_cast<Int32>(origin_y - m.ascender);
  if (!run.empty()) {
    b.width = run.back().x + run.back().advance;
    b.height = static_cast<Int32>(m.ascender - m.descender);
  }
  return b;
}

std::vector<FontSupport::ShapedGlyph> FreeTypeFace::LayoutBytes(StringRef bytes) {
  std::vector<FontSupport::ShapedGlyph> out;
  out.reserve(bytes.size());
  Int32 pen = 0;
  for (UInt32 i = 0; i < bytes.size(); ++i) {
    // Going through Byte keeps values from 128 up positive where char is signed.
    const UInt32 code = static_cast<Byte>(bytes[i]);
    const UInt32 glyph = GetRemappedCharIndex(code);
    LoadGlyph(glyph);
    const Int32 advance = static_cast<Int32>(mFace->glyph->advance.x);
    FontSupport::ShapedGlyph g;
    g.x = pen;
    g.y = 0;
    g.glyph = static_cast<Int32>(glyph);
    g.advance = advance;
    g.unicode = 0;
    g.count = 1;
    out.push_back(g);
    pen += advance;
  }
  return out;
}

}  // namespace zel::FT
