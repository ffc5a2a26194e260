// A laid-out path written as a clipping path of a PDF content stream. The
// first path operation writes a graphics-state save and starts the path at
// the start point; the operations then build one path element in the
// builder, which the creator finishes with FinishClip once the whole path
// was dispatched. Layout steps are 1/40 point with y downwards; the path is
// built in PDF user space.
#pragma once

#include <string>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace PDF {

class ElementBuilder;
class ElementWriter;

class ClippingPath final : public Layout::iPathContentHandler {
 public:
  // Neither the builder nor the writer is owned. (x, y) is the start point
  // in points.
  ClippingPath(ElementBuilder* builder, ElementWriter* writer, double x, double y, std::string name = {}) noexcept
      : mp_builder(builder), mp_writer(writer), m_x(x), m_y(y), m_name(std::move(name)) {}
  ClippingPath(const ClippingPath&) = delete;
  ClippingPath& operator=(const ClippingPath&) = delete;
  ~ClippingPath() override;

  // The builder that writes the save, when the creator pairs its restores
  // through a builder of its own; the path builder otherwise.
  void SetSaveBuilder(ElementBuilder* builder) noexcept { mp_save_builder = builder; }

  void MoveRelative(Int32 dx, Int32 dy) override;
  void LineRelative(Int32 dx, Int32 dy) override;
  void CurveRelative(const Layout::CurveRecord& curve) override;
  void QuadCurveRelative(const Layout::QuadCurveRecord& curve) override;
  void ArcRelative(const Layout::ArcRecord& arc) override;
  // Unlike a painted path, an empty rectangle still counts.
  void Rect(Int32 x, Int32 y, Int32 w, Int32 h) override;
  // A clip closes its sub-paths by itself.
  void ClosePath() override {}
  void AddPathElements(Layout::ElementListView list) override;

  // After the last operation: writes the built path as a clip that paints
  // nothing (W n, or W* n for even-odd); false, and nothing written, when
  // no operation arrived.
  bool FinishClip(bool non_zero_winding = false);

  Int32 GetElementCount() const noexcept { return m_element_count; }
  double GetX() const noexcept { return m_x; }
  double GetY() const noexcept { return m_y; }
  const std::string& Name() const noexcept { return m_name; }

  static constexpr double kUnit = 0.025;  // points per layout unit

 private:
  // Before the first operation: the save, a reset builder and a move to the
  // start point. Counts the operation.
  void BeginOperation();

  ElementBuilder* mp_builder;
  ElementWriter* mp_writer;
  ElementBuilder* mp_save_builder = nullptr;
  double m_x, m_y;
  Int32 m_element_count = 0;
  std::string m_name;
};

// Path segments from laid-out steps, shared by clips and painted paths:
// each appends to the builder from the point (x, y) in points, which moves
// to the segment's end (a rectangle leaves it where it is).
void AppendCurve(ElementBuilder& builder, double& x, double& y, const Layout::CurveRecord& c);
// The quadratic raised to the cubic with the same curve.
void AppendQuadCurve(ElementBuilder& builder, double& x, double& y, const Layout::QuadCurveRecord& c);
void AppendArc(ElementBuilder& builder, double& x, double& y, const Layout::ArcRecord& a);
void AppendRect(ElementBuilder& builder, double x, double y, Int32 ox, Int32 oy, Int32 w, Int32 h);

}  // namespace PDF
}  // namespace zel
