/*
 * Turns paths into 8-bit coverage and keeps growing page bitmaps for 32-bit pixels. A path is
 * gathered either in AGGRendererBase itself or in an attached LayoutPathStorage. FillPath and
 * StrokePath map it to pixels, feed the rasterizer and call the virtual RenderCoverage, where
 * AGGRendererAlpha takes a view from its sink and composites into it. PixArrayAlphaSink writes
 * inside a fixed caller's array, while LayoutBitmapSink enlarges the selected page through
 * EnsureArea before it writes. Colours, matrix, clip box and line style are read at render time,
 * so they must be set before that call.
 */
#include "Layout/FlowOutput/LayoutBitmaps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Common/AlignedBufferStorage.h"
#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/Curves.h"
#include "Common/Geometry/PathDataVertexSource.h"
#include "Common/Geometry/StrokePipeline.h"
#include "Layout/FlowDocument/impl/AlphaMask.h"
#include "PDF/Render/Scanline/PixelView.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace Layout {
namespace {

// Here cubic is 3 and quadratic 4, the reverse of kQuad and kCubic in LayoutPathStorage, so its
// command bytes cannot be copied across unchanged.
constexpr Byte kOpMove = 1;
constexpr Byte kOpLine = 2;
constexpr Byte kOpCubic = 3;
constexpr Byte kOpQuad = 4;
constexpr Byte kOpClose = 6;
// The cubic approximation of a quarter circle.
constexpr double kKappa = 0.5522847498307936;

[[noreturn]] void TooLarge(const char* function) {
  throw StorageCapacityException("HaveEnoughBytes(new_cap, tItemMover::kItemBytes)", __LINE__,
                                 "Layout/FlowOutput/LayoutBitmaps", function, "required buffer exceeds maximum size",
                                 Common::Exception::Code(0));
}

// The span [from, to) of a signed run starting at x, clipped to [lo, hi).
bool RunOf(Int64 x, Int64 length, Int64 lo, Int64 hi, Int64& from, Int64& to) {
  // A negative length runs backwards and leaves out x itself: x = 10, length = -4 gives [6, 10),
  // which clipped to [0, 8) leaves [6, 8).
  from = length >= 0 ? x : x + length;
  to = length >= 0 ? x + length : x;
  from = std::max(from, lo);
  to = std::min(to, hi);
  return from < to;
}

// This and the reverse conversion only relabel the same memory, with the stride passed on in
// bytes, so writes through the result land in the original pixels.
AGG::PixelView ToPixelView(const iBGRASink::View& v) noexcept {
  return AGG::PixelView{reinterpret_cast<Byte*>(v.first), v.width, v.height, static_cast<Int32>(v.stride)};
}

iBGRASink::View FromPixelView(const AGG::PixelView& v) noexcept {
  return iBGRASink::View{reinterpret_cast<UInt32*>(v.data), v.width, v.height, static_cast<UInt32>(v.stride)};
}

// Canvas position (x, y) relative to the page's origin. False when it lies
// so far left or up that no rectangle of 32-bit size from there reaches the page.
bool PageRelative(const LayoutBitmapSink::Origin& o, Int32 x, Int32 y, Int32& rx, Int32& ry) noexcept {
  // A placed origin is never negative, so the difference can leave the 32-bit range only
  // downwards, and no upper check is needed. Callers rule out an unplaced origin first.
  const Int64 ex = Int64{x} - o.x, ey = Int64{y} - o.y;
  if (ex < INT32_MIN || ey < INT32_MIN) return false;
  rx = static_cast<Int32>(ex);
  ry = static_cast<Int32>(ey);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------

UInt8* PixArrayAlphaSink::At(Int64 x, Int64 y) const {
  // The sums are 64-bit so that origin plus size cannot wrap. A null array counts as outside,
  // which turns the fills into no-ops.
  if (m_data == nullptr || x < m_ox || y < m_oy || x >= Int64{m_ox} + m_width || y >= Int64{m_oy} + m_height) {
    return nullptr;
  }
  return m_data + (y - m_oy) * static_cast<Int64>(m_stride) + (x - m_ox);
}

iAlphaSink::View PixArrayAlphaSink::GetView(Int32 x, Int32 y, Int32 w, Int32 h) {
  // The intersection is taken in 64 bits, and a zero or negative size ends as an empty view. The
  // result points into the array and keeps its full stride, so rows must be stepped by stride and
  // not by the view's width.
  const Int64 x0 = std::max<Int64>(x, m_ox), y0 = std::max<Int64>(y, m_oy);
  const Int64 x1 = std::min<Int64>(Int64{x} + w, Int64{m_ox} + m_width);
  const Int64 y1 = std::min<Int64>(Int64{y} + h, Int64{m_oy} + m_height);
  if (m_data == nullptr || x1 <= x0 || y1 <= y0) return View{};
  return View{At(x0, y0), static_cast<Int32>(x1 - x0), static_cast<Int32>(y1 - y0), m_stride};
}

void PixArrayAlphaSink::PutBlock(const View& source, Int32 x, Int32 y) {
  // A zero stride means tightly packed rows. Clipping is done per pixel by At, so a block may hang
  // over an edge.
  const UInt32 stride = source.stride != 0 ? source.stride : static_cast<UInt32>(source.width);
  for (Int32 r = 0; r < source.height; ++r) {
    for (Int32 c = 0; c < source.width; ++c) {
      if (UInt8* d = At(Int64{x} + c, Int64{y} + r)) *d = source.first[static_cast<size_t>(r) * stride + c];
    }
  }
}

void PixArrayAlphaSink::ClearAll() {
  if (m_data == nullptr) return;
  // Cleared row by row so that bytes between the width and the stride keep their values.
  for (Int32 r = 0; r < m_height; ++r) std::memset(m_data + static_cast<size_t>(r) * m_stride, 0, size_t(m_width));
}

void PixArrayAlphaSink::FillRow(Int32 x, Int32 y, Int32 length, UInt8 value) {
  Int64 from, to;
  // Only the horizontal range is clipped here; the row is checked by At inside the loop.
  if (!RunOf(x, length, m_ox, Int64{m_ox} + m_width, from, to)) return;
  for (Int64 i = from; i < to; ++i) {
    if (UInt8* d = At(i, y)) *d = value;
  }
}

void PixArrayAlphaSink::FillColumn(Int32 x, Int32 y, Int32 length, UInt8 value) {
  Int64 from, to;
  if (!RunOf(y, length, m_oy, Int64{m_oy} + m_height, from, to)) return;
  for (Int64 i = from; i < to; ++i) {
    if (UInt8* d = At(x, i)) *d = value;
  }
}

void PixArrayAlphaSink::FrameRect(Int32 x, Int32 y, Int32 w, Int32 h, UInt8 value) {
  if (w < 0 || h < 0) return;
  // The frame spans w + 1 by h + 1 pixels. For w = 3, h = 2 the two rows paint 3 each, the left
  // column 1 and the right column 3, which makes 10 with no pixel written twice. Far edges
  // saturate at the largest Int32 instead of wrapping to negative positions.
  FillRow(x, y, w, value);
  FillRow(x, static_cast<Int32>(std::min<Int64>(Int64{y} + h, 0x7FFFFFFF)), w, value);
  FillColumn(x, static_cast<Int32>(std::min<Int64>(Int64{y} + 1, 0x7FFFFFFF)), std::max(h - 1, 0), value);
  FillColumn(static_cast<Int32>(std::min<Int64>(Int64{x} + w, 0x7FFFFFFF)), y,
             static_cast<Int32>(std::min<Int64>(Int64{h} + 1, 0x7FFFFFFF)), value);
}

// ---------------------------------------------------------------------------

void LayoutBitmapSink::SelectPage(UInt32 page) {
  if (page >= kMaxPages) TooLarge("SelectPage");
  // The four arrays are parallel and must grow together; skipped pages get empty entries. Moving
  // the inner vectors keeps their heap storage, so the pointers held in m_views stay valid.
  if (page >= m_views.size()) {
    m_limits.resize(page + 1);
    m_origins.resize(page + 1);
    m_views.resize(page + 1);
    m_buffers.resize(page + 1);
  }
  m_page = page;
}

void LayoutBitmapSink::SetPageLimit(Int32 w, Int32 h) {
  Select();
  // Only 0 x 0 means unlimited: a limit of 100 x 0 admits no pixels. A bitmap that is already
  // larger is not cut back.
  m_limits[m_page] = Limit{std::max(w, 0), std::max(h, 0)};
}

void LayoutBitmapSink::ClearAll() {
  // Limits and origins go as well as pixels, and views handed out earlier become invalid. Page 0
  // is created again by the next call that selects.
  m_limits.clear();
  m_origins.clear();
  m_views.clear();
  m_buffers.clear();
  m_page = 0;
}

// Makes the current page cover the rectangle as far as its limit and the canvas edges at zero
// allow. It can return without covering anything, so callers check the origin or view afterwards.
// Growth replaces the buffer, which invalidates views obtained before.
void LayoutBitmapSink::EnsureArea(Int64 x, Int64 y, Int64 w, Int64 h) {
  Select();
  const Limit& limit = m_limits[m_page];
  if (limit.width != 0 || limit.height != 0) {
    const Int64 cx = std::max<Int64>(x, 0), cy = std::max<Int64>(y, 0);
    // The far edges need the unclipped x and y, so those are replaced last: x = -3, w = 10 under a
    // limit of 5 gives cx = 0 and w = min(7, 5) - 0 = 5.
    w = std::max<Int64>(std::min<Int64>(x + w, limit.width) - cx, 0);
    h = std::max<Int64>(std::min<Int64>(y + h, limit.height) - cy, 0);
    x = cx;
    y = cy;
  }
  w = std::max<Int64>(w, 0);
  h = std::max<Int64>(h, 0);
  Origin& o = m_origins[m_page];
  View& v = m_views[m_page];
  if (o.x >= 0 && x >= o.x && x + w <= Int64{o.x} + v.width && y >= o.y && y + h <= Int64{o.y} + v.height) return;
  if (o.x < 0) {
    if (x < 0 || y < 0 || x > 0x7FFFFFFF || y > 0x7FFFFFFF) return;  // the canvas starts at (0, 0)
    // Even an empty first request fixes the origin, and later growth spans it: after an empty one
    // at (100, 100), a 5 x 5 request at (10, 10) makes a 90 x 90 bitmap.
    o = Origin{static_cast<Int32>(x), static_cast<Int32>(y)};
    if (w == 0 || h == 0) return;
  }
  if (w == 0 || h == 0) return;
  // The new area is the union of old and requested: 10 x 10 at (5, 5) asked to cover 4 x 6 at (0,
  // 12) becomes 15 x 13 at (0, 5), and old row r then starts at r * 15 + 5.
  const Int64 left = std::max<Int64>(std::min<Int64>(o.x, x), 0);
  const Int64 top = std::max<Int64>(std::min<Int64>(o.y, y), 0);
  const Int64 right = std::max<Int64>(Int64{o.x} + v.width, x + w);
  const Int64 bottom = std::max<Int64>(Int64{o.y} + v.height, y + h);
  const Int64 nw = right - left, nh = bottom - top;
  if (nw <= 0 || nh <= 0) return;
  // The product can wrap only if a side exceeds 32 bits, and the two side checks catch that case.
  if (static_cast<UInt64>(nw) * static_cast<UInt64>(nh) > kMaxPixels || nw > 0x7FFFFFFF || nh > 0x7FFFFFFF) {
    TooLarge("EnsureArea");
  }
  std::vector<UInt32> grown(static_cast<size_t>(nw * nh), 0);
  for (Int32 r = 0; r < v.height; ++r) {
    const UInt32* from = v.first + static_cast<size_t>(r) * v.width;
    std::copy(from, from + v.width, grown.data() + (Int64{o.y} - top + r) * nw + (Int64{o.x} - left));
  }
  // Swapped in only once filled, so a failed allocation leaves the old bitmap in place. The view
  // must be renewed with it, as its pointer refers to the old buffer.
  m_buffers[m_page].swap(grown);
  o = Origin{static_cast<Int32>(left), static_cast<Int32>(top)};
  v = View{m_buffers[m_page].data(), static_cast<Int32>(nw), static_cast<Int32>(nh),
           static_cast<UInt32>(nw * 4)};
}

iBGRASink::View LayoutBitmapSink::GetView(Int32 x, Int32 y, Int32 w, Int32 h) {
  EnsureArea(x, y, w, h);
  const Origin& o = m_origins[m_page];
  // Still unplaced after EnsureArea, as when a first rectangle starts at a negative position on a
  // page without a limit.
  if (o.x < 0) return View{};
  Int32 rx = 0, ry = 0;
  if (!PageRelative(o, x, y, rx, ry)) return View{};
  return FromPixelView(AGG::SubView(ToPixelView(m_views[m_page]), rx, ry, w, h));
}

void LayoutBitmapSink::PutBlock(const View& source, Int32 x, Int32 y) {
  EnsureArea(x, y, source.width, source.height);
  // Read after EnsureArea, which may have moved the origin left or up.
  const Origin& o = m_origins[m_page];
  if (o.x < 0) return;
  Int32 dx = 0, dy = 0;
  if (!PageRelative(o, x, y, dx, dy)) return;
  AGG::CopyPixels(ToPixelView(m_views[m_page]), ToPixelView(source), dx, dy);
}

void LayoutBitmapSink::FillRow(Int32 x, Int32 y, Int32 length, UInt32 value) {
  // EnsureArea takes forward spans, so a backward run is turned round first; negating in 64 bits
  // keeps the smallest Int32 valid.
  const Int64 start = length >= 0 ? x : Int64{x} + length;
  EnsureArea(start, y, length >= 0 ? length : -Int64{length}, 1);
  const Origin& o = m_origins[m_page];
  const View& v = m_views[m_page];
  // A run to the left of x may start at the right edge: only its pixels
  // are clipped.
  if (v.first == nullptr || y < o.y || y >= Int64{o.y} + v.height) return;
  if (length >= 0 && x >= Int64{o.x} + v.width) return;
  Int64 from, to;
  if (!RunOf(x, length, o.x, Int64{o.x} + v.width, from, to)) return;
  // Page rows are packed, so the width serves as the row step in pixels.
  std::fill(v.first + (Int64{y} - o.y) * v.width + (from - o.x), v.first + (Int64{y} - o.y) * v.width + (to - o.x),
            value);
}

void LayoutBitmapSink::FillColumn(Int32 x, Int32 y, Int32 length, UInt32 value) {
  const Int64 start = length >= 0 ? y : Int64{y} + length;
  EnsureArea(x, start, 1, length >= 0 ? length : -Int64{length});
  const Origin& o = m_origins[m_page];
  const View& v = m_views[m_page];
  if (v.first == nullptr || x < o.x || x >= Int64{o.x} + v.width) return;
  if (length >= 0 && y >= Int64{o.y} + v.height) return;
  Int64 from, to;
  if (!RunOf(y, length, o.y, Int64{o.y} + v.height, from, to)) return;
  for (Int64 r = from; r < to; ++r) v.first[(r - o.y) * v.width + (Int64{x} - o.x)] = value;
}

void LayoutBitmapSink::FrameRect(Int32 x, Int32 y, Int32 w, Int32 h, UInt32 value) {
  if (w < 0 || h < 0) return;
  // Covers the whole frame at once, with its extra row and column, so that the four fills need not
  // enlarge the bitmap one after another.
  EnsureArea(x, y, Int64{w} + 1, Int64{h} + 1);
  FillRow(x, y, w, value);
  FillRow(x, static_cast<Int32>(std::min<Int64>(Int64{y} + h, 0x7FFFFFFF)), w, value);
  FillColumn(x, static_cast<Int32>(std::min<Int64>(Int64{y} + 1, 0x7FFFFFFF)), std::max(h - 1, 0), value);
  FillColumn(static_cast<Int32>(std::min<Int64>(Int64{x} + w, 0x7FFFFFFF)), y,
             static_cast<Int32>(std::min<Int64>(Int64{h} + 1, 0x7FFFFFFF)), value);
}

UInt32 LayoutBitmapSink::PixelAt(Int32 x, Int32 y) const {
  // Reading does not create the page as the writing calls do, so an absent entry gives 0.
  if (m_page >= m_views.size()) return 0;
  const Origin& o = m_origins[m_page];
  const View& v = m_views[m_page];
  if (v.first == nullptr || x < o.x || y < o.y || x >= Int64{o.x} + v.width || y >= Int64{o.y} + v.height) return 0;
  return v.first[(Int64{y} - o.y) * v.width + (Int64{x} - o.x)];
}

// ---------------------------------------------------------------------------

void LayoutPathStorage::Append(Byte command, std::initializer_list<double> xy) {
  // Sizes stay 32-bit: growth past the buffer limit fails before changing anything.
  const UInt64 points = m_points.size() / 2 + xy.size() / 2;
  // A point takes 16 bytes (two doubles) and a command record 2.
  if (points * 16 > 0xFFFFF000ull || (m_commands.size() + 1) * 2 > 0xFFFFF000ull) TooLarge("LayoutPathStorage");
  if (m_points.capacity() < 16) m_points.reserve(16);
  if (m_commands.capacity() < 64) m_commands.reserve(64);
  m_points.insert(m_points.end(), xy);
  m_commands.push_back(Command{command, static_cast<Byte>(xy.size() / 2)});
}

void LayoutPathStorage::StartAt(double x, double y) {
  m_points.clear();
  m_commands.clear();
  m_subpaths = 0;
  m_move_pending = false;
  MoveTo(x, y);
}

void LayoutPathStorage::MoveTo(double x, double y) {
  // A move right after a move overwrites its point and adds no sub-path. Moves to (1, 1) and (5,
  // 5) and a line leave two commands and one sub-path, so PathPending sees 2 > 1.
  if (m_move_pending && !m_commands.empty() && m_commands.back().command == kMove) {
    m_points[m_points.size() - 2] = x;
    m_points[m_points.size() - 1] = y;
  } else {
    Append(kMove, {x, y});
    ++m_subpaths;
  }
  m_move_pending = true;
  m_start_x = x;
  m_start_y = y;
}

void LayoutPathStorage::LineTo(double x, double y) {
  Append(kLine, {x, y});
  m_move_pending = false;
}

void LayoutPathStorage::QuadTo(double cx, double cy, double x, double y) {
  Append(kQuad, {cx, cy, x, y});
  m_move_pending = false;
}

void LayoutPathStorage::CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  Append(kCubic, {c1x, c1y, c2x, c2y, x, y});
  m_move_pending = false;
}

void LayoutPathStorage::ClosePolygon() {
  if (m_move_pending || m_points.empty()) return;
  Append(kEndPolyClosed, {m_start_x, m_start_y});
}

void LayoutPathStorage::DropTrailingMoves() {
  // The first command is kept even if it is a move, so a path just started stays pending and its
  // next move still overwrites that point.
  while (m_commands.size() > 1 && m_commands.back().command == kMove) {
    m_commands.pop_back();
    m_points.resize(m_points.size() - 2);
    if (m_subpaths > 0) --m_subpaths;
  }
  if (m_commands.empty() || m_commands.back().command != kMove) m_move_pending = false;
}

void LayoutPathStorage::ToPathData(std::vector<Byte>& ops, std::vector<double>& coords) const {
  ops.clear();
  coords.clear();
  size_t p = 0;
  for (const Command& c : m_commands) {
    const size_t n = size_t{c.points} * 2;
    switch (c.command) {
      case kMove: ops.push_back(kOpMove); break;
      case kLine: ops.push_back(kOpLine); break;
      case kQuad: ops.push_back(kOpQuad); break;
      case kCubic: ops.push_back(kOpCubic); break;
      case kEndPolyClosed: ops.push_back(kOpClose); break;
      default: break;
    }
    // A close record stores the sub-path start, but the close operator takes no coordinates. Its
    // point is skipped while p still advances: move, line, close hold 6 values and give 4.
    if (c.command != kEndPolyClosed) coords.insert(coords.end(), m_points.begin() + p, m_points.begin() + p + n);
    p += n;
  }
}

// ---------------------------------------------------------------------------

AGGRendererBase::AGGRendererBase()
    : m_rasterizer(std::make_unique<AGG::ScanlineRasterizer>()), m_scanline(std::make_unique<AGG::Scanline>()) {
  // The identity table leaves coverage levels unchanged.
  Int32 identity[256];
  for (Int32 i = 0; i < 256; ++i) identity[i] = i;
  m_rasterizer->SetGammaTable(identity);
  m_rasterizer->SetAutoClose(false);
}

AGGRendererBase::~AGGRendererBase() = default;

void AGGRendererBase::MoveTo(double x, double y) {
  m_ops.push_back(kOpMove);
  m_coords.insert(m_coords.end(), {x, y});
}

void AGGRendererBase::LineTo(double x, double y) {
  m_ops.push_back(kOpLine);
  m_coords.insert(m_coords.end(), {x, y});
}

void AGGRendererBase::CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
  m_ops.push_back(kOpCubic);
  m_coords.insert(m_coords.end(), {c1x, c1y, c2x, c2y, x, y});
}

