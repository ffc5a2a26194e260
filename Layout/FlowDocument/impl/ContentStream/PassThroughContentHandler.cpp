/*
 * Forwards each content call to the handler that Target() answers at that moment, so a derived
 * class can reroute single calls by overriding that one method. Most operations go through
 * Counted(), which raises the call count first; a few notifications call Target() directly and
 * leave the count alone. The three list operations do not forward the list: they replay it into
 * this object, so every record comes back through the virtual operations here. Lists that are
 * arguments of another call, such as a clip path, are passed on whole.
 */
#include "Layout/FlowDocument/impl/ContentStream/PassThroughContentHandler.h"

#include <utility>

#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/Gradient.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"

namespace zel {
namespace Layout {

PassThroughContentHandler::~PassThroughContentHandler() = default;

// Callers dereference the result without a check, so an override must not answer null either. Here
// that holds because SetTarget replaces nullptr with the shared null handler and the member starts
// out pointing to it.
iContentHandler* PassThroughContentHandler::Target() { return mp_target; }

// Counted() raises the count before it asks for the target, so a call that throws in the target is
// still counted.
void PassThroughContentHandler::MoveRelative(Int32 dx, Int32 dy) { Counted().MoveRelative(dx, dy); }
void PassThroughContentHandler::LineRelative(Int32 dx, Int32 dy) { Counted().LineRelative(dx, dy); }
// The target gets a reference to a local copy, so it keeps reading the same record fields even if
// the caller's record is overwritten while the call runs. The copy ends with the call; a target
// that needs the record later must make its own.
void PassThroughContentHandler::CurveRelative(const CurveRecord& curve) {
  const CurveRecord copy = curve;
  Counted().CurveRelative(copy);
}
void PassThroughContentHandler::QuadCurveRelative(const QuadCurveRecord& curve) {
  const QuadCurveRecord copy = curve;
  Counted().QuadCurveRelative(copy);
}
void PassThroughContentHandler::ArcRelative(const ArcRecord& arc) {
  const ArcRecord copy = arc;
  Counted().ArcRelative(copy);
}
void PassThroughContentHandler::Rect(Int32 x, Int32 y, Int32 w, Int32 h) { Counted().Rect(x, y, w, h); }
void PassThroughContentHandler::ClosePath() { Counted().ClosePath(); }
// The list itself is not counted, only the records replayed from it: a list of one move and two
// lines raises the count by 3. Passing *this rather than the target is what lets overrides in
// derived handlers see each record.
void PassThroughContentHandler::AddPathElements(ElementListView list) { ReplayPathElements(list, *this); }
void PassThroughContentHandler::SetLineWidth(Int32 width) { Counted().SetLineWidth(width); }
void PassThroughContentHandler::SetStrokeGradient(const Gradient& gradient) { Counted().SetStrokeGradient(gradient); }
void PassThroughContentHandler::SetStrokeColor(UInt32 argb) { Counted().SetStrokeColor(argb); }
void PassThroughContentHandler::SetFillColor(UInt32 argb) { Counted().SetFillColor(argb); }
void PassThroughContentHandler::SetFillGradient(const Gradient& gradient) { Counted().SetFillGradient(gradient); }
void PassThroughContentHandler::SetLineStartCap(Int32 cap) { Counted().SetLineStartCap(cap); }
void PassThroughContentHandler::SetLineEndCap(Int32 cap) { Counted().SetLineEndCap(cap); }
void PassThroughContentHandler::SetLineJoin(Int32 join) { Counted().SetLineJoin(join); }
void PassThroughContentHandler::SetMiterLimit(double limit) { Counted().SetMiterLimit(limit); }
void PassThroughContentHandler::SetDashPattern(const DashPattern& pattern) {
  const DashPattern copy = pattern;
  Counted().SetDashPattern(copy);
}
void PassThroughContentHandler::SetWindingRule(Int32 rule) { Counted().SetWindingRule(rule); }
void PassThroughContentHandler::SetBlendMode(Int32 blend) { Counted().SetBlendMode(blend); }
void PassThroughContentHandler::OnTextSignal(TextView text) { Counted().OnTextSignal(text); }
void PassThroughContentHandler::BeginStructure(TextView marker) { Counted().BeginStructure(marker); }
void PassThroughContentHandler::EndStructure(TextView marker) { Counted().EndStructure(marker); }
void PassThroughContentHandler::SetTextState(const TextStateRecord& state) {
  const TextStateRecord copy = state;
  Counted().SetTextState(copy);
}
// The font, the metrics and the font object are handed on as received, without a local copy.
void PassThroughContentHandler::SetFont(const FontDescription& font, const Int32 (&metrics)[3],
                                        const void* font_object) {
  Counted().SetFont(font, metrics, font_object);
}
void PassThroughContentHandler::ShowGlyphs(const GlyphRunView& run) {
  const GlyphRunView copy = run;
  Counted().ShowGlyphs(copy);
}
void PassThroughContentHandler::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  Counted().OnBoundingBox(x, y, w, h, kind);
}
void PassThroughContentHandler::OnImage(const ImageRecord& image) { Counted().OnImage(image); }
void PassThroughContentHandler::OnRefPosition(Int32 value) { Counted().OnRefPosition(value); }
void PassThroughContentHandler::AddBasicElements(ElementListView list) { ReplayBasicElements(list, *this); }
void PassThroughContentHandler::BeginPage(Int32 width, Int32 height) { Counted().BeginPage(width, height); }
void PassThroughContentHandler::EndPage() { Counted().EndPage(); }
void PassThroughContentHandler::BeginDocument() { Counted().BeginDocument(); }
void PassThroughContentHandler::EndDocument() { Counted().EndDocument(); }
void PassThroughContentHandler::AddLink(const LinkRecord& link) {
  const LinkRecord copy = link;
  Counted().AddLink(copy);
}
// The path stays an argument and is not replayed here, so the call counts as one however many
// elements the path holds.
void PassThroughContentHandler::PushClipPath(ElementListView path) { Counted().PushClipPath(path); }
void PassThroughContentHandler::PushNamedClip(TextView name, ElementListView path) {
  Counted().PushNamedClip(name, path);
}
void PassThroughContentHandler::OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) {
  Counted().OnNamedRect(name, left, top, width, height);
}
void PassThroughContentHandler::PopClip(TextView name) { Counted().PopClip(name); }
void PassThroughContentHandler::BeginTransform(TextView name, const double (&matrix)[6]) {
  // An array cannot be initialised from another array, so the six values are copied one by one.
  const double copy[6] = {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
  Counted().BeginTransform(name, copy);
}
void PassThroughContentHandler::EndTransform(TextView name) { Counted().EndTransform(name); }
void PassThroughContentHandler::OnTextPair(TextView first, TextView second) { Counted().OnTextPair(first, second); }
// The dispatcher behind this replay does not handle nested-buffer records (kind 39); a pool buffer
// that may hold them is replayed with ReplayNested instead.
void PassThroughContentHandler::AddElements(ElementListView list) { ReplayElements(list, *this); }
void PassThroughContentHandler::OnTrace(TextView text) { Counted().OnTrace(text); }
// The pagination-side notifications are forwarded without counting.
void PassThroughContentHandler::OnRegion(Int32 flags, const RectRecord& rect) {
  const RectRecord copy = rect;
  Target()->OnRegion(flags, copy);
}
void PassThroughContentHandler::OnInternalData(const InternalDataRecord& data) {
  const InternalDataRecord copy = data;
  Target()->OnInternalData(copy);
}
void PassThroughContentHandler::OnObstructingElements(void* object, ElementListView list) {
  Target()->OnObstructingElements(object, list);
}
void PassThroughContentHandler::OnFootnoteReference(void* reference, Int32 number) {
  Target()->OnFootnoteReference(reference, number);
}
// Offsets are counted, unlike the notifications just above and the flush below.
void PassThroughContentHandler::PushOffset(bool relative, double key) { Counted().PushOffset(relative, key); }
void PassThroughContentHandler::PopOffset(bool relative, double key) { Counted().PopOffset(relative, key); }
void PassThroughContentHandler::OnFlush() { Target()->OnFlush(); }

// Only the target and the count change places. State that a derived handler adds, including
// whatever its own Target() consults, has to be exchanged by that handler.
void PassThroughContentHandler::SwapForwarding(PassThroughContentHandler& other) noexcept {
  std::swap(mp_target, other.mp_target);
  std::swap(m_call_count, other.m_call_count);
}

}  // namespace Layout
}  // namespace zel
