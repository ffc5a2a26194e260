// The stroke chain of a path given as PDF path data: curves flattened by
// subdivision, dashes when the style has an acceptable dash pattern, the
// stroke outline, then the matrix applied to every vertex of the outline.
// Curves, dashes and the stroke are computed in user space; only the
// finished outline is transformed. The sink receives every command.
#pragma once

#include <cmath>
#include <type_traits>

#include "Common/Geometry/CurveConverter.h"
#include "Common/Geometry/GeneratorAdaptor.h"
#include "Common/Geometry/PathDataVertexSource.h"
#include "Common/Geometry/TransAffine.h"

namespace zel {
namespace AGG {

struct StrokeStyle {
  double width = 1.0;            // user-space line width
  UInt32 cap = kButtCap;         // LineCap
  UInt32 join = kMiterJoin;      // LineJoin
  double miter_limit = 4.0;
  const double* dashes = nullptr;  // dash array (not owned), may be null
  UInt32 dash_count = 0;
  double dash_phase = 0.0;
};

// Device units per user unit of the matrix: the length of its linear part
// applied to (sqrt(1/2), sqrt(1/2)).
double DeviceScale(const TransAffine& m) noexcept;

// True when no segment of the path (between consecutive points, control
// points included) has an x or y extent above 100000 times `dash_sum`
// (a sum of 0 counting as 1): longer ones would be cut into too many dashes.
bool DashFitsPath(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                  double dash_sum) noexcept;

class StrokePipeline {
 public:
  StrokePipeline() = default;
  StrokePipeline(const StrokePipeline&) = delete;
  StrokePipeline& operator=(const StrokePipeline&) = delete;

  // What the last Stroke did with the dash pattern.
  DashSetup LastDashSetup() const noexcept { return m_dash_setup; }

  // Strokes the path; sink(cmd, x, y) gets every outline command, with the
  // device point for vertex commands. A sink that returns bool stops the
  // stroke by returning false (an abort).
  template <typename Sink>
  void Stroke(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
              const StrokeStyle& style, const TransAffine& m, Sink&& sink) {
    m_source.Attach(ops, op_count, coords, coord_count);
    m_curves.Reset();
    const double scale = DeviceScale(m);
    const double curve_scale = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    m_curves.SetApproximationScale(curve_scale);
    m_curves.SetAngleTolerance(style.width * curve_scale > 1.0 ? 0.2 : 0.0);
    const bool dashed = SetUpDashes(ops, op_count, coords, coord_count, style);
    if (m_dash_setup == DashSetup::kNothing) return;
    if (dashed) {
      m_dash.Reset();
      SetUpStroke(m_dashed_stroke.GetGenerator(), style, curve_scale);
      m_dashed_stroke.Reset();
      Drain(m_dashed_stroke, m, sink);
    } else {
      SetUpStroke(m_stroke.GetGenerator(), style, curve_scale);
      m_stroke.Reset();
      Drain(m_stroke, m, sink);
    }
  }

 private:
  using Curves = CurveConverter<PathDataVertexSource, Curve3Div, Curve4Div>;

  bool SetUpDashes(const Byte* ops, UInt32 op_count, const double* coords, UInt32 coord_count,
                   const StrokeStyle& style);
  static void SetUpStroke(StrokeGenerator& gen, const StrokeStyle& style, double scale) noexcept;

  template <typename Stage, typename Sink>
  static void Drain(Stage& stage, const TransAffine& m, Sink& sink) {
    double x = 0, y = 0;
    for (;;) {
      const UInt32 cmd = stage.Vertex(x, y);
      if (IsStop(cmd)) break;
      if (IsVertex(cmd)) m.Transform(x, y);
      if constexpr (std::is_same_v<decltype(sink(cmd, x, y)), bool>) {
        if (!sink(cmd, x, y)) break;
      } else {
        sink(cmd, x, y);
      }
    }
  }

  PathDataVertexSource m_source;
  Curves m_curves{&m_source};
  DashConverter<Curves> m_dash{&m_curves};
  StrokeConverter<Curves> m_stroke{&m_curves};
  StrokeConverter<DashConverter<Curves>> m_dashed_stroke{&m_dash};
  DashSetup m_dash_setup = DashSetup::kSolid;
};

}  // namespace AGG
}  // namespace zel