void AGGRendererBase::ClosePath() { m_ops.push_back(kOpClose); }

void AGGRendererBase::ClearPath() {
  m_ops.clear();
  m_coords.clear();
}

void AGGRendererBase::RoundedRect(double x, double y, double w, double h, double r) {
  // The radius is held to half the shorter side so that corners cannot overlap: 10 x 4 with r = 3
  // uses r = 2, and k is about 1.10. A radius of 0 collapses the curves onto the corners.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  const double k = r * kKappa;
  MoveTo(x + r, y);
  LineTo(x + w - r, y);
  CurveTo(x + w - r + k, y, x + w, y + r - k, x + w, y + r);
  LineTo(x + w, y + h - r);
  CurveTo(x + w, y + h - r + k, x + w - r + k, y + h, x + w - r, y + h);
  LineTo(x + r, y + h);
  CurveTo(x + r - k, y + h, x, y + h - r + k, x, y + h - r);
  LineTo(x, y + r);
  CurveTo(x, y + r - k, x + r - k, y, x + r, y);
  ClosePath();
}

void AGGRendererBase::SetClipBox(double x1, double y1, double x2, double y2) {
  m_clip = true;
  // These values reach the rasterizer without passing through the matrix, so they are in pixels,
  // unlike the path.
  m_clip_box[0] = x1, m_clip_box[1] = y1, m_clip_box[2] = x2, m_clip_box[3] = y2;
}

