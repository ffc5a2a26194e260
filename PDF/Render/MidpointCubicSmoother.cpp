/*
 * Turns points arriving one at a time into Bezier control points, changing only the last output
 * point and appending after it, so the curve is complete after each call.
 */
#include "PDF/Render/MidpointCubicSmoother.h"

namespace zel {
namespace PDF {

RefCountedPtr<MidpointCubicSmoother> MidpointCubicSmoother::Create() {
  return RefCountedPtr<MidpointCubicSmoother>(new MidpointCubicSmoother());
}

void MidpointCubicSmoother::Append(AlignedBufferStorage<AGG::PointD>& buffer, AGG::PointD p) {
  if (buffer.Size() >= buffer.Capacity()) {
    const UInt64 cap = buffer.Capacity();
    // Computed in 64 bits, so doubling cannot wrap. Beyond the item limit, it asks for just one
    // more item.
    UInt64 want = cap == 0 ? 8 : 2 * cap;
    if (want < UInt64{buffer.Size()} + 1) want = UInt64{buffer.Size()} + 1;
    if (want > AlignedBufferStorage<AGG::PointD>::kMaxItems) want = UInt64{buffer.Size()} + 1;
    buffer.GrowHeapArray(buffer.Size(), static_cast<UInt32>(want));
  }
  buffer.PushBack(p);
}

void MidpointCubicSmoother::AddPoint(double x, double y) {
  const AGG::PointD p{x, y};
  Append(m_input, p);
  const UInt32 n = m_input.Size();
  if (n == 1) {
    Append(m_output, p);
    return;
  }
  if (n == 2) {
    const AGG::PointD& p0 = m_input.Data()[0];
    const AGG::PointD m{(p0.x + p.x) * 0.5, (p0.y + p.y) * 0.5};
    // Three equal points make a straight segment to the midpoint; three copies of p then make the
    // one to the end.
    for (int i = 0; i < 3; ++i) Append(m_output, m);
    for (int i = 0; i < 3; ++i) Append(m_output, p);
    return;
  }
  // The segment that ended at the previous point now ends halfway to p.
  AGG::PointD& last = m_output.Data()[3 * n - 3];
  // Written before the appends, which may move the buffer. With (0,0), (10,0), (10,10), the end at
  // index 6 becomes (10,5), leaving two copies of (10,0) as its control points.
  last = AGG::PointD{(last.x + p.x) * 0.5, (last.y + p.y) * 0.5};
  for (int i = 0; i < 3; ++i) Append(m_output, p);
}

double MidpointCubicSmoother::GetOutputX(UInt32 index) const {
  return index < m_output.Size() ? m_output.Data()[index].x : 0.0;
}

double MidpointCubicSmoother::GetOutputY(UInt32 index) const {
  return index < m_output.Size() ? m_output.Data()[index].y : 0.0;
}

}  // namespace PDF
}  // namespace zel
