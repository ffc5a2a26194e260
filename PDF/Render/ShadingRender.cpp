#include "PDF/Render/ShadingRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "CMS/CMSBase.h"
#include "CMS/ColorTransform.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/GState.h"
#include "PDF/Render/PageRenderContext.h"
#include "PDF/Render/PathHinter.h"
#include "PDF/Render/RenderThroughClip.h"
#include "PDF/Render/ShadingSamples.h"
#include "PDF/Render/Scanline/GouraudSpan.h"
#include "PDF/Render/Scanline/ShadingColorTable.h"
#include "PDF/Render/Scanline/SpanGenerators.h"
#include "PDF/Render/Scanline/SpanInterpolators.h"
#include "PDF/Shading.h"
#include "PDF/Shading/FunctionShading.h"

namespace zel {
namespace PDF {

namespace {

constexpr double kDegenerateAxis = 0.00012357884330202668;
constexpr UInt32 kMaxSteps = 2097151;
constexpr UInt32 kMinSteps = 50;

// Halves away from zero.
double RoundAway(double v) noexcept { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// Puts the converter's coverage gamma back when the scope ends.
class GammaScope {
 public:
  explicit GammaScope(AGG::ScanlineRasterizer& ras) : m_ras(ras) {
    for (UInt32 i = 0; i < 256; ++i) m_saved[i] = ras.Gamma(i);
  }
  ~GammaScope() { m_ras.SetGammaTable(m_saved); }
  GammaScope(const GammaScope&) = delete;
  GammaScope& operator=(const GammaScope&) = delete;
  void Sharpen() {
    Int32 t[256];
    SharpenedRamp(t);
    m_ras.SetGammaTable(t);
  }

 private:
  AGG::ScanlineRasterizer& m_ras;
  Int32 m_saved[256];
};

// One clip level and one hinter level, closed when the scope ends.
class ClipLevelScope {
 public:
  explicit ClipLevelScope(PageRenderContext& ctx) : m_ctx(ctx) {}
  ~ClipLevelScope() {
    if (!m_open) return;
    m_ctx.clip.Restore(m_ctx.ras);
    m_ctx.hinter->Pop();
  }
  ClipLevelScope(const ClipLevelScope&) = delete;
  ClipLevelScope& operator=(const ClipLevelScope&) = delete;
  void Open() {
    m_ctx.clip.Save();
    m_ctx.hinter->Push();
    m_open = true;
  }

 private:
  PageRenderContext& m_ctx;
  bool m_open = false;
};

bool Finite(const Common::Matrix2D& m) noexcept {
  return std::isfinite(m.m_a + m.m_b + m.m_c + m.m_d + m.m_h + m.m_v);
}

// The radial gradient: the two-circle equation solved per pixel in double
// precision, at integer pixel positions.
class RadialSpanGenerator {
 public:
  RadialSpanGenerator(ShadingColorTable& table, const Common::Matrix2D& inverse, double r0n, double r1n, double dxn,
                      double dyn, bool extend0, bool extend1)
      : m_table(table), m_inv(inverse), m_r0n(r0n), m_dxn(dxn), m_dyn(dyn), m_e0(extend0), m_e1(extend1) {
    m_n = table.Size();
    m_r0n2 = r0n * r0n;
    m_dr = r1n - r0n;
    m_r0dr = r0n * m_dr;
    m_a = m_dr * m_dr - (dxn * dxn + dyn * dyn);
    m_same = m_dr == 0 && dxn == 0 && dyn == 0;
  }
  void SetColors(const Byte* start, const Byte* end, const Byte* none) {
    std::memcpy(m_start, start, kColorRecordBytes);
    std::memcpy(m_end, end, kColorRecordBytes);
    std::memcpy(m_none, none, kColorRecordBytes);
  }

  // The table position of device point (x, y): -n start colour, below -n
  // none, above n end colour.
  double Index(double x, double y) const noexcept {
    const double n = m_n;
    // Matrix2D::Mult written out (the same operations in the same order).
    const double px = m_inv.m_a * x + m_inv.m_c * y + m_inv.m_h;
    const double py = m_inv.m_b * x + m_inv.m_d * y + m_inv.m_v;
    const double w = px * px + py * py;
    if (m_same) return m_r0n2 >= w ? -n : 2 * n;
    const double b = px * m_dxn + py * m_dyn + m_r0dr;
    const double c = m_r0n2 - w;
    const auto r = [&](double s) { return m_r0n + s * m_dr; };
    const auto at = [&](double s) { return AGG::NearbyIntExact(n * s); };
    double index = -n - 1000;
    if (m_a != 0) {
      const double disc = b * b - c * m_a;
      if (disc >= 0) {
        const double q = std::sqrt(disc);
        const double s1 = (-b - q) / m_a, s2 = (q - b) / m_a;
        const double hi = std::max(s1, s2), lo = std::min(s1, s2);
        if (hi >= 0 && hi <= 1) {
          index = at(hi);
        } else if (hi > 1) {
          if (m_e1) {
            if (r(hi) >= 0)
              index = 2 * n;
            else if (lo >= 0 && lo <= 1)
              index = at(lo);
            else if (lo > 1 && r(lo) >= 0)
              index = 2 * n;
            else if (lo < 0 && r(lo) >= 0 && m_e0)
              index = -n;
          } else if (lo >= 0 && lo <= 1) {
            index = at(lo);
          } else if (lo < 0 && m_e0 && r(lo) >= 0) {
            index = -n;
          }
        } else if (m_e0 && (r(hi) >= 0 || r(lo) >= 0)) {
          index = -n;
        }
      }
    } else if (b != 0) {
      const double s = -c / (2 * b);
      if (s >= 0 && s <= 1)
        index = at(s);
      else if (s > 1) {
        if (m_e1 && r(s) >= 0) index = at(s);
      } else if (m_e0 && r(s) >= 0) {
        index = -n;
      }
    } else if (c == 0) {
      index = -n;
    }
    return index;
  }

  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
    const double n = m_n;
    for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
      const double index = Index(double(x) + i, double(y));
      const Byte* c;
      if (index == -n)
        c = m_start;
      else if (index < 0 || !(index == index))
        c = m_none;
      else if (index > n)
        c = m_end;
      else
        c = m_table.GetSampleColor(static_cast<UInt32>(index));
      std::memcpy(colors, c, kColorRecordBytes);
    }
  }