UInt32 AGGRendererBase::HeldCells() const noexcept { return m_rasterizer->TotalCells(); }

void AGGRendererBase::DropTrailingMoves() {
  // A move only consumes one point: drop moves at the end of the path.
  while (!m_ops.empty() && m_ops.back() == kOpMove) {
    // Unlike the storage's version this keeps no first move, so a path of moves alone becomes
    // empty.
    m_ops.pop_back();
    m_coords.resize(m_coords.size() - 2);
  }
}

void AGGRendererBase::ResetRasterizer() {
  m_rasterizer->Reset();
  m_rasterizer->ResetClipping();
}

void AGGRendererBase::AddVertex(UInt32 cmd, double x, double y) {
  // Moves are tested first because they count as vertices too. Ends of open polygons add nothing.
  if (AGG::IsMoveTo(cmd)) {
    m_rasterizer->MoveTo(x, y);
  } else if (AGG::IsVertex(cmd)) {
    m_rasterizer->LineTo(x, y);
  } else if (AGG::IsEndPoly(cmd) && AGG::IsClosed(cmd)) {
    m_rasterizer->ClosePolygon();
  }
}

void AGGRendererBase::TakeExternalPath() {
  if (m_external == nullptr) return;
  // Trims the attached storage itself. The copy is made anew for each render, so changes between
  // renders take effect.
  m_external->DropTrailingMoves();
  m_external->ToPathData(m_ops, m_coords);
}

