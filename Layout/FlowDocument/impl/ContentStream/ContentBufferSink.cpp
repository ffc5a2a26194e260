/*
 * Records each content handler call as a run of 8-byte elements appended to one stream, so the
 * content can be kept, copied and replayed later. Except for lists copied verbatim, a record opens
 * with an element that pairs its kind with a small value, often a length or count, and its fields
 * follow at fixed offsets. Space comes from Append, which grows the stream once per record; the
 * caller then fills the elements in place. A font request has no size known beforehand, so it is
 * written through AppendingByteStream, which grows the same stream by bytes.
 */
#include "Layout/FlowDocument/impl/ContentStream/ContentBufferSink.h"

#include <cstring>

#include "Common/AlignedBufferStorage.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"
#include "Layout/FlowDocument/impl/ImageRecordPacking.h"

namespace zel {
namespace Layout {
namespace {

// At 8 bytes an element this comes to 0xFFFFF000 bytes, so the byte size of a full stream still
// fits in 32 bits.
constexpr UInt64 kMaxElements = 0x1FFFFE00ull;

// Raised before the storage is asked to grow, so the stream keeps its old size and content.
[[noreturn]] void TooLarge() {
  throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                 "Common/AlignedBufferStorage", "GrowHeapArray",
                                 "required buffer exceeds maximum size", Common::Exception::Code(0));
}

// The length test matters: an empty view may carry a null pointer, which memcpy must not be given
// even for zero bytes.
void CopyText(uStreamContent* first, TextView text) noexcept {
  if (text.length != 0) std::memcpy(first->Bytes(), text.data, text.length);
}

// Element count of a gradient record's payload: 6 below two stops, else 2n + 2.
UInt32 GradientPayload(UInt32 stops) noexcept { return stops < 2 ? 6u : 2u * stops + 2u; }

}  // namespace

ContentBufferSink::ContentBufferSink() { m_stream.Reserve(kInitialElements); }
ContentBufferSink::~ContentBufferSink() = default;

// Adds n elements and returns the first of them. The pointer holds only until the stream grows
// again, so a caller fills its record before appending more. Fields a record leaves unset read as
// zero because of the zero fill.
uStreamContent* ContentBufferSink::Append(UInt32 n) {
  const UInt32 old = m_stream.size();
  // Summed in 64 bits, as two 32-bit counts could wrap and slip under the limit.
  if (UInt64{old} + n > kMaxElements) TooLarge();
  m_stream.Resize(old + n);  // zero-filled; unchanged when growth throws
  return m_stream.data() + old;
}

// The header holds the exact length in bytes, while the text takes whole elements; the bytes after
// its end stay zero.
void ContentBufferSink::AppendText(Int32 kind, TextView text) {
  uStreamContent* r = Append(1 + TextElements(text.length));
  r->SetPair(kind, static_cast<Int32>(text.length));
  CopyText(r + 1, text);
}

void ContentBufferSink::MoveRelative(Int32 dx, Int32 dy) {
  uStreamContent* r = Append(2);
  r[0].SetPair(eMoveRelative, 0);
  r[1].SetPair(dx, dy);
}
void ContentBufferSink::LineRelative(Int32 dx, Int32 dy) {
  uStreamContent* r = Append(2);
  r[0].SetPair(eLineRelative, 0);
  r[1].SetPair(dx, dy);
}
void ContentBufferSink::CurveRelative(const CurveRecord& c) {
  uStreamContent* r = Append(4);
  r[0].SetPair(eCurveRelative, 0);
  r[1].SetPair(c.c1x, c.c1y);
  r[2].SetPair(c.c2x, c.c2y);
  r[3].SetPair(c.ex, c.ey);
}
void ContentBufferSink::QuadCurveRelative(const QuadCurveRecord& c) {
  uStreamContent* r = Append(3);
  r[0].SetPair(eQuadCurveRelative, 0);
  r[1].SetPair(c.cx, c.cy);
  r[2].SetPair(c.ex, c.ey);
}
// The arc type travels in the header's second half, which leaves a whole element for the rotation
// as a double.
void ContentBufferSink::ArcRelative(const ArcRecord& a) {
  uStreamContent* r = Append(4);
  r[0].SetPair(eArcRelative, a.arc_type);
  r[1].SetPair(a.rx, a.ry);
  r[2].SetPair(a.dx, a.dy);
  r[3].SetF64(a.rotation);
}
void ContentBufferSink::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  uStreamContent* r = Append(3);
  r[0].SetPair(eRect, 7);
  r[1].SetPair(x, y);
  r[2].SetPair(w, h);
}
void ContentBufferSink::ClosePath() { Append(1)->SetPair(eClosePath, 0); }
// Goes through ReplayPathElements with this sink as the receiver, unlike AddElements, which copies
// the elements as they are.
void ContentBufferSink::AddPathElements(ElementListView list) { ReplayPathElements(list, *this); }