 private:
  ShadingColorTable& m_table;
  Common::Matrix2D m_inv;
  double m_n = 0;
  double m_r0n, m_dxn, m_dyn;
  double m_r0n2 = 0, m_dr = 0, m_r0dr = 0, m_a = 0;
  bool m_same = false;
  bool m_e0, m_e1;
  Byte m_start[kColorRecordBytes] = {};
  Byte m_end[kColorRecordBytes] = {};
  Byte m_none[kColorRecordBytes] = {};
};

// A function-based shading: the colour function once per pixel centre.
class FunctionSpanGenerator {
 public:
  FunctionSpanGenerator(const Shading& shading, SeparationPlates& plates, const Common::Matrix2D& inverse,
                        const double domain[4], bool flag, const Byte* none, ShadingSampleMemo* memo)
      : m_shading(shading), m_plates(plates), m_inv(inverse), m_flag(flag), m_memo(memo) {
    m_cs = shading.GetColorSpace();
    m_n = m_cs.GetComponentNum();
    std::memcpy(m_domain, domain, sizeof m_domain);
    std::memcpy(m_none, none, kColorRecordBytes);
    // Spans are evaluated in batches straight through the shading's
    // functions when they give exactly the colour space's components.
    const Shd::ShadingImpl* impl = shading.GetImpl();
    if (impl && impl->GetType() == Shd::ShadingImpl::e_function_shading && m_n >= 1 && m_n <= 4) {
      const auto* fs = static_cast<const Shd::FunctionShading*>(impl);
      if (fs->GetFunctions().GetOutputCount() == m_n) m_functions = &fs->GetFunctions();
    }
    // A DeviceCMYK colour painted as BGRA goes through the CMYK-to-RGB
    // transform, whose result may depend on nothing but the sample bytes it
    // makes of the four components: records are then kept by those bytes,
    // which neighbouring pixels of a smooth function mostly share.
    if (m_cs.GetType() == ColorSpace::e_device_cmyk && m_n == 4) {
      const CMS::ColorTransform* t = CMS::GetCMYK2RGBTransform();
      m_cms_generation = CMS::ColorManagementGeneration();
      m_samples_keyed = t != nullptr && t->KeyedBySamples();
      if (m_samples_keyed) m_sample_cache.resize(std::size_t{1} << kSampleBits);
      // The colours a batch misses go through the transform in one call.
      if (m_samples_keyed && t->GetInputChannels() == 4 && t->GetOutputChannels() == 3) m_transform = t;
    }
  }
  void Generate(Byte* colors, Int32 x, Int32 y, Int32 len) {
    PlanSpan();
    if (!m_functions) {
      for (Int32 i = 0; i < len; ++i, colors += kColorRecordBytes) {
        double u = x + i + 0.5, v = y + 0.5;
        m_inv.Mult(u, v);
        if (!InDomain(u, v)) {
          std::memcpy(colors, m_none, kColorRecordBytes);
          continue;
        }
        ColorPt c = m_shading.GetColor(u, v);
        Store(c, colors);
      }
      return;
    }
    while (len > 0) {
      const Int32 count = len < kBatch ? len : kBatch;
      if (!GenerateBatch(colors, nullptr, x, y, count)) {
        // The functions refused the batch: the per-point path reports why.
        m_functions = nullptr;
        Generate(colors, x, y, len);
        return;
      }
      colors += static_cast<std::size_t>(count) * kColorRecordBytes;
      x += count;
      len -= count;
    }
  }

  // The span composited from packed pixels when every pixel of it takes
  // the batches by sample bytes under an opaque BGRA plan (records of the
  // transform's colour and the none colour, of which the pixel format reads
  // only the first four bytes where it takes packed pixels): the same work
  // and pixels as Generate and the renderer's BlendColorHSpan. False:
  // nothing done.
  bool BlendSpanDirect(AGG::RendererBase& ren, Int32 x, Int32 y, Int32 len, const Byte* covers, UInt32 cover) {
    if (!m_functions || !m_transform || len <= 0) return false;
    SeparationPlates::ProcessPlan plan;
    if (!m_plates.PlanProcessColor(m_cs, m_flag, 1.0, 1, plan) || plan.type != ColorSpace::e_device_cmyk ||
        m_plates.m_alpha_index != 3 || plan.alpha != 255)
      return false;
    PlanSpan();
    const std::size_t n = static_cast<std::size_t>(len);
    if (m_packed.size() < 4 * n) m_packed.resize(4 * n);
    if (m_outside.size() < n) m_outside.resize(n);
    // Records of the first pixels of the span from their packed bytes: the
    // none colour's, or the four bytes and zeros.
    const auto records = [&](Int32 count) {
      if (m_span_records.size() < n * kColorRecordBytes) m_span_records.resize(n * kColorRecordBytes);
      for (Int32 i = 0; i < count; ++i) {
        Byte* r = m_span_records.data() + static_cast<std::size_t>(i) * kColorRecordBytes;
        if (m_outside[static_cast<std::size_t>(i)]) {
          std::memcpy(r, m_none, kColorRecordBytes);
        } else {
          std::memset(r, 0, kColorRecordBytes);
          std::memcpy(r, m_packed.data() + 4 * static_cast<std::size_t>(i), 4);
        }
      }
      return m_span_records.data();
    };
    for (Int32 done = 0; done < len;) {
      const Int32 count = len - done < kBatch ? len - done : kBatch;
      if (!GenerateBatch<4>(m_packed.data() + 4 * static_cast<std::size_t>(done), m_outside.data() + done, x + done,
                            y, count)) {
        // The functions refused the batch: the rest by the per-point path,
        // as Generate goes on.
        Byte* all = records(done);
        m_functions = nullptr;
        Generate(all + static_cast<std::size_t>(done) * kColorRecordBytes, x + done, y, len - done);
        if (ren.RowVisible(y)) ren.BlendColorHSpan(x, y, len, all, covers, cover);
        return true;
      }
      done += count;
    }
    if (!ren.RowVisible(y)) return true;
    // Cut to the box's columns as the renderer cuts records.
    const AGG::ClipBox& box = ren.Box();
    Int32 from = x, count = len;
    const Byte* cut = covers;
    if (from < box.x1) {
      const Int32 d = box.x1 - from;
      count -= d;
      if (count <= 0) return true;
      if (cut) cut += d;
      from = box.x1;
    }
    if (from + count > box.x2) {
      count = box.x2 - from + 1;
      if (count <= 0) return true;
    }
    if (ren.Pixf().BlendPixelSpan4(from, y, count, m_packed.data() + 4 * static_cast<std::size_t>(from - x), cut,
                                   cover))
      return true;
    ren.BlendColorHSpan(x, y, len, records(len), covers, cover);
    return true;
  }

