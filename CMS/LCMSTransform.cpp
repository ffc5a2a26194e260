#include "CMS/LCMSTransform.h"

#include <lcms2.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "Common/ColorPt.h"

namespace zel {
namespace CMS {

namespace {

std::atomic<UInt64> g_next_serial{1};

// b / 255.0 for every byte b.
const double* UnitTable() noexcept {
  static const struct Table {
    double v[256];
    Table() noexcept {
      for (int b = 0; b < 256; ++b) v[b] = b / 255.0;
    }
  } table;
  return table.v;
}

// The last point conversion of this thread: text and paths repeat a few
// colours, and a conversion through Little CMS costs far more than a look.
struct LastPoint {
  UInt64 serial = 0;
  Byte samples[2 * LCMSTransform::kMaxChannels];
};
thread_local LastPoint t_last;

// Recent point conversions of this thread with at most four channels a
// side, by transform and input samples: smooth shadings convert a colour
// per pixel, and neighbouring pixels mostly share their sample bytes.
struct PointEntry {
  UInt64 serial = 0;  // 0: empty (serials start at 1)
  UInt32 in = 0;
  Byte out[4] = {0, 0, 0, 0};
};
constexpr UInt32 kPointBits = 12;
// Made on a thread's first conversion (64 KiB, too large for the static
// thread-local block a shared library may use).
thread_local std::unique_ptr<PointEntry[]> t_points;

PointEntry* PointTable() {
  PointEntry* table = t_points.get();
  if (!table) {
    t_points.reset(new (std::nothrow) PointEntry[1u << kPointBits]);
    table = t_points.get();
  }
  return table;
}

inline UInt32 PointSlot(UInt64 serial, UInt32 in) noexcept {
  const UInt64 mixed = (UInt64{in} ^ (serial * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
  return static_cast<UInt32>(mixed >> (64 - kPointBits));
}

}  // namespace

LCMSTransform::LCMSTransform(void* handle, Int32 in_channels, Int32 out_channels) noexcept
    : m_handle(handle), m_in_channels(in_channels), m_out_channels(out_channels),
      m_serial(g_next_serial.fetch_add(1, std::memory_order_relaxed)) {}

LCMSTransform::~LCMSTransform() {
  if (m_handle) cmsDeleteTransform(m_handle);
}

void LCMSTransform::TransformBuffer(const Byte* in, UInt32 count, Byte* out) const {
  if (m_in_channels <= 0) return;
  const UInt32 pixels = count / static_cast<UInt32>(m_in_channels);
  if (pixels) cmsDoTransform(m_handle, in, out, pixels);
}

void LCMSTransform::TransformColor(const ColorPt& in, ColorPt& out) const {
  Byte scratch[2 * kMaxChannels];
  for (Int32 i = 0; i < m_in_channels; ++i) scratch[i] = ComponentSample(in.Get(i));
  Byte* result = scratch + m_in_channels;
  if (m_out_channels > 4) out.SetColorantNum(m_out_channels);
  const std::size_t in_bytes = static_cast<std::size_t>(m_in_channels);
  PointEntry* table = m_in_channels <= 4 && m_out_channels <= 4 ? PointTable() : nullptr;
  if (table) {
    UInt32 word = 0;
    for (Int32 i = 0; i < m_in_channels; ++i) word |= UInt32{scratch[i]} << (8 * i);
    PointEntry& e = table[PointSlot(m_serial, word)];
    if (e.serial != m_serial || e.in != word) {
      cmsDoTransform(m_handle, scratch, result, 1);
      e.serial = m_serial;
      e.in = word;
      std::memcpy(e.out, result, static_cast<std::size_t>(m_out_channels));
    }
    const double* unit = UnitTable();
    for (Int32 i = 0; i < m_out_channels; ++i) out.Set(i, unit[e.out[i]]);
    return;
  }
  LastPoint& last = t_last;
  if (last.serial == m_serial && std::memcmp(last.samples, scratch, in_bytes) == 0) {
    std::memcpy(result, last.samples + in_bytes, static_cast<std::size_t>(m_out_channels));
  } else {
    cmsDoTransform(m_handle, scratch, result, 1);
    last.serial = m_serial;
    std::memcpy(last.samples, scratch, in_bytes + static_cast<std::size_t>(m_out_channels));
  }
  for (Int32 i = 0; i < m_out_channels; ++i) out.Set(i, result[i] / 255.0);
}

}  // namespace CMS
}  // namespace zel
