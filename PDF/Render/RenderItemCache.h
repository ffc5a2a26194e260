// The glyph outline cache of a page render: per font (by its PDF object) a
// table of glyph outlines in glyph space with their advance and bounding
// box, so that text drawn again and again asks the font once per glyph.
//
// Bounds: more than kMaxFonts fonts drop the least recently used one with
// its glyphs; a font table that holds more than kMaxGlyphs glyphs drops its
// oldest glyph. A key that differs from the one a font was cached with
// (another substitution, another matrix) empties that font's table.
//
// The glyph cell cache keeps glyphs already scan-converted: the coverage
// rows of an outline through one linear device matrix at one sub-pixel
// phase, relative to a whole device pixel. It is keyed by the outline's
// content (not the font object), so it serves every document and page the
// same glyph is drawn in; a hit is checked against the stored outline.
#pragma once

#include <array>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/ClipPathElement.h"
#include "PDF/Render/Scanline/Scanline.h"
#include "PDF/Render/Scanline/ScanlineRasterizer.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Font;
struct GlyphCells;

// An outline's operators and points as the cells made from it keep them,
// to tell apart outlines whose hashes collide: one copy for the cells of
// every phase of a glyph under one matrix.
struct OutlineCopy {
  std::vector<Byte> ops;
  std::vector<double> points;
};

struct GlyphOutline {
  std::vector<Byte> ops;
  std::vector<double> points;
  double advance = 0;
  bool has_outline = false;
  Common::Rect box;
  UInt64 hash = 0;  // of ops and points, for the glyph cell cache
  // What the glyph cell cache last found for this outline under one linear
  // matrix, by phase (y * 4 + x), while the cache keeps it (generation).
  struct CellMemo {
    UInt64 generation = 0;
    double a = 0, b = 0, c = 0, d = 0;
    const GlyphCells* cells[16] = {};
  };
  mutable CellMemo memo;
  // The outline through the linear matrix (a, b, c, d) as the glyph cell
  // cache hands it to its converter at phase 0, curves flattened: the
  // cells of the other phases take the same points moved by the phase,
  // without mapping and flattening the outline again. `hash` and `numbers`
  // tell whether it was made from this outline's present content.
  struct FlatMemo {
    bool made = false;
    double a = 0, b = 0, c = 0, d = 0;
    UInt64 hash = 0;
    size_t numbers = 0;
    ConverterPath path;
    std::shared_ptr<const OutlineCopy> copy;  // the outline, for the cells
  };
  mutable FlatMemo flat;
};

// A hash of an outline's operators and points.
UInt64 OutlineHash(const std::vector<Byte>& ops, const std::vector<double>& points) noexcept;

// One scan-converted glyph: rows of spans relative to the whole pixel its
// phase was measured from. A span of negative length is a solid run with
// one cover byte, as in a scanline.
struct GlyphCells {
  struct Span {
    Int32 x;
    Int32 len;
    UInt32 covers;  // offset into `covers`
  };
  struct Row {
    Int32 y;
    UInt32 first;  // index into `spans`
    UInt32 count;
  };
  // Solid runs up to this long are joined with the spans beside them.
  static constexpr Int32 kJoinedSolidRun = 16;

  // Spans of the packed rows less than this many pixels apart are joined,
  // zero covers between them.
  static constexpr Int32 kPackedGap = 8;

  std::vector<Row> rows;
  std::vector<Span> spans;
  std::vector<Byte> covers;

  // The same rows for painting four pixels a step, made by Pack (which the
  // cache calls on the cells' second paint, see PackedForPaint): spans
  // close together joined with zero covers between them (which leave their
  // pixels as they are), every run of covers padded with zero covers to a
  // whole number of fours; a solid run longer than kJoinedSolidRun stays
  // one. Painted this way the cells reach up to `packed_max_x`.
  std::vector<Row> packed_rows;
  std::vector<Span> packed_spans;
  std::vector<Byte> packed_covers;
  Int32 packed_max_x = -1;
  bool packed = false;
  mutable UInt32 paints = 0;  // paints asked for while not packed
  // Whether painting the spans sets the pixel format's mask value: with an
  // opaque colour (any cover between 1 and 254 of a solid run, any cover
  // above 0 of the others), and with a colour of partial alpha (any cover
  // above 0).
  bool marks_opaque = false;
  bool marks = false;