 private:
  static constexpr Int32 kBatch = 256;

  // The paint plan of a span: the plates' paint state holds for it.
  void PlanSpan() {
    m_planned = m_plates.PlanProcessColor(m_cs, m_flag, 1.0, 1, m_plan);
    m_by_samples = m_samples_keyed && m_planned && m_plan.type == ColorSpace::e_device_cmyk &&
                   m_plates.m_alpha_index == 3;
    if (m_by_samples && !SamePlan(m_sample_plan, m_plan)) {
      // Records made under another plan are not this plan's.
      for (SampleEntry& e : m_sample_cache) e.valid = false;
      m_sample_recent_valid = false;
      m_sample_plan = m_plan;
    }
  }

  bool InDomain(double u, double v) const noexcept {
    return u >= m_domain[0] && u <= m_domain[1] && v >= m_domain[2] && v <= m_domain[3];
  }

  // The pixels of one batch inside the domain are evaluated together, then
  // stored one by one: as records, or (kStep 4, for a batch by sample
  // bytes only) as the first four bytes of each record, with `outside`
  // telling the pixels of the none colour.
  template <std::size_t kStep = kColorRecordBytes>
  bool GenerateBatch(Byte* colors, Byte* outside, Int32 x, Int32 y, Int32 count) {
    Int32 inside = 0;
    // The matrix product of Matrix2D::Mult, written out so that it stays
    // in the loop (the same operations in the same order).
    const Common::Matrix2D& m = m_inv;
    const double py = y + 0.5;
    const auto point = [&](Int32 i, double& u, double& v) {
      const double px = x + i + 0.5;
      u = m.m_a * px + m.m_c * py + m.m_h;
      v = m.m_b * px + m.m_d * py + m.m_v;
    };
    // Each coordinate is monotonic along the row (every step of its sum
    // rounds monotonically), so a batch whose ends lie in the domain lies
    // in it whole.
    double u0, v0, u1, v1;
    point(0, u0, v0);
    point(count - 1, u1, v1);
    if (InDomain(u0, v0) && InDomain(u1, v1)) {
      for (Int32 i = 0; i < count; ++i) {
        point(i, m_points[2 * i], m_points[2 * i + 1]);
        m_index[i] = i;
      }
      inside = count;
    } else {
      for (Int32 i = 0; i < count; ++i) {
        double u, v;
        point(i, u, v);
        if (!InDomain(u, v)) {
          m_index[i] = -1;
          continue;
        }
        m_points[2 * inside] = u;
        m_points[2 * inside + 1] = v;
        m_index[i] = inside++;
      }
    }
    if (inside > 0 && !m_functions->EvalMany(m_points, 2, static_cast<UInt32>(inside), m_values)) return false;
    if constexpr (kStep != kColorRecordBytes) {
      StoreBatchBySamples<kStep>(colors, outside, count, inside);
    } else if (m_by_samples && m_transform && m_plan.alpha == 255) {
      StoreBatchBySamples(colors, outside, count, inside);
    } else {
      for (Int32 i = 0; i < count; ++i, colors += kColorRecordBytes) {
        if (m_index[i] < 0) {
          std::memcpy(colors, m_none, kColorRecordBytes);
          continue;
        }
        StoreCached(m_values + static_cast<std::ptrdiff_t>(m_index[i]) * m_n, colors);
      }
    }
    return true;
  }

  // The record of colour `c` (from the shading's GetColor).
  void Store(ColorPt& c, Byte* colors) {
    if (!(m_n >= 1 && m_n <= 4)) {
      m_plates.ConvertColor(m_cs, c, m_scratch, colors, m_flag, 1.0, 1, nullptr, nullptr);
      return;
    }
    double values[4];
    for (Int32 k = 0; k < m_n; ++k) values[k] = c.Get(k);
    // A conversion starts from the whole point, whose slots past the
    // space's components are the function's own.
    m_point = c;
    StoreCached(values, colors);
  }