void AGGRendererBase::FillPath() {
  if ((m_fill >> 24) == 0) return;
  // A filled area needs closed outlines, so open sub-paths are closed by the rasterizer;
  // StrokePath turns this off again.
  m_rasterizer->SetAutoClose(true);
  TakeExternalPath();
  DropTrailingMoves();
  if (m_rasterizer->Sorted()) ResetRasterizer();
  // Must follow the reset above, which also drops the clipping.
  if (m_clip) m_rasterizer->SetClipBox(m_clip_box[0], m_clip_box[1], m_clip_box[2], m_clip_box[3]);
  m_rasterizer->SetFillRule(m_fill_rule);
  AGG::PathDataVertexSource source(m_ops.data(), static_cast<UInt32>(m_ops.size()), m_coords.data(),
                                   static_cast<UInt32>(m_coords.size()));
  AGG::CurveConverter<AGG::PathDataVertexSource, AGG::Curve3Div, AGG::Curve4Div> curves(&source);
  curves.Reset();
  curves.Rewind(0);
  double x = 0, y = 0;
  for (;;) {
    const UInt32 cmd = curves.Vertex(x, y);
    if (AGG::IsStop(cmd)) break;
    // Curves are flattened in layout units and the resulting vertices are then mapped to pixels.
    // Commands that are not vertices carry no position to transform.
    if (AGG::IsVertex(cmd)) m_matrix.Transform(x, y);
    AddVertex(cmd, x, y);
  }
  RenderCoverage(m_fill);
}