  Int32 min_x = 0, min_y = 0, max_x = -1, max_y = -1;  // covered pixels, inclusive
  // The outline the cells were made from, to tell apart outlines whose
  // hashes collide.
  std::shared_ptr<const OutlineCopy> source;

  bool Empty() const noexcept { return rows.empty(); }
  size_t Bytes() const noexcept {
    return sizeof(GlyphCells) + (rows.size() + packed_rows.size()) * sizeof(Row) +
           (spans.size() + packed_spans.size()) * sizeof(Span) + covers.size() + packed_covers.size() +
           (source ? source->ops.size() + source->points.size() * sizeof(double) : 0);
  }
  // Appends the rows `ras` sweeps, widening the bounds; spans that touch
  // are joined (see kJoinedSolidRun).
  void AppendRows(AGG::ScanlineRasterizer& ras, AGG::Scanline& sl);
  // Makes the packed rows and the marks from the rows.
  void Pack();
};

class GlyphCellCache {
 public:
  // Phases per device pixel on each axis: a glyph lands within 1/8 pixel
  // of its exact place.
  static constexpr Int32 kPhases = 4;
  // Glyphs wider or taller than this (device pixels) are not kept.
  static constexpr double kMaxExtent = 64;
  // Shapes (strokes of paths) larger than this are not kept.
  static constexpr double kMaxShapeExtent = 160;
  // What the cells hold in both their forms (see GlyphCells::Pack).
  static constexpr size_t kMaxBytes = size_t(16) << 20;
  // Outlines and shapes of more numbers than this are not kept (each entry
  // holds a copy of them).
  static constexpr size_t kMaxNumbers = 8192;
  static_assert(kPhases * kPhases <= 16, "the outline's memo holds 16 phases");

  // Where a glyph of origin translation (tx, ty) lands: the whole pixel
  // and the phase (0 .. kPhases - 1 on each axis) it is drawn at.
  struct Placement {
    Int32 x = 0, y = 0;
    Int32 phase_x = 0, phase_y = 0;
  };
  // False for a translation too far out to place.
  static bool Place(double tx, double ty, Placement& at) noexcept;

  // Takes the coverage gamma of `ras` for the cells made from now on;
  // cells made under another gamma are dropped. Call before Get.
  void UseGamma(const AGG::RasterizerCore& ras);
  // The cells of `outline` through the linear part of `m` at the phase of
  // `at`, scan-converted on first use with the fill rule; null when the
  // glyph covers nothing or no gamma was given yet.
  const GlyphCells* Get(const GlyphOutline& outline, const Common::Matrix2D& m, const Placement& at,
                        bool even_odd);
  // The cells of a shape drawn by `build` (called with the cache's own
  // converter, emptied and unclipped, and `m` moved to the phase of `at`;
  // it returns false when it draws nothing). `shape` holds everything that
  // decides the shape's pixels besides the matrix (ops, and numbers that
  // begin with the settings and end with the path); it is the key with
  // the linear part of `m` and the phase. Null when nothing is covered.
  template <class Build>
  const GlyphCells* GetShape(const GlyphOutline& shape, const Common::Matrix2D& m, const Placement& at,
                             Build&& build) {
    if (!shape.has_outline || !m_has_gamma) return nullptr;
    if (at.phase_x < 0 || at.phase_x >= kPhases || at.phase_y < 0 || at.phase_y >= kPhases) return nullptr;
    const Key key = MakeKey(shape, m, at, kShape);
    if (const GlyphCells* c = Lookup(shape, key)) return c->Empty() ? nullptr : c;
    GlyphCells cells;
    ++m_builds;
    cells.source = std::make_shared<const OutlineCopy>(OutlineCopy{shape.ops, shape.points});
    m_ras.Reset();
    m_ras.ResetClipping();
    const Common::Matrix2D placed(m.m_a, m.m_b, m.m_c, m.m_d, static_cast<double>(at.phase_x) / kPhases,
                                  static_cast<double>(at.phase_y) / kPhases);
    if (build(m_ras, placed)) SweepInto(cells);
    m_ras.Reset();
    return Store(key, std::move(cells));
  }
  void Clear() noexcept;
  // The packed form of `cells` (cells this cache holds) for a paint: null
  // on their first paint, which takes the spans (cells painted once do not
  // pay for packing), made on the second. The bytes it adds count towards
  // the budget from the next cells stored on.
  const GlyphCells* PackedForPaint(const GlyphCells& cells);