  // The record of the colour of m_n components at `values`, through the
  // caches of converted colours.
  void StoreCached(const double* values, Byte* colors) {
    if (m_by_samples) {
      StoreBySamples(values, colors);
      return;
    }
    const Int32 n = m_n;
    // Neighbouring pixels mostly give the same colour to within far less
    // than one output step: colours are converted once per 1/kSteps.
    Int32 key[4] = {0, 0, 0, 0};
    for (Int32 k = 0; k < n; ++k) key[k] = QuantisedStep(values[k]);
    // Runs of pixels share a key: the colour used last is tried before
    // the table, whose entries lie far apart in memory.
    if (m_recent_valid && SameKey(m_recent_key, key)) {
      m_plates.m_paint_kind = m_recent_kind;
      std::memcpy(colors, m_recent, kColorRecordBytes);
      return;
    }
    const Byte* record = nullptr;
    Int32 kind = 0;
    if (m_use_table) {
      UInt32 hash = 2166136261u;
      for (Int32 k = 0; k < n; ++k) hash = (hash ^ static_cast<UInt32>(key[k])) * 16777619u;
      Entry& e = m_cache[(hash ^ (hash >> 15)) & (kEntries - 1)];
      ++m_probes;
      if (e.valid && SameKey(e.key, key)) {
        ++m_hits;
      } else {
        Convert(key, n, e.record);
        std::memcpy(e.key, key, sizeof key);
        e.valid = true;
        e.kind = m_plates.m_paint_kind;
      }
      record = e.record;
      kind = e.kind;
      // A smooth function over a large area gives nearly every pixel a
      // colour of its own: the table then only adds a memory miss per
      // pixel, and colours are converted without it.
      if (m_probes == kTrialProbes && m_hits * 8 < m_probes) m_use_table = false;
    } else {
      Convert(key, n, m_recent);
      record = m_recent;
      kind = m_plates.m_paint_kind;
    }
    if (record != m_recent) std::memcpy(m_recent, record, kColorRecordBytes);
    std::memcpy(m_recent_key, key, sizeof key);
    m_recent_kind = kind;
    m_recent_valid = true;
    m_plates.m_paint_kind = kind;
    std::memcpy(colors, record, kColorRecordBytes);
  }

  // The record of a DeviceCMYK colour by the transform's sample bytes of
  // the quantised components (the ones Convert would hand it); a miss is
  // converted through the plates as any other colour.
  void StoreBySamples(const double* values, Byte* colors) {
    Int32 key[4];
    const UInt32 word = CmykStepsAndSampleWord(values, key);
    if (!(m_sample_recent_valid && m_sample_recent_word == word)) {
      SampleEntry& e = m_sample_cache[((word * 2654435761u) >> (32 - kSampleBits))];
      if (!(e.valid && e.word == word)) {
        Convert(key, 4, e.record);
        e.word = word;
        e.valid = true;
      }
      std::memcpy(m_sample_recent, e.record, kColorRecordBytes);
      m_sample_recent_word = word;
      m_sample_recent_valid = true;
    }
    m_plates.m_paint_kind = m_plan.kind;
    std::memcpy(colors, m_sample_recent, kColorRecordBytes);
  }

  // The records of one evaluated batch by sample bytes: hits are copied at
  // once, the distinct colours the cache lacks are converted together by
  // the transform (the same bytes as one at a time), then the rest copied.
  // The records are those ProcessColorRecord makes of the transform's
  // output under an opaque BGRA plan.
  template <std::size_t kStep = kColorRecordBytes>
  void StoreBatchBySamples(Byte* colors, Byte* outside, Int32 count, Int32 inside) {
    Int32 misses = 0;
    UInt32 prev_word = 0;
    Int32 prev_ref = kNoRef;
    const Byte* prev_record = nullptr;
    ++m_batch_serial;
    CmykSampleWords(m_values, static_cast<UInt32>(inside), m_words);
    for (Int32 i = 0; i < count; ++i) {
      Byte* out = colors + static_cast<std::size_t>(i) * kStep;
      const Int32 at = m_index[i];
      m_ref[i] = kNoRef;
      if constexpr (kStep != kColorRecordBytes) outside[i] = at < 0;
      if (at < 0) {
        std::memcpy(out, m_none, kStep);
        continue;
      }
      const UInt32 word = m_words[at];
      if (prev_ref != kNoRef && word == prev_word) {
        // Same colour as the pixel before.
        if (prev_ref >= 0)
          m_ref[i] = prev_ref;
        else
          std::memcpy(out, prev_record, kStep);
        continue;
      }
      prev_word = word;
      SampleEntry& e = m_sample_cache[((word * 2654435761u) >> (32 - kSampleBits))];
      if (e.valid && e.word == word) {
        std::memcpy(out, e.record, kStep);
        prev_ref = kCopied;
        prev_record = e.record;
        continue;
      }
      if (e.pending_serial == m_batch_serial && e.word == word) {
        // Already among this batch's misses.
        prev_ref = m_ref[i] = e.pending;
        continue;
      }
      Byte rgb[3];
      if (m_memo && m_memo->Find(m_transform, m_cms_generation, word, rgb)) {
        // Transformed for an earlier shading of this render.
        TransformRecord(rgb, e.record);
        e.word = word;
        e.valid = true;
        e.pending_serial = 0;
        std::memcpy(out, e.record, kStep);
        prev_ref = kCopied;
        prev_record = e.record;
        continue;
      }
      e.valid = false;
      e.word = word;
      e.pending_serial = m_batch_serial;
      e.pending = misses;
      std::memcpy(m_miss_in + static_cast<std::size_t>(misses) * 4, &word, 4);
      m_miss_word[misses] = word;
      prev_ref = m_ref[i] = misses++;
    }
    if (inside > 0) m_plates.m_paint_kind = m_plan.kind;
    if (misses == 0) return;
    m_transform->TransformBuffer(m_miss_in, static_cast<UInt32>(misses) * 4, m_miss_out);
    for (Int32 m = 0; m < misses; ++m) {
      Byte* record = m_miss_record + static_cast<std::size_t>(m) * kColorRecordBytes;
      const Byte* rgb = m_miss_out + static_cast<std::size_t>(m) * 3;
      TransformRecord(rgb, record);
      if (m_memo) m_memo->Store(m_transform, m_cms_generation, m_miss_word[m], rgb);
      SampleEntry& e = m_sample_cache[((m_miss_word[m] * 2654435761u) >> (32 - kSampleBits))];
      if (e.word == m_miss_word[m]) {
        std::memcpy(e.record, record, kColorRecordBytes);
        e.valid = true;
        e.pending_serial = 0;
      }
    }
    for (Int32 i = 0; i < count; ++i)
      if (m_ref[i] >= 0)
        std::memcpy(colors + static_cast<std::size_t>(i) * kStep,
                    m_miss_record + static_cast<std::size_t>(m_ref[i]) * kColorRecordBytes, kStep);
  }

