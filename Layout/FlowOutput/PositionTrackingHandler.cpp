/*
 * Sums relative moves instead of forwarding them, and delivers the sum as one move before passing
 * on a call that depends on the point or on the order of output. m_x and m_y hold the point after
 * the last delivered move or drawn segment, and the pending fields hold what has been added since.
 * Lines, curves and arcs advance the point by their end offsets, while the other forwarded calls
 * leave it alone.
 */
#include "Layout/FlowOutput/PositionTrackingHandler.h"

#include "Layout/FlowDocument/ContentStreamTypes.h"
#include "Layout/FlowDocument/impl/ContentStream/ContentStreamImpl.h"

namespace zel {
namespace Layout {
namespace {

// Positions wrap like the 32-bit layout integers they are, without
// undefined overflow.
Int32 Add(Int32 a, Int32 b) noexcept {
  return static_cast<Int32>(static_cast<UInt32>(a) + static_cast<UInt32>(b));
}

}  // namespace

// Delivers nothing: a move still held at this point is lost unless the owner called
// FlushPendingMove before.
PositionTrackingHandler::~PositionTrackingHandler() = default;

void PositionTrackingHandler::FlushPendingMove() {
  // The count matters as well as the sum: moves of (5, 0) and (-5, 0) cancel out, yet a
  // MoveRelative(0, 0) is still sent.
  if (m_pending_count == 0 && m_pending_dx == 0 && m_pending_dy == 0) return;
  m_pending_count = 0;
  const Int32 dx = m_pending_dx, dy = m_pending_dy;
  // From (100, 50), held moves (10, 0) and (5, -3) go out as one (15, -3), and the position
  // becomes (115, 47).
  Counted().MoveRelative(dx, dy);
  m_x = Add(m_x, dx);
  m_y = Add(m_y, dy);
  m_pending_dx = 0;
  m_pending_dy = 0;
}

void PositionTrackingHandler::MoveRelative(Int32 dx, Int32 dy) {
  m_pending_dx = Add(m_pending_dx, dx);
  m_pending_dy = Add(m_pending_dy, dy);
  ++m_pending_count;
}

void PositionTrackingHandler::LineRelative(Int32 dx, Int32 dy) {
  // The line starts where the held moves end, so they must reach the target first.
  FlushPendingMove();
  Counted().LineRelative(dx, dy);
  m_x = Add(m_x, dx);
  m_y = Add(m_y, dy);
}

void PositionTrackingHandler::CurveRelative(const CurveRecord& curve) {
  FlushPendingMove();
  // The same copy is sent and then used for the update, so the position advances by what was sent
  // even if the caller's record changes during the call.
  const CurveRecord copy = curve;
  Counted().CurveRelative(copy);
  m_x = Add(m_x, copy.ex);
  m_y = Add(m_y, copy.ey);
}

void PositionTrackingHandler::QuadCurveRelative(const QuadCurveRecord& curve) {
  FlushPendingMove();
  const QuadCurveRecord copy = curve;
  Counted().QuadCurveRelative(copy);
  m_x = Add(m_x, copy.ex);
  m_y = Add(m_y, copy.ey);
}

void PositionTrackingHandler::ArcRelative(const ArcRecord& arc) {
  FlushPendingMove();
  const ArcRecord copy = arc;
  Counted().ArcRelative(copy);
  m_x = Add(m_x, copy.dx);
  m_y = Add(m_y, copy.dy);
}

void PositionTrackingHandler::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  FlushPendingMove();
  // The rectangle's coordinates and size do not change the tracked point.
  Counted().Rect(x, y, w, h);
}

// The tracked point is not taken back to the start of the path; a caller that needs to be there
// must draw or move to it.
void PositionTrackingHandler::ClosePath() {
  FlushPendingMove();
  Counted().ClosePath();
}

void PositionTrackingHandler::SetStrokeGradient(const Gradient& gradient) {
  FlushPendingMove();
  Counted().SetStrokeGradient(gradient);
}

void PositionTrackingHandler::SetFillGradient(const Gradient& gradient) {
  FlushPendingMove();
  Counted().SetFillGradient(gradient);
}

void PositionTrackingHandler::OnTextSignal(TextView text) {
  FlushPendingMove();
  Counted().OnTextSignal(text);
}

// The run's width is not added to the position, so a caller that wants to continue behind the
// glyphs moves there itself.
void PositionTrackingHandler::ShowGlyphs(const GlyphRunView& run) {
  FlushPendingMove();
  const GlyphRunView copy = run;
  Counted().ShowGlyphs(copy);
}

void PositionTrackingHandler::OnBoundingBox(Int32 x, Int32 y, Int32 w, Int32 h, Int32 kind) {
  FlushPendingMove();
  Counted().OnBoundingBox(x, y, w, h, kind);
}

void PositionTrackingHandler::OnImage(const ImageRecord& image) {
  FlushPendingMove();
  Counted().OnImage(image);
}

void PositionTrackingHandler::OnRefPosition(Int32 value) {
  FlushPendingMove();
  Counted().OnRefPosition(value);
}

// The position carries over to what follows; it is not reset here.
void PositionTrackingHandler::EndPage() {
  FlushPendingMove();
  Counted().EndPage();
}

void PositionTrackingHandler::AddLink(const LinkRecord& link) {
  FlushPendingMove();
  PassThroughContentHandler::AddLink(link);
}

void PositionTrackingHandler::PushClipPath(ElementListView path) {
  FlushPendingMove();
  Counted().PushClipPath(path);
}

void PositionTrackingHandler::PushNamedClip(TextView name, ElementListView path) {
  FlushPendingMove();
  Counted().PushNamedClip(name, path);
}

void PositionTrackingHandler::OnNamedRect(TextView name, Int32 left, Int32 top, Int32 width, Int32 height) {
  FlushPendingMove();
  Counted().OnNamedRect(name, left, top, width, height);
}

void PositionTrackingHandler::PopClip(TextView name) {
  FlushPendingMove();
  // Moves made inside the clip are delivered before it ends.
  Counted().PopClip(name);
}

void PositionTrackingHandler::BeginTransform(TextView name, const double (&matrix)[6]) {
  // The held moves were made before the transform, so they have to go out before it begins or they
  // would fall inside it.
  FlushPendingMove();
  PassThroughContentHandler::BeginTransform(name, matrix);
}

void PositionTrackingHandler::AddElements(ElementListView list) {
  // The list is replayed into this handler rather than handed to the target whole, so its moves
  // and lines are merged and tracked like direct calls.
  ReplayElements(list, *this);
  // A list may end with a move; after this flush X() and Y() include it.
  FlushPendingMove();
}

void PositionTrackingHandler::OnTrace(TextView text) {
  FlushPendingMove();
  Counted().OnTrace(text);
}

void PositionTrackingHandler::OnRegion(Int32 flags, const RectRecord& rect) {
  FlushPendingMove();
  const RectRecord copy = rect;
  Target()->OnRegion(flags, copy);
}

void PositionTrackingHandler::OnInternalData(const InternalDataRecord& data) {
  FlushPendingMove();
  const InternalDataRecord copy = data;
  Target()->OnInternalData(copy);
}

}  // namespace Layout
}  // namespace zel
