// The stateless path hinter rules: thin rectangles snapped to whole pixel
// rows or columns, axis-aligned segment ends moved to the nearest pixel
// corner, thin strokes centred on pixel centres or edges, and quadrilaterals
// snapped outward. EnhancedPathHinter derives from it and is the one the
// page renderer creates.
#pragma once

#include "Common/AlignedBufferStorage.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/PathMetrics.h"

namespace zel {
namespace PDF {

// A path to hint, as an element gives it: operator bytes and coordinates
// (`coord_count` counts doubles), whether it is a clipping path and its
// fill rule (the clip rule for clipping paths).
struct HintInput {
  const Byte* ops = nullptr;
  UInt32 op_count = 0;
  const double* coords = nullptr;
  UInt32 coord_count = 0;
  bool is_clip = false;
  bool nonzero = true;
};

// Reads an element's path through its accessors.
HintInput HintInputOf(Element& element);

class LegacyPathHinter : public PathHinter {
 public:
  LegacyPathHinter() = default;
  ~LegacyPathHinter() override = default;

  bool HintPath(Element& element, const double* matrix) override;
  bool HintStroke(Element& element, const double* matrix, double width) override;
  // The same calls on a path given directly.
  virtual bool HintPathData(const HintInput& input, const double* matrix);
  virtual bool HintStrokeData(const HintInput& input, const double* matrix, double width);
  bool HintQuad(double* corners) override;
  void SaveClip() override {}
  void RestoreClip() override {}
  void PushOffset(const Int32*) override {}
  void PopOffset() override {}
  HintingScope BeginHinting() override;
  HintView<double> GetHintedPoints() override { return ViewOf(m_out_points); }
  HintView<Byte> GetHintedOps() override { return ViewOf(m_out_ops); }
  HintView<double> GetPreparedPoints() override { return ViewOf(m_metrics.Points()); }
  HintView<Byte> GetPreparedOps() override { return ViewOf(m_metrics.Ops()); }
  bool WasHinted() override { return m_hint_result; }
  UInt32 GetPathKind() override { return m_path_kind; }
  double GetStrokeWidth() override { return m_stroke_width; }
  const Common::Rect* GetHintedBBox() override { return &m_hinted_box; }
  const Common::Rect* GetPreparedBBox() override { return &m_metrics.PreparedBox(); }
  // Copies the prepared path into the output arrays and the boxes.
  virtual bool Prepare();

  UInt32 ModeWord() const noexcept { return m_mode; }
  const PathMetrics& Metrics() const noexcept { return m_metrics; }
  bool PreparationResult() const noexcept { return m_prepared; }

  // The rules, public for their tests. Points are x, y doubles.
  // Hints every subpath of ops/points; mode 0 fill, otherwise clip.
  bool HintSubpaths(Byte* ops, UInt32 op_count, double* points, UInt32 point_count,
                    const Common::Rect& box, double thin_limit, double small_limit, UInt32 mode,
                    bool grid_fit);
  // Snaps a quadrilateral whose sides are within half a unit of vertical
  // and horizontal outward to whole units.
  static bool SnapQuadOutward(double* p);
  // Snaps the axis-aligned segments of a stroke (width w, changed when a
  // segment is snapped).
  bool SnapStrokeSegments(const Byte* ops, UInt32 op_count, double* points, UInt32 point_count, double& w);

 protected:
  template <typename T>
  static HintView<T> ViewOf(const AlignedBufferStorage<T>& a) noexcept {
    return a.Size() ? HintView<T>{a.Data(), a.Size()} : HintView<T>{};
  }
  // Reads the path into the preparation record and measures it.
  void StartCall(const HintInput& input, const double* matrix, bool keep_everything);

  // The cursors of one subpath walk: operator index and point index.
  struct Cursor {
    UInt32 op = 0;
    UInt32 point = 0;
  };
  bool HintSubpath(Byte* ops, UInt32 op_count, double* points, UInt32 point_count, Cursor& cur,
                   double thin_limit, UInt32 mode, bool grid_fit, UInt32& sub_kind, bool& thin_rect);
  static void HintFourPointSubpath(double* p, UInt32 mode, bool grid_fit, double thin_limit,
                                   UInt32& sub_kind, bool& thin_rect);

  UInt32 m_mode = 0;
  AlignedBufferStorage<Byte> m_out_ops;
  AlignedBufferStorage<double> m_out_points;
  AlignedBufferStorage<double> m_work;
  Common::Rect m_hinted_box;
  Common::Rect m_saved_box;
  UInt32 m_path_kind = kHintKindInitial;
  PathMetrics m_metrics;
  bool m_prepared = false;
  double m_stroke_width = 0;
  bool m_hint_result = false;
};

}  // namespace PDF
}  // namespace zel
