#include "CMS/LCMSTransform.h"

#include <lcms2.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "CMS/LCMSLazyGrid.h"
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
// 2^14 of them: a photograph's colours find their results about twice as
// often as in 2^12, and the table (256 KiB) still stays in the second-level
// cache.
constexpr UInt32 kPointBits = 14;
// Made on a thread's first conversion (too large for the static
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

// Whether a thread's recent buffer conversions through one transform found
// their colours among the recent results: batches that mostly miss (a
// photograph, say) make the next ones skip the look-up for a while.
struct BufferHabit {
  UInt64 serial = 0;
  UInt32 skip = 0;  // batches still converted without the look-up
};
thread_local BufferHabit t_habit;

// The serial's share of a slot, mixed once per conversion.
inline UInt32 SerialMix(UInt64 serial) noexcept {
  return static_cast<UInt32>((serial * 0x9E3779B97F4A7C15ull) >> 32);
}
inline UInt32 PointSlot(UInt32 mix, UInt32 in) noexcept { return ((in ^ mix) * 0x9E3779B1u) >> (32 - kPointBits); }

// A transform's handle and, for 8-bit CMYK to 8-bit RGB, its grid, which
// converts pixels without Little CMS's per-pixel formatters.
struct Converter {
  void* handle;
  LazyGrid* cmyk_bytes;
  void operator()(const Byte* in, Byte* out, UInt32 pixels) const {
    if (cmyk_bytes)
      ConvertCMYKBytes(*cmyk_bytes, in, out, pixels);
    else
      cmsDoTransform(handle, in, out, pixels);
  }
};

}  // namespace

LCMSTransform::LCMSTransform(void* handle, Int32 in_channels, Int32 out_channels, LazyGrid* cmyk_bytes) noexcept
    : m_handle(handle), m_in_channels(in_channels), m_out_channels(out_channels), m_cmyk_bytes(cmyk_bytes),
      m_serial(g_next_serial.fetch_add(1, std::memory_order_relaxed)) {}

LCMSTransform::~LCMSTransform() {
  if (m_handle) cmsDeleteTransform(m_handle);
}

