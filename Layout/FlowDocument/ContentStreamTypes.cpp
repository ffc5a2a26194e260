#include "Layout/FlowDocument/ContentStreamTypes.h"

namespace zel {
namespace Layout {
namespace {

// Per kind: the low 24 bits are the base element count; the high byte says
// what m_int adds: 0 nothing, 1 m_int elements, 2 m_int bytes, 3 m_int
// 32-bit values.
constexpr UInt32 Fixed(UInt32 n) { return n; }
constexpr UInt32 PlusCount(UInt32 n) { return n | (1u << 24); }
constexpr UInt32 PlusBytes(UInt32 n) { return n | (2u << 24); }
constexpr UInt32 PlusInts(UInt32 n) { return n | (3u << 24); }

constexpr UInt32 kSizes[eNumElementTypes] = {
    Fixed(0),         // invalid
    Fixed(2),         // move
    Fixed(2),         // line
    Fixed(4),         // curve
    Fixed(3),         // quadratic curve
    Fixed(4),         // arc
    Fixed(1),         // close
    Fixed(3),         // rectangle
    Fixed(2),         // shape property
    PlusCount(1),     // gradient fill
    PlusCount(1),     // gradient stroke
    PlusInts(1),      // dash array
    PlusCount(0),     // text state
    PlusBytes(4),     // font
    PlusCount(0),     // glyphs
    Fixed(2),         // begin page
    Fixed(1),         // end page
    Fixed(3),         // bounding box
    PlusCount(0),     // link
    Fixed(1),         // begin document
    Fixed(1),         // end document
    PlusBytes(1),     // text signal
    PlusBytes(1),     // trace
    Fixed(1),         // ref position
    PlusCount(0),     // image
    Fixed(3),         // region
    PlusCount(2),     // obstructing elements
    Fixed(3),         // internal data
    PlusBytes(1),     // begin structure
    PlusBytes(1),     // end structure
    PlusBytes(2),     // text pair
    PlusCount(1),     // clip path
    PlusCount(2),     // named clip
    PlusBytes(1),     // pop clip
    PlusCount(7),     // begin transform
    PlusBytes(1),     // end transform
    Fixed(2),         // push offset
    Fixed(2),         // pop offset
    PlusCount(2),     // named rect
    Fixed(1),         // nested buffer
    Fixed(2),         // footnote reference
};

}  // namespace

UInt32 ElementSize(const uStreamContent& header) noexcept {
  const Int32 kind = header.ElementType();
  if (kind <= 0 || kind >= eNumElementTypes) return 0;
  const UInt32 word = kSizes[kind];
  const UInt32 base = word & 0xFFFFFFu;
  // m_int is read as unsigned so that a damaged header gives a huge size
  // that the replay bound catches, never a negative one.
  const UInt64 m = static_cast<UInt32>(header.HeaderInt());
  UInt64 n = base;
  switch (word >> 24) {
    case 1: n += m; break;
    case 2: n += (m + 7) / 8; break;
    case 3: n += (m + 1) / 2; break;
    default: break;
  }
  return n > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<UInt32>(n);
}

const char* ElementKindName(Int32 kind) noexcept {
  switch (kind) {
    case eShapeProperty: return "shape property";
    case eGradientFill: return "gradient fill";
    case eGradientStroke: return "gradient stroke";
    case eDashArray: return "dash array";
    case eTrace: return "trace";
    case eRefPosition: return "ref position";
    case eObstructingElements: return "obstructing elements";
    case eInternalData: return "internal data";
    case eNestedBuffer: return "nested buffer";
    case eFootnoteReference: return "footnote reference";
    default: return "";
  }
}

}  // namespace Layout
}  // namespace zel
