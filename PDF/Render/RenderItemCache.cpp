#include "PDF/Render/RenderItemCache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "PDF/Font.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/Scanline/RasterMath.h"

namespace zel {
namespace PDF {

namespace {

void Load(const Font& font, UInt32 code, GlyphOutline& g) {
  g.ops.clear();
  g.points.clear();
  g.memo = GlyphOutline::CellMemo();
  g.flat.made = false;
  g.hash = 0;
  g.advance = font.GetWidth(code);
  g.has_outline = false;
  if (font.GetType() == Font::e_Type3) return;
  if (!font.GetGlyphPath(code, g.ops, g.points) || g.ops.empty() || g.points.size() < 2) return;
  double x1 = g.points[0], y1 = g.points[1], x2 = x1, y2 = y1;
  for (size_t i = 0; i + 1 < g.points.size(); i += 2) {
    x1 = std::min(x1, g.points[i]);
    x2 = std::max(x2, g.points[i]);
    y1 = std::min(y1, g.points[i + 1]);
    y2 = std::max(y2, g.points[i + 1]);
  }
  if (!(x1 <= x2 && y1 <= y2)) return;
  g.box = Common::Rect(x1, y1, x2, y2);
  g.has_outline = true;
  g.hash = OutlineHash(g.ops, g.points);
}

UInt64 Bits(double v) noexcept {
  if (v == 0) v = 0;  // -0 and 0 are one key
  UInt64 u = 0;
  std::memcpy(&u, &v, sizeof u);
  return u;
}

// The two lanes' multipliers (odd, with their bits spread).
constexpr UInt64 kLaneA = 0x9E3779B97F4A7C15ull, kLaneB = 0xC2B2AE3D27D4EB4Full;

inline UInt64 Rotl(UInt64 v, int r) noexcept { return (v << r) | (v >> (64 - r)); }
// One step of a lane: the word folded in, turned and multiplied, so that
// every bit of it reaches the high half before the next word comes.
inline UInt64 Step(UInt64 h, UInt64 w, UInt64 k) noexcept { return Rotl(h ^ w, 29) * k; }
}  // namespace

UInt64 OutlineHash(const std::vector<Byte>& ops, const std::vector<double>& points) noexcept {
  // A table key only: a match is confirmed on the outline's own bytes, so
  // points are taken by their bits (a -0 and a 0 never match there either).
  // Two lanes, x and y of the points apart, that run side by side.
  constexpr UInt64 kA = kLaneA, kB = kLaneB;
  UInt64 a = Step(ops.size(), points.size(), kA), b = Step(points.size(), ops.size(), kB);
  const Byte* op = ops.data();
  size_t i = 0;
  for (; i + 16 <= ops.size(); i += 16) {
    UInt64 w0 = 0, w1 = 0;
    std::memcpy(&w0, op + i, 8);
    std::memcpy(&w1, op + i + 8, 8);
    a = Step(a, w0, kA);
    b = Step(b, w1, kB);
  }
  if (i + 8 <= ops.size()) {
    UInt64 w = 0;
    std::memcpy(&w, op + i, 8);
    a = Step(a, w, kA);
    i += 8;
  }
  if (i < ops.size()) {
    // The last bytes, each in its own place of one word.
    UInt64 w = 0;
    for (int k = 0; i < ops.size(); ++i, k += 8) w |= static_cast<UInt64>(op[i]) << k;
    b = Step(b, w, kB);
  }
  const double* pt = points.data();
  size_t j = 0;
  for (; j + 2 <= points.size(); j += 2) {
    UInt64 x = 0, y = 0;
    std::memcpy(&x, pt + j, 8);
    std::memcpy(&y, pt + j + 1, 8);
    a = Step(a, x, kA);
    b = Step(b, y, kB);
  }
  if (j < points.size()) {
    UInt64 x = 0;
    std::memcpy(&x, pt + j, 8);
    a = Step(a, x, kA);
  }
  UInt64 h = a ^ Rotl(b, 32);
  h ^= h >> 31;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

bool GlyphCellCache::Place(double tx, double ty, Placement& at) noexcept {
  // Whole pixels stay far inside 32 bits, so that the cells' offsets do.
  constexpr double kLimit = 1 << 28;
  if (!(std::fabs(tx) < kLimit && std::fabs(ty) < kLimit)) return false;
  const double qx = AGG::FloorExact(tx * kPhases + 0.5), qy = AGG::FloorExact(ty * kPhases + 0.5);
  const double wx = AGG::FloorExact(qx / kPhases), wy = AGG::FloorExact(qy / kPhases);
  at.x = static_cast<Int32>(wx);
  at.y = static_cast<Int32>(wy);
  at.phase_x = static_cast<Int32>(qx - wx * kPhases);
  at.phase_y = static_cast<Int32>(qy - wy * kPhases);
  return true;
}

namespace {
bool SameOutline(const GlyphCells& cells, const GlyphOutline& outline) noexcept {
  if (!cells.source) return false;
  const OutlineCopy& c = *cells.source;
  if (c.ops.size() != outline.ops.size() || c.points.size() != outline.points.size()) return false;
  if (!outline.ops.empty() && std::memcmp(c.ops.data(), outline.ops.data(), outline.ops.size()) != 0) return false;
  return outline.points.empty() ||
         std::memcmp(c.points.data(), outline.points.data(), outline.points.size() * sizeof(double)) == 0;
}
}  // namespace

size_t GlyphCellCache::KeyHash::operator()(const Key& k) const noexcept {
  // The outline's hash is mixed already: the matrix and the phases join it
  // in two lanes, folded together at the end.
  constexpr UInt64 kA = kLaneA, kB = kLaneB;
  const UInt64 place = static_cast<UInt64>(k.phase_x) | (static_cast<UInt64>(k.phase_y) << 8) |
                       (static_cast<UInt64>(static_cast<UInt32>(k.kind)) << 16);
  const UInt64 a = Step(Step(k.outline, Bits(k.a), kA), Bits(k.c), kA);
  const UInt64 b = Step(Step(place, Bits(k.b), kB), Bits(k.d), kB);
  UInt64 h = a ^ Rotl(b, 32);
  h ^= h >> 29;
  return static_cast<size_t>(h);
}

void GlyphCellCache::UseGamma(const AGG::RasterizerCore& ras) {
  // Asked once per run or stroke: the table last seen, known by its
  // serial, else the whole table in one compare.
  if (m_has_gamma && ras.GammaSerial() == m_gamma_serial) return;
  m_gamma_serial = ras.GammaSerial();
  if (m_has_gamma && std::memcmp(m_gamma, ras.GammaTable(), sizeof m_gamma) == 0) return;
  // Cells made under another coverage gamma are of no use any more.
  Clear();
  for (UInt32 i = 0; i < 256; ++i) m_gamma[i] = ras.Gamma(i);
  m_ras.SetGammaTable(m_gamma);
  m_has_gamma = true;
}

UInt64 GlyphCellCache::NewGeneration() noexcept {
  static std::atomic<UInt64> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
// The memo's mark of a glyph known to cover nothing.
const GlyphCells kNoCells;
}  // namespace

const GlyphCells* GlyphCellCache::Get(const GlyphOutline& outline, const Common::Matrix2D& m, const Placement& at,
                                      bool even_odd) {
  if (!outline.has_outline || !m_has_gamma) return nullptr;
  if (at.phase_x < 0 || at.phase_x >= kPhases || at.phase_y < 0 || at.phase_y >= kPhases) return nullptr;
  // The run's glyphs share a matrix: the outline's memo answers without a
  // look-up once a phase was found.
  GlyphOutline::CellMemo& memo = outline.memo;
  const UInt32 slot = static_cast<UInt32>(at.phase_y * kPhases + at.phase_x);
  const bool memo_fits = !even_odd && memo.generation == m_generation && memo.a == m.m_a && memo.b == m.m_b &&
                         memo.c == m.m_c && memo.d == m.m_d;
  if (memo_fits && memo.cells[slot]) return memo.cells[slot] == &kNoCells ? nullptr : memo.cells[slot];
  const Key key = MakeKey(outline, m, at, even_odd ? kEvenOddGlyph : kNonZeroGlyph);
  const GlyphCells* found = Find(outline, key);
  if (even_odd) return found;
  // Building may have emptied the cache: the memo starts again then.
  if (memo.generation != m_generation || memo.a != m.m_a || memo.b != m.m_b || memo.c != m.m_c ||
      memo.d != m.m_d) {
    memo = GlyphOutline::CellMemo();
    memo.generation = m_generation;
    memo.a = m.m_a;
    memo.b = m.m_b;
    memo.c = m.m_c;
    memo.d = m.m_d;
  }
  memo.cells[slot] = found ? found : &kNoCells;
  return found;
}

GlyphCellCache::Key GlyphCellCache::MakeKey(const GlyphOutline& outline, const Common::Matrix2D& m,
                                             const Placement& at, Int32 kind) noexcept {
  Key key;
  key.outline = outline.hash;
  key.a = m.m_a == 0 ? 0 : m.m_a;
  key.b = m.m_b == 0 ? 0 : m.m_b;
  key.c = m.m_c == 0 ? 0 : m.m_c;
  key.d = m.m_d == 0 ? 0 : m.m_d;
  key.phase_x = at.phase_x;
  key.phase_y = at.phase_y;
  key.kind = kind;
  return key;
}

const GlyphCells* GlyphCellCache::Lookup(const GlyphOutline& outline, const Key& key) const {
  auto range = m_cells.equal_range(key);
  for (auto it = range.first; it != range.second; ++it)
    if (SameOutline(it->second, outline)) return &it->second;
  return nullptr;
}

const GlyphCells* GlyphCellCache::Store(const Key& key, GlyphCells&& cells) {
  // Kept at their size, side by side: what the budget counts is what they
  // hold, and a paint reads them from few cache lines.
  cells.rows.shrink_to_fit();
  cells.spans.shrink_to_fit();
  cells.covers.shrink_to_fit();
  const size_t bytes = cells.Bytes();
  if (m_bytes + bytes > kMaxBytes) Clear();
  m_bytes += bytes;
  auto it = m_cells.emplace(key, std::move(cells));
  return it->second.Empty() ? nullptr : &it->second;
}

const GlyphCells* GlyphCellCache::PackedForPaint(const GlyphCells& cells) {
  if (cells.packed) return &cells;
  if (++cells.paints < 2) return nullptr;
  // The cells are the cache's own (held in its table, not const there).
  GlyphCells& own = const_cast<GlyphCells&>(cells);
  const size_t before = own.Bytes();
  own.Pack();
  m_bytes += own.Bytes() - before;
  return &own;
}

const GlyphCells* GlyphCellCache::Find(const GlyphOutline& outline, const Key& key) {
  if (const GlyphCells* c = Lookup(outline, key)) return c->Empty() ? nullptr : c;
  GlyphCells cells;
  Build(outline, key, cells);
  return Store(key, std::move(cells));
}

void GlyphCells::AppendRows(AGG::ScanlineRasterizer& ras, AGG::Scanline& sl) {
  if (!ras.RewindScanlines()) return;
  sl.Reset(ras.MinX(), ras.MaxX());
  // Neighbouring spans of a row are kept as one run of covers, a short
  // solid run spelled out a byte a pixel, so that painting takes them in
  // one call; a long solid run stays a run of one cover byte.
  const auto joinable = [](Int32 len) { return len > 0 || -len <= kJoinedSolidRun; };
  while (ras.SweepScanline(sl)) {
    Row row{sl.Y(), static_cast<UInt32>(spans.size()), 0};
    for (const AGG::Span& s : sl) {
      const Int32 n = s.len < 0 ? -s.len : s.len;
      const Int32 last = s.x + n - 1;
      Span* open = row.count ? &spans.back() : nullptr;
      const Int32 open_n = open ? (open->len < 0 ? -open->len : open->len) : 0;
      if (open && open->x + open_n == s.x && joinable(open->len) && joinable(s.len)) {
        // The open span's covers end the array: a solid one is spelled out.
        if (open->len < 0) {
          covers.insert(covers.end(), static_cast<size_t>(open_n - 1), covers.back());
          open->len = open_n;
        }
        if (s.len < 0)
          covers.insert(covers.end(), static_cast<size_t>(n), *s.covers);
        else
          covers.insert(covers.end(), s.covers, s.covers + n);
        open->len += n;
      } else {
        if (rows.empty() && row.count == 0) {
          min_x = s.x;
          max_x = last;
          min_y = max_y = row.y;
        }
        spans.push_back(Span{s.x, s.len, static_cast<UInt32>(covers.size())});
        covers.insert(covers.end(), s.covers, s.covers + (s.len < 0 ? 1 : n));
        ++row.count;
      }
      min_x = std::min(min_x, s.x);
      max_x = std::max(max_x, last);
      min_y = std::min(min_y, row.y);
      max_y = std::max(max_y, row.y);
    }
    if (row.count) rows.push_back(row);
  }
}

void GlyphCells::Pack() {
  // Made in scratch storage kept from call to call, then copied out at
  // their size: one allocation each.
  thread_local std::vector<Row> out_rows;
  thread_local std::vector<Span> out_spans;
  thread_local std::vector<Byte> out_covers;
  out_rows.resize(rows.size());
  out_spans.resize(spans.size());
  // At most the covers spelled out, the gaps and the padding of each run.
  out_covers.resize(covers.size() + spans.size() * (kJoinedSolidRun + kPackedGap + 3));
  Row* row_out = out_rows.data();
  Span* span_out = out_spans.data();
  Byte* const cover_base = out_covers.data();
  Byte* w = cover_base;
  packed_max_x = -1;
  packed = marks_opaque = marks = false;
  for (const Row& row : rows) {
    Span* const first = span_out;
    // The open run of covers and its end pixel (exclusive) before padding.
    Span* open = nullptr;
    Int32 open_end = 0;
    const auto close = [&] {
      if (!open) return;
      while (open->len % 4 != 0) {
        *w++ = 0;
        ++open->len;
      }
      packed_max_x = std::max(packed_max_x, open->x + open->len - 1);
      open = nullptr;
    };
    for (UInt32 i = row.first; i < row.first + row.count; ++i) {
      const Span& s = spans[i];
      const Int32 n = s.len < 0 ? -s.len : s.len;
      if (n <= 0) continue;
      const Byte* c = covers.data() + s.covers;
      if (s.len < 0) {
        marks = marks || *c != 0;
        marks_opaque = marks_opaque || (*c != 0 && *c != 255);
      } else if (!marks_opaque) {
        const bool any = std::any_of(c, c + n, [](Byte v) { return v != 0; });
        marks = marks || any;
        marks_opaque = any;
      }
      if (s.len < 0 && n > kJoinedSolidRun) {
        close();
        *span_out++ = Span{s.x, s.len, static_cast<UInt32>(w - cover_base)};
        *w++ = *c;
        packed_max_x = std::max(packed_max_x, s.x + n - 1);
        continue;
      }
      if (open && s.x >= open_end && s.x - open_end < kPackedGap) {
        for (Int32 k = open_end; k < s.x; ++k) *w++ = 0;
        open->len += s.x - open_end;
      } else {
        close();
        open = span_out++;
        *open = Span{s.x, 0, static_cast<UInt32>(w - cover_base)};
      }
      if (s.len < 0) {
        std::memset(w, *c, static_cast<size_t>(n));
      } else {
        std::memcpy(w, c, static_cast<size_t>(n));
      }
      w += n;
      open->len += n;
      open_end = s.x + n;
    }
    close();
    if (span_out != first)
      *row_out++ = Row{row.y, static_cast<UInt32>(first - out_spans.data()), static_cast<UInt32>(span_out - first)};
  }
  packed_rows.assign(out_rows.data(), row_out);
  packed_spans.assign(out_spans.data(), span_out);
  packed_covers.assign(cover_base, w);
  packed = true;
}

void GlyphCellCache::Build(const GlyphOutline& outline, const Key& key, GlyphCells& out) {
  ++m_builds;
  m_ras.Reset();
  m_ras.ResetClipping();
  m_ras.SetFillRule(key.kind == kEvenOddGlyph ? AGG::RasterizerCore::kEvenOdd : AGG::RasterizerCore::kNonZero);
  // The phases of one glyph under one matrix differ by a translation only:
  // the outline is mapped and flattened once, then moved to each phase.
  const double dx = static_cast<double>(key.phase_x) / kPhases, dy = static_cast<double>(key.phase_y) / kPhases;
  const PathIterator path{outline.ops.data(), static_cast<UInt32>(outline.ops.size()), outline.points.data(),
                          static_cast<UInt32>(outline.points.size())};
  GlyphOutline::FlatMemo& flat = outline.flat;
  if (!flat.made || flat.a != key.a || flat.b != key.b || flat.c != key.c || flat.d != key.d ||
      flat.hash != outline.hash || flat.numbers != outline.points.size()) {
    flat.made = RecordConverterPath(path, Common::Matrix2D(key.a, key.b, key.c, key.d, 0, 0), flat.path);
    flat.a = key.a;
    flat.b = key.b;
    flat.c = key.c;
    flat.d = key.d;
    flat.hash = outline.hash;
    flat.numbers = outline.points.size();
    flat.copy = std::make_shared<const OutlineCopy>(OutlineCopy{outline.ops, outline.points});
  }
  out.source = flat.copy;
  if (flat.made)
    AddConverterPath(m_ras, flat.path, dx, dy);
  else
    AddPathFromIterator(m_ras, path, Common::Matrix2D(key.a, key.b, key.c, key.d, dx, dy));
  SweepInto(out);
  m_ras.Reset();
}

void GlyphCellCache::SweepInto(GlyphCells& out) {
  // Swept into storage kept from glyph to glyph, then copied out at their
  // size: one allocation each, none for growing or shrinking them.
  GlyphCells& s = m_scratch;
  s.rows.clear();
  s.spans.clear();
  s.covers.clear();
  s.min_x = s.min_y = 0;
  s.max_x = s.max_y = -1;
  s.AppendRows(m_ras, m_sl);
  out.rows.assign(s.rows.begin(), s.rows.end());
  out.spans.assign(s.spans.begin(), s.spans.end());
  out.covers.assign(s.covers.begin(), s.covers.end());
  out.min_x = s.min_x;
  out.min_y = s.min_y;
  out.max_x = s.max_x;
  out.max_y = s.max_y;
}

void GlyphCellCache::Clear() noexcept {
  m_cells.clear();
  m_bytes = 0;
  m_generation = NewGeneration();
}

void RenderItemCache::SelectDocument(const void* doc, const std::shared_ptr<const void>& owner) {
  m_current = nullptr;
  if (owner && owner.get() == doc) {
    // Tables made for this very owner: not for another that took the place
    // of a destroyed one at the same address.
    Lane& l = m_lanes[1];
    const bool same = !l.owner.expired() && !l.owner.owner_before(owner) && !owner.owner_before(l.owner);
    if (!same) {
      l.Clear();
      l.owner = owner;
    }
    l.doc = doc;
    m_lane = &l;
    return;
  }
  Lane& l = m_lanes[0];
  if (!doc || doc != l.doc) l.Clear();
  l.doc = doc;
  m_lane = &l;
}

bool RenderItemCache::UseFont(const Font& font, UInt64 key) {
  const SDF::Obj* obj = font.GetSDFObj();
  m_current = nullptr;
  if (!obj) return false;
  auto& fonts = m_lane->fonts;
  auto& recency = m_lane->recency;
  auto it = fonts.find(obj);
  if (it != fonts.end()) {
    FontTable& t = it->second;
    if (t.key != key) {
      t.glyphs.clear();
      t.direct.fill(nullptr);
      t.order.clear();
      t.key = key;
      t.units_known = false;
    }
    recency.splice(recency.end(), recency, t.recency);
    m_current = &t;
    return true;
  }
  if (fonts.size() > kMaxFonts) {
    fonts.erase(recency.front());
    recency.pop_front();
  }
  FontTable& t = fonts[obj];
  t.key = key;
  t.recency = recency.insert(recency.end(), obj);
  m_current = &t;
  return true;
}

UInt32 RenderItemCache::UnitsPerEm(const Font& font) {
  if (!m_current) return font.GetUnitsPerEm();
  if (!m_current->units_known) {
    m_current->units = font.GetUnitsPerEm();
    m_current->units_known = true;
  }
  return m_current->units;
}

const GlyphOutline& RenderItemCache::GetGlyphOutline(const Font& font, UInt32 code) {
  if (!m_current) {
    Load(font, code, m_uncached);
    return m_uncached;
  }
  FontTable& t = *m_current;
  if (code < t.direct.size() && t.direct[code]) return *t.direct[code];
  auto it = t.glyphs.find(code);
  if (it != t.glyphs.end()) return it->second;
  if (t.glyphs.size() > kMaxGlyphs) {
    const UInt32 oldest = t.order.front();
    if (oldest < t.direct.size()) t.direct[oldest] = nullptr;
    t.glyphs.erase(oldest);
    t.order.pop_front();
  }
  GlyphOutline& g = t.glyphs[code];
  t.order.push_back(code);
  Load(font, code, g);
  if (code < t.direct.size()) t.direct[code] = &g;
  return g;
}

void RenderItemCache::Clear() noexcept {
  for (Lane& l : m_lanes) {
    l.Clear();
    l.doc = nullptr;
    l.owner.reset();
  }
  m_current = nullptr;
}

}  // namespace PDF
}  // namespace zel
