// Layout content as pixels: the 8-bit coverage sinks and the 32-bit page
// canvas, and the renderer that fills or strokes a path (layout units) into
// coverage through the library's own scanline rasterizer.
//
// The colour canvas (LayoutBitmapSink) has no caller in this system yet:
// it stands ready for a bitmap content stream with colour output.
#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Geometry/TransAffine.h"

namespace zel {
namespace AGG {
class ScanlineRasterizer;
class Scanline;
}  // namespace AGG

namespace Layout {

// A consumer of 8-bit alpha pixels.
class iAlphaSink {
 public:
  struct View {
    UInt8* first = nullptr;
    Int32 width = 0;
    Int32 height = 0;
    UInt32 stride = 0;
  };
  virtual ~iAlphaSink() = default;
  // The view of a rectangle, clipped to the sink (empty when nothing is
  // left); its first pixel is the clipped rectangle's top-left one.
  virtual View GetView(Int32 x, Int32 y, Int32 w, Int32 h) = 0;
  virtual void Begin() {}
  virtual void PutBlock(const View& source, Int32 x, Int32 y) = 0;
  virtual void ClearAll() = 0;
  virtual void FillRow(Int32 x, Int32 y, Int32 length, UInt8 value) = 0;
  virtual void FillColumn(Int32 x, Int32 y, Int32 length, UInt8 value) = 0;
  virtual void FrameRect(Int32 x, Int32 y, Int32 w, Int32 h, UInt8 value) = 0;
  virtual void Finish() {}
};

// An alpha sink over a caller's pixel array placed at an origin.
class PixArrayAlphaSink final : public iAlphaSink {
 public:
  PixArrayAlphaSink(UInt8* data, Int32 width, Int32 height, UInt32 stride, Int32 origin_x = 0, Int32 origin_y = 0)
      : m_data(data), m_width(width), m_height(height), m_stride(stride), m_ox(origin_x), m_oy(origin_y) {}
  View GetView(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void PutBlock(const View& source, Int32 x, Int32 y) override;
  void ClearAll() override;
  void FillRow(Int32 x, Int32 y, Int32 length, UInt8 value) override;
  void FillColumn(Int32 x, Int32 y, Int32 length, UInt8 value) override;
  void FrameRect(Int32 x, Int32 y, Int32 w, Int32 h, UInt8 value) override;

 private:
  UInt8* At(Int64 x, Int64 y) const;  // null outside
  UInt8* m_data;
  Int32 m_width, m_height;
  UInt32 m_stride;
  Int32 m_ox, m_oy;
};

// A consumer of 32-bit BGRA pixels.
class iBGRASink {
 public:
  struct View {
    UInt32* first = nullptr;
    Int32 width = 0;
    Int32 height = 0;
    UInt32 stride = 0;  // bytes; 0 = width x 4
  };
  virtual ~iBGRASink() = default;
  virtual View GetView(Int32 x, Int32 y, Int32 w, Int32 h) = 0;
  virtual void SetPageLimit(Int32 w, Int32 h) = 0;
  virtual void PutBlock(const View& source, Int32 x, Int32 y) = 0;
  virtual void ClearAll() = 0;
  virtual void FillRow(Int32 x, Int32 y, Int32 length, UInt32 value) = 0;
  virtual void FillColumn(Int32 x, Int32 y, Int32 length, UInt32 value) = 0;
  virtual void FrameRect(Int32 x, Int32 y, Int32 w, Int32 h, UInt32 value) = 0;
  virtual void Finish() {}
};

// A canvas with one bitmap per page, each growing to cover every rectangle
// written into it (never past the page's limit, when one is set).
class LayoutBitmapSink final : public iBGRASink {
 public:
  struct Limit {
    Int32 width = 0, height = 0;  // 0 x 0: unlimited
  };
  struct Origin {
    Int32 x = -1, y = -1;  // negative x: not placed yet
  };
  // Pages and pixels are capped so that hostile sizes fail cleanly.
  static constexpr UInt64 kMaxPixels = UInt64{1} << 28;
  static constexpr UInt32 kMaxPages = 1u << 16;

  View GetView(Int32 x, Int32 y, Int32 w, Int32 h) override;
  void SetPageLimit(Int32 w, Int32 h) override;
  void PutBlock(const View& source, Int32 x, Int32 y) override;
  void ClearAll() override;
  void FillRow(Int32 x, Int32 y, Int32 length, UInt32 value) override;
  void FillColumn(Int32 x, Int32 y, Int32 length, UInt32 value) override;
  void FrameRect(Int32 x, Int32 y, Int32 w, Int32 h, UInt32 value) override;

  void SelectPage(UInt32 page);
  UInt32 CurrentPage() const noexcept { return m_page; }
  UInt32 PageCount() const noexcept { return static_cast<UInt32>(m_views.size()); }
  const Origin& PageOrigin(UInt32 page) const { return m_origins.at(page); }
  const View& PageView(UInt32 page) const { return m_views.at(page); }
  // The pixel at canvas position (x, y) of the current page, 0 outside.
  UInt32 PixelAt(Int32 x, Int32 y) const;

 private:
  void EnsureArea(Int64 x, Int64 y, Int64 w, Int64 h);
  void Select() { SelectPage(m_page); }