  // The record of the transform's RGB output under an opaque BGRA plan.
  static void TransformRecord(const Byte* rgb, Byte* record) noexcept {
    std::memset(record, 0, kColorRecordBytes);
    record[0] = rgb[2];
    record[1] = rgb[1];
    record[2] = rgb[0];
    record[3] = 255;
  }

  static bool SamePlan(const SeparationPlates::ProcessPlan& a, const SeparationPlates::ProcessPlan& b) noexcept {
    return a.kind == b.kind && a.type == b.type && a.alpha == b.alpha;
  }

  static Int32 QuantisedStep(double v) noexcept { return QuantisedShadingStep(v); }

  static bool SameKey(const Int32* a, const Int32* b) noexcept {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
  }

  // The colour of a quantised key through the plates: m_point holds the
  // evaluated colour, whose components are replaced by the key's.
  void Convert(const Int32* key, Int32 n, Byte* record) {
    ColorPt& c = m_point;
    for (Int32 k = 0; k < n; ++k) c.Set(k, key[k] / kSteps);
    if (m_planned)
      m_plates.ProcessColorRecord(m_plan, m_cs, c, record);
    else
      m_plates.ConvertColor(m_cs, c, m_scratch, record, m_flag, 1.0, 1, nullptr, nullptr);
  }

