// Algorithms every element shares: character iteration, the Unicode text
// of a run, text metrics and bounding boxes.
#include <algorithm>
#include <cmath>

#include "Common/Exception.h"
#include "PDF/AnnotShared.h"
#include "PDF/Element.h"
#include "PDF/Font/FontImpl.h"
#include "PDF/GStateImpl.h"
#include "PDF/PathUtils.h"
#include "PDF/TextMeasure.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

// Packs the n bytes of one code into a number, high byte first. At least one byte must be
// readable, since even n of 0 or less reads b[0]; n above 4 uses just the first two.
Int32 DecodeCharCode(const Byte* b, Int32 n) noexcept {
  switch (n) {
    case 0:
    case 1:
      return b[0];
    case 2:
      return b[0] * 256 + b[1];
    case 3:
      return b[0] * 65536 + b[1] * 256 + b[2];
    case 4:
      // Four bytes are a UTF-16 surrogate pair. For D8 3D DE 00 the first half gives 0x3D * 1024 +
      // 0x10000 = 0x1F400, the second 0x200, together 0x1F600. The masks strip the surrogate marks
      // from the lead bytes.
      return ((((b[0] & 0x27) * 256 + b[1]) * 1024) + 0x10000) | ((b[2] & 0x23) * 256 + b[3]);
    default:
      return n < 0 ? b[0] : b[0] * 256 + b[1];
  }
}