void AGGRendererBase::StrokePath() {
  if ((m_stroke >> 24) == 0) return;
  const Int32 saved_rule = m_fill_rule;
  // Stroke outlines can overlap themselves, and even-odd would leave holes there, so strokes use
  // non-zero whatever the fill rule is.
  m_rasterizer->SetFillRule(0);
  m_rasterizer->SetAutoClose(false);
  TakeExternalPath();
  DropTrailingMoves();
  if (m_rasterizer->Sorted()) ResetRasterizer();
  if (m_clip) m_rasterizer->SetClipBox(m_clip_box[0], m_clip_box[1], m_clip_box[2], m_clip_box[3]);
  AGG::StrokeStyle style;
  style.width = m_line_width;
  style.cap = m_cap;
  style.join = m_join;
  style.miter_limit = m_miter;
  AGG::StrokePipeline pipeline;
  // The pipeline receives the matrix, so its vertices go to AddVertex without a further transform.
  pipeline.Stroke(m_ops.data(), static_cast<UInt32>(m_ops.size()), m_coords.data(),
                  static_cast<UInt32>(m_coords.size()), style, m_matrix,
                  [this](UInt32 cmd, double x, double y) { AddVertex(cmd, x, y); });
  RenderCoverage(m_stroke);
  m_fill_rule = saved_rule;
  m_rasterizer->SetFillRule(saved_rule);
}

