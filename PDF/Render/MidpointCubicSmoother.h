// Smooth curves for freehand ink strokes: the points of a stroke go in one
// by one, and out comes the control polygon of a chain of cubic Bezier
// segments running from the first point through the midpoints of
// consecutive points to the last point; every interior input point serves
// as both control points of the segment that rounds it.
#pragma once

#include "Common/AlignedBufferStorage.h"
#include "Common/Geometry/PathCommands.h"
#include "Common/RefCountedObject.h"

namespace zel {
namespace PDF {

class iCubicCurveBuilder : public RefCountedObject {
 public:
  virtual UInt32 GetInputCount() const = 0;
  virtual void AddPoint(double x, double y) = 0;
  virtual UInt32 GetOutputCount() const = 0;
  // 0.0 for an index at or past the output count.
  virtual double GetOutputX(UInt32 index) const = 0;
  virtual double GetOutputY(UInt32 index) const = 0;
};

class MidpointCubicSmoother final : public iCubicCurveBuilder {
 public:
  // A new smoother with no points, held by the returned handle.
  static RefCountedPtr<MidpointCubicSmoother> Create();

  const char* RefCountedClassName() const noexcept override { return "InkAnnotCubicSmoother"; }
  UInt32 GetInputCount() const override { return m_input.Size(); }
  // After n >= 2 points the output holds 1 + 3n points, after one point
  // that point alone. A refused growth throws StorageCapacityException.
  void AddPoint(double x, double y) override;
  UInt32 GetOutputCount() const override { return m_output.Size(); }
  double GetOutputX(UInt32 index) const override;
  double GetOutputY(UInt32 index) const override;

 private:
  MidpointCubicSmoother() = default;
  // Appends with the growth rule of the point buffers: twice the capacity,
  // at least the needed count, 8 points for the first block.
  static void Append(AlignedBufferStorage<AGG::PointD>& buffer, AGG::PointD p);

  AlignedBufferStorage<AGG::PointD> m_input;
  AlignedBufferStorage<AGG::PointD> m_output;
};

}  // namespace PDF
}  // namespace zel