namespace ElementAlgo {

CharCodeIterator MakeIterator(const double* positions, Int32 ndoubles, const Int32* lengths, const Byte* data,
                              Int32 data_size) {
  CharCodeIterator it;
  // Positions are x, y pairs, so ten doubles mean five codes.
  it.remaining = ndoubles / 2;
  it.position = positions;
  it.lengths = lengths;
  it.data = data;
  it.data_size = data_size;
  // The first code is loaded at once, so the iterator can be read before any increment. Without
  // positions or data it starts out exhausted.
  if (it.remaining > 0 && positions && data) it.Load();
  else it.remaining = 0;
  return it;
}

UString TextString(Element& e) {
  Font font = e.GetGState()->GetFont();
  UString out;
  out.Reserve(std::max<Int32>(e.GetTextDataSize(), 0));
  const CharCodeIterator end = e.GetCharIteratorEnd();
  for (CharCodeIterator it = e.GetCharIterator(); it != end; ++it) {
    // Tested inside the loop, so a run without characters gives an empty string even when the font
    // is invalid.
    if (!font.IsValid())
      throw Common::Exception("mp_impl", __LINE__, "PDF/Font", "MapToUnicode", "Bad font");
    // One code may map to several units, such as a ligature; the limit is ten.
    Unicode buf[10];
    const Int32 n = font.MapToUnicode(static_cast<UInt32>(it.char_code), buf, 10, true);
    for (Int32 i = 0; i < n; ++i) out.PushBack(buf[i]);
  }
  return out;
}

// Lays out one run from (x, y), writing a glyph origin pair per code and the end point after the
// last advance. `lengths` is filled only for Type 0 fonts, whose codes vary in byte count; for
// others it stays empty, meaning one byte each.
void MeasureText(GState& gs, const Byte* data, UInt32 size, double x, double y, double adj,
                 std::vector<double>& positions, std::vector<Int32>& lengths, TextMeasure& out) {
  positions.clear();
  lengths.clear();
  out.length = 0;
  out.consumed = 0;
  // The state's own handle when it is a value state: copying a handle takes
  // the document's resource lock, once per run.
  Font copy;
  GStateImpl* const own = gs.IsGStateImpl() ? static_cast<GStateImpl*>(&gs) : nullptr;
  if (!own) copy = gs.GetFont();
  const Font& font = own ? own->FontRef() : copy;
  // A value state's numbers are read without a virtual call: this runs
  // once for every text run.
  const double size_pt = own ? own->GStateImpl::GetFontSize() : gs.GetFontSize();
  const double cs = own ? own->GStateImpl::GetCharSpacing() : gs.GetCharSpacing();
  const double ws = own ? own->GStateImpl::GetWordSpacing() : gs.GetWordSpacing();
  const double th = (own ? own->GStateImpl::GetHorizontalScale() : gs.GetHorizontalScale()) / 100.0;
  const double rise = own ? own->GStateImpl::GetTextRise() : gs.GetTextRise();
  // With nothing to measure the run ends where it starts, and both lists stay empty.
  if (!font.IsValid() || !data) {
    out.end_x = x;
    out.end_y = y;
    return;
  }
  const Font::Type type = font.GetType();
  // Type 3 widths are in the font's own glyph space; others are in thousandths, so width 500 at
  // size 12 advances 6.
  const double scale = type == Font::e_Type3 ? size_pt * font.GetType3FontMatrix().m_a : size_pt * 0.001;
  const bool horizontal = font.IsHorizontalMode();
  if (adj != 0) {
    // A positive adjustment moves back against the writing direction: 100 at size 12 and full
    // scale shifts x by -1.2. Horizontal scaling does not touch vertical text.
    if (horizontal) x -= adj * 0.001 * size_pt * th;
    else y -= adj * 0.001 * size_pt;
  }
  if (type == Font::e_Type0) {
    positions.reserve(static_cast<size_t>(size) * 2);
    UInt32 pos = 0;
    while (pos < size) {
      UInt32 code = 0;
      const Int32 t = font.MapToCID(data + pos, size - pos, code);
      lengths.push_back(t);
      // Word spacing applies to the single-byte code 32 only; a two-byte code with value 32 gets
      // none.
      const double extra = (code == 32 && t == 1) ? ws : 0.0;
      if (horizontal) {
        // Spacing is added before horizontal scaling: width 500, size 10, spacing 0.5 and scale
        // 0.5 give (5 + 0.5) * 0.5 = 2.75.
        const double adv = (font.GetWidth(code) * scale + cs + extra) * th;
        positions.push_back(x);
        positions.push_back(y + rise);
        x += adv;
        out.length += adv;
      } else {
        double w1 = 0, vx = 0, vy = 0;
        font.GetVerticalAdvance(code, w1, vx, vy);
        const double adv = w1 * scale + cs + extra;
        // The position vector lies in glyph space, which horizontal scaling
        // narrows like the glyph itself. The rise lifts a column as it lifts
        // a line: it is part of the text rendering matrix in both modes.
        positions.push_back(x - scale * vx * th);
        positions.push_back(y - scale * vy + rise);
        y += adv;
        out.length += adv;
      }
      // Steps at least one byte, so a code that maps to no bytes cannot stall the loop.
      pos += static_cast<UInt32>(std::max(t, 1));
    }
    out.consumed = pos;
  } else {
    // One byte a code: the positions go straight into their place, and the
    // widths come from the font's table where it has one.
    positions.resize(static_cast<size_t>(size) * 2);
    double* position = positions.data();
    const double* widths = font.GetImpl()->WidthTable();
    double length = out.length;
    for (UInt32 i = 0; i < size; ++i) {
      const UInt32 code = data[i];
      // Without a table, each width is asked from the font.
      const double width = widths ? widths[code] : font.GetWidth(code);
      const double adv = (width * scale + cs + (code == 32 ? ws : 0.0)) * th;
      position[2 * static_cast<size_t>(i)] = x;
      position[2 * static_cast<size_t>(i) + 1] = y + rise;
      x += adv;
      length += adv;
    }
    out.length = length;
    out.consumed = size;
  }
  out.end_x = x;
  out.end_y = y;
}

void ComputeTextMetrics(GState& gs, const Byte* data, UInt32 size, double x, double y, double adj,
                        TextMetrics& out) {
  TextMeasure measure;
  // The vectors in `out` are filled directly, and MeasureText clears them first, so one
  // TextMetrics can serve run after run.
  MeasureText(gs, data, size, x, y, adj, out.positions, out.lengths, measure);
  out.end_x = measure.end_x;
  out.end_y = measure.end_y;
  out.length = measure.length;
  out.consumed = measure.consumed;
}

namespace {

// The bounds of `r` transformed by `m` (all four corners).
Common::Rect TransformBox(Common::Rect r, const Matrix2D& m) {
  double corners[8];
  return TransformRectBBox(r, m, corners);
}

// Missing or non-numeric entries count as 0.
double Num(SDF::Obj* o) { return o && o->IsNumber() ? o->GetNumber() : 0.0; }

}  // namespace

// Bounds of a path after `ctm`. Stroke width is added before the transform, so it scales with the
// matrix. False leaves `box` empty.
bool PathBBox(const Byte* types, Int32 ntypes, const double* pts, Int32 npts, bool stroked, GState& gs,
              const Matrix2D& ctm, Common::Rect& box) {
  box = Common::Rect();
  if (!types || ntypes <= 0 || npts < 0) return false;
  Common::Rect r;
  if (!CalcPathBBox(pts, static_cast<UInt32>(npts), types, static_cast<UInt32>(ntypes), r.x1, r.y1, r.x2, r.y2))
    return false;
  // A lone line segment has no join, so no miter can stick out.
  const bool move_line_only = ntypes == 2 && types[0] == 1 && types[1] == 2;
  if (stroked) {
    double w = gs.GetLineWidth();
    if (w > 0) {
      // Miter joins may reach past half the width, except on paths whose
      // edges are all horizontal or vertical.
      const double ml = gs.GetMiterLimit() * w;
      // Worst case for sharp corners: width 2 with miter limit 10 widens each side by 10 instead
      // of 1.
      if (gs.GetLineJoin() == 0 && !move_line_only && ml > w &&
          !IsRectilinearPath(pts, static_cast<UInt32>(npts), types, static_cast<UInt32>(ntypes)))
        w = ml;
      r.x1 -= w / 2;
      r.y1 -= w / 2;
      r.x2 += w / 2;
      r.y2 += w / 2;
    }
  }
  double corners[8];
  box = TransformRectBBox(r, ctm, corners);
  // A zero-width stroke still needs some extent, or a horizontal line would have a box without
  // height. It is padded after the transform, so scaling does not affect it.
  if (stroked && gs.GetLineWidth() <= 0) {
    box.x1 -= 0.001;
    box.y1 -= 0.001;
    box.x2 += 0.001;
    box.y2 += 0.001;
  }
  return true;
}

// Finds the box of the element after its CTM, by kind. Returns false when there is nothing to
// bound, such as text without characters or a form without BBox.
bool ComputeBBox(Element& e, Common::Rect& box) {
  box = Common::Rect();
  const Matrix2D ctm = e.GetCTM();
  switch (e.GetType()) {
    case Element::e_path:
      return PathBBox(e.GetPathTypes(), e.GetPathTypesCount(), e.GetPathPoints(), e.GetPathPointCount(),
                      e.IsStroked(), *e.GetGState(), ctm, box);
    case Element::e_text: {
      GState& gs = *e.GetGState();
      const double len = e.GetTextLength();
      CharCodeIterator it = e.GetCharIterator();
      if (it == e.GetCharIteratorEnd() || len == 0) return false;
      Font font = gs.GetFont();
      if (!font.IsValid()) return false;
      const double size = gs.GetFontSize();
      const double fx = it.x, fy = it.y;
      double lx = fx;
      // Ends at the origin of the last glyph, which the Type 3 branch needs to place its final
      // glyph box.
      for (CharCodeIterator k = it; k != e.GetCharIteratorEnd(); ++k) lx = k.x;
      Common::Rect r;
      const Matrix2D tm = e.GetTextMatrix();
      if (font.GetType() == Font::e_Type3) {
        Common::Rect fb = font.GetBBox();
        fb.Normalize();
        if (fb.Height() == 0 || fb.Width() == 0) return false;
        const Matrix2D fm = font.GetType3FontMatrix();
        Common::Rect g = TransformBox(fb, Matrix2D(fm.m_a * size, fm.m_b * size, fm.m_c * size, fm.m_d * size, 0, 0));
        // The box stretches from the glyph box at the first origin to the same box at the last
        // one, on the first glyph's baseline.
        r = Common::Rect(g.x1 + fx, g.y1 + fy, g.x2 + lx, g.y2 + fy);
        box = TransformBox(TransformBox(r, tm), ctm);
        return true;
      }
      double asc = font.GetAscent(), desc = font.GetDescent();
      if (std::fabs(asc - desc) < 1) asc = 950, desc = -350;
      r = Common::Rect(fx, fy + desc * size / 1000, fx + len, fy + asc * size / 1000);
      box = TransformBox(TransformBox(r, tm), ctm);
      const Int32 mode = gs.GetTextRenderMode();
      // These are the render modes that stroke the glyph outlines, so the pen adds to the box.
      if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
        const double w = gs.GetLineWidth();
        double d = 0.001;
        if (w > 0) {
          // Estimates how much the CTM enlarges the pen, which is needed because this box is
          // already transformed. A plain scale by 2 gives hypot(1.414, 1.414) = 2.
          const double s = std::hypot((ctm.m_a + ctm.m_b) * std::sqrt(0.5), (ctm.m_c + ctm.m_d) * std::sqrt(0.5));
          d = std::max(w, gs.GetLineJoin() == 0 ? gs.GetMiterLimit() * w : w) * 0.5 * s;
        }
        box.x1 -= d;
        box.y1 -= d;
        box.x2 += d;
        box.y2 += d;
      }
      return true;
    }
    case Element::e_image:
    case Element::e_inline_image:
      // An image fills the unit square, which the CTM maps to its place.
      box = TransformBox(Common::Rect(0, 0, 1, 1), ctm);
      return true;
    case Element::e_shading:
    case Element::e_form: {
      SDF::Obj* o = e.GetXObject();
      SDF::Obj* bb = o ? o->FindObj("BBox") : nullptr;
      if (!bb || !bb->IsArray() || bb->Size() <= 3) return false;
      Common::Rect r(Num(bb->GetAt(0)), Num(bb->GetAt(1)), Num(bb->GetAt(2)), Num(bb->GetAt(3)));
      // BBox corners may come in any order.
      r.Normalize();
      Matrix2D m;
      // The form's own Matrix, if readable, applies before the CTM.
      if (SDF::ReadMatrix(o->FindObj("Matrix"), m)) r = TransformBox(r, m);
      box = TransformBox(r, ctm);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ElementAlgo

void Element::SetTextData(const UString& text) {
  std::vector<UInt8> bytes;
  // The text is stored as UTF-16BE, two bytes per unit; empty text passes a size of 0.
  if (text.GetLength() > 0) AppendUTF16BE(text.GetBuffer(), static_cast<size_t>(text.GetLength()), bytes);
  SetTextData(bytes.data(), static_cast<Int32>(bytes.size()));
}

bool Element::AddsToClip() {
  const Type t = GetType();
  if (t == e_path) return IsClippingPath();
  if (t == e_text) {
    const Int32 m = GetGState()->GetTextRenderMode();
    return m == 4 || m == 6 || m == 7;
  }
  return false;
}

bool Element::IsPainted() {
  switch (GetType()) {
    case e_path:
      return IsStroked() || IsFilled();
    case e_text: {
      const Int32 m = GetGState()->GetTextRenderMode();
      // Mode 3 is invisible and mode 7 only clips, so neither leaves marks.
      return m != 3 && m != 7;
    }
    case e_image:
    case e_inline_image:
    case e_shading:
    case e_form:
      return true;
    default:
      return false;
  }
}

}  // namespace PDF
}  // namespace zel
