// The packed element list: every content-handler call recorded as one record
// of 8-byte elements, a header {kind, integer} and its payload. Lists hold
// raw pointers and live in memory only; the dispatchers that read them back
// are in impl/ContentStream/ContentStreamImpl.h.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Common/BasicTypes.h"
#include "FontSupport/FontRequest.h"
#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {

// One 8-byte element: two 32-bit halves (the first in the low half), one
// 64-bit value, one double, one pointer or eight bytes.
struct uStreamContent {
  UInt64 m_raw;  // trivial, so that lists copy as bytes

  Int32 I0() const noexcept { return static_cast<Int32>(static_cast<UInt32>(m_raw)); }
  Int32 I1() const noexcept { return static_cast<Int32>(static_cast<UInt32>(m_raw >> 32)); }
  UInt32 U0() const noexcept { return static_cast<UInt32>(m_raw); }
  UInt32 U1() const noexcept { return static_cast<UInt32>(m_raw >> 32); }
  void SetPair(Int32 a, Int32 b) noexcept {
    m_raw = UInt64{static_cast<UInt32>(a)} | (UInt64{static_cast<UInt32>(b)} << 32);
  }
  void SetU0(UInt32 a) noexcept { m_raw = (m_raw & 0xFFFFFFFF00000000ull) | a; }
  void SetU1(UInt32 b) noexcept { m_raw = (m_raw & 0xFFFFFFFFull) | (UInt64{b} << 32); }
  double F64() const noexcept { return std::bit_cast<double>(m_raw); }
  void SetF64(double v) noexcept { m_raw = std::bit_cast<UInt64>(v); }
  const void* Ptr() const noexcept { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(m_raw)); }
  void SetPtr(const void* p) noexcept { m_raw = static_cast<UInt64>(reinterpret_cast<std::uintptr_t>(p)); }
  char* Bytes() noexcept { return reinterpret_cast<char*>(&m_raw); }
  const char* Bytes() const noexcept { return reinterpret_cast<const char*>(&m_raw); }

  // Header view: the element kind and the kind's integer.
  Int32 ElementType() const noexcept { return I0(); }
  Int32 HeaderInt() const noexcept { return I1(); }
};
static_assert(sizeof(uStreamContent) == 8 && std::is_trivial_v<uStreamContent>, "elements are 8 plain bytes");

enum eStreamElementType : Int32 {
  eInvalidElement = 0,
  eMoveRelative = 1,
  eLineRelative = 2,
  eCurveRelative = 3,
  eQuadCurveRelative = 4,
  eArcRelative = 5,
  eClosePath = 6,
  eRect = 7,
  eShapeProperty = 8,
  eGradientFill = 9,
  eGradientStroke = 10,
  eDashArray = 11,
  eTextState = 12,
  eFont = 13,
  eGlyphs = 14,
  eBeginPage = 15,
  eEndPage = 16,
  eBoundingBox = 17,
  eLink = 18,
  eBeginDocument = 19,
  eEndDocument = 20,
  eTextSignal = 21,
  eTrace = 22,
  eRefPosition = 23,
  eImage = 24,
  eRegion = 25,
  eObstructingElements = 26,
  eInternalData = 27,
  eBeginStructure = 28,
  eEndStructure = 29,
  eTextPair = 30,
  eClipPath = 31,
  eNamedClip = 32,
  ePopClip = 33,
  eBeginTransform = 34,
  eEndTransform = 35,
  ePushOffset = 36,
  ePopOffset = 37,
  eNamedRect = 38,
  eNestedBuffer = 39,
  eFootnoteReference = 40,
  eNumElementTypes = 41,
};

// Sub-kinds of eShapeProperty: the drawing-state operation replayed.
enum eShapePropertyKind : Int32 {
  eLineWidthProperty = 1,
  eStrokeColorProperty = 2,
  eFillColorProperty = 3,
  eLineStartCapProperty = 4,
  eLineEndCapProperty = 5,
  eLineDashStyleProperty = 6,  // no operation; skipped on replay
  eLineJoinProperty = 7,
  eMiterLimitProperty = 8,  // the value is a double
  eWindingRuleProperty = 9,
  eBlendModeProperty = 10,
};

// The element count of a record from its header; 0 for kind 0 and for
// kinds outside the table.
UInt32 ElementSize(const uStreamContent& header) noexcept;
// The name of kinds 8, 9, 10, 11, 22, 23, 26, 27, 39 and 40; empty for others.
const char* ElementKindName(Int32 kind) noexcept;

// Elements holding n bytes of text.
constexpr UInt32 TextElements(UInt32 bytes) noexcept { return (bytes + 7) / 8; }

// The text drawing state of following glyph runs (values in 1/40 pt).
struct TextStateRecord {
  Int32 unused = -1;
  Int32 flags = 0;
  Int32 font_size = 0;
  Int32 letter_spacing = 0;
  double horizontal_stretch = 1.0;
  UInt32 fill_color = 0xFF000000u;
  UInt32 stroke_color = 0xFF000000u;
  Int32 stroke_width = 0;
  TextView text;  // not owned
};

// The face a glyph run is drawn in, as a font request.
struct FontDescription {
  FontSupport::FontRequest request;
};

// A link area's target: two 8-byte values and a text (not owned).
struct LinkRecord {
  UInt64 first = 0;
  UInt64 second = 0;
  TextView text;

  // Elements of the packed record: 3 for an empty text, else 3 + (len + 11) / 8.
  UInt32 NumStreamElementsRequired() const noexcept {
    return text.length == 0 ? 3u : 3u + (text.length + 11u) / 8u;
  }
};

// One positioned glyph of a run (24 bytes).
struct GlyphEntry {
  Int32 x = 0;  // offsets from the current point, 1/40 pt, y down
  Int32 y = 0;
  Int32 glyph = -1;  // -1: no glyph
  Int32 advance = 0;
  UInt32 code = 0;  // Unicode; 0 none
  Int32 cluster = 0;
};
static_assert(sizeof(GlyphEntry) == 24, "glyph entries are 24 bytes");

struct InternalStreamData {
  static constexpr Int32 kNumTypes = 3;
  static constexpr Int32 kReplacementMarker = 2;
};

// Views of packed lists as the interface passes them.
inline const uStreamContent* ElementsOf(ElementListView list) noexcept {
  return reinterpret_cast<const uStreamContent*>(list.elements);
}
inline ElementListView MakeListView(const uStreamContent* els, UInt32 count) noexcept {
  return ElementListView{reinterpret_cast<const UInt64*>(els), count};
}

}  // namespace Layout
}  // namespace zel