namespace {
// Two elements for every property: the header's second half tells which one, and the value sits in
// the low-order position of the next pair. Colours pass through Int32 with their bits unchanged.
void ShapeProperty(uStreamContent* r, Int32 sub_kind, Int32 value) noexcept {
  r[0].SetPair(eShapeProperty, sub_kind);
  r[1].SetPair(value, 0);
}
}  // namespace

void ContentBufferSink::SetLineWidth(Int32 width) { ShapeProperty(Append(2), eLineWidthProperty, width); }
void ContentBufferSink::SetStrokeColor(UInt32 argb) {
  ShapeProperty(Append(2), eStrokeColorProperty, static_cast<Int32>(argb));
}
void ContentBufferSink::SetFillColor(UInt32 argb) {
  ShapeProperty(Append(2), eFillColorProperty, static_cast<Int32>(argb));
}
void ContentBufferSink::SetLineStartCap(Int32 cap) { ShapeProperty(Append(2), eLineStartCapProperty, cap); }
void ContentBufferSink::SetLineEndCap(Int32 cap) { ShapeProperty(Append(2), eLineEndCapProperty, cap); }
void ContentBufferSink::SetLineJoin(Int32 join) { ShapeProperty(Append(2), eLineJoinProperty, join); }
// A double fills the whole second element, so this cannot go through ShapeProperty, which stores a
// 32-bit value.
void ContentBufferSink::SetMiterLimit(double limit) {
  uStreamContent* r = Append(2);
  r[0].SetPair(eShapeProperty, eMiterLimitProperty);
  r[1].SetF64(limit);
}
void ContentBufferSink::SetWindingRule(Int32 rule) { ShapeProperty(Append(2), eWindingRuleProperty, rule); }
void ContentBufferSink::SetBlendMode(Int32 blend) { ShapeProperty(Append(2), eBlendModeProperty, blend); }

namespace {
// First and last stops keep only their colour; middle stops keep position
// and colour. A single stop is recorded as two stops of its colour.
void WriteGradient(uStreamContent* r, Int32 kind, const Gradient& g) noexcept {
  const UInt32 n = g.stops.size();
  // Has to be the same formula the callers used to size the record, since the writes below are not
  // checked against its end.
  const UInt32 b = GradientPayload(n);
  r[0].SetPair(kind, static_cast<Int32>(b));
  r[1].SetPair(g.start_x, g.start_y);
  r[2].SetPair(g.direction_x, g.direction_y);
  const UInt32 first = n > 0 ? g.stops[0].color : 0;
  const UInt32 last = n > 0 ? g.stops[n - 1].color : 0;
  // With four stops the payload is 10 elements and middle is 2: the middle stops land in r[5] to
  // r[8], and r[9] and r[10] stay zero. With two stops or fewer the loop does not run.
  const UInt32 middle = n > 2 ? n - 2 : 0;
  r[3].SetPair(g.type, static_cast<Int32>(first));
  r[4].SetPair(static_cast<Int32>(last), static_cast<Int32>(middle));
  for (UInt32 i = 0; i < middle; ++i) {
    r[5 + 2 * i].SetF64(g.stops[1 + i].location);
    r[6 + 2 * i].SetPair(static_cast<Int32>(g.stops[1 + i].color), 0);
  }
}
}  // namespace

void ContentBufferSink::SetStrokeGradient(const Gradient& g) {
  WriteGradient(Append(1 + GradientPayload(g.stops.size())), eGradientStroke, g);
}
void ContentBufferSink::SetFillGradient(const Gradient& g) {
  WriteGradient(Append(1 + GradientPayload(g.stops.size())), eGradientFill, g);
}

// Lengths are 4 bytes each and lie two to an element: three lengths need (3 + 1) / 2 = 2 elements
// after the header, and the last half element stays zero.
void ContentBufferSink::SetDashPattern(const DashPattern& p) {
  uStreamContent* r = Append(1 + (p.count + 1) / 2);
  r[0].SetPair(eDashArray, static_cast<Int32>(p.count));
  if (p.count != 0) std::memcpy(r[1].Bytes(), p.lengths, size_t{p.count} * 4);
}

void ContentBufferSink::OnTextSignal(TextView text) { AppendText(eTextSignal, text); }
void ContentBufferSink::BeginStructure(TextView marker) { AppendText(eBeginStructure, marker); }
void ContentBufferSink::EndStructure(TextView marker) { AppendText(eEndStructure, marker); }

