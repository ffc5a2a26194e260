#include "PDF/Render/Scanline/Scanline.h"

namespace zel {
namespace AGG {

namespace {

// The number of slots a row over min_x..max_x needs, at least 3. A range
// beyond what a buffer can address is left to the storage to refuse.
UInt32 SlotsFor(Int32 min_x, Int32 max_x) {
  const Int64 n = Int64{max_x} - Int64{min_x} + 3;
  if (n < 3) return 3;
  if (n > Int64{0xFFFFFFFF}) return 0xFFFFFFFFu;
  return static_cast<UInt32>(n);
}

}  // namespace

void Scanline::Reset(Int32 min_x, Int32 max_x) {
  const UInt32 n = SlotsFor(min_x, max_x);
  if (m_spans.Size() < n) {
    // Both arrays first, so that a failure leaves the old ones whole.
    AlignedBufferStorage<Span> spans;
    AlignedBufferStorage<Byte> covers;
    spans.EnsureCapacity(n);
    covers.EnsureCapacity(n);
    spans.SetCount(n);
    covers.SetCount(n);
    m_spans = std::move(spans);
    m_covers = std::move(covers);
  }
  ResetSpans();
}

void ScanlineBin::Reset(Int32 min_x, Int32 max_x) {
  const UInt32 n = SlotsFor(min_x, max_x);
  if (m_spans.Size() < n) {
    m_spans.Free();
    m_spans.EnsureCapacity(n);
    m_spans.SetCount(n);
  }
  ResetSpans();
}

void CopyScanline(const Scanline& in, Scanline& out) noexcept {
  out.ResetSpans();
  for (const Span& s : in) {
    if (s.len < 0)
      out.AddSpan(s.x, -s.len, *s.covers);
    else if (s.len > 0)
      out.AddCells(s.x, s.len, s.covers);
  }
  out.Finalize(in.Y());
}

}  // namespace AGG
}  // namespace zel
