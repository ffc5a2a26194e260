/*
 * Reads and writes the geometry entries of a line annotation and draws its appearance.
 * RefreshAppearanceImpl takes the end points from L, moves them sideways by the leader lengths,
 * places the caption if one is shown, then draws the segment with its endings through
 * DrawLineEnding and the leader lines last. The caption comes first because its size decides
 * whether the segment is split around it, left whole, or replaced by arrows from outside. Each
 * part enlarges one box, which becomes the annotation rectangle at the end.
 */
#include "PDF/Annots/Line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "Common/Exception.h"
#include "PDF/Annots/AppearanceFrame.h"
#include "PDF/Annots/FreeText.h"
#include "PDF/Annots/PlainText.h"
#include "PDF/Annots/TextMeasure.h"
#include "PDF/Element.h"
#include "PDF/Font.h"
#include "PDF/GState.h"
#include "PDF/Image/AnnotStyleText.h"
#include "PDF/ColorSpace.h"
#include "SDF/SDFDoc.h"
#include "PDF/Annots/LineEnding.h"
#include "PDF/Annots/RefreshContext.h"
#include "PDF/Annots/Shapes.h"
#include "PDF/Render/ClipStack.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {
namespace Annots {

namespace {

using Common::Point;

// A missing, non-numeric or non-finite entry gives the fallback, so the leader lengths are finite
// whenever the fallback is.
double NumberOr(SDF::Obj* dict, const char* key, double fallback) {
  SDF::Obj* v = dict->FindObj(key);
  v = v ? v->Resolve() : nullptr;
  return v && v->IsNumber() && std::isfinite(v->GetNumber()) ? v->GetNumber() : fallback;
}


// One style attribute of the rich text into the caption style. A size of
// no points, and a line height that is no positive number, keep the values
// before; a line height that does not read stops the reading there, what
// came before it standing.
void ApplyStyleAttribute(const std::string& rc, size_t start, CaptionStyle& style) {
  // The style reader takes a 32-bit start position, so a larger one is refused before the cast
  // could cut it short.
  if (start > 0xFFFFFFFFu) return;
  // The reader works on copies filled with the present style. When it throws, the copies hold what
  // was read up to then, and the checks below decide what enters the style.
  std::string family = style.font_name;
  double size = style.font_size, line_height = style.line_height;
  ColorPt colour = style.color;
  ColorSpace space;
  try {
    ParseAnnotStyleText(rc, static_cast<UInt32>(start), family, size, colour, space, line_height);
  } catch (const std::logic_error&) {
  }
  style.font_name = family;
  if (size > 0) style.font_size = size;
  // A valid space shows that a colour was given; without one the former colour and its component
  // count stay together.
  if (space.IsValid()) style.color = colour, style.color_components = 3;
  if (line_height > 0 && std::isfinite(line_height)) style.line_height = line_height;
}

}  // namespace

namespace {

// A style attribute: "style=" followed by a quotation mark (the style
// reader takes the value up to the closing one).
bool IsStyleAttribute(const std::string& rc, size_t at) { return at + 6 < rc.size() && rc[at + 6] == '"'; }

}  // namespace

// Applies two attributes in order, the nearest before the first "<p" and then the next after it.
// The second reading starts from the result of the first, so the paragraph refines what the
// enclosing element set. Text without "<p" gives the defaults even if it holds a style. The offset
// of 7 skips style= and the quotation mark.
CaptionStyle CaptionStyleOf(const std::string& rc) {
  CaptionStyle style;
  const size_t p = rc.find("<p");
  if (p == std::string::npos) return style;
  size_t before = rc.rfind("style=", p);
  // Steps back over matches with no quotation mark. A match at position 0 ends the search, since
  // before - 1 would wrap round to the largest position and start again from the end.
  while (before != std::string::npos && !IsStyleAttribute(rc, before))
    before = before == 0 ? std::string::npos : rc.rfind("style=", before - 1);
  if (before != std::string::npos) ApplyStyleAttribute(rc, before + 7, style);
  size_t after = rc.find("style=", p);
  while (after != std::string::npos && !IsStyleAttribute(rc, after)) after = rc.find("style=", after + 1);
  if (after != std::string::npos) ApplyStyleAttribute(rc, after + 7, style);
  return style;
}

namespace {

// Null stands for a missing, free or non-array L alike, so callers only have to check the length.
SDF::Obj* LineArray(SDF::Obj* dict) {
  SDF::Obj* l = dict->FindObj("L");
  l = l && !l->IsFree() ? l->Resolve() : nullptr;
  return l && l->IsArray() ? l : nullptr;
}

// Unlike NumberOr there is no fallback: an entry that is not a number is reported as an error.
double NumberIn(SDF::Obj* array, UInt32 i) {
  SDF::Obj* v = array->GetAt(i);
  v = v && !v->IsFree() ? v->Resolve() : nullptr;
  if (!v || !v->IsNumber()) SDF::Obj::IllegalFunctionException(v, "GetNumber");
  return v->GetNumber();
}

void PutLine(SDF::Obj* dict, std::initializer_list<double> values) {
  auto* a = new SDF::Array();
  dict->Put("L", a);
  for (double v : values) a->PushBackNew<SDF::Number>(v);
}

}  // namespace

// The result (-1, -1) can also be a real point, so it is no proof that L is missing.
Common::Point Line::GetStartPoint() const {
  Check("GetStartPoint");
  SDF::Obj* l = LineArray(mp_obj);
  if (!l || l->Size() < 2) return Point{-1, -1};
  return Point{NumberIn(l, 0), NumberIn(l, 1)};
}

void Line::SetStartPoint(const Point& p) {
  Check("SetStartPoint");
  SDF::Obj* l = LineArray(mp_obj);
  if (l && l->Size() > 1) {
    l->Replace(0, SDF::MakeObj<SDF::Number>(p.x));
    l->Replace(1, SDF::MakeObj<SDF::Number>(p.y));
  } else {
    // The end point starts as (0, 0) here; a later SetEndPoint replaces it.
    PutLine(mp_obj, {p.x, p.y, 0, 0});
  }
  IncludePoint(p.x, p.y);
}

Common::Point Line::GetEndPoint() const {
  Check("GetEndPoint");
  SDF::Obj* l = LineArray(mp_obj);
  if (!l || l->Size() < 3)
    throw Common::Exception("false", __LINE__, "PDF/Annots/Line", "GetEndPoint",
                            "Line annotation does not have a correct L entry, which is required.",
                            Common::Exception::Code(0));
  return Point{NumberIn(l, 2), l->Size() >= 4 ? NumberIn(l, 3) : 0};
}

void Line::SetEndPoint(const Point& p) {
  Check("SetEndPoint");
  SDF::Obj* l = LineArray(mp_obj);
  if (!l || l->Size() <= 1) {
    // With no start point to keep, the line starts at (0, 0).
    PutLine(mp_obj, {0, 0, p.x, p.y});
  } else if (l->Size() >= 4) {
    l->Replace(2, SDF::MakeObj<SDF::Number>(p.x));
    l->Replace(3, SDF::MakeObj<SDF::Number>(p.y));
  } else {
    // Two or three entries: [10 20] with the point (30, 40) becomes [10 20 30 40]. The start
    // numbers are read as arguments, before PutLine replaces the array that l points to.
    PutLine(mp_obj, {NumberIn(l, 0), NumberIn(l, 1), p.x, p.y});
  }
  IncludePoint(p.x, p.y);
}

Int32 Line::GetStartStyle() const {
  Check("GetStartStyle");
  return LineEndingAt(*this, 0);
}

Int32 Line::GetEndStyle() const {
  Check("GetEndStyle");
  return LineEndingAt(*this, 1);
}

double Line::GetLeaderLineLength() const {
  Check("GetLeaderLineLength");
  return NumberOr(mp_obj, "LL", 0);
}

double Line::GetLeaderLineExtensionLength() const {
  Check("GetLeaderLineExtensionLength");
  return NumberOr(mp_obj, "LLE", 0);
}

double Line::GetLeaderLineOffset() const {
  Check("GetLeaderLineOffset");
  return NumberOr(mp_obj, "LLO", 0);
}

bool Line::GetShowCaption() const {
  Check("GetShowCaption");
  SDF::Obj* cap = mp_obj->FindObj("Cap");
  cap = cap ? cap->Resolve() : nullptr;
  return cap && cap->IsBool() && cap->GetBool();
}

// Inline is the default, so a missing CP, one that is not a name, and any name but Top all give 0.
Int32 Line::GetCaptionPosition() const {
  Check("GetCaptionPosition");
  SDF::Obj* cp = mp_obj->FindObj("CP");
  cp = cp ? cp->Resolve() : nullptr;
  return cp && cp->IsName() && std::string(cp->GetName()) == "Top" ? 1 : 0;
}

double Line::GetTextHOffset() const {
  Check("GetTextHOffset");
  SDF::Obj* co = mp_obj->FindObj("CO");
  co = co ? co->Resolve() : nullptr;
  return co && co->IsArray() && co->Size() >= 1 ? NumberIn(co, 0) : 0;
}

double Line::GetTextVOffset() const {
  Check("GetTextVOffset");
  SDF::Obj* co = mp_obj->FindObj("CO");
  co = co ? co->Resolve() : nullptr;
  return co && co->IsArray() && co->Size() >= 2 ? NumberIn(co, 1) : 0;
}

void Line::ChangeRectImpl(const Common::Rect& n_in) {
  // The old rectangle has to be read before the base class changes it, as both points are mapped
  // from it to the new one.
  const Common::Rect o = GetRect();
  Markup::ChangeRectImpl(n_in);
  Common::Rect n = n_in;
  n.Normalize();
  // The start goes first: if L is missing, this call creates four entries, which GetEndPoint below
  // then finds instead of throwing.
  SetStartPoint(MapPointBetweenRects(GetStartPoint(), o, n));
  SetEndPoint(MapPointBetweenRects(GetEndPoint(), o, n));
}

void Line::RefreshAppearanceImpl(RefreshContext& ctx) {
  if (!IsValid() || GetColorCompNum() == 0) return;
  Point s, e;
  try {
    s = GetStartPoint();
    e = GetEndPoint();
  } catch (const Common::Exception&) {
    return;  // no usable L: nothing to draw
  }
  const double len = std::hypot(e.x - s.x, e.y - s.y);
  // Written as a negated comparison so that NaN is refused too; without a length there is no
  // direction for the unit vector.
  if (!(len > 1e-9) || !std::isfinite(len)) return;
  const Point u = UnitVector(e.x - s.x, e.y - s.y);
  // The direction turned a quarter left: for a line running right, u = (1, 0) and n = (0, 1), so
  // positive offsets go up.
  const Point n{-u.y, u.x};
  double ll = GetLeaderLineLength(), llo = GetLeaderLineOffset(), lle = GetLeaderLineExtensionLength();
  // With a negative leader length, offset and extension change sign too, so all three point to the
  // same side of the line.
  if (ll < 0) llo = -llo, lle = -lle;
  Point s1 = s, e1 = e;
  if (std::fabs(ll) > 0.01 || std::fabs(llo) > 0.01) {
    // For a horizontal line with ll = 10 and llo = 5 the drawn segment lies 15 above the points of
    // L; with ll = -10 it lies 15 below.
    const double d = llo + ll;
    s1 = Point{s.x + d * n.x, s.y + d * n.y};
    e1 = Point{e.x + d * n.x, e.y + d * n.y};
  }
  const Int32 start_style = GetStartStyle(), end_style = GetEndStyle();
  const BorderStyle bs = GetBorderStyle();
  ShapeStyle style = ShapeStyleOf(*this, bs, false);
  style.stroke = true;
  const bool fill = style.fill;
  const double w = std::fabs(style.width);
  AppearanceFrame frame(*this, ctx);
  Common::Rect box(s1.x, s1.y, s1.x, s1.y);
  bool gap = false, arrows_outside = false;
  Point gap_start, gap_end;
  const bool caption = GetShowCaption();
  if (caption) {
    std::string text = GetContents().ConvertToUtf8();
    while (!text.empty() && text.back() == '\0') text.pop_back();
    CaptionStyle cs;
    SDF::Obj* rc = mp_obj->FindObj("RC");
    rc = rc ? rc->Resolve() : nullptr;
    if (rc && rc->IsString()) cs = CaptionStyleOf(rc->GetAsPDFText());
    const bool top = GetCaptionPosition() == 1;
    const double h = GetTextHOffset(), v = GetTextVOffset();
    SDF::SDFDoc* doc = frame.Target() ? frame.Target()->GetDoc() : mp_obj->GetDoc();
    FreeTextStyle fs;
    fs.font_name = cs.font_name;
    const Font font = StyleFont(*doc, fs);
    const UString utext{StringRef(text.c_str())};
    const TextLines lines(utext);
    double g = 0;
    const Common::Rect block = MeasureTextBlock(font, lines, &g, cs.font_size);
    const double tw = block.Width(), th = block.Height();
    // The fraction of the line at which centred text begins. A length of 200 and a text width of
    // 50 give 0.375, so the text runs from 75 to 125. It is negative when the text is longer than
    // the line.
    const double t = 0.5 * (len - tw) / len;
    const Point t0{s1.x + t * (e1.x - s1.x), s1.y + t * (e1.y - s1.y)};
    double b = 0;
    bool fits = false;
    // Distance of a top caption from the line. Offsets under 4 in size count as none, and 10 gives
    // 5.5 + 1.894 = 7.394. With no offset, a line of width 4 or more, or a text as long as the
    // line, adds twice the width: width 4 gives 9.894.
    auto top_distance = [&](double offset) {
      double off = std::fabs(offset) < 4 ? 0 : offset - 4.5;
      const double extra = off != 0 ? 1.894 : (tw >= len || w >= 4 ? 2 * w + 1.894 : 1.894);
      return off + extra;
    };
    if (top) {
      b = top_distance(v);
    } else {
      double b0 = -0.4 * g + v;
      // An inline caption fits when the room left beside it, less twice the horizontal offset, is
      // at least 26 line widths, and the line passes through the height of the block. With length
      // 200, text 50 and no offset, width 2 leaves 75 widths and can fit; width 6 leaves 25 and
      // cannot.
      fits = !(len <= tw || (len - tw - 2 * std::fabs(h)) / std::max(w, 1.0) < 26 || b0 > 0 || th + b0 < 0);
      if (!fits) {
        if (v != 0 || h != 0) {
          b = b0;
        } else {
          // Moves the text clear of the line, to the side the leaders extend to. Width 1, size 9
          // and no extension give 3.894, or -9.106 when ll is negative, where the text height must
          // be cleared as well.
          b = (ll < 0 ? -2 * w : 2 * w) + v + lle - (ll < 0 ? cs.font_size : 0) + 1.894;
          arrows_outside = start_style == end_style && (start_style == e_open_arrow || start_style == e_closed_arrow);
        }
      } else {
        const double excess = cs.line_height - cs.font_size;
        // Extra line height raises the text by half a unit per started unit, up to three, and
        // lowers it by half of what exceeds 3: an excess of 2.2 adds 1.5, an excess of 5 adds 1.5
        // - 1 = 0.5.
        if (excess > 0) {
          const double steps = std::min(3.0, std::ceil(excess));
          b0 += 0.5 * steps;
          if (excess > 3) b0 -= (excess - 3) / 2;
        }
        b = b0;
      }
    }
    const Point o{t0.x + b * n.x + h * u.x, t0.y + b * n.y + h * u.y};
    ElementBuilder& eb = frame.Builder();
    eb.Reset();
    frame.Write(eb.CreateGroupBegin());
    Element* begin = eb.CreateTextBegin(font, cs.font_size);
    GState* gs = begin->GetGState();
    gs->SetFillColorSpace(ColorSpaceForComponentCount(cs.color_components));
    gs->SetFillColor(cs.color);
    gs->SetLeading(1.2 * cs.font_size);
    ApplyOpacity(*gs);
    frame.Write(begin);
    if (!text.empty()) {
      Element* run = eb.CreateTextRun(reinterpret_cast<const Unicode*>(utext.GetBuffer()), font, utext.GetLength());
      // Turns the baseline to the line's direction from start to end, with o as the origin of the
      // text.
      run->SetTextMatrix(u.x, u.y, -u.y, u.x, o.x, o.y);
      Common::Rect rb;
      if (run->GetBBox(rb)) {
        rb.Normalize();
        if (std::isfinite(rb.x1) && std::isfinite(rb.y2)) box.Union(rb);
      }
      frame.Write(run);
    }
    frame.Write(eb.CreateTextEnd());
    frame.Write(eb.CreateGroupEnd());
    if (!top && fits && !text.empty() && t >= 0) {
      gap = true;
      // The far edge of the text, found by mirroring t0 about the middle. With ends 0 and 200,
      // text 50 and width 2, the gap runs from 73 to 127, one line width clear on either side.
      const Point t1{e1.x - (t0.x - s1.x), e1.y - (t0.y - s1.y)};
      gap_start = Point{t0.x - w * u.x + h * u.x, t0.y - w * u.y + h * u.y};
      gap_end = Point{t1.x + w * u.x + h * u.x, t1.y + w * u.y + h * u.y};
    }
  }
  if (arrows_outside) {
    // The arrow's tail starts 20 units beyond the end, so the head points inwards at it.
    box.Union(DrawLineEnding(frame, style, true, start_style, fill, Point{s1.x - 20 * u.x, s1.y - 20 * u.y}, s1, w));
    box.Union(DrawLineEnding(frame, style, true, end_style, fill, Point{e1.x + 20 * u.x, e1.y + 20 * u.y}, e1, w));
  } else if (gap) {
    box.Union(DrawLineEnding(frame, style, true, start_style, fill, gap_start, s1, w));
    box.Union(DrawLineEnding(frame, style, true, end_style, fill, gap_end, e1, w));
  } else {
    // Without a caption, closed and arrow endings sit a width inside the
    // ends (a segment of at least 2w), so that their stroke does not run
    // past the points.
    const Point ps = caption ? s1 : CalloutEndPoint(e_pull_along, start_style, e1, s1, w);
    const Point pe = caption ? e1 : CalloutEndPoint(e_pull_along, end_style, s1, e1, w);
    box.Union(DrawLineEnding(frame, style, true, end_style, fill, ps, pe, w));
    // The segment is already drawn by the call above, so this one adds only the start ending; the
    // points are swapped to make it face outwards.
    box.Union(DrawLineEnding(frame, style, false, start_style, fill, pe, ps, w));
  }
  if (std::fabs(ll) > 0.01 || std::fabs(lle) > 0.01) {
    PathData leaders;
    for (const Point& p : {s1, e1}) {
      // Each leader starts at the offset from the point of L and runs past the drawn line by the
      // extension. With ll = 10, llo = 5 and lle = 3 it goes from height 5 to 18, crossing the
      // line at 15.
      leaders.MoveTo(p.x - ll * n.x, p.y - ll * n.y);
      leaders.LineTo(p.x + lle * n.x, p.y + lle * n.y);
    }
    ShapeStyle ls = style;
    ls.fill = false;
    Element* el = frame.MakePath(leaders, ls);
    Common::Rect lb;
    if (AppearanceFrame::BoxOf(el, lb)) box.Union(lb);
    frame.Write(el);
  }
  // The box is complete only now, after caption, endings and leaders have all been added.
  SetAnnotBBox(box, frame.Target());
  frame.Finish();
}

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
