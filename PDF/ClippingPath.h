// A flow-layout path sink that turns a laid-out path into a clipping path of
// a PDF content stream. The first path operation writes a graphics-state
// save; the operations then build one path element in the builder, which
// the creator finishes with FinishClip once the whole path was dispatched.
// Layout steps are 1/40 point with y downwards; the path is built in PDF
// user space from the start point given.
#pragma once

#include "Common/AlignedBuffer.h"
#include "PDF/Layout/PathContentHandler.h"

namespace zel {
namespace PDF {

class ElementBuilder;
class ElementWriter;

class ClippingPath : public Layout::iPathContentHandler {
 public:
  // Neither the builder nor the writer is owned; `owner_data` is kept for
  // the creator.
  ClippingPath(ElementBuilder* builder, ElementWriter* writer, double x = 0, double y = 0,
               void* owner_data = nullptr) noexcept
      : mp_builder(builder), mp_writer(writer), m_x(x), m_y(y), mp_owner_data(owner_data) {}
  ~ClippingPath() override = default;
  ClippingPath(const ClippingPath&) = delete;
  ClippingPath& operator=(const ClippingPath&) = delete;

  void MoveBy(Int32 dx, Int32 dy) override;
  void LineBy(Int32 dx, Int32 dy) override;
  void CubicBy(Int32 c1x, Int32 c1y, Int32 c2x, Int32 c2y, Int32 ex, Int32 ey) override;
  void QuadBy(Int32 qx, Int32 qy, Int32 ex, Int32 ey) override;
  void ArcBy(Int32 rx, Int32 ry, double rotation, Int32 arc_kind, Int32 ex, Int32 ey) override;
  void ClosePath() override {}
  void Rectangle(Int32 ox, Int32 oy, Int32 w, Int32 h) override;

  // After the last operation: writes the built path as a clip that paints
  // nothing; false (and nothing written) when no operation arrived.
  bool FinishClip();

  Int32 GetElementCount() const noexcept { return m_element_count; }
  double GetX() const noexcept { return m_x; }
  double GetY() const noexcept { return m_y; }
  void* GetOwnerData() const noexcept { return mp_owner_data; }

  static constexpr double kUnit = 0.025;  // points per layout unit

 private:
  // Writes the `q` before the first operation and counts the operation.
  void BeginOperation();

  ElementBuilder* mp_builder;
  ElementWriter* mp_writer;
  double m_x, m_y;
  void* mp_owner_data;
  Int32 m_element_count = 0;
  AlignedBuffer m_buffer;  // scratch, released with the handler
};

}  // namespace PDF
}  // namespace zel