void ContentBufferSink::SetTextState(const TextStateRecord& s) {
  const UInt32 n = 6 + TextElements(s.text.length);
  uStreamContent* r = Append(n);
  // Here the header counts the whole record, itself included, whereas a gradient's header counts
  // only what follows it. The text's byte length is kept apart in r[5].
  r[0].SetPair(eTextState, static_cast<Int32>(n));
  r[1].SetPair(s.unused, s.flags);
  r[2].SetPair(s.font_size, s.letter_spacing);
  r[3].SetF64(s.horizontal_stretch);
  r[4].SetPair(static_cast<Int32>(s.fill_color), static_cast<Int32>(s.stroke_color));
  r[5].SetPair(s.stroke_width, static_cast<Int32>(s.text.length));
  CopyText(r + 6, s.text);
}

// Writes four fixed elements, then the serialized request, whose byte count goes into the header
// once it is known. The font object is stored as a bare pointer, so the record does not keep it
// alive.
void ContentBufferSink::SetFont(const FontDescription& font, const Int32 (&metrics)[3], const void* font_object) {
  const FontDescription copy = font;
  // An index rather than a pointer: writing the request can move the storage and leave r dangling,
  // so the header is reached again through m_stream[start].
  const UInt32 start = m_stream.size();
  uStreamContent* r = Append(4);
  r[0].SetPair(eFont, 0);
  r[1].SetPair(metrics[0], metrics[1]);
  r[2].SetPair(metrics[2], 0);
  r[3].SetPtr(font_object);
  try {
    AppendingByteStream bytes(m_stream);
    copy.request.WriteTo(bytes);
    m_stream[start].SetPair(eFont, static_cast<Int32>(bytes.BytesWritten()));
  } catch (...) {
    // No partial record stays behind.
    m_stream.Resize(start);
    // Passed on after the stream is cut back to its former size, so the caller sees the failure
    // and the sink holds only whole records.
    throw;
  }
}

void ContentBufferSink::ShowGlyphs(const GlyphRunView& run) {
  // Three elements a glyph after three fixed ones, so two glyphs make 9. Computed in 64 bits and
  // checked before the cast, because a large count times three would wrap in 32.
  const UInt64 n = 3 + UInt64{run.count} * 3;
  if (n > kMaxElements) TooLarge();
  uStreamContent* r = Append(static_cast<UInt32>(n));
  r[0].SetPair(eGlyphs, static_cast<Int32>(n));
  r[1].SetPtr(nullptr);
  r[2].SetPair(static_cast<Int32>(run.count), 0);
  if (run.count != 0) std::memcpy(r[3].Bytes(), run.glyphs, size_t{run.count} * sizeof(GlyphEntry));
}

void ContentBufferSink::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  uStreamContent* r = Append(3);
  r[0].SetPair(eBoundingBox, kind);
  r[1].SetPair(x, y);
  r[2].SetPair(w, h);
}

// The sink keeps the picture's bytes inside the record: its elements are
// copied into other buffers and replayed after the element that lent the
// bytes may be gone.
void ContentBufferSink::OnImage(const ImageRecord& image) {
  // The same flag goes to the sizing and the packing call; with different values the record could
  // be laid out for another size than the one reserved.
  const bool inside = IsValueTypesOnly();
  const UInt32 n = PackedImageWords(image, inside);
  if (n > kMaxElements) TooLarge();
  uStreamContent* r = Append(n);
  static_assert(sizeof(uStreamContent) == sizeof(UInt64));
  PackImageRecord(image, reinterpret_cast<UInt64*>(r), n, inside);
}

void ContentBufferSink::OnRefPosition(Int32 value) { Append(1)->SetPair(eRefPosition, value); }
void ContentBufferSink::AddBasicElements(ElementListView list) { ReplayBasicElements(list, *this); }

void ContentBufferSink::BeginPage(Int32 width, Int32 height) {
  uStreamContent* r = Append(2);
  r[0].SetPair(eBeginPage, 0);
  r[1].SetPair(width, height);
}
void ContentBufferSink::EndPage() { Append(1)->SetPair(eEndPage, 0); }
void ContentBufferSink::BeginDocument() { Append(1)->SetPair(eBeginDocument, 0); }
void ContentBufferSink::EndDocument() { Append(1)->SetPair(eEndDocument, 0); }

