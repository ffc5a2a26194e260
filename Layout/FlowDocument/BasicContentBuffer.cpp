/*
 * Records drawing calls as a flat list of elements and transforms or replays that list later. Each
 * record is a header element followed by its operands, and a loop steps through the list by record
 * size. Path operands are offsets from the previous end point, so the move at the head of the list
 * places the whole content: Translate changes only that move, while scaling and mapping rewrite
 * the operands in place. Rectangles are turned into simple path records first, because the
 * in-place passes do not handle them.
 */
#include "Layout/FlowDocument/BasicContentBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/impl/ContentStream/BBoxFindingStream.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/TransformStack.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {
namespace {

constexpr const char* kSource = "Layout/FlowDocument/BasicContentBuffer";

// Rounds halves to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4. The negated
// comparison is also true for NaN, which therefore becomes INT32_MIN instead of reaching the
// undefined cast.
Int32 RoundEven(double v) noexcept {
  const double r = std::nearbyint(v);
  if (!(r >= -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<Int32>(r);
}

// A record size of 0 would keep the walking loops on the same record for ever, so it is refused.
UInt32 CheckedSize(const uStreamContent& r) {
  const UInt32 n = ElementSize(r);
  if (n == 0) throw LayoutAssertException("(num_els > 0)", __LINE__, kSource, "TransformElement", "num_els > 0");
  return n;
}

void ScalePair(uStreamContent& e, double sx, double sy) noexcept {
  e.SetPair(RoundEven(e.I0() * sx), RoundEven(e.I1() * sy));
}

// Applied to arcs in mirrored content: the types trade places in pairs, 1 with 2 and 3 with 4, so
// mirroring twice restores the type.
Int32 SwappedArcType(Int32 t) noexcept {
  switch (t) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return t;
  }
}

// Needs a gradient record, whose element 3 holds the kind. For kinds other than kRadial, elements
// 1 and 2 are a corner and a size.
bool IsPointGradient(const uStreamContent* r) noexcept { return r[3].I0() == Gradient::kRadial; }

}  // namespace

iBasicContentBuffer::~iBasicContentBuffer() = default;

// The list must start with a move, as Translate adds its shift to element 1 of that move.
BasicContentBuffer::BasicContentBuffer() : m_impl(std::make_unique<ContentBufferSink>()) {
  m_impl->MoveRelative(0, 0);
}
// Leaves m_impl null. Replay and SavedStream accept that, but the recording calls need a sink,
// which Clear or Swap can supply.
BasicContentBuffer::BasicContentBuffer(Empty) noexcept {}
BasicContentBuffer::~BasicContentBuffer() = default;

// Notes the list length after a line, curve, arc, rectangle or close. Moves, colours and other
// state calls do not come here and leave the count alone.
void BasicContentBuffer::Drawn() noexcept { m_drawn_count = m_impl->GetElementCount(); }

void BasicContentBuffer::MoveRelative(Int32 dx, Int32 dy) { m_impl->MoveRelative(dx, dy); }
void BasicContentBuffer::LineRelative(Int32 dx, Int32 dy) {
  m_impl->LineRelative(dx, dy);
  Drawn();
}
void BasicContentBuffer::CurveRelative(const CurveRecord& c) {
  m_impl->CurveRelative(c);
  Drawn();
}
void BasicContentBuffer::QuadCurveRelative(const QuadCurveRecord& c) {
  m_impl->QuadCurveRelative(c);
  Drawn();
}
void BasicContentBuffer::ArcRelative(const ArcRecord& a) {
  m_impl->ArcRelative(a);
  Drawn();
}
void BasicContentBuffer::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  m_impl->Rect(x, y, w, h);
  Drawn();
}
void BasicContentBuffer::ClosePath() {
  m_impl->ClosePath();
  Drawn();
}
// Replays into this object and not into m_impl, so that the drawing calls also update the drawn
// count.
void BasicContentBuffer::AddPathElements(ElementListView list) { ReplayPathElements(list, *this); }
void BasicContentBuffer::SetLineWidth(Int32 width) { m_impl->SetLineWidth(width); }
void BasicContentBuffer::SetStrokeGradient(const Gradient& g) { m_impl->SetStrokeGradient(g); }
void BasicContentBuffer::SetStrokeColor(UInt32 argb) { m_impl->SetStrokeColor(argb); }
void BasicContentBuffer::SetFillColor(UInt32 argb) { m_impl->SetFillColor(argb); }
void BasicContentBuffer::SetFillGradient(const Gradient& g) { m_impl->SetFillGradient(g); }
void BasicContentBuffer::SetLineStartCap(Int32 cap) { m_impl->SetLineStartCap(cap); }
void BasicContentBuffer::SetLineEndCap(Int32 cap) { m_impl->SetLineEndCap(cap); }
void BasicContentBuffer::SetLineJoin(Int32 join) { m_impl->SetLineJoin(join); }
void BasicContentBuffer::SetMiterLimit(double limit) { m_impl->SetMiterLimit(limit); }
void BasicContentBuffer::SetDashPattern(const DashPattern& p) { m_impl->SetDashPattern(p); }
void BasicContentBuffer::SetWindingRule(Int32 rule) { m_impl->SetWindingRule(rule); }
void BasicContentBuffer::SetBlendMode(Int32 blend) { m_impl->SetBlendMode(blend); }
void BasicContentBuffer::OnTextSignal(TextView text) { m_impl->OnTextSignal(text); }
void BasicContentBuffer::BeginStructure(TextView marker) { m_impl->BeginStructure(marker); }
void BasicContentBuffer::EndStructure(TextView marker) { m_impl->EndStructure(marker); }
void BasicContentBuffer::SetTextState(const TextStateRecord& s) { m_impl->SetTextState(s); }
void BasicContentBuffer::SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* object) {
  m_impl->SetFont(font, metrics, object);
}
void BasicContentBuffer::ShowGlyphs(const GlyphRunView& run) { m_impl->ShowGlyphs(run); }
void BasicContentBuffer::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  m_impl->OnBoundingBox(x, y, w, h, kind);
}
void BasicContentBuffer::OnImage(const ImageRecord& image) { m_impl->OnImage(image); }
void BasicContentBuffer::OnRefPosition(Int32 value) { m_impl->OnRefPosition(value); }
void BasicContentBuffer::AddBasicElements(ElementListView list) { ReplayBasicElements(list, *this); }