void AGGRendererAlpha::RenderCoverage(UInt32 argb) {
  AGG::ScanlineRasterizer& r = Rasterizer();
  if (!r.RewindScanlines()) return;
  // Halves round to even, so the start depends on parity: a minimum of 3 gives 2.5 and then 2,
  // while 4 gives 3.5 and then 4. A maximum of 7 gives just under 7.5 and then 7.
  const Int32 x0 = static_cast<Int32>(std::nearbyint(r.MinX() - 0.5));
  const Int32 y0 = static_cast<Int32>(std::nearbyint(r.MinY() - 0.5));
  const Int32 x1 = static_cast<Int32>(std::nearbyint(r.MaxX() + 0.499999999999999));
  const Int32 y1 = static_cast<Int32>(std::nearbyint(r.MaxY() + 0.499999999999999));
  const iAlphaSink::View view = m_sink != nullptr ? m_sink->GetView(x0, y0, x1 - x0, y1 - y0) : iAlphaSink::View{};
  if (view.first != nullptr && view.width > 0 && view.height > 0) {
    const AlphaBitmapView bitmap{view.first, view.width, view.height, static_cast<Int32>(view.stride), std::max(x0, 0),
                                 std::max(y0, 0)};
    // Only the colour's alpha matters to an 8-bit sink.
    RenderAlphaMask(r, ScanlineRow(), bitmap, static_cast<UInt8>(argb >> 24));
  }
  // Also runs when there is no sink or visible area, so that this path's cells cannot leak into
  // the next one.
  ResetRasterizer();
}

}  // namespace Layout
}  // namespace zel
