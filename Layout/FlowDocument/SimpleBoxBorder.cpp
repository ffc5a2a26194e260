/*
 * Holds and draws the frame of a box: four sides, two diagonals, a background and a clip. The
 * rarer parts, such as gradient, image, arc size, depth and transform, sit in an extras block made
 * on first use; getters report defaults while it is missing. Draw passes to DrawInto, which sends
 * the background and the starts of clip and transform to the handler under the content, and their
 * ends and the border lines to the one over it. Sides are drawn in layers, one per line of the
 * style with the most lines, as a single outline or edge by edge.
 */
#include "Layout/FlowDocument/SimpleBoxBorder.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "Common/Allocator.h"
#include "Common/TreeSerializerHooks.h"
#include "Layout/FlowDocument/LayoutUnits.h"
#include "Layout/FlowDocument/TextStyleBase.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"
#include "Layout/FlowOutput/BoxBackground.h"
#include "Layout/Util/TextRecords.h"

namespace zel {
namespace Layout {
namespace {

// Sides use keys 11 to 14 and diagonals 15 and 16, written as plain numbers below. Serialize,
// SetProperty and GetPropertySet must agree on all of them, or written values would come back
// under another property.
constexpr PropertyKey kKeyBackground = 17;
constexpr PropertyKey kKeyBackgroundGradient = 18;
constexpr PropertyKey kKeyBackgroundImage = 19;
constexpr PropertyKey kKeyIsFloatingObstruction = 105;
constexpr PropertyKey kKeyRelativeArcSize = 106;
constexpr PropertyKey kKeyClipping = 107;

// Coordinates are added in 64 bits and brought back here, so 2147483647 + 10 sticks at 2147483647
// instead of overflowing.
Int32 Clamp32(Int64 v) noexcept {
  return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : static_cast<Int32>(v));
}

// Going through UInt32 stops a negative low half from sign-extending over the high one: Pair(-1,
// 2) gives 0x00000002FFFFFFFF.
UInt64 Pair(Int32 low, Int32 high) noexcept {
  return UInt64{static_cast<UInt32>(low)} | (UInt64{static_cast<UInt32>(high)} << 32);
}

bool SameGradient(const Gradient* a, const Gradient* b) {
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->SameColors(*b);
}

// Two pictures are the same when every field and every byte of their data
// agree (each border keeps its own copy of the bytes).
bool SameImage(const ImageRecord* a, const ImageRecord* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  // A null buffer counts as empty data, and its buffer_size isn't looked at.
  const auto bytes = [](const ImageRecord& r) {
    return r.buffer != nullptr ? StringRef(reinterpret_cast<const char*>(r.buffer), r.buffer_size) : StringRef();
  };
  return bytes(*a) == bytes(*b) && a->content_flags == b->content_flags && a->width == b->width &&
         a->height == b->height && a->left_crop == b->left_crop && a->top_crop == b->top_crop &&
         a->right_crop == b->right_crop && a->bottom_crop == b->bottom_crop && a->opacity == b->opacity &&
         a->rotation == b->rotation && a->rotation_lat == b->rotation_lat && a->rotation_lon == b->rotation_lon &&
         a->rotation_rev == b->rotation_rev && a->embedded_rotation == b->embedded_rotation &&
         a->provider == b->provider && a->path == b->path && a->tiles_x == b->tiles_x && a->tiles_y == b->tiles_y;
}

// rect grown by the offsets of the four sides.
PaddingX4 GrownByOffsets(const PaddingX4& rect, const SimpleBorder (&sides)[4]) {
  PaddingX4 r;
  // A positive offset moves its side outward and a negative one inward: left 100 with offset 20
  // becomes 120.
  for (UInt32 s = 0; s < 4; ++s) r.Side(s) = Clamp32(Int64{rect.Side(s)} + sides[s].GetOffset());
  return r;
}

}  // namespace

// The record is copied first and then pointed at the object's own bytes, so the caller's buffer
// may go afterwards. Without data, pointer and size are both cleared, whichever of them was set
// before.
KeptImage::KeptImage(const ImageRecord& image) : m_record(image) {
  if (image.buffer != nullptr && image.buffer_size != 0) m_bytes.assign(image.buffer, image.buffer + image.buffer_size);
  m_record.buffer = m_bytes.empty() ? nullptr : m_bytes.data();
  m_record.buffer_size = static_cast<UInt32>(m_bytes.size());
}

// The unique pointers rule out a default copy, so image and gradient are cloned into new objects.
// A field added to the cache must be added here too, or copies lose it.
SimpleBoxBorder::DrawCache::DrawCache(const DrawCache& o)
    : image(o.image ? std::make_unique<KeptImage>(*o.image) : nullptr),
      gradient(o.gradient ? std::make_unique<Gradient>(*o.gradient) : nullptr),
      depth(o.depth),
      depth_relative(o.depth_relative),
      floating_obstruction(o.floating_obstruction),
      transform_active(o.transform_active),
      arc_size(o.arc_size) {
  for (int i = 0; i < 6; ++i) transform[i] = o.transform[i];
}

// The view points into storage, which the caller must keep alive as long as the view is used.
// Position and size follow the first word, each packed with its first value in the low half.
ElementListView PackRectPath(Int32 x, Int32 y, Int32 w, Int32 h, UInt64 (&storage)[3]) {
  storage[0] = Pair(7, 7);
  storage[1] = Pair(x, y);
  storage[2] = Pair(w, h);
  return ElementListView{storage, 3};
}

std::string MakeDrawingName(const char* suffix) {
  // A counter rather than a clock-seeded random number: two boxes drawn in
  // one instant must not share a clip name.
  static std::atomic<UInt32> counter{0};
  // fetch_add returns the old count, so numbering starts at 1, as in "1_clip". Clips and
  // transforms share the counter; relaxed order is enough because only the number's uniqueness
  // matters.
  return std::to_string(counter.fetch_add(1, std::memory_order_relaxed) + 1) + suffix;
}

SimpleBoxBorder::SimpleBoxBorder(const SimpleBoxBorder& other) : iBoxBorder() {
  for (int s = 0; s < 4; ++s) m_sides[s] = other.m_sides[s];
  for (int d = 0; d < 2; ++d) m_diagonals[d] = other.m_diagonals[d];
  m_background = other.m_background;
  if (other.m_extras) m_extras = std::make_unique<DrawCache>(*other.m_extras);
  if (other.m_clipping) m_clipping = std::make_unique<PaddingX4>(*other.m_clipping);
}

SimpleBoxBorder& SimpleBoxBorder::operator=(const SimpleBoxBorder& other) {
  if (this == &other) return *this;
  for (int s = 0; s < 4; ++s) m_sides[s] = other.m_sides[s];
  for (int d = 0; d < 2; ++d) m_diagonals[d] = other.m_diagonals[d];
  m_background = other.m_background;
  // The new block is complete before the old one is released. A clip already present is
  // overwritten in place instead, so a pointer to it stays valid.
  m_extras = other.m_extras ? std::make_unique<DrawCache>(*other.m_extras) : nullptr;
  if (other.m_clipping) {
    if (m_clipping) *m_clipping = *other.m_clipping;
    else m_clipping = std::make_unique<PaddingX4>(*other.m_clipping);
  } else {
    m_clipping.reset();
  }
  return *this;
}

SimpleBoxBorder::~SimpleBoxBorder() = default;

// Meant for storing: reading through it would allocate a block for a plain border. The getters
// test m_extras instead.
SimpleBoxBorder::DrawCache& SimpleBoxBorder::GetDrawCache() {
  if (!m_extras) m_extras = std::make_unique<DrawCache>();
  return *m_extras;
}

// Edge codes 0 to 3 name sides; larger codes pick a diagonal by (code - 4) & 1, so 4 is diagonal 0
// and 5 diagonal 1. The offset and colour versions below read their lists the same way.
iBoxBorder& SimpleBoxBorder::SetSidesThickness(const UInt8* edges, UInt32 count, Int32 value) {
  for (UInt32 i = 0; i < count; ++i)
    (edges[i] < 4 ? m_sides[edges[i]] : m_diagonals[(edges[i] - 4) & 1]).SetThickness(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetSidesOffset(const UInt8* edges, UInt32 count, Int32 value) {
  for (UInt32 i = 0; i < count; ++i)
    (edges[i] < 4 ? m_sides[edges[i]] : m_diagonals[(edges[i] - 4) & 1]).SetOffset(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetSidesColor(const UInt8* edges, UInt32 count, UInt32 value) {
  for (UInt32 i = 0; i < count; ++i)
    (edges[i] < 4 ? m_sides[edges[i]] : m_diagonals[(edges[i] - 4) & 1]).SetColor(value);
  return *this;
}
// The SetAll methods cover the four sides and leave the diagonals alone.
iBoxBorder& SimpleBoxBorder::SetAllThickness(Int32 value) {
  for (SimpleBorder& s : m_sides) s.SetThickness(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetAllOffset(Int32 value) {
  for (SimpleBorder& s : m_sides) s.SetOffset(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetAllColor(UInt32 value) {
  for (SimpleBorder& s : m_sides) s.SetColor(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetAllGradient(const Gradient& gradient) {
  for (SimpleBorder& s : m_sides) s.SetGradient(&gradient);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetAllStyle(Int32 style) {
  for (SimpleBorder& s : m_sides) s.SetStyle(style);
  return *this;
}

// Reads the source through the interface, so it works between different iBoxBorder kinds. Depth
// level and transform aren't fetched and keep their present values here, whereas operator= takes
// the whole extras block.
iBoxBorder& SimpleBoxBorder::CopyFrom(const iBoxBorder& o) {
  if (&o == this) return *this;
  for (UInt8 s = 0; s < 4; ++s) CopySideFrom(s, o.GetSide(s));
  for (UInt8 d = 0; d < 2; ++d) CopyDiagonalFrom(d, o.GetDiagonal(d));
  SetBackground(o.GetBackground());
  SetBackgroundGradient(o.GetBackgroundGradient());
  SetBackgroundImage(o.GetBackgroundImage());
  SetClipping(o.GetClipping());
  SetFloatingObstruction(o.IsFloatingObstruction());
  // SetRelativeArcSize creates the extras block, so a zero is passed on only when a block exists
  // and may still hold an older arc size.
  if (o.GetRelativeArcSize() != 0 || m_extras) SetRelativeArcSize(o.GetRelativeArcSize());
  return *this;
}

void SimpleBoxBorder::Serialize(iTreeSerializer& out, UInt32 flags) const {
  const bool all = (flags & 1u) != 0;
  // An empty border is left out, or written as null when bit 0 of flags asks for everything.
  auto edge = [&](const SimpleBorder& b, Int32 key) {
    if (!IsEmptyBorder(b)) {
      out.BeginNode(StringRef("Border"), key);
      b.Serialize(out, flags);
      out.EndNode();
    } else if (all) {
      out.PutNull(key);
    }
  };
  for (Int32 s = 0; s < 4; ++s) edge(m_sides[s], 11 + s);
  edge(m_diagonals[0], 15);
  edge(m_diagonals[1], 16);
  if (m_background != 0 || all) out.PutUInt32(Int32{kKeyBackground}, m_background);
  if (IsFloatingObstruction() || all) out.PutBool(Int32{kKeyIsFloatingObstruction}, IsFloatingObstruction());
  const double arc = GetRelativeArcSize();
  if (arc != 0 || all) out.PutDouble(Int32{kKeyRelativeArcSize}, arc);
  if (const ImageRecord* image = GetBackgroundImage()) {
    out.StartObject(Int32{kKeyBackgroundImage});
    SerializeImageRecord(*image, out);
    out.EndObject();
  } else if (all) {
    out.PutNull(Int32{kKeyBackgroundImage});
  }
  if (const Gradient* g = GetBackgroundGradient()) {
    out.StartObject(Int32{kKeyBackgroundGradient});
    g->Serialize(out);
    out.EndObject();
  } else if (all) {
    out.PutNull(Int32{kKeyBackgroundGradient});
  }
  if (m_clipping) {
    out.StartObject(Int32{kKeyClipping});
    // Inside the clipping object the keys 11 to 14 are used again, this time for plain numbers. A
    // clip of four zeros still writes its object, which tells it from no clip.
    for (Int32 s = 0; s < 4; ++s)
      if (m_clipping->Side(s) != 0 || all) out.PutInt32(11 + s, m_clipping->Side(s));
    out.EndObject();
  } else if (all) {
    out.PutNull(Int32{kKeyClipping});
  }
}

bool SimpleBoxBorder::SetProperty(PropertyKey key, const PropertyValue& value, UInt32) {
  // The value isn't read: assigning to a border key as a whole empties that border. Its single
  // values are set through the object GetPropertySet returns.
  if (key >= 11 && key <= 14) {
    ResetBorder(m_sides[key - 11]);
    return true;
  }
  if (key == 15 || key == 16) {
    ResetBorder(m_diagonals[key - 15]);
    return true;
  }
  switch (key) {
    case kKeyBackground: SetBackground(value.AsUInt32Bits()); return true;
    case kKeyIsFloatingObstruction: SetFloatingObstruction(value.AsBool()); return true;
    case kKeyRelativeArcSize: SetRelativeArcSize(value.AsDouble()); return true;
    default: return false;
  }
}

iSettableProperties* SimpleBoxBorder::GetPropertySet(PropertyKey key, UInt32) {
  if (key >= 11 && key <= 14) return &m_sides[key - 11];
  if (key == 15 || key == 16) return &m_diagonals[key - 15];
  // Null until a clip has been set, since the lookup creates nothing.
  if (key == kKeyClipping) return m_clipping.get();
  return nullptr;
}

// Sides and diagonals are compared without their offsets, so two boxes that differ only there are
// equal. A missing extras block counts the same as one holding defaults, because the getters
// answer alike for both.
bool SimpleBoxBorder::Equals(const iBoxBorder& o) const {
  if (&o == this) return true;
  if (IsFloatingObstruction() != o.IsFloatingObstruction()) return false;
  for (UInt8 s = 0; s < 4; ++s)
    if (!m_sides[s].Equals(o.GetSide(s))) return false;
  for (UInt8 d = 0; d < 2; ++d)
    if (!m_diagonals[d].Equals(o.GetDiagonal(d))) return false;
  if (m_background != o.GetBackground()) return false;
  if (!SameImage(GetBackgroundImage(), o.GetBackgroundImage())) return false;
  if (!SameGradient(GetBackgroundGradient(), o.GetBackgroundGradient())) return false;
  const PaddingX4* ca = GetClipping();
  const PaddingX4* cb = o.GetClipping();
  // Equal pointers cover two missing clips; past that, one missing clip means unequal and two
  // present ones are compared by value.
  if (ca != cb && (ca == nullptr || cb == nullptr || !(*ca == *cb))) return false;
  return GetRelativeArcSize() == o.GetRelativeArcSize();
}

// Side indexes are masked with 3 and diagonal ones with 1 throughout these setters, so side 5
// addresses side 1 and diagonal 2 addresses diagonal 0.
iBoxBorder& SimpleBoxBorder::CopySideFrom(UInt8 side, const iBorder& border) {
  m_sides[side & 3].CopyFrom(border);
  return *this;
}
iBoxBorder& SimpleBoxBorder::CopyDiagonalFrom(UInt8 index, const iBorder& border) {
  m_diagonals[index & 1].CopyFrom(border);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetSideThickness(UInt8 side, Int32 value) {
  m_sides[side & 3].SetThickness(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetDiagonalThickness(UInt8 index, Int32 value) {
  m_diagonals[index & 1].SetThickness(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetSideOffset(UInt8 side, Int32 value) {
  m_sides[side & 3].SetOffset(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetSideColor(UInt8 side, UInt32 value) {
  m_sides[side & 3].SetColor(value);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetDiagonalColor(UInt8 index, UInt32 value) {
  m_diagonals[index & 1].SetColor(value);
  return *this;
}
// Null is ignored here, in contrast to SetBackgroundGradient, where it removes the gradient.
iBoxBorder& SimpleBoxBorder::SetSideGradient(UInt8 side, const Gradient* gradient) {
  if (gradient != nullptr) m_sides[side & 3].SetGradient(gradient);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetDiagonalGradient(UInt8 index, const Gradient* gradient) {
  if (gradient != nullptr) m_diagonals[index & 1].SetGradient(gradient);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetSideStyle(UInt8 side, Int32 style) {
  m_sides[side & 3].SetStyle(style);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetDiagonalStyle(UInt8 index, Int32 style) {
  m_diagonals[index & 1].SetStyle(style);
  return *this;
}
iBoxBorder& SimpleBoxBorder::SetBackground(UInt32 argb) {
  m_background = argb;
  return *this;
}

const Gradient* SimpleBoxBorder::GetBackgroundGradient() const {
  return m_extras ? m_extras->gradient.get() : nullptr;
}
iBoxBorder& SimpleBoxBorder::SetBackgroundGradient(const Gradient* gradient) {
  if (gradient != nullptr) {
    DrawCache& c = GetDrawCache();
    // Being handed the kept gradient itself changes nothing, so pointers to it stay valid.
    if (c.gradient.get() != gradient) c.gradient = std::make_unique<Gradient>(*gradient);
  } else if (m_extras) {
    m_extras->gradient.reset();
  }
  return *this;
}

const ImageRecord* SimpleBoxBorder::GetBackgroundImage() const {
  return m_extras && m_extras->image ? &m_extras->image->Record() : nullptr;
}
iBoxBorder& SimpleBoxBorder::SetBackgroundImage(const ImageRecord* image) {
  if (image != nullptr) {
    DrawCache& c = GetDrawCache();
    // The copy is made before the old one goes: the record given may be
    // the kept one, or point into its bytes.
    if (image != GetBackgroundImage()) c.image = std::make_unique<KeptImage>(*image);
  } else if (m_extras) {
    m_extras->image.reset();
  }
  return *this;
}

// Null removes the clip, which differs from a clip of four zeros: that one still clips to the
// box's own rectangle.
iBoxBorder& SimpleBoxBorder::SetClipping(const PaddingX4* clipping) {
  if (clipping == nullptr) {
    m_clipping.reset();
  } else if (clipping != m_clipping.get()) {
    if (m_clipping) *m_clipping = *clipping;
    else m_clipping = std::make_unique<PaddingX4>(*clipping);
  }
  return *this;
}

bool SimpleBoxBorder::IsFloatingObstruction() const { return m_extras && m_extras->floating_obstruction; }
iBoxBorder& SimpleBoxBorder::SetFloatingObstruction(bool value) {
  // Clearing a flag that isn't set returns before GetDrawCache, so it creates no block.
  if (!value && (!m_extras || !m_extras->floating_obstruction)) return *this;
  GetDrawCache().floating_obstruction = value;
  return *this;
}

double SimpleBoxBorder::GetRelativeArcSize() const { return m_extras ? m_extras->arc_size : 0.0; }
iBoxBorder& SimpleBoxBorder::SetRelativeArcSize(double value) {
  GetDrawCache().arc_size = value;
  return *this;
}

// The side with the most lines sets the number of passes: counts 1, 2, 1, 3 give 3. Sides with
// fewer lines are then asked for line numbers beyond their own count.
UInt32 SimpleBoxBorder::SideLayerCount() const {
  Int32 n = 0;
  for (const SimpleBorder& s : m_sides) n = std::max(n, s.GetLineCount());
  return static_cast<UInt32>(n);
}

UInt32 SimpleBoxBorder::DiagonalLayerCount() const {
  return static_cast<UInt32>(std::max(m_diagonals[0].GetLineCount(), m_diagonals[1].GetLineCount()));
}

void SimpleBoxBorder::DrawSideLayer(PaddingX4 rect, iContentHandler& out, Int32 k) const {
  const SimpleBorder& left = m_sides[0];
  const SimpleBorder& up = m_sides[1];
  const SimpleBorder& right = m_sides[2];
  const SimpleBorder& down = m_sides[3];
  // Equal sides can be stroked as one outline with joined corners. Their offsets may still differ,
  // as Equals skips them, but DrawInto has already put those into rect.
  if (up.Equals(right) && right.Equals(down) && down.Equals(left) && left.Equals(up)) {
    const Int32 style = up.GetStyle();
    // These styles are kept from the single outline and go on to the edge-by-edge drawing, even
    // when the sides agree.
    const bool patterned = (style >= 3 && style <= 9) || style == 16 || style == 17;
    if (patterned) {
      if (up.GetThickness() == 0) return;
    } else {
      if (up.GetThickness() == 0) return;
      if (up.GetThickness() > 0 && (up.GetColor() >> 24) != 0) {
        DrawUniformLayer(rect, out, up, k);
        return;
      }
    }
  }
  out.SetLineStartCap(2);
  out.SetLineEndCap(2);
  for (UInt32 s = 0; s < 4; ++s) rect.Side(s) = Clamp32(Int64{rect.Side(s)} + m_sides[s].GetLineOffset(k));
  // Signed sums: a negative one means that opposite sides have crossed, and the edges below then
  // run the other way over the absolute length.
  const Int64 lr = Int64{rect.left} + rect.right;
  const Int64 ud = Int64{rect.up} + rect.down;
  const Int32 w = Clamp32(std::llabs(lr));
  const Int32 h = Clamp32(std::llabs(ud));
  // Horizontal edges reach past the corners by half the neighbouring thickness and vertical ones
  // stop short by half, so the horizontal edges fill the corners. With all sides at 40, up and
  // down gain 20 at each end, and left and right lose 20. Doubles keep the half of an odd
  // thickness.
  const double hl = left.GetThickness() / 2.0, hu = up.GetThickness() / 2.0;
  const double hr = right.GetThickness() / 2.0, hd = down.GetThickness() / 2.0;
  // Goes from the reference point to the upper left corner. DrawEdge leaves the pen at the edge's
  // end, so up runs on into right without a move.
  out.MoveRelative(-rect.left, -rect.up);
  up.DrawEdge({lr < 0 ? -1 : 1, 0}, w, out, k, 1, hl, hr);
  right.DrawEdge({0, ud < 0 ? -1 : 1}, h, out, k, 2, -hu, -hd);
  // Right ended at the lower right corner; this goes back to the upper left one, from which left
  // and then down are drawn.
  out.MoveRelative(Clamp32(-lr), Clamp32(-ud));
  left.DrawEdge({0, ud > 0 ? 1 : -1}, h, out, k, 0, -hu, -hd);
  down.DrawEdge({lr > 0 ? 1 : -1, 0}, w, out, k, 3, hl, hr);
  // Down ended at the lower right corner, so this returns the pen to the reference point, where
  // the next layer expects it.
  out.MoveRelative(-rect.right, -rect.down);
}

void SimpleBoxBorder::DrawUniformLayer(PaddingX4 rect, iContentHandler& out, const iBorder& border,
                                       Int32 k) const {
  // One line offset serves all four sides, because equal sides share style and thickness.
  const Int32 o = border.GetLineOffset(k);
  for (UInt32 s = 0; s < 4; ++s) rect.Side(s) = Clamp32(Int64{rect.Side(s)} + o);
  out.SetLineJoin(2);
  out.SetLineWidth(border.GetLineThickness(k));
  out.SetStrokeColor(border.GetColor());
  Int32 dashes[6];
  const UInt32 n = border.GetDashArray(dashes, 6, k);
  // A count of 0 means no dashes, and the pointer is then null instead of the unfilled array.
  out.SetDashPattern(DashPattern{n != 0 ? dashes : nullptr, n});
  if (const Gradient* g = border.GetGradient()) out.SetStrokeGradient(*g);
  // Colour 0 has zero alpha, so the outline is stroked without a fill over the content.
  out.SetFillColor(0);
  EmitBoxPath(rect, out);
}

// The background gets the same arc size, so a uniform frame follows the rounding of its fill.
void SimpleBoxBorder::EmitBoxPath(const PaddingX4& rect, iContentHandler& out) const {
  EmitBoxOutline(rect, GetRelativeArcSize(), out);
}

void SimpleBoxBorder::DrawDiagonalLayer(const PaddingX4& rect, iContentHandler& out, Int32 k) const {
  // Diagonal 1 goes first, from upper left to lower right, and diagonal 0 over it, from lower left
  // to upper right.
  for (int pass = 0; pass < 2; ++pass) {
    const bool down = pass == 0;  // DiagonalDown first
    const SimpleBorder& d = m_diagonals[down ? 1 : 0];
    if (d.GetThickness() == 0) continue;
    const Int32 o = d.GetLineOffset(k);
    PaddingX4 r = rect;
    // Lines of a multi-line diagonal are set apart by moving one inset by three times the line
    // offset: up or down in a wide box, left or right otherwise. In a wide box, offset 10 takes up
    // from 100 to 70, and offset -10 takes down from 100 to 70.
    const bool wide = r.Width() > r.Height();
    if (o > 0) (wide ? r.up : r.left) = Clamp32(Int64{wide ? r.up : r.left} - 3 * Int64{o});
    if (o < 0) (wide ? r.down : r.right) = Clamp32(Int64{wide ? r.down : r.right} + 3 * Int64{o});
    if (down) {
      out.MoveRelative(-r.left, -r.up);
      // Both points are measured from the reference point, while the pen already stands at the
      // first. The move that follows starts from the second, so StrokeLine has to leave the pen
      // there.
      d.StrokeLine({-r.left, -r.up}, {r.right, r.down}, out, k, 3);
      out.MoveRelative(-r.right, -r.down);
    } else {
      out.MoveRelative(-r.left, r.down);
      d.StrokeLine({-r.left, r.down}, {r.right, -r.up}, out, k, 1);
      out.MoveRelative(-r.right, r.up);
    }
  }
}

void SimpleBoxBorder::Draw(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const {
  DrawInto(rect, after, before);
}

// Under the content: the background (or the obstruction mark), the clip,
// the depth level and the transformation; over it their ends, then the
// edge and diagonal layers.
void SimpleBoxBorder::DrawInto(const PaddingX4& rect, iContentHandler& after, iContentHandler& before) const {
  // Background, sides and diagonals use this grown rectangle; the clip below starts from the
  // ungrown rect.
  const PaddingX4 grown = GrownByOffsets(rect, m_sides);
  const Gradient* gradient = GetBackgroundGradient();
  const ImageRecord* picture = GetBackgroundImage();
  // A colour with zero alpha, such as 0x00FFFFFF, counts as no background. The obstruction mark is
  // emitted only when colour, gradient and picture are all absent.
  if ((m_background >> 24) != 0 || gradient != nullptr || picture != nullptr) {
    DrawBoxBackground(grown, BoxBackground{m_background, gradient, picture,
                                           GetRelativeArcSize()},
                      before);
  } else if (m_extras && m_extras->floating_obstruction) {
    // The left offset counts twice in the width and the top offset not at
    // all in y: the obstruction mark as the layout expects it.
    const Int32 lo = m_sides[0].GetOffset(), ro = m_sides[2].GetOffset();
    const Int32 uo = m_sides[1].GetOffset(), dof = m_sides[3].GetOffset();
    before.OnBoundingBox(Clamp32(Int64{lo} - rect.left), -rect.up,
                      Clamp32(rect.Width() - 2 * Int64{lo} - ro), Clamp32(rect.Height() - uo - dof), 1);
  }
  // Declared outside the block because PopClip further down needs the same name as the path that
  // opened the clip.
  std::string clip_name;
  if (m_clipping) {
    clip_name = MakeDrawingName("_clip");
    PaddingX4 c;
    for (UInt32 s = 0; s < 4; ++s) c.Side(s) = Clamp32(Int64{rect.Side(s)} + m_clipping->Side(s));
    c.EmitRectPath(before, TextView(StringRef(clip_name)));
  }
  if (m_extras) {
    const double d = m_extras->depth;
    const bool relative = m_extras->depth_relative;
    // Relative 0 changes nothing and is skipped, but absolute 0 is a level of its own and is
    // pushed.
    const bool push = !(d == 0 && relative);
    if (push) before.PushOffset(relative, d);
    if (m_extras->transform_active) {
      // Starts go to `before` in the order clip, depth, transform, so the ends must go to `after`
      // in reverse: transform, depth, clip.
      const std::string name = MakeDrawingName("_tf");
      before.BeginTransform(TextView(StringRef(name)), m_extras->transform);
      after.EndTransform(TextView(StringRef(name)));
    }
    if (push) after.PopOffset(relative, d);
  }
  // The clip is closed before the borders are drawn, so it limits the content and not the frame.
  if (m_clipping) after.PopClip(TextView(StringRef(clip_name)));
  after.SetFillColor(0);
  const UInt32 layers = SideLayerCount();
  for (UInt32 i = 0; i < layers; ++i) DrawSideLayer(grown, after, static_cast<Int32>(i));
  const UInt32 diagonals = DiagonalLayerCount();
  for (UInt32 i = 0; i < diagonals; ++i) DrawDiagonalLayer(grown, after, static_cast<Int32>(i));
  // Clears the pattern a dashed line may have left, so that it doesn't carry into what is drawn
  // next.
  after.SetDashPattern(DashPattern{});
}

SimpleDrawnBox::~SimpleDrawnBox() = default;

// The temporary box has four equal default sides of thickness 0, so DrawSideLayer returns without
// stroking and the fill is all that shows.
void DrawTextBackground(UInt32 argb, const PaddingX4& rect, iContentHandler& after, iContentHandler& before) {
  SimpleBoxBorder box;
  box.SetBackground(argb);
  box.Draw(rect, after, before);
}

// The rectangle passed in is ignored; the box draws at its own m_rect.
void SimpleDrawnBox::Draw(const PaddingX4&, iContentHandler& after, iContentHandler& before) const {
  DrawInto(m_rect, after, before);
}

// The border isn't told its allocator, so the caller must pass the same one to DeleteBoxBorder.
// Only the object itself lies there; the extras block and the clip come from make_unique.
iBoxBorder* NewBoxBorder(BasicAllocator& allocator) {
  void* p = allocator.Allocate(sizeof(SimpleBoxBorder));
  if (p == nullptr) throw std::bad_alloc();
  return ::new (p) SimpleBoxBorder();
}

// The destructor runs by hand to release the extras block and clip before the object's own memory
// goes back; plain delete would hand that memory to the wrong heap. Null is accepted and ignored.
void DeleteBoxBorder(iBoxBorder* border, BasicAllocator& allocator) noexcept {
  if (border == nullptr) return;
  border->~iBoxBorder();
  allocator.Free(border);
}

}  // namespace Layout
}  // namespace zel