namespace {

// The pixels from `p` on (before `end`) that repeat the colour `word`
// converted to `result`, four at a time: their samples are compared with
// four copies of the colour's and the four results written at once.
// Answers the first pixel not taken (the rest of a run is fewer than four).
// Out of line: long runs are rare beside single pixels in a picture.
template <UInt32 NI, UInt32 NO>
[[gnu::noinline]] UInt32 RepeatRun(const Byte* in, Byte* out, UInt32 p, UInt32 end, UInt32 word,
                                    const Byte* result) noexcept {
  constexpr UInt32 kGroup = 4;
  Byte run_in[kGroup * NI];
  Byte run_out[kGroup * NO];
  for (UInt32 k = 0; k < kGroup; ++k) {
    for (UInt32 i = 0; i < NI; ++i) run_in[k * NI + i] = static_cast<Byte>(word >> (8 * i));
    for (UInt32 i = 0; i < NO; ++i) run_out[k * NO + i] = result[i];
  }
  while (end - p >= kGroup && std::memcmp(in + static_cast<std::size_t>(p) * NI, run_in, sizeof run_in) == 0) {
    std::memcpy(out + static_cast<std::size_t>(p) * NO, run_out, sizeof run_out);
    p += kGroup;
  }
  return p;
}

// TransformBuffer's conversion with the look-up, for NI input and NO output
// channels (at most four each): the sample bytes of a pixel are one word,
// copied a byte at a time, so that nothing per pixel calls out of line.
template <UInt32 NI, UInt32 NO>
void LookUpBuffer(const Converter& convert, UInt64 serial, PointEntry* table, const Byte* in, UInt32 pixels, Byte* out) {
  // Pixels of the same colour recur far apart in an image as well as next
  // to each other: each is looked up among this thread's recent results
  // (a pixel like the one before it takes that one's result at once, and
  // a run of them goes on four at a time), and the rest of a batch goes
  // through Little CMS in one call.
  constexpr UInt32 kBatch = 256;
  constexpr UInt32 kSkipBatches = 64;
  // Pixels like the one before in a row from which the rest of the run is
  // taken four at a time.
  constexpr UInt32 kRunFrom = 4;
  Byte miss_in[kBatch * NI];
  Byte miss_out[kBatch * NO];
  UInt32 miss_at[kBatch];
  UInt32 miss_word[kBatch];
  const UInt32 mix = SerialMix(serial);
  BufferHabit& habit = t_habit;
  if (habit.serial != serial) habit = BufferHabit{serial, 0};
  for (UInt32 start = 0; start < pixels; start += kBatch) {
    const UInt32 end = pixels - start < kBatch ? pixels : start + kBatch;
    if (habit.skip > 0) {
      --habit.skip;
      convert(in + static_cast<std::size_t>(start) * NI, out + static_cast<std::size_t>(start) * NO, end - start);
      continue;
    }
    UInt32 misses = 0;
    // The word of the pixel before and its result, while that was found:
    // then 1 + the pixels like it in a row since (0: none found).
    UInt32 last = 0;
    UInt32 last_word = 0;
    Byte last_out[NO] = {};
    for (UInt32 p = start; p < end; ++p) {
      const Byte* s = in + static_cast<std::size_t>(p) * NI;
      Byte* o = out + static_cast<std::size_t>(p) * NO;
      UInt32 word = 0;
      for (UInt32 i = 0; i < NI; ++i) word |= UInt32{s[i]} << (8 * i);
      if (last && word == last_word) {
        for (UInt32 i = 0; i < NO; ++i) o[i] = last_out[i];
        if (++last > kRunFrom) {
          p = RepeatRun<NI, NO>(in, out, p + 1, end, last_word, last_out) - 1;
          last = 1;
        }
        continue;
      }
      const PointEntry& e = table[PointSlot(mix, word)];
      if (e.serial == serial && e.in == word) {
        for (UInt32 i = 0; i < NO; ++i) o[i] = last_out[i] = e.out[i];
        last = 1;
        last_word = word;
        continue;
      }
      last = 0;
      for (UInt32 i = 0; i < NI; ++i) miss_in[misses * NI + i] = s[i];
      miss_at[misses] = p;
      miss_word[misses] = word;
      ++misses;
    }
    if (misses == 0) continue;
    if (end - start >= kBatch / 2 && misses * 8 > (end - start) * 7) habit.skip = kSkipBatches;
    convert(miss_in, miss_out, misses);
    for (UInt32 m = 0; m < misses; ++m) {
      const Byte* r = miss_out + static_cast<std::size_t>(m) * NO;
      Byte* o = out + static_cast<std::size_t>(miss_at[m]) * NO;
      PointEntry& e = table[PointSlot(mix, miss_word[m])];
      e.serial = serial;
      e.in = miss_word[m];
      for (UInt32 i = 0; i < NO; ++i) o[i] = e.out[i] = r[i];
    }
  }
}

template <UInt32 NI>
void LookUpBufferTo(UInt32 no, const Converter& convert, UInt64 serial, PointEntry* table, const Byte* in,
                    UInt32 pixels, Byte* out) {
  switch (no) {
    case 1: return LookUpBuffer<NI, 1>(convert, serial, table, in, pixels, out);
    case 2: return LookUpBuffer<NI, 2>(convert, serial, table, in, pixels, out);
    case 3: return LookUpBuffer<NI, 3>(convert, serial, table, in, pixels, out);
    default: return LookUpBuffer<NI, 4>(convert, serial, table, in, pixels, out);
  }
}

}  // namespace

void LCMSTransform::TransformBuffer(const Byte* in, UInt32 count, Byte* out) const {
  if (m_in_channels <= 0) return;
  const UInt32 pixels = count / static_cast<UInt32>(m_in_channels);
  if (!pixels) return;
  PointEntry* table = m_in_channels <= 4 && m_out_channels >= 1 && m_out_channels <= 4 ? PointTable() : nullptr;
  const Converter convert{m_handle, m_cmyk_bytes};
  if (!table) {
    convert(in, out, pixels);
    return;
  }
  const UInt32 no = static_cast<UInt32>(m_out_channels);
  switch (m_in_channels) {
    case 1: return LookUpBufferTo<1>(no, convert, m_serial, table, in, pixels, out);
    case 2: return LookUpBufferTo<2>(no, convert, m_serial, table, in, pixels, out);
    case 3: return LookUpBufferTo<3>(no, convert, m_serial, table, in, pixels, out);
    default: return LookUpBufferTo<4>(no, convert, m_serial, table, in, pixels, out);
  }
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
    PointEntry& e = table[PointSlot(SerialMix(m_serial), word)];
    if (e.serial != m_serial || e.in != word) {
      Converter{m_handle, m_cmyk_bytes}(scratch, result, 1);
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