BasicContentBuffer::Box BasicContentBuffer::BoundingBox() const {
  BBoxFindingStream finder;
  Replay(finder);
  const BBoxFindingStream::Box& b = finder.GetBox();
  return Box{b.x, b.y, b.w, b.h};
}

void BasicContentBuffer::Translate(Int32 dx, Int32 dy) {
  ElementStream& s = m_impl->SavedStream(false);
  if (s.empty() || s[0].ElementType() != eMoveRelative) {
    throw LayoutAssertException("(m_impl->SavedStream()[0].m_op_and_int.m_element_type == eMoveRelative)", __LINE__,
                                kSource, "Translate",
                                "m_impl->SavedStream()[0].m_op_and_int.m_element_type == eMoveRelative");
  }
  // With a first move of (10, 20), Translate(5, -3) makes it (15, 17); a following line of (100,
  // 0) keeps its offset and moves along.
  s[1].SetPair(s[1].I0() + dx, s[1].I1() + dy);
}

namespace {

// The record size, checked against what is left of its range.
UInt32 RecordSize(const uStreamContent* r, UInt32 left) {
  const UInt32 n = CheckedSize(*r);
  if (n > left) throw LayoutAssertException("(i + num_els <= els.size())", __LINE__, kSource, "TransformElement",
                                            "i + num_els <= els.size()");
  return n;
}

// The path of a named-clip record of `n` elements: its first element and
// its count, bounded by the record.
uStreamContent* ClipPath(uStreamContent* r, UInt32 n, UInt32& count) {
  const UInt32 text = TextElements(r[1].U0());
  count = r[1].U1();
  // The record is a header, the name length with the path count, the name and then the path.
  // Testing each part before subtracting it keeps the unsigned differences from wrapping: with n
  // 10 and a name of 2 elements, 6 remain for the path.
  if (n < 2 || text > n - 2 || count > n - 2 - text) {
    throw LayoutAssertException("(path_els <= num_els)", __LINE__, kSource, "TransformElement", "path_els <= num_els");
  }
  return r + 2 + text;
}

bool HasRects(const uStreamContent* s, UInt32 count) {
  for (UInt32 i = 0; i < count;) {
    const UInt32 n = RecordSize(s + i, count - i);
    if (s[i].ElementType() == eRect) return true;
    if (s[i].ElementType() == eNamedClip) {
      UInt32 m = 0;
      const uStreamContent* path = ClipPath(const_cast<uStreamContent*>(s + i), n, m);
      if (HasRects(path, m)) return true;
    }
    i += n;
  }
  return false;
}

// Records the range into `out` with every Rect replaced by its seven calls.
void CopyExpanded(const uStreamContent* s, UInt32 count, ContentBufferSink& out) {
  for (UInt32 i = 0; i < count;) {
    const UInt32 n = RecordSize(s + i, count - i);
    const uStreamContent* r = s + i;
    if (r->ElementType() == eRect) {
      // The qualified call takes the base class's Rect, which issues simple path calls; a plain
      // call would record one Rect again.
      out.iPathContentHandler::Rect(r[1].I0(), r[1].I1(), r[2].I0(), r[2].I1());
    } else if (r->ElementType() == eNamedClip) {
      UInt32 m = 0;
      const uStreamContent* path = ClipPath(const_cast<uStreamContent*>(r), n, m);
      // Expansion changes the number of path elements, so the clip path is built apart and pushed
      // with its new length.
      ContentBufferSink expanded;
      CopyExpanded(path, m, expanded);
      out.PushNamedClip(TextView(reinterpret_cast<const char*>(r[2].Bytes()), r[1].U0()), expanded.View());
    } else {
      out.AddElements(MakeListView(r, n));
    }
    i += n;
  }
}

void ScaleRange(uStreamContent* s, UInt32 count, double sx, double sy, bool swap_arcs, bool scale_radii) {
  // Radii and sizes must not turn negative in a mirror, so they take the absolute factors while
  // offsets keep the sign.
  const double ax = std::fabs(sx), ay = std::fabs(sy);
  for (UInt32 i = 0; i < count;) {
    uStreamContent* r = s + i;
    const UInt32 n = RecordSize(r, count - i);
    switch (r->ElementType()) {
      case eMoveRelative:
      case eLineRelative: ScalePair(r[1], sx, sy); break;
      case eCurveRelative:
        ScalePair(r[1], sx, sy);
        ScalePair(r[2], sx, sy);
        ScalePair(r[3], sx, sy);
        break;
      case eQuadCurveRelative:
        ScalePair(r[1], sx, sy);
        ScalePair(r[2], sx, sy);
        break;
      case eArcRelative:
        ScalePair(r[2], sx, sy);
        if (scale_radii) ScalePair(r[1], ax, ay);
        if (swap_arcs) r[0].SetPair(eArcRelative, SwappedArcType(r->HeaderInt()));
        break;
      case eBoundingBox: ScalePair(r[1], sx, sy); break;
      case eGradientFill:
      case eGradientStroke:
        if (IsPointGradient(r)) {
          ScalePair(r[1], sx, sy);
          ScalePair(r[2], sx, sy);
        } else {
          // The centre is scaled and the corner derived from it, because a mirror turns the old
          // corner into the opposite one. With x 10, w 20 and sx -1, the centre 20 goes to -20 and
          // the corner to -30, so 10..30 becomes -30..-10.
          const Int32 w = r[2].I0(), h = r[2].I1();
          const Int32 cx = RoundEven((r[1].I0() + w / 2) * sx), cy = RoundEven((r[1].I1() + h / 2) * sy);
          const Int32 nw = RoundEven(w * ax), nh = RoundEven(h * ay);
          r[1].SetPair(cx - nw / 2, cy - nh / 2);
          r[2].SetPair(nw, nh);
        }
        break;
      case eNamedClip: {
        UInt32 m = 0;
        uStreamContent* path = ClipPath(r, n, m);
        ScaleRange(path, m, sx, sy, swap_arcs, scale_radii);
        break;
      }
      // A Rect lands here and would stay unscaled, so ExpandRects has to run first.
      default: break;
    }
    i += n;
  }
}

Int32 ClampToInt32(double v) noexcept {
  if (!(v >= -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<Int32>(v);
}

// Pass 1: every point of the range, starting at the absolute point
// (px, py), replaced by its mapped absolute point. A clip path starts at
// the point where its record stands and does not move it.
void MapToAbsolute(uStreamContent* s, UInt32 count, const LinearTransformRecord& map, double px, double py) {
  // The point (bx + dx, by + dy) mapped; bx and by are whole numbers.
  auto store = [&](uStreamContent& e, double bx, double by, Int32 dx, Int32 dy) {
    Int32 x = ClampToInt32(bx), y = ClampToInt32(by);
    TransformPoint(x, y, dx, dy, map);
    e.SetPair(x, y);
  };
  for (UInt32 i = 0; i < count;) {
    uStreamContent* r = s + i;
    const UInt32 n = RecordSize(r, count - i);
    switch (r->ElementType()) {
      case eMoveRelative:
      case eLineRelative: {
        // The end point is worked out before store overwrites the operand, and stays unmapped,
        // because the next record's offsets are unmapped too. Doubles hold sums that would
        // overflow an Int32.
        const double ex = px + r[1].I0(), ey = py + r[1].I1();
        store(r[1], px, py, r[1].I0(), r[1].I1());
        px = ex;
        py = ey;
        break;
      }
      case eCurveRelative: {
        // Both control points and the end point count from the curve's start, so px and py move
        // only after all three are stored.
        const double ex = px + r[3].I0(), ey = py + r[3].I1();
        store(r[1], px, py, r[1].I0(), r[1].I1());
        store(r[2], px, py, r[2].I0(), r[2].I1());
        store(r[3], px, py, r[3].I0(), r[3].I1());
        px = ex;
        py = ey;
        break;
      }
      case eQuadCurveRelative: {
        const double ex = px + r[2].I0(), ey = py + r[2].I1();
        store(r[1], px, py, r[1].I0(), r[1].I1());
        store(r[2], px, py, r[2].I0(), r[2].I1());
        px = ex;
        py = ey;
        break;
      }
      case eArcRelative: {
        const double ex = px + r[2].I0(), ey = py + r[2].I1();
        store(r[2], px, py, r[2].I0(), r[2].I1());
        px = ex;
        py = ey;
        // Radii take the sizes of the scale factors only; the turn goes into the arc's own angle,
        // and a mirroring map swaps the arc type.
        ScalePair(r[1], std::fabs(map.sx), std::fabs(map.sy));
        r[3].SetF64(r[3].F64() + map.angle);
        if (map.mirrored != 0) r[0].SetPair(eArcRelative, SwappedArcType(r->HeaderInt()));
        break;
      }
      case eBoundingBox: store(r[1], px, py, r[1].I0(), r[1].I1()); break;
      case eGradientFill:
      case eGradientStroke:
        if (IsPointGradient(r)) {
          store(r[1], px, py, r[1].I0(), r[1].I1());
          ScalePair(r[2], map.sx, map.sy);
        } else {
          const Int32 w = r[2].I0(), h = r[2].I1();
          store(r[1], px + w / 2, py + h / 2, r[1].I0(), r[1].I1());  // the centre, for pass 2
          r[2].SetPair(RoundEven(w * std::fabs(map.sx)), RoundEven(h * std::fabs(map.sy)));
        }
        break;
      case eNamedClip: {
        UInt32 m = 0;
        uStreamContent* path = ClipPath(r, n, m);
        MapToAbsolute(path, m, map, px, py);
        break;
      }
      default: break;
    }
    i += n;
  }
}

// Pass 2: back to offsets from the previous mapped end point, starting
// from the mapped point (qx, qy).
void MapToRelative(uStreamContent* s, UInt32 count, Int64 qx, Int64 qy) {
  auto relative = [&](uStreamContent& e) { e.SetPair(static_cast<Int32>(e.I0() - qx), static_cast<Int32>(e.I1() - qy)); };
  for (UInt32 i = 0; i < count;) {
    uStreamContent* r = s + i;
    const UInt32 n = RecordSize(r, count - i);
    switch (r->ElementType()) {
      case eMoveRelative:
      case eLineRelative: {
        // The mapped end point is saved before it is turned into an offset, as the next record is
        // measured from it.
        const Int64 ex = r[1].I0(), ey = r[1].I1();
        relative(r[1]);
        qx = ex;
        qy = ey;
        break;
      }
      case eCurveRelative: {
        const Int64 ex = r[3].I0(), ey = r[3].I1();
        relative(r[1]);
        relative(r[2]);
        relative(r[3]);
        qx = ex;
        qy = ey;
        break;
      }
      case eQuadCurveRelative: {
        const Int64 ex = r[2].I0(), ey = r[2].I1();
        relative(r[1]);
        relative(r[2]);
        qx = ex;
        qy = ey;
        break;
      }
      case eArcRelative: {
        const Int64 ex = r[2].I0(), ey = r[2].I1();
        relative(r[2]);
        qx = ex;
        qy = ey;
        break;
      }
      case eBoundingBox: relative(r[1]); break;
      case eGradientFill:
      case eGradientStroke:
        relative(r[1]);
        // Pass 1 left the centre here, so half of the new size comes off: a centre offset of (25,
        // 12) with size (20, 8) gives the corner (15, 8).
        if (!IsPointGradient(r)) r[1].SetPair(r[1].I0() - r[2].I0() / 2, r[1].I1() - r[2].I1() / 2);
        break;
      case eNamedClip: {
        UInt32 m = 0;
        uStreamContent* path = ClipPath(r, n, m);
        MapToRelative(path, m, qx, qy);
        break;
      }
      default: break;
    }
    i += n;
  }
}

}  // namespace

// Rewrites the list only when it holds a rectangle, since a turned rectangle cannot be kept as
// position and size. The new sink is filled from the old list before it takes its place; element
// counts differ afterwards, so the drawn count is set to the whole list.
void BasicContentBuffer::ExpandRects() {
  const ElementStream& s = m_impl->SavedStream(false);
  if (!HasRects(s.data(), static_cast<UInt32>(s.size()))) return;
  auto fresh = std::make_unique<ContentBufferSink>();
  CopyExpanded(s.data(), static_cast<UInt32>(s.size()), *fresh);
  m_impl = std::move(fresh);
  m_drawn_count = m_impl->GetElementCount();
}

void BasicContentBuffer::ScaleRecords(double sx, double sy, bool swap_arcs, bool scale_radii) {
  ExpandRects();
  // Fetched after ExpandRects, which may replace the sink and with it the list.
  ElementStream& s = m_impl->SavedStream(false);
  ScaleRange(s.data(), static_cast<UInt32>(s.size()), sx, sy, swap_arcs, scale_radii);
}

void BasicContentBuffer::MapRecords(const Common::Matrix2D& m) {
  ExpandRects();
  const LinearTransformRecord map = SetLinearTransform(m.m_a, m.m_b, m.m_c, m.m_d);
  ElementStream& s = m_impl->SavedStream(false);
  // Both passes start from (0, 0), which a linear map leaves in place. Mapping absolute points and
  // then taking differences keeps the rounding of one record from adding up along the path.
  MapToAbsolute(s.data(), static_cast<UInt32>(s.size()), map, 0, 0);
  MapToRelative(s.data(), static_cast<UInt32>(s.size()), 0, 0);
}

// Mirrors across the line y = a by moving it to 0, negating y and moving back: with a 100, y 130
// goes to 30, -30 and 70. Radii stay, as the factor's size is 1.
void BasicContentBuffer::MirrorY(Int32 a) {
  Translate(0, -a);
  ScaleRecords(1, -1, true, false);
  Translate(0, a);
}

void BasicContentBuffer::MirrorX(Int32 a) {
  Translate(-a, 0);
  ScaleRecords(-1, 1, true, false);
  Translate(a, 0);
}

// Keeps the line y = a fixed: with a 100 and factor 2, y 120 goes to 20, 40 and 140.
void BasicContentBuffer::ScaleY(Int32 a, double factor) {
  Translate(0, -a);
  ScaleRecords(1, factor, false, true);
  Translate(0, a);
}

void BasicContentBuffer::ScaleX(Int32 a, double factor) {
  Translate(-a, 0);
  ScaleRecords(factor, 1, false, true);
  Translate(a, 0);
}

void BasicContentBuffer::Scale(Int32 cx, Int32 cy, double factor) { ScaleXY(cx, cy, factor, factor); }

void BasicContentBuffer::ScaleXY(Int32 cx, Int32 cy, double fx, double fy) {
  Translate(-cx, -cy);
  ScaleRecords(fx, fy, false, true);
  Translate(cx, cy);
}

void BasicContentBuffer::Rotate(Int32 cx, Int32 cy, double angle) {
  Translate(-cx, -cy);
  MapRecords(Common::Matrix2D::RotationRadians(-angle));
  Translate(cx, cy);
}

// The linear part is applied first and the shift added to the result, so the shift itself is not
// scaled or turned; it is rounded to whole units, 10.5 giving 10.
void BasicContentBuffer::Transform(const Common::Matrix2D& matrix) {
  MapRecords(Common::Matrix2D(matrix.m_a, matrix.m_b, matrix.m_c, matrix.m_d, 0, 0));
  Translate(RoundEven(matrix.m_h), RoundEven(matrix.m_v));
}

void BasicContentBuffer::Replay(iBasicContentHandler& handler) const {
  if (m_impl) handler.AddBasicElements(m_impl->View());
}

void BasicContentBuffer::Replay(iContentHandler& handler) const {
  if (!m_impl) return;
  // Lists with clip records go through AddElements; the flag saves a search of the list for them.
  if (m_has_clips) handler.AddElements(m_impl->View());
  else handler.AddBasicElements(m_impl->View());
}

void BasicContentBuffer::PushNamedClip(TextView name, ElementListView path) {
  m_impl->PushNamedClip(name, path);
  m_has_clips = true;
}

void BasicContentBuffer::PopClip(TextView name) {
  m_impl->PopClip(name);
  m_has_clips = true;
}

// Also gives a sink to a buffer that has none. The opening move is recorded after the list is
// emptied, so that it stands first, where Translate looks for it.
void BasicContentBuffer::Clear() {
  if (!m_impl) m_impl = std::make_unique<ContentBufferSink>();
  m_impl->SavedStream(false).Clear();
  m_drawn_count = 0;
  m_has_clips = false;
  m_impl->MoveRelative(0, 0);
}

// The drawn count and the clip flag describe the list in m_impl, so the three change hands
// together.
void BasicContentBuffer::Swap(BasicContentBuffer& other) noexcept {
  std::swap(m_impl, other.m_impl);
  std::swap(m_drawn_count, other.m_drawn_count);
  std::swap(m_has_clips, other.m_has_clips);
}

ElementListView BasicContentBuffer::SavedStream() const { return m_impl ? m_impl->View() : ElementListView{}; }

}  // namespace Layout
}  // namespace zel