  Shading m_shading;
  SeparationPlates& m_plates;
  Common::Matrix2D m_inv;
  bool m_flag;
  // The render's transform results by sample word, or null, and the colour
  // engine's generation the transform belongs to.
  ShadingSampleMemo* m_memo;
  UInt32 m_cms_generation = 0;
  ColorSpace m_cs;
  Int32 m_n = 0;
  const Shd::ShadingFunctions* m_functions = nullptr;
  double m_domain[4];
  Byte m_none[kColorRecordBytes] = {};
  ColorPt m_scratch;
  ColorPt m_point;
  SeparationPlates::ProcessPlan m_plan;
  bool m_planned = false;
  // One batch: the points inside the domain, their function values and
  // each pixel's place among them (-1 outside).
  double m_points[2 * kBatch];
  double m_values[4 * kBatch];
  Int32 m_index[kBatch];
  // A span's packed pixels, which of them take the none colour, and its
  // records when the pixel format asks for them after all.
  std::vector<Byte> m_packed, m_outside, m_span_records;
  static constexpr double kSteps = kShadingColorSteps;
  static constexpr UInt32 kEntries = 4096;
  // Table look-ups after which a table that mostly misses is given up.
  static constexpr UInt64 kTrialProbes = 8192;
  struct Entry {
    Int32 key[4];
    bool valid = false;
    Int32 kind = 0;
    Byte record[kColorRecordBytes];
  };
  std::vector<Entry> m_cache = std::vector<Entry>(kEntries);
  bool m_use_table = true;
  UInt64 m_probes = 0, m_hits = 0;
  // The colour used last.
  bool m_recent_valid = false;
  Int32 m_recent_key[4] = {0, 0, 0, 0};
  Int32 m_recent_kind = 0;
  Byte m_recent[kColorRecordBytes] = {};
  // Records by transform sample bytes (DeviceCMYK onto BGRA).
  bool m_samples_keyed = false;
  bool m_by_samples = false;
  static constexpr UInt32 kSampleBits = 12;
  struct SampleEntry {
    UInt32 word = 0;
    bool valid = false;
    // A miss of batch `pending_serial` whose record is `pending`'s.
    UInt64 pending_serial = 0;
    Int32 pending = 0;
    Byte record[kColorRecordBytes];
  };
  // The CMYK-to-RGB transform when batches convert their misses together.
  const CMS::ColorTransform* m_transform = nullptr;
  // Per pixel of a batch: its miss, or none (outside or already copied).
  static constexpr Int32 kNoRef = -1, kCopied = -2;
  Int32 m_ref[kBatch];
  UInt64 m_batch_serial = 0;
  Byte m_miss_in[4 * kBatch];
  Byte m_miss_out[3 * kBatch];
  UInt32 m_miss_word[kBatch];
  // The sample word of each evaluated point of a batch.
  UInt32 m_words[kBatch];
  Byte m_miss_record[kColorRecordBytes * kBatch];
  std::vector<SampleEntry> m_sample_cache;
  SeparationPlates::ProcessPlan m_sample_plan;
  bool m_sample_recent_valid = false;
  UInt32 m_sample_recent_word = 0;
  Byte m_sample_recent[kColorRecordBytes] = {};
};

struct Vertex {
  double x, y;
};

void ConvertVertexColor(PageRenderContext& ctx, const ColorSpace& cs, const ColorPt& c, bool flag, Byte* out) {
  ColorPt scratch;
  ctx.pixf.ConvertColor(cs, c, scratch, out, flag, 1.0, 1, nullptr, nullptr);
}

// One Gouraud triangle into the target and through the clip.
void PaintTriangle(PageRenderContext& ctx, AGG::ScanlineRasterizer& target, const AGG::GouraudVertex& a,
                   const AGG::GouraudVertex& b, const AGG::GouraudVertex& c, GState* gs, const ColorSpace* cs) {
  AGG::GouraudSpanGenerator gen;
  gen.SetTriangle(a, b, c, static_cast<Int32>(ctx.pixf.m_alpha_index));
  target.Reset();
  target.SetFillRule(AGG::RasterizerCore::kNonZero);
  gen.Rewind();
  double x, y;
  for (UInt32 cmd; (cmd = gen.NextVertex(&x, &y)) != 0;) {
    if (cmd == 1)
      target.MoveTo(x, y);
    else
      target.LineTo(x, y);
  }
  target.ClosePolygon();
  if (ctx.multi_clip)
    RenderGouraudThroughClip(ctx, target, ctx.renderer_multi, gen, cs, gs);
  else
    RenderGouraudThroughClip(ctx, target, ctx.renderer, gen, cs, gs);
}

ColorSpace MeshColorSpace(const Shading& shading) {
  ColorSpace cs = shading.GetColorSpace();
  if (cs.IsValid() && cs.GetType() == ColorSpace::e_indexed) {
    ColorSpace base = cs.GetBaseColorSpace();
    if (base.IsValid()) return base;
  }
  return cs;
}

void PaintGouraudMesh(PageRenderContext& ctx, const Shading& shading, const Common::Matrix2D& m, bool flag,
                      GState* gs, const ColorSpace* cs, AGG::ScanlineRasterizer& target, GammaScope& gamma) {
  const ColorSpace mesh_cs = MeshColorSpace(shading);
  const Shd::GouraudMesh mesh = shading.GetGouraudMesh();
  std::vector<AGG::GouraudVertex> v(static_cast<size_t>(std::max<Int32>(mesh.m_vertex_count, 0)));
  for (size_t i = 0; i < v.size(); ++i) {
    const Shd::MeshVertex& src = mesh.mp_vertices[i];
    double x = src.m_x, y = src.m_y;
    m.Mult(x, y);
    v[i].x = x;
    v[i].y = y;
    ConvertVertexColor(ctx, mesh_cs, src.m_color, flag, v[i].color);
  }
  gamma.Sharpen();
  const Int32 count = static_cast<Int32>(v.size());
  for (Int32 t = 0; t < mesh.m_triangle_count; ++t) {
    const Shd::MeshTriangle& tri = mesh.mp_triangles[t];
    if (tri.m_a < 0 || tri.m_b < 0 || tri.m_c < 0 || tri.m_a >= count || tri.m_b >= count || tri.m_c >= count)
      continue;
    PaintTriangle(ctx, target, v[static_cast<size_t>(tri.m_a)], v[static_cast<size_t>(tri.m_b)],
                  v[static_cast<size_t>(tri.m_c)], gs, cs);
    if (ctx.abort_flag && *ctx.abort_flag) return;
  }
}

void PaintPatchMeshes(PageRenderContext& ctx, const Shading& shading, const Common::Matrix2D& m, bool flag,
                      GState* gs, const ColorSpace* cs, AGG::ScanlineRasterizer& target, GammaScope& gamma) {
  const ColorSpace mesh_cs = MeshColorSpace(shading);
  std::vector<Shd::GouraudMesh> meshes;
  Shd::MeshClip clip;
  const Common::Rect& box = ctx.clip.CurrentRect();
  clip.m_rect = Rect(box.x1, box.y1, box.x2, box.y2);
  shading.GetGouraudMeshes(meshes, m, clip, true, 2.0);
  std::vector<AGG::GouraudVertex> v;
  std::vector<Vertex> unmoved;
  std::vector<Vertex> normal;
  for (const Shd::GouraudMesh& mesh : meshes) {
    const Int32 count = std::max<Int32>(mesh.m_vertex_count, 0);
    v.assign(static_cast<size_t>(count), AGG::GouraudVertex());
    unmoved.assign(static_cast<size_t>(count), Vertex{0, 0});
    bool any = false;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    for (Int32 i = 0; i < count; ++i) {
      const Shd::MeshVertex& src = mesh.mp_vertices[i];
      if (!src.m_used) continue;
      double x = src.m_x, y = src.m_y;
      m.Mult(x, y);
      v[static_cast<size_t>(i)].x = x;
      v[static_cast<size_t>(i)].y = y;
      unmoved[static_cast<size_t>(i)] = Vertex{x, y};
      ConvertVertexColor(ctx, mesh_cs, src.m_color, flag, v[static_cast<size_t>(i)].color);
      if (!any) {
        x1 = x2 = x;
        y1 = y2 = y;
        any = true;
      } else {
        x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
      }
    }
    const double e = PatchPushDistance(std::max(x2 - x1, y2 - y1));
    if (e > 0 && mesh.mp_edges && mesh.mp_boundary_edges) {
      // The outward unit normal of every boundary edge.
      normal.assign(static_cast<size_t>(std::max<Int32>(mesh.m_edge_count, 0)), Vertex{0, 0});
      const auto valid = [&](Int32 i) { return i >= 0 && i < count; };
      for (Int32 b = 0; b < mesh.m_boundary_edge_count; ++b) {
        const Int32 ei = mesh.mp_boundary_edges[b];
        if (ei < 0 || ei >= mesh.m_edge_count) continue;
        const Shd::MeshEdge& edge = mesh.mp_edges[ei];
        if (!valid(edge.m_from) || !valid(edge.m_to) || !valid(edge.m_opposite)) continue;
        const Vertex p0 = unmoved[static_cast<size_t>(edge.m_from)], p1 = unmoved[static_cast<size_t>(edge.m_to)];
        const Vertex o = unmoved[static_cast<size_t>(edge.m_opposite)];
        const double dx = p1.x - p0.x, dy = p1.y - p0.y;
        const double len = std::hypot(dx, dy);
        if (!(len > 0.1)) continue;
        normal[static_cast<size_t>(ei)] = ((o.y - p0.y) * dx - (o.x - p0.x) * dy > 0) ? Vertex{dy / len, -dx / len}
                                                                                      : Vertex{-dy / len, dx / len};
      }
      for (Int32 i = 0; i < count; ++i) {
        const Shd::MeshVertex& src = mesh.mp_vertices[i];
        if (!src.m_used || src.m_in_edge < 0 || src.m_out_edge < 0 || src.m_in_edge >= mesh.m_edge_count ||
            src.m_out_edge >= mesh.m_edge_count)
          continue;
        const Vertex n1 = normal[static_cast<size_t>(src.m_in_edge)], n2 = normal[static_cast<size_t>(src.m_out_edge)];
        if ((n1.x == 0 && n1.y == 0) || (n2.x == 0 && n2.y == 0)) continue;
        const double sx = n1.x + n2.x, sy = n1.y + n2.y;
        const double sl = std::hypot(sx, sy);
        if (!(sl > 0)) continue;
        v[static_cast<size_t>(i)].x = unmoved[static_cast<size_t>(i)].x + e * sx / sl;
        v[static_cast<size_t>(i)].y = unmoved[static_cast<size_t>(i)].y + e * sy / sl;
      }
    }
    gamma.Sharpen();
    for (Int32 t = 0; t < mesh.m_triangle_count; ++t) {
      const Shd::MeshTriangle& tri = mesh.mp_triangles[t];
      if (!tri.m_flag) continue;
      if (tri.m_a < 0 || tri.m_b < 0 || tri.m_c < 0 || tri.m_a >= count || tri.m_b >= count || tri.m_c >= count)
        continue;
      PaintTriangle(ctx, target, v[static_cast<size_t>(tri.m_a)], v[static_cast<size_t>(tri.m_b)],
                    v[static_cast<size_t>(tri.m_c)], gs, cs);
      if (ctx.abort_flag && *ctx.abort_flag) return;
    }
  }
}

// The start, end and none colours of a gradient.
void GradientEnds(ShadingColorTable& table, const Shading& shading, const Byte* background, Byte* start, Byte* end,
                  Byte* none) {
  std::memset(none, 0, kColorRecordBytes);
  if (background) std::memcpy(none, background, kColorRecordBytes);
  if (shading.IsExtendStart())
    std::memcpy(start, table.GetSampleColor(0), kColorRecordBytes);
  else
    std::memcpy(start, none, kColorRecordBytes);
  if (shading.IsExtendEnd())
    std::memcpy(end, table.GetSampleColor(table.Size()), kColorRecordBytes);
  else
    std::memcpy(end, none, kColorRecordBytes);
}

}  // namespace

bool GradientAxisMatrix(Common::Matrix2D& result, const Common::Matrix2D& matrix, double x1, double y1, double x2,
                        double y2, double length) noexcept {
  // Scale, then rotate onto the axis, then move to its start, then the
  // shading's own matrix; the inverse reads device points on the axis.
  const double s = std::hypot(x2 - x1, y2 - y1) / length;
  const double angle = std::atan2(y2 - y1, x2 - x1);
  const double c = std::cos(angle), n = std::sin(angle);
  const Common::Matrix2D forward = matrix * Common::Matrix2D(1, 0, 0, 1, x1, y1) * Common::Matrix2D(c, n, -n, c, 0, 0) *
                                   Common::Matrix2D(s, 0, 0, s, 0, 0);
  if (!(forward.Determinant() != 0) || !Finite(forward)) return false;
  const Common::Matrix2D inverse = forward.Inverse();
  if (!Finite(inverse)) return false;
  result = inverse;
  return true;
}

UInt32 AxialTableSteps(double device_length) noexcept {
  const double c = std::ceil(device_length);
  if (c >= 2147483647.0) return kMaxSteps;
  if (!(c > -2147483648.0) || c < kMinSteps) return kMinSteps;
  return static_cast<UInt32>(std::min<double>(c, kMaxSteps));
}

UInt32 RadialTableSteps(double r) noexcept {
  if (r >= 2147483647.0) return kMaxSteps;
  if (!(r > -2147483648.0)) return kMinSteps;
  const double t = std::trunc(r);
  if (t < kMinSteps) return kMinSteps;
  return static_cast<UInt32>(std::min<double>(t, kMaxSteps));
}

void SharpenedRamp(Int32 table[256]) noexcept {
  for (int i = 0; i < 256; ++i) {
    const double f = i / 255.0;
    table[i] = f < 0 ? 0 : f > 0.35 ? 255 : static_cast<Int32>(f / 0.35 * 255 + 0.5);
  }
}

double PatchPushDistance(double w) noexcept {
  if (!(w > 0.45)) return 0;
  if (w >= 3.5) return 0.75;
  return (w - 0.45) * 0.75 / 3.05;
}

void RenderShading(PageRenderContext& ctx, const Shading& shading, const Common::Matrix2D& matrix,
                   const Byte* background, bool paint_clip_region, bool flag, GState* gs, const ColorSpace* cs,
                   AGG::ScanlineRasterizer* target_in) {
  if (!shading.IsValid() || !Finite(matrix)) return;
  std::lock_guard<std::mutex> lock(shading.GetImpl()->Mutex());
  AGG::ScanlineRasterizer& target = target_in ? *target_in : ctx.ras;

  // The shading's own box narrows the clip.
  ClipLevelScope bbox_level(ctx);
  if (shading.HasBBox()) {
    const Rect b = shading.GetBBox();
    double q[8] = {b.x1, b.y1, b.x2, b.y1, b.x2, b.y2, b.x1, b.y2};
    for (int i = 0; i < 8; i += 2) matrix.Mult(q[i], q[i + 1]);
    const Common::Rect r = RectFromQuad(q);
    const Common::Rect& c = ctx.clip.CurrentRect();
    const Common::Rect meet(std::max(r.x1, c.x1), std::max(r.y1, c.y1), std::min(r.x2, c.x2), std::min(r.y2, c.y2));
    if (!(meet.x2 > meet.x1 && meet.y2 > meet.y1)) return;
    AGG::ScanlineRasterizer local;
    local.SetClipBox(r.x1, r.y1, r.x2, r.y2);
    local.SetFillRule(AGG::RasterizerCore::kNonZero);
    local.MoveTo(q[0], q[1]);
    for (int i = 2; i < 8; i += 2) local.LineTo(q[i], q[i + 1]);
    local.ClosePolygon();
    bbox_level.Open();
    ctx.clip.ClipRasterizer(local, nullptr);
    local.FreeAll();
  }

  const Int32 type = shading.GetType();
  const bool mesh = type >= 3 && type <= 6;
  GammaScope gamma(target);
  const auto poll = true;

  if (mesh) {
    ClipLevelScope path_level(ctx);
    if (!paint_clip_region) {
      path_level.Open();
      ctx.clip.ClipRasterizer(target, nullptr);
    }
    struct ResetTarget {
      AGG::ScanlineRasterizer& t;
      ~ResetTarget() { t.Reset(); }
    } reset{target};
    try {
      if (type <= 4)
        PaintGouraudMesh(ctx, shading, matrix, flag, gs, cs, target, gamma);
      else
        PaintPatchMeshes(ctx, shading, matrix, flag, gs, cs, target, gamma);
    } catch (const std::exception&) {
      ctx.ReportError(type <= 4 ? "Error: Rendering Gouraud Shading" : "shading error");
    }
    return;
  }

  struct ResetTarget {
    AGG::ScanlineRasterizer& t;
    bool on;
    ~ResetTarget() {
      if (on) t.Reset();
    }
  } reset{target, paint_clip_region};
  if (paint_clip_region) {
    const Common::Rect& c = ctx.clip.CurrentRect();
    target.Reset();
    target.SetFillRule(AGG::RasterizerCore::kNonZero);
    target.MoveTo(c.x1, c.y1);
    target.LineTo(c.x2, c.y1);
    target.LineTo(c.x2, c.y2);
    target.LineTo(c.x1, c.y2);
    target.ClosePolygon();
  }
  const bool overprint = gs && gs->GetFillOverprint();
  Byte none[kColorRecordBytes] = {};
  if (background) std::memcpy(none, background, kColorRecordBytes);

  if (type == 0) {
    gamma.Sharpen();
    double d[4];
    shading.GetDomain(d[0], d[1], d[2], d[3]);
    if (d[0] > d[1]) std::swap(d[0], d[1]);
    if (d[2] > d[3]) std::swap(d[2], d[3]);
    const Common::Matrix2D to_device = matrix * shading.GetMatrix();
    if (!(to_device.Determinant() != 0) || !Finite(to_device)) return;
    if (!ctx.shading_samples) ctx.shading_samples = std::make_shared<ShadingSampleMemo>();
    FunctionSpanGenerator gen(shading, ctx.pixf, to_device.Inverse(), d, flag, none, ctx.shading_samples.get());
    RenderShadingThroughClip(ctx, gen, poll, overprint, gs, cs, 1, &target);
  } else if (type == 1) {
    const double t0 = shading.GetParamStart(), t1 = shading.GetParamEnd();
    double x0, y0, x1, y1;
    shading.GetCoords(x0, y0, x1, y1);
    if (x0 == x1 && y0 == y1) {
      x1 += kDegenerateAxis;
      y1 += kDegenerateAxis;
    }
    double dx0 = x0, dy0 = y0, dx1 = x1, dy1 = y1;
    matrix.Mult(dx0, dy0);
    matrix.Mult(dx1, dy1);
    const UInt32 n = AxialTableSteps(std::hypot(dx1 - dx0, dy1 - dy0));
    Common::Matrix2D inverse;
    if (!GradientAxisMatrix(inverse, matrix, x0, y0, x1, y1, n)) return;
    ShadingColorTable table(shading, n, &ctx.pixf, flag, t0, t1 - t0);
    Byte start[kColorRecordBytes], end[kColorRecordBytes];
    GradientEnds(table, shading, background, start, end, none);
    AGG::SpanInterpolatorLinear interp(&inverse);
    AGG::AxialGradientSpanGenerator gen(&interp, &table, 0, static_cast<Int32>(16 * n));
    gen.SetColors(start, end, none);
    gen.SetLastIndex(static_cast<Int32>(n));
    RenderShadingThroughClip(ctx, gen, poll, overprint, gs, cs, 1, &target);
  } else if (type == 2) {
    const double t0 = shading.GetParamStart(), t1 = shading.GetParamEnd();
    double x0, y0, r0, x1, y1, r1;
    shading.GetCoords(x0, y0, r0, x1, y1, r1);
    if (r0 == 0 && r1 == 0) return;
    double cx0 = x0, cy0 = y0, cx1 = x1, cy1 = y1;
    matrix.Mult(cx0, cy0);
    matrix.Mult(cx1, cy1);
    double dist = std::ceil(std::hypot(cx1 - cx0, cy1 - cy0));
    if (dist >= 2147483647.0) dist = kMaxSteps;
    const double sx = 0.707106781 * (matrix.m_a + matrix.m_c), sy = 0.707106781 * (matrix.m_b + matrix.m_d);
    const double scale = std::hypot(sx, sy);
    const UInt32 n = RadialTableSteps(std::fabs(r1 - r0) * scale + dist);
    const Common::Matrix2D rad = matrix * Common::Matrix2D(1, 0, 0, 1, x0, y0) *
                                 Common::Matrix2D(1.0 / n, 0, 0, 1.0 / n, 0, 0);
    if (!(rad.Determinant() != 0) || !Finite(rad)) return;
    ShadingColorTable table(shading, n, &ctx.pixf, flag, t0, t1 - t0);
    Byte start[kColorRecordBytes], end[kColorRecordBytes];
    GradientEnds(table, shading, background, start, end, none);
    RadialSpanGenerator gen(table, rad.Inverse(), RoundAway(r0 * n), RoundAway(r1 * n), RoundAway((x1 - x0) * n),
                            RoundAway((y1 - y0) * n), shading.IsExtendStart(), shading.IsExtendEnd());
    gen.SetColors(start, end, none);
    RenderShadingThroughClip(ctx, gen, poll, overprint, gs, cs, 1, &target);
  } else {
    Byte color[kColorRecordBytes] = {};
    ColorPt scratch;
    if (shading.HasBackground()) {
      ctx.pixf.ConvertColor(shading.GetColorSpace(), shading.GetBackground(), scratch, color, flag, 1.0, 1, nullptr,
                            nullptr);
    } else {
      ctx.pixf.ConvertColor(ColorSpace::CreateDeviceRGB(), ColorPt(0.75, 0.75, 0.75), scratch, color, flag, 1.0, 1,
                            nullptr, nullptr);
    }
    AGG::SolidSpanGenerator gen(color);
    RenderShadingThroughClip(ctx, gen, poll, overprint, gs, cs, 1, &target);
  }
}

}  // namespace PDF
}  // namespace zel
