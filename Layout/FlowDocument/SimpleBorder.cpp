/*
 * Turns a border's style, thickness, colour and gradient into drawing calls, and holds the rules
 * for comparing, copying and writing borders. Functions keyed by the style number give the count
 * of parallel lines and the offset, thickness and dashes of each. DrawEdge moves the pen to the
 * extended start and StrokeLine sets up the stroke and draws one line; the pen is then brought to
 * the edge's plain end, so edges can follow one another. The free functions reach any border
 * through its getters and setters, while SimpleBorder stores the values and owns its gradient.
 */
#include "Layout/FlowDocument/SimpleBorder.h"

#include <cstdint>

#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"

namespace zel {
namespace Layout {
namespace {

// SetProperty and SerializeBorder share these numbers, so a change to one affects both reading and
// writing.
constexpr PropertyKey kKeyStyle = 3;
constexpr PropertyKey kKeyColor = 23;
constexpr PropertyKey kKeyThickness = 102;
constexpr PropertyKey kKeyOffset = 103;
constexpr PropertyKey kKeyGradientColor = 104;

// Indexed by style, 0 to 17. ComparePrecedence multiplies the thickness by the entry: style 2 at
// thickness 4 weighs 40 and wins over style 0 at thickness 30.
constexpr UInt32 kStyleWeights[18] = {1, 3, 10, 1, 1, 1, 8, 9, 1, 1, 11, 12, 13, 14, 15, 16, 1, 1};

// r(t * f) of the line table, computed in doubles.
Int32 R(Int32 t, double f) noexcept { return RoundToInt32(static_cast<double>(t) * f); }
// k * t held in range: a stored thickness may be any 32-bit value.
Int32 K(Int64 k, Int32 t) noexcept {
  // The product is formed in 64 bits and then clamped: 3 times 1000000000 gives 2147483647 instead
  // of overflowing.
  const Int64 v = k * t;
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<Int32>(v));
}

}  // namespace

Int32 BorderLineCount(Int32 style) noexcept {
  switch (style) {
    case 1: case 8: case 10: case 11: case 13: case 14: return 2;
    case 2: case 12: case 15: return 3;
    default: return 1;
  }
}

Int32 BorderLineOffset(Int32 style, Int32 t, Int32 line) noexcept {
  if (line < 0 || line >= BorderLineCount(style)) return 0;
  switch (style) {
    case 1: return line == 0 ? t : K(-1, t);
    case 2: return line == 0 ? K(2, t) : (line == 1 ? 0 : K(-2, t));
    case 8: return line == 0 ? t / 2 : K(-1, t / 2);
    case 10: return line == 0 ? R(t, 5.0 / 8) : R(t, -1.0 / 4);
    case 11: return line == 0 ? R(t, 1.0 / 4) : R(t, -5.0 / 8);
    case 12: return line == 0 ? R(t, 7.0 / 8) : (line == 1 ? 0 : R(t, -7.0 / 8));
    case 13: return line == 0 ? R(t, 3.0 / 4) : R(t, -1.0 / 2);
    case 14: return line == 0 ? R(t, 1.0 / 2) : R(t, -3.0 / 4);
    case 15: return line == 0 ? R(t, 5.0 / 4) : (line == 1 ? 0 : R(t, -5.0 / 4));
    default: return 0;
  }
}

Int32 BorderLineThickness(Int32 style, Int32 t, Int32 line) noexcept {
  switch (style) {
    case 10: case 12: return line == 1 ? t : R(t, 0.25);
    case 11: return line == 0 ? t : R(t, 0.25);
    case 13: case 15: return line == 1 ? t : R(t, 0.5);
    case 14: return line == 0 ? t : R(t, 0.5);
    default: return t;
  }
}

// Answers how many entries of b were filled, 0 for a line without dashes. Style 7 fills six, so b
// needs room for that many.
UInt32 BorderDashArray(Int32 style, Int32 u, Int32 line, Int32* b) noexcept {
  switch (style) {
    case 3: b[0] = u; return 1;
    case 4: b[0] = K(3, u); return 1;
    case 5: b[0] = K(2, u); return 1;
    case 6: b[0] = K(9, u); b[1] = b[2] = b[3] = K(3, u); return 4;
    case 7: b[0] = K(9, u); b[1] = b[2] = b[3] = b[4] = b[5] = K(3, u); return 6;
    case 8:
      if (line == 0) {
        b[0] = K(10, u); b[1] = K(2, u); b[2] = K(4, u); b[3] = K(2, u);
      } else {
        b[0] = K(11, u); b[1] = u; b[2] = K(5, u); b[3] = u;
      }
      return 4;
    case 9: b[0] = K(4, u); b[1] = u; return 2;
    default: return 0;
  }
}

Int32 BorderDrawnWidth(Int32 style, Int32 t) noexcept {
  switch (style) {
    case 1: case 15: return K(3, t);
    case 2: return K(5, t);
    case 10: case 11: return R(t, 1.5);
    case 12: case 13: case 14: return K(2, t);
    default: return t;
  }
}

UInt32 BorderStyleWeight(Int32 style) noexcept {
  return style >= 0 && style < 18 ? kStyleWeights[style] : 1;
}

// Halves each colour byte but moves the alpha halfway to 255, so an opaque colour stays opaque:
// 0xFF804020 becomes 0xFF402010.
UInt32 DarkenedBorderColor(UInt32 c) noexcept {
  auto half = [](UInt32 v, double base) {
    const Int32 r = RoundToInt32(base + v * 0.5);
    return static_cast<UInt32>(r < 0 ? 0 : (r > 255 ? 255 : r));
  };
  return (half(c >> 24, 127.5) << 24) | (half((c >> 16) & 0xFF, 0) << 16) |
         (half((c >> 8) & 0xFF, 0) << 8) | half(c & 0xFF, 0);
}

void CopyBorder(iBorder& to, const iBorder& other) {
  to.SetThickness(other.GetThickness());
  to.SetOffset(other.GetOffset());
  to.SetColor(other.GetColor());
  to.SetGradient(other.GetGradient());
  to.SetStyle(other.GetStyle());
}

// Offsets are not compared, and gradients count only when both borders have one.
bool BordersEqual(const iBorder& a, const iBorder& other) {
  const Gradient* ga = a.GetGradient();
  const Gradient* gb = other.GetGradient();
  if (ga != nullptr && gb != nullptr && ga != gb && !ga->SameColors(*gb)) return false;
  return a.GetColor() == other.GetColor() && a.GetThickness() == other.GetThickness() &&
         a.GetStyle() == other.GetStyle();
}

void SerializeBorder(const iBorder& b, iTreeSerializer& out, UInt32 flags) {
  const bool all = (flags & 1u) != 0;
  if (b.GetThickness() != 0 || all) out.PutInt32(Int32{kKeyThickness}, b.GetThickness());
  if (b.GetOffset() != 0 || all) out.PutInt32(Int32{kKeyOffset}, b.GetOffset());
  if (b.GetColor() != 0 || all) out.PutUInt32(Int32{kKeyColor}, b.GetColor());
  if (const Gradient* g = b.GetGradient()) {
    out.StartObject(Int32{kKeyGradientColor});
    g->Serialize(out);
    out.EndObject();
  } else if (all) {
    out.PutNull(Int32{kKeyGradientColor});
  }
  if (b.GetStyle() != 0 || all) out.PutInt32(Int32{kKeyStyle}, b.GetStyle());
}

// Styles 16 and 17 darken opposite pairs of sides: 16 takes sides 2 and 3, 17 takes sides 0 and 1.
UInt32 SimpleBorder::GetEdgeColor(UInt8 side) const {
  if ((m_style == 17 && side <= 1) || (m_style == 16 && (side == 2 || side == 3)))
    return DarkenedBorderColor(m_color);
  return m_color;
}

SimpleBorder& SimpleBorder::CopyFrom(const iBorder& other) {
  if (&other != this) CopyBorder(*this, other);
  return *this;
}

Int32 DrawnWidth(const iBorder& border) { return BorderDrawnWidth(border.GetStyle(), border.GetThickness()); }

// Answers 0 when a wins, 1 when b wins and 2 for a tie. The greater weight wins; a weight of zero
// counts as 1, so a border without thickness can tie with a thin one and leave the choice to the
// colours.
Int32 ComparePrecedence(const iBorder& a, const iBorder& b) {
  UInt32 wa = static_cast<UInt32>(a.GetThickness()) * BorderStyleWeight(a.GetStyle());
  UInt32 wb = static_cast<UInt32>(b.GetThickness()) * BorderStyleWeight(b.GetStyle());
  if (wa == 0) wa = 1;
  if (wb == 0) wb = 1;
  if (wa != wb) return wa > wb ? 0 : 1;
  const UInt32 ca = a.GetColor();
  const UInt32 cb = b.GetColor();
  const Int32 ra = (ca >> 16) & 0xFF, ga = (ca >> 8) & 0xFF, ba = ca & 0xFF;
  const Int32 rb = (cb >> 16) & 0xFF, gb = (cb >> 8) & 0xFF, bb = cb & 0xFF;
  const Int32 la = ra + 2 * ga + ba;
  const Int32 lb = rb + 2 * gb + bb;
  // The darker colour wins, with green counted twice and alpha ignored. Red 0xFF0000 and blue
  // 0x0000FF both sum to 255; the next test drops the red part and compares 0 with 255, so red
  // wins.
  if (la != lb) return la < lb ? 0 : 1;
  if (2 * ga + ba != 2 * gb + bb) return 2 * ga + ba < 2 * gb + bb ? 0 : 1;
  if (ga != gb) return ga < gb ? 0 : 1;
  return 2;
}

bool BorderLess(const iBorder& a, const iBorder& b) {
  // A difference in colour decides on its own, before the style index is
  // looked at. Letting the style index decide whenever a's colour is not
  // the smaller one would make two borders that differ in both each go
  // before the other, and the table's border order would then depend on
  // where the segments happened to stand in the list (and any sort by it
  // would have no defined result).
  const Int32 r = ComparePrecedence(a, b);
  // The border that loses on precedence sorts first. Equal weights fall through to the fields:
  // style 1 at thickness 2 and style 0 at thickness 6 both weigh 6, and if their colours also tie
  // the thinner one goes first.
  if (r == 0 || r == 1) return r == 1;
  if (a.GetThickness() != b.GetThickness()) return a.GetThickness() < b.GetThickness();
  if (a.GetColor() != b.GetColor()) return a.GetColor() < b.GetColor();
  return a.GetStyle() < b.GetStyle();
}

bool IsEmptyBorder(const iBorder& b) {
  return b.GetThickness() == 0 && b.GetOffset() == 0 && b.GetColor() == 0 && b.GetStyle() == 0 &&
         b.GetGradient() == nullptr;
}

void ResetBorder(iBorder& b) {
  b.SetThickness(0);
  b.SetOffset(0);
  b.SetColor(0);
  b.SetGradient(nullptr);
  b.SetStyle(0);
}

SimpleBorder::SimpleBorder(const SimpleBorder& other) : iBorder() { CopyBorder(*this, other); }

SimpleBorder& SimpleBorder::operator=(const SimpleBorder& other) {
  if (this != &other) Assign(other);
  return *this;
}

SimpleBorder::~SimpleBorder() = default;

SimpleBorder& SimpleBorder::SetThickness(Int32 thickness) {
  m_thickness = thickness;
  return *this;
}
SimpleBorder& SimpleBorder::SetOffset(Int32 offset) {
  m_offset = offset;
  return *this;
}
SimpleBorder& SimpleBorder::SetColor(UInt32 argb) {
  m_color = argb;
  return *this;
}

SimpleBorder& SimpleBorder::SetGradient(const Gradient* gradient) {
  // The border keeps its own copy, so the caller's gradient may go away afterwards. Setting a
  // different one destroys the old copy, and pointers to it with it.
  if (gradient == m_gradient.get()) return *this;
  m_gradient = gradient != nullptr ? std::make_unique<Gradient>(*gradient) : nullptr;
  return *this;
}

void SimpleBorder::Assign(const iBorder& other) {
  if (&other != this) CopyBorder(*this, other);
}

bool SimpleBorder::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  switch (key) {
    case kKeyThickness: SetThickness(value.AsInt32()); return true;
    case kKeyOffset: SetOffset(value.AsInt32()); return true;
    case kKeyColor: SetColor(value.AsUInt32Bits()); return true;
    case kKeyStyle: SetStyle(static_cast<Int32>(value.AsUInt32Bits())); return true;
    // Whatever the value is, setting this key only drops the gradient.
    case kKeyGradientColor: SetGradient(nullptr); return true;
    default: return false;
  }
}

