#include "PDF/Render/ElementOverlap.h"

#include <algorithm>

#include "PDF/Render/Scanline/PixFmt.h"

namespace zel {
namespace PDF {

namespace {

void TrackingStep(PixFmt& pixf, Byte* d, UInt32 sa, UInt32 cover) {
  static_cast<ElementOverlapTracker*>(pixf.m_tracking_data)->Track(pixf, d, sa, cover);
}

}  // namespace

void ElementOverlapTracker::Bind(signed char* state, UInt32 count, std::map<Int32, std::set<Int32>>* below,
                                 Int32* z_buffer, Byte* pixel_verdict, UInt32 width, size_t pixels,
                                 const Limits& limits) {
  m_state = state;
  m_count = state ? count : 0;
  m_below = below;
  m_z_buffer = z_buffer;
  m_pixel_verdict = pixel_verdict;
  m_width = width;
  m_pixels = pixels;
  m_limits = limits;
  m_painted.clear();
  m_hidden.clear();
  m_last_painter = -1;
  m_last_beneath = -1;
}

void ElementOverlapTracker::Attach(PixFmt& pixf) {
  pixf.m_z_buffer = m_z_buffer;
  pixf.m_pixel_verdict = m_pixel_verdict;
  pixf.m_tracking = &TrackingStep;
  pixf.m_tracking_data = this;
  pixf.m_fast_kind = 0;
  // Colours are not blended over painted pixels while tracking.
  pixf.SetBlendCode(pixf.m_blend_code);
}

void ElementOverlapTracker::Detach(PixFmt& pixf) {
  pixf.m_z_buffer = nullptr;
  pixf.m_pixel_verdict = nullptr;
  pixf.m_tracking = nullptr;
  pixf.m_tracking_data = nullptr;
  pixf.SetBlendCode(pixf.m_blend_code);
}

void ElementOverlapTracker::Grow(Int32 z) {
  const size_t need = static_cast<size_t>(z) + 1;
  if (m_painted.size() >= need) return;
  const size_t size = std::min<size_t>(std::max(need, m_painted.size() * 2), m_count);
  m_painted.resize(std::max(size, need), 0);
  m_hidden.resize(m_painted.size(), 0);
}

UInt32 ElementOverlapTracker::Painted(Int32 z) const noexcept {
  return z >= 0 && static_cast<size_t>(z) < m_painted.size() ? m_painted[static_cast<size_t>(z)] : 0;
}

UInt32 ElementOverlapTracker::Hidden(Int32 z) const noexcept {
  return z >= 0 && static_cast<size_t>(z) < m_hidden.size() ? m_hidden[static_cast<size_t>(z)] : 0;
}

void ElementOverlapTracker::Track(PixFmt& pixf, Byte* d, UInt32 sa, UInt32 cover) {
  if (sa == 0 || cover == 0 || m_z_buffer == nullptr || m_width == 0) return;
  Int32 x = 0, y = 0;
  // The blend step has just found this pixel's place: it is cached.
  if (d == pixf.m_cached_row_ptr) {
    x = pixf.m_cached_x;
    y = pixf.m_cached_y;
  } else {
    pixf.PixelXY(d, x, y);
  }
  if (x < 0 || y < 0) return;
  const size_t i = static_cast<size_t>(x) + static_cast<size_t>(y) * m_width;
  if (i >= m_pixels) return;
  const Int32 z = pixf.m_z_id;
  const signed char st = State(z);
  const Int32 old = m_z_buffer[i];
  m_z_buffer[i] = z;
  signed char code = 0;
  if (st == 0 || st >= 2) {
    // An unobserved painter takes the pixel only with a firm paint.
    if (cover <= 50 || sa <= 50) {
      m_z_buffer[i] = old;
      return;
    }
    code = -1;
  } else {
    if (old == z) return;
    if (!pixf.m_last_on_empty && pixf.m_last_overprint_opaque)
      code = -3;
    else if (!pixf.m_last_on_empty && st == 1 && pixf.m_blend_code != Rast::kBlendNormal)
      code = -3;
    if (pixf.m_mask_value <= 199) code = -4;
    Grow(z);
    ++m_painted[static_cast<size_t>(z)];
    if (old >= 0 && State(old) == 1 && m_below != nullptr) {
      if (st < 0)
        MarkElement(old, -7);
      else if (z != m_last_painter || old != m_last_beneath) {
        (*m_below)[z].insert(old);
        m_last_painter = z;
        m_last_beneath = old;
      }
    }
    if (code == 0) {
      if (m_pixel_verdict) m_pixel_verdict[i] = 1;
      return;
    }
    if (m_pixel_verdict) m_pixel_verdict[i] = 255;
    if (State(z) >= 0) MarkElement(z, code);
  }
  // The element beneath loses a pixel.
  if (old >= 0 && State(old) == 1) {
    Grow(old);
    const UInt32 hidden = ++m_hidden[static_cast<size_t>(old)];
    const UInt32 painted = m_painted[static_cast<size_t>(old)];
    const double share = painted == 0 ? 1e300 : static_cast<double>(hidden) / static_cast<double>(painted);
    if (static_cast<double>(hidden) > m_limits.hidden_count || share > m_limits.hidden_ratio) MarkElement(old, code);
  }
}

void ElementOverlapTracker::MarkElement(Int32 e, signed char v) {
  if (State(e) <= 0) return;
  struct Frame {
    Int32 z;
    signed char code;
    std::set<Int32>::const_iterator it, end;
  };
  std::vector<Frame> stack;
  const auto open = [&](Int32 z, signed char code) {
    Frame f{z, code, {}, {}};
    if (m_below) {
      const auto found = m_below->find(z);
      if (found != m_below->end()) {
        f.it = found->second.begin();
        f.end = found->second.end();
      }
    }
    stack.push_back(f);
  };
  open(e, v);
  while (!stack.empty()) {
    Frame& f = stack.back();
    // The next id beneath that is still observed; ids only point to
    // earlier elements, so each chain ends.
    Int32 next = -1;
    while (f.it != f.end) {
      const Int32 b = *f.it++;
      if (b < f.z && State(b) >= 1) {
        next = b;
        break;
      }
    }
    if (next >= 0) {
      open(next, -7);
      continue;
    }
    m_state[static_cast<size_t>(f.z)] = f.code;
    stack.pop_back();
  }
}

}  // namespace PDF
}  // namespace zel