  UInt32 m_page = 0;
  std::vector<Limit> m_limits;
  std::vector<Origin> m_origins;
  std::vector<View> m_views;
  std::vector<std::vector<UInt32>> m_buffers;
};

// A path in layout units as the bitmap content stream builds it: points
// (f64 pairs) and 2-byte command records {command, number of points}.
// Commands: 1 move, 2 line, 3 quadratic (control, end), 4 cubic (two
// controls, end), 0x4F end of a closed polygon (carrying the sub-path start).
// Consecutive moves leave one move.
class LayoutPathStorage {
 public:
  static constexpr Byte kMove = 1;
  static constexpr Byte kLine = 2;
  static constexpr Byte kQuad = 3;
  static constexpr Byte kCubic = 4;
  static constexpr Byte kEndPolyClosed = 0x4F;
  struct Command {
    Byte command;
    Byte points;
  };

  // Empties the storage and starts it with one pending move to (x, y).
  void StartAt(double x, double y);
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void QuadTo(double cx, double cy, double x, double y);
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  // Closes the sub-path at its start; nothing while a move is pending or
  // when no point is stored.
  void ClosePolygon();
  // Drops trailing moves while more than one command remains.
  void DropTrailingMoves();
  // Anything but moves added since the last start.
  bool PathPending() const noexcept { return m_commands.size() > m_subpaths; }

  UInt32 SubPathCount() const noexcept { return m_subpaths; }
  bool MovePending() const noexcept { return m_move_pending; }
  const std::vector<Command>& Commands() const noexcept { return m_commands; }
  const std::vector<double>& Points() const noexcept { return m_points; }  // x, y pairs
  // The path as operator bytes and coordinates of a path-data vertex source
  // (1 move, 2 line, 3 cubic, 4 quadratic, 6 close).
  void ToPathData(std::vector<Byte>& ops, std::vector<double>& coords) const;

 private:
  void Append(Byte command, std::initializer_list<double> xy);

  std::vector<double> m_points;
  std::vector<Command> m_commands;
  UInt32 m_subpaths = 0;
  bool m_move_pending = false;
  double m_start_x = 0, m_start_y = 0;
};

// Fills and strokes a path held in layout units into an alpha sink, the
// coverage composited in one colour's alpha (source over: covers only
// grow). The transform maps layout units to pixels.
class AGGRendererBase {
 public:
  AGGRendererBase();
  virtual ~AGGRendererBase();
  AGGRendererBase(const AGGRendererBase&) = delete;
  AGGRendererBase& operator=(const AGGRendererBase&) = delete;

  // The path, in layout units.
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
  void ClosePath();
  void ClearPath();
  // A rectangle with quarter-ellipse corners of radius r.
  void RoundedRect(double x, double y, double w, double h, double r);

  void SetFillColor(UInt32 argb) noexcept { m_fill = argb; }
  void SetStrokeColor(UInt32 argb) noexcept { m_stroke = argb; }
  void SetLineWidth(double w) noexcept { m_line_width = w; }
  void SetLineCap(UInt32 cap) noexcept { m_cap = cap; }
  void SetLineJoin(UInt32 join) noexcept { m_join = join; }
  void SetMiterLimit(double m) noexcept { m_miter = m; }
  // 0 non-zero, 1 even-odd (the default).
  void SetFillRule(Int32 rule) noexcept { m_fill_rule = rule; }
  Int32 FillRule() const noexcept { return m_fill_rule; }
  void SetMatrix(const AGG::TransAffine& m) noexcept { m_matrix = m; }
  const AGG::TransAffine& Matrix() const noexcept { return m_matrix; }
  // Renders from `path` (not owned; its trailing moves are dropped before
  // each render) in place of the renderer's own path; null restores it.
  void UsePath(LayoutPathStorage* path) noexcept { m_external = path; }
  // Clipping off for the next path.
  void ClearClipBox() noexcept { m_clip = false; }
  void SetClipBox(double x1, double y1, double x2, double y2);
  // Cells the rasterizer still holds (0 after every render).
  UInt32 HeldCells() const noexcept;

  virtual void StrokePath();
  virtual void FillPath();
  virtual void RenderCoverage(UInt32 argb) = 0;

 protected:
  AGG::ScanlineRasterizer& Rasterizer() noexcept { return *m_rasterizer; }
  AGG::Scanline& ScanlineRow() noexcept { return *m_scanline; }
  void ResetRasterizer();

 private:
  void DropTrailingMoves();
  void AddVertex(UInt32 cmd, double x, double y);

  // Copies an attached path into the renderer's own arrays.
  void TakeExternalPath();

  std::vector<UInt8> m_ops;
  std::vector<double> m_coords;
  LayoutPathStorage* m_external = nullptr;
  UInt32 m_fill = 0;
  UInt32 m_stroke = 0;
  double m_line_width = 1.0;
  UInt32 m_cap = 0;
  UInt32 m_join = 0;
  double m_miter = 4.0;
  Int32 m_fill_rule = 1;
  bool m_clip = false;
  double m_clip_box[4] = {0, 0, 0, 0};
  AGG::TransAffine m_matrix;
  std::unique_ptr<AGG::ScanlineRasterizer> m_rasterizer;
  std::unique_ptr<AGG::Scanline> m_scanline;
};

// The renderer over an 8-bit alpha sink.
class AGGRendererAlpha final : public AGGRendererBase {
 public:
  void SetSink(iAlphaSink* sink) noexcept { m_sink = sink; }
  // Requests the cell bounds' rectangle as whole pixels (rounded half to
  // even, so for integer bounds the last column and row lie outside) and
  // composites every covered pixel: s = c a / 255, d = s + (255 - s) d / 255.
  void RenderCoverage(UInt32 argb) override;

 private:
  iAlphaSink* m_sink = nullptr;
};

}  // namespace Layout
}  // namespace zel
