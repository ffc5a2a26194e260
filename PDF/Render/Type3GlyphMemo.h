// Type 3 glyph procedures that do nothing but fill one path, kept for one
// page render: the path as the element reader produced it the first time
// the procedure was drawn, so that every later occurrence of the glyph is
// filled from it without entering the procedure again (opening its data,
// copying the text state, reading and dispatching its operators).
//
// What an occurrence needs besides the path is the matrix its content is
// drawn through, which Type3GlyphMatrix computes with the reader's own
// arithmetic; the first occurrence checks the two agree bit for bit before
// the path is kept.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"
#include "PDF/Render/PathElementRender.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class GState;

// What a decoded glyph procedure holds, read strictly: kFill when it holds
// nothing but an optional d0 or d1 first, the construction of a path that
// starts with m or re (m, l, c, v, y, h, re; or no path at all) and one
// fill (f, F or f*) as its last operator; kEmpty when it holds at most the
// d0 or d1; kOther for
// anything else. Every operator must have exactly its operand count and
// every operand must be a number in plain notation. Comments, names,
// strings, arrays, dictionaries and every other operator give kOther: such
// a procedure may change the state, draw more than one element or draw
// nothing.
enum class ProcedureShape : Byte { kOther, kEmpty, kFill };
ProcedureShape ClassifyGlyphProcedure(const Byte* data, size_t size) noexcept;

// The matrix from a glyph procedure's space to the user space of the page,
// for a glyph at text-space position (x, y) of a run whose state is
// `text_state` and whose text matrix is `text_matrix`: the font matrix,
// then font size and horizontal scaling, then the position, then the text
// matrix, then the state's CTM (the order and arithmetic of the reader's
// Type 3 glyph entry).
Common::Matrix2D Type3GlyphMatrix(GState& text_state, const Common::Matrix2D& text_matrix,
                                  const Common::Matrix2D& font_matrix, double x, double y);

// Whether two matrices hold the same bits in every entry.
bool SameMatrixBits(const Common::Matrix2D& a, const Common::Matrix2D& b) noexcept;
// Whether two rectangles hold the same bits in every edge.
bool SameRectBits(const Common::Rect& a, const Common::Rect& b) noexcept;

// The box of unstroked path data in its own space, as an element's box
// starts before its CTM maps it (every point of every segment, control
// points included, a move-to only when something follows it, a rectangle by
// its corner and its corner plus its size); false when the data runs short
// or holds no point. The box through a CTM is then the box of the path
// "x1 y1 m x2 y2 l" under that CTM.
bool UnstrokedPathBox(const Byte* ops, size_t op_count, const double* points, size_t point_count,
                      Common::Rect& box) noexcept;

class Type3GlyphMemo {
 public:
  enum class Kind : Byte {
    kUnknown,    // not drawn yet in this render
    kPlainFill,  // one filled path, kept
    kEmpty,      // no element at all: nothing to draw
    kOther,      // anything else: always drawn through the reader
  };
  struct Entry {
    Kind kind = Kind::kUnknown;
    bool nonzero = true;
    std::vector<Byte> ops;
    std::vector<double> points;
    // The path's UnstrokedPathBox.
    bool has_box = false;
    Common::Rect box;
    // The path's SplitPathPieces, which depend on its data alone.
    std::vector<PathPiece> pieces;
    // The procedure the entry was made for: its document and object
    // number, so that another object made at a freed one's address is not
    // taken for it.
    const void* doc = nullptr;
    UInt32 number = 0;
  };

  // Paths of more coordinates than this are not kept.
  static constexpr size_t kMaxNumbers = 16384;
  // Bytes of kept paths per render.
  static constexpr size_t kMaxBytes = size_t(8) << 20;
  // Procedures asked about per render.
  static constexpr size_t kMaxEntries = 65536;

  // The entry of a glyph procedure, made unknown on first ask (and made
  // unknown again when the object at that address is another one); null
  // when the memo holds as many entries as it may.
  Entry* Find(const SDF::Obj* procedure);
  // The same with the object's identity given: `key` its address, `doc`
  // and `number` its document and object number.
  Entry* Find(const void* key, const void* doc, UInt32 number);
  // Keeps the path in `entry` (which may have no operators: a fill of no
  // path) with its box and marks it a plain fill; false (the entry marked
  // other) when it is too large or over the byte budget.
  bool Keep(Entry& entry, const Byte* ops, size_t op_count, const double* points, size_t point_count, bool nonzero);
  void Clear() noexcept;

  size_t Count() const noexcept { return m_entries.size(); }
  size_t Bytes() const noexcept { return m_bytes; }

  // Elements walked inside glyph procedures per render, glyphs that a
  // procedure shows among them. A damaged file can make glyphs of whole
  // pages that show those glyphs again, whose work grows with each level;
  // past the cap the render runs no further procedure. Real pages walk a
  // few hundred at most (procedures are mostly one kept fill).
  static constexpr UInt64 kMaxProcedureElements = UInt64{1} << 16;
  // Counts an element walked inside a procedure: false once past the cap.
  bool ChargeElement() noexcept { return ++m_elements <= kMaxProcedureElements; }
  bool Spent() const noexcept { return m_elements > kMaxProcedureElements; }
  // True the first time only: the render reports the cap once.
  bool TakeSpentReport() noexcept { return !std::exchange(m_spent_reported, true); }

 private:
  std::unordered_map<const void*, Entry> m_entries;
  size_t m_bytes = 0;
  UInt64 m_elements = 0;
  bool m_spent_reported = false;
};

}  // namespace PDF
}  // namespace zel