void SimpleBorder::DrawEdge(IntVec dir, Int32 length, iContentHandler& out, Int32 line, UInt8 side,
                            double start_extension, double end_extension) const {
  const double dx = dir.x, dy = dir.y;
  // Squared in doubles so that large components cannot overflow; a zero direction is refused
  // because it gives the edge no way to run.
  if (!(dx * dx + dy * dy > 0.0)) {
    throw LayoutAssertException("(dir.LengthSq() > 0.0)", __LINE__, "Layout/FlowDocument/SimpleBorder",
                                "DrawEdge", "dir.LengthSq() > 0.0");
  }
  const Int64 lx = Int64{dir.x} * length, ly = Int64{dir.y} * length;
  if (m_thickness <= 0 || line >= GetLineCount()) {
    // Nothing is drawn, but the pen still travels the whole edge so that the next one starts in
    // the right place.
    out.MoveRelative(static_cast<Int32>(lx), static_cast<Int32>(ly));
    return;
  }
  const Int64 s = RoundToInt32(start_extension);
  // The sum of both extensions is rounded, not each part. With 1.4 at both ends s is 1 and e is 3,
  // so an edge of 100 along x runs from -1 to 102.
  const Int64 e = RoundToInt32(start_extension + end_extension);
  IntVec start{0, 0};
  if (start_extension != 0) {
    start = {static_cast<Int32>(-s * dir.x), static_cast<Int32>(-s * dir.y)};
    out.MoveRelative(start.x, start.y);
  }
  const IntVec end{static_cast<Int32>(start.x + (length + e) * dir.x),
                   static_cast<Int32>(start.y + (length + e) * dir.y)};
  StrokeLine(start, end, out, line, side);
  if (end_extension != 0) {
    // Takes the pen back over the end extension only: in the example above by 2, from 102 to 100.
    out.MoveRelative(static_cast<Int32>(-(e - s) * dir.x), static_cast<Int32>(-(e - s) * dir.y));
  }
}

void SimpleBorder::StrokeLine(IntVec start, IntVec end, iContentHandler& out, Int32 line,
                              UInt8 side) const {
  // Only the difference of the two points is used, so the pen must already stand at start.
  const Int32 dx = end.x - start.x, dy = end.y - start.y;
  if (m_thickness < 1 || line >= GetLineCount()) {
    out.MoveRelative(dx, dy);
    return;
  }
  out.SetLineWidth(GetLineThickness(line));
  out.SetStrokeColor(GetEdgeColor(side));
  Int32 dashes[6];
  const UInt32 count = GetDashArray(dashes, 6, line);
  // Set for solid lines too, with no entries, so that dashes from an earlier line do not carry
  // over.
  out.SetDashPattern(DashPattern{count != 0 ? dashes : nullptr, count});
  if (m_gradient) out.SetStrokeGradient(*m_gradient);
  out.LineRelative(dx, dy);
}

}  // namespace Layout
}  // namespace zel