// The record's size is the link's own answer, header included, and the header repeats it.
void ContentBufferSink::AddLink(const LinkRecord& link) {
  const UInt32 e = link.NumStreamElementsRequired();
  const UInt32 start = m_stream.size();
  uStreamContent* r = Append(e);
  if (m_stream.size() - start != link.NumStreamElementsRequired()) {
    // Takes the new elements off again before throwing, so that no unfilled record stays in the
    // stream.
    m_stream.Resize(start);
    throw LayoutAssertException("(out_stream.size() == NumStreamElementsRequired())", __LINE__,
                                "Layout/FlowDocument/ContentStreamTypes", "SerializeInto",
                                "out_stream.size() == NumStreamElementsRequired()");
  }
  r[0].SetPair(eLink, static_cast<Int32>(e));
  r[1].m_raw = link.first;
  r[2].m_raw = link.second;
  // The text shares r[3] with its length: 4 bytes of length, then the characters, so 5 characters
  // end 9 bytes after the start of r[3]. For an empty text r[3] is not touched, as the fixed part
  // ends at r[2].
  if (link.text.length != 0) {
    r[3].SetU0(link.text.length);
    std::memcpy(r[3].Bytes() + 4, link.text.data, link.text.length);
  }
}

// The path's elements are copied unread behind the header, whose count lets a reader step over
// them as one block.
void ContentBufferSink::PushClipPath(ElementListView path) {
  uStreamContent* r = Append(1 + path.count);
  r[0].SetPair(eClipPath, static_cast<Int32>(path.count));
  if (path.count != 0) std::memcpy(r + 1, path.elements, size_t{path.count} * 8);
}

void ContentBufferSink::PushNamedClip(TextView name, ElementListView path) {
  const UInt32 t = TextElements(name.length);
  uStreamContent* r = Append(2 + t + path.count);
  // The count leaves out r[1], so the record is two elements longer than it says. With the name's
  // byte length and the path count from r[1], a reader finds where the name ends and the path
  // starts.
  r[0].SetPair(eNamedClip, static_cast<Int32>(t + path.count));
  r[1].SetPair(static_cast<Int32>(name.length), static_cast<Int32>(path.count));
  CopyText(r + 2, name);
  if (path.count != 0) std::memcpy(r + 2 + t, path.elements, size_t{path.count} * 8);
}

// Laid out like a named clip whose path is exactly two elements: the rectangle's position and its
// size.
void ContentBufferSink::OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) {
  const UInt32 t = TextElements(name.length);
  uStreamContent* r = Append(4 + t);
  r[0].SetPair(eNamedRect, static_cast<Int32>(t + 2));
  r[1].SetPair(static_cast<Int32>(name.length), 2);
  CopyText(r + 2, name);
  r[2 + t].SetPair(left, top);
  r[3 + t].SetPair(width, height);
}

void ContentBufferSink::PopClip(TextView name) { AppendText(ePopClip, name); }

// The matrix comes before the name so that it sits at r[1] to r[6] whatever the name's length. The
// header counts the name in elements, not in bytes as AppendText does.
void ContentBufferSink::BeginTransform(TextView name, const double (&matrix)[6]) {
  const UInt32 t = TextElements(name.length);
  uStreamContent* r = Append(7 + t);
  r[0].SetPair(eBeginTransform, static_cast<Int32>(t));
  for (int i = 0; i < 6; ++i) r[1 + i].SetF64(matrix[i]);
  CopyText(r + 7, name);
}

void ContentBufferSink::EndTransform(TextView name) { AppendText(eEndTransform, name); }

void ContentBufferSink::OnTextPair(TextView first, TextView second) {
  const UInt32 s = TextElements(first.length);
  const UInt32 t = TextElements(second.length);
  uStreamContent* r = Append(2 + s + t);
  // Counted in bytes of whole elements, padding included: texts taking 1 and 2 elements give 24.
  // The exact lengths are in r[1], and the second text starts on an element of its own.
  r[0].SetPair(eTextPair, static_cast<Int32>(8 * (s + t)));
  r[1].SetPair(static_cast<Int32>(first.length), static_cast<Int32>(second.length));
  CopyText(r + 2, first);
  CopyText(r + 2 + s, second);
}

// Adds no header, so the list should consist of complete records that can stand in the stream as
// they are. It must not view this sink's own stream, since Append may move that storage before the
// copy reads it.
void ContentBufferSink::AddElements(ElementListView list) {
  if (list.count == 0) return;
  uStreamContent* r = Append(list.count);
  std::memcpy(r, list.elements, size_t{list.count} * 8);
}

void ContentBufferSink::OnTrace(TextView text) { AppendText(eTrace, text); }

void ContentBufferSink::OnRegion(Int32 flags, const RectRecord& rect) {
  uStreamContent* r = Append(3);
  r[0].SetPair(eRegion, flags);
  r[1].SetPair(rect.x, rect.y);
  r[2].SetPair(rect.w, rect.h);
}