  size_t Count() const noexcept { return m_cells.size(); }
  size_t Bytes() const noexcept { return m_bytes; }
  UInt64 Builds() const noexcept { return m_builds; }

 private:
  enum Kind : Int32 { kNonZeroGlyph = 0, kEvenOddGlyph = 1, kShape = 2 };
  struct Key {
    UInt64 outline = 0;
    double a = 0, b = 0, c = 0, d = 0;
    Int32 phase_x = 0, phase_y = 0;
    Int32 kind = kNonZeroGlyph;
    bool operator==(const Key& o) const noexcept {
      return outline == o.outline && a == o.a && b == o.b && c == o.c && d == o.d && phase_x == o.phase_x &&
             phase_y == o.phase_y && kind == o.kind;
    }
  };
  struct KeyHash {
    size_t operator()(const Key& k) const noexcept;
  };

  static Key MakeKey(const GlyphOutline& outline, const Common::Matrix2D& m, const Placement& at, Int32 kind) noexcept;
  void Build(const GlyphOutline& outline, const Key& key, GlyphCells& out);
  const GlyphCells* Find(const GlyphOutline& outline, const Key& key);
  // The stored cells of the key made from this outline, or null; an entry
  // that covers nothing is returned too (Empty).
  const GlyphCells* Lookup(const GlyphOutline& outline, const Key& key) const;
  const GlyphCells* Store(const Key& key, GlyphCells&& cells);
  // Takes the converter's rows into `out` (empty) at their size.
  void SweepInto(GlyphCells& out);
  static UInt64 NewGeneration() noexcept;

  std::unordered_multimap<Key, GlyphCells, KeyHash> m_cells;
  size_t m_bytes = 0;
  UInt64 m_builds = 0;
  UInt64 m_generation = NewGeneration();  // unique among all caches; renewed by Clear
  AGG::ScanlineRasterizer m_ras;
  AGG::Scanline m_sl;
  GlyphCells m_scratch;  // rows swept before they are copied out, storage kept
  Int32 m_gamma[256] = {};
  UInt64 m_gamma_serial = 0;  // of the converter's table last compared
  bool m_has_gamma = false;
};

class RenderItemCache {
 public:
  static constexpr size_t kMaxFonts = 30;
  static constexpr size_t kMaxGlyphs = 256;

  // Makes current the tables of the document drawn from next. A document
  // that `owner` holds (a scratch document kept across pages) has tables of
  // its own that last while that same owner lives; any other document
  // shares one set, emptied whenever it changes (or is null), so drawing
  // that goes back and forth between a page and the scratch document loads
  // each outline once.
  void SelectDocument(const void* doc, const std::shared_ptr<const void>& owner);
  // Makes the font's table current, creating it (or emptying it for
  // another key); false for a font without a PDF object (nothing cached).
  bool UseFont(const Font& font, UInt64 key);
  // The units per em of the current font, asked of it once.
  UInt32 UnitsPerEm(const Font& font);
  // The outline of a glyph of the current font, loaded on first use.
  const GlyphOutline& GetGlyphOutline(const Font& font, UInt32 code);
  void Clear() noexcept;

  size_t FontCount() const noexcept { return m_lane->fonts.size(); }
  size_t GlyphCount() const noexcept { return m_current ? m_current->glyphs.size() : 0; }
  bool HasFont(const SDF::Obj* font) const { return m_lane->fonts.count(font) != 0; }

 private:
  struct FontTable {
    UInt64 key = 0;
    std::map<UInt32, GlyphOutline> glyphs;
    // The kept outlines of the codes below 256, found without a search.
    std::array<const GlyphOutline*, 256> direct{};
    std::deque<UInt32> order;
    std::list<const SDF::Obj*>::iterator recency;
    UInt32 units = 0;
    bool units_known = false;
  };

  // The font tables of one document.
  struct Lane {
    std::map<const SDF::Obj*, FontTable> fonts;
    std::list<const SDF::Obj*> recency;  // least recently used first
    const void* doc = nullptr;
    std::weak_ptr<const void> owner;
    void Clear() noexcept {
      fonts.clear();
      recency.clear();
    }
  };

  Lane m_lanes[2];  // other documents, the owned one
  Lane* m_lane = &m_lanes[0];
  FontTable* m_current = nullptr;
  GlyphOutline m_uncached;
};

}  // namespace PDF
}  // namespace zel