void ContentBufferSink::OnInternalData(const InternalDataRecord& data) {
  uStreamContent* r = Append(3);
  r[0].SetPair(eInternalData, data.type);
  r[1].m_raw = data.first;
  r[2].m_raw = data.second;
}

// The header counts only the list: 5 elements of content make a record of 7. The object is kept as
// a bare pointer and is not owned.
void ContentBufferSink::OnObstructingElements(void* object, ElementListView list) {
  uStreamContent* r = Append(2 + list.count);
  r[0].SetPair(eObstructingElements, static_cast<Int32>(list.count));
  r[1].SetPtr(object);
  if (list.count != 0) std::memcpy(r + 2, list.elements, size_t{list.count} * 8);
}

void ContentBufferSink::OnFootnoteReference(void* reference, Int32 number) {
  uStreamContent* r = Append(2);
  r[0].SetPair(eFootnoteReference, number);
  r[1].SetPtr(reference);
}

void ContentBufferSink::PushOffset(bool relative, double key) {
  uStreamContent* r = Append(2);
  r[0].SetPair(ePushOffset, relative ? 1 : 0);
  r[1].SetF64(key);
}
void ContentBufferSink::PopOffset(bool relative, double key) {
  uStreamContent* r = Append(2);
  r[0].SetPair(ePopOffset, relative ? 1 : 0);
  r[1].SetF64(key);
}

// The flag makes no difference here, as this class has a single stream. The reference gives direct
// access to it, past the size check in Append.
ElementStream& ContentBufferSink::SavedStream(bool) { return m_stream; }

// The view points into the stream's storage and is good only until the stream next changes.
ElementListView ContentBufferSink::SavedStream(bool) const {
  if (m_stream.empty()) return ElementListView{};
  return MakeListView(m_stream.data(), m_stream.size());
}

// Image records are packed according to IsValueTypesOnly, so sinks that differ in it may not trade
// content; the check comes before anything is moved.
void ContentBufferSink::swap(ContentBufferSink& other) {
  if (IsValueTypesOnly() != other.IsValueTypesOnly()) {
    throw LayoutAssertException("(IsValueTypesOnly() == other.IsValueTypesOnly())", __LINE__,
                                "Layout/FlowDocument/impl/ContentStream/ContentBufferSink", "swap",
                                "IsValueTypesOnly() == other.IsValueTypesOnly()");
  }
  // Both sinks are asked with the same flag, which is true only if both are nestable, so that
  // matching streams are exchanged.
  const bool nested = IsNestable() && other.IsNestable();
  ElementStream& theirs = other.SavedStream(nested);
  ElementStream& mine = SavedStream(nested);
  ElementStream held(std::move(theirs));
  theirs = std::move(mine);
  mine = std::move(held);
}

// ---------------------------------------------------------------------------

void AppendingByteStream::SetByteLength(UInt64 bytes) {
  const UInt64 elements = UInt64{m_start} + (bytes + 7) / 8;
  if (elements > kMaxElements) TooLarge();
  m_stream.Resize(static_cast<UInt32>(elements));
}

// Bytes continue directly after the last ones, also within an element: with 5 written, reserving 6
// gives 11 bytes in 2 elements and a span starting at byte 5. The span is good until the stream
// next grows.
BufferSpan AppendingByteStream::Reserve(UInt32 n) {
  if (n == 0) return BufferSpan{};
  const UInt64 offset = m_written;
  SetByteLength(offset + n);
  // Advanced only after the stream has grown, so a failed growth leaves the count as it was.
  m_written += n;
  char* base = reinterpret_cast<char*>(m_stream.data() + m_start);
  return BufferSpan{base + offset, n};
}

void AppendingByteStream::Unwrite(UInt32 n) {
  // Taking back more than was written stops at zero instead of wrapping. From 11 bytes, taking
  // back 4 leaves 7, and the stream shrinks to one element for them.
  m_written -= n < m_written ? n : m_written;
  SetByteLength(m_written);
}

// Refers to the stream's own storage without copying, so it must be used before the stream grows
// or is cut back.
StringRef AppendingByteStream::Written() const noexcept {
  if (m_written == 0) return StringRef();
  return StringRef(reinterpret_cast<const char*>(m_stream.data() + m_start), m_written);
}

// Drops everything written through this object while the records ahead of m_start stay; writing
// can then begin anew at the same place.
void AppendingByteStream::Reset() {
  m_stream.Resize(m_start);
  m_written = 0;
}

}  // namespace Layout
}  // namespace zel
