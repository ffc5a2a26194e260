/*
 * Recognises glyph procedures that only fill one path and stores such paths with their box and
 * pieces, so a later occurrence can be filled from the stored data. ClassifyGlyphProcedure is a
 * strict token scan of the decoded bytes; Find gives the entry whose kind tells what is known so
 * far, and Keep copies a path into it. The entries share one byte count, m_bytes, so a change to
 * an entry's vectors must be matched by a change to that count. Nothing here takes a lock.
 */
#include "PDF/Render/Type3GlyphMemo.h"

#include <algorithm>
#include <cstring>

#include "PDF/GState.h"
#include "PDF/Render/ClipPathElement.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

namespace {

bool IsWhite(Byte c) noexcept { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

bool IsDelimiter(Byte c) noexcept {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// A sign, then digits with at most one point and at least one digit.
bool IsPlainNumber(const Byte* p, size_t n) noexcept {
  // "-.5" and "4." pass; "+", ".", "1e3" and an empty token do not.
  size_t i = 0;
  if (i < n && (p[i] == '+' || p[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < n; ++i) {
    if (p[i] >= '0' && p[i] <= '9') {
      digits = true;
    } else if (p[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

enum class Op { kNone, kMetrics0, kMetrics1, kMove, kLine, kCurve, kCurve1, kCurve2, kClose, kRect, kFill };

Op OperatorOf(const Byte* p, size_t n) noexcept {
  // The length is compared first, so "f" does not match "f*" and memcmp stays within the token.
  const auto is = [&](const char* s) { return std::strlen(s) == n && std::memcmp(p, s, n) == 0; };
  if (is("m")) return Op::kMove;
  if (is("l")) return Op::kLine;
  if (is("c")) return Op::kCurve;
  if (is("v")) return Op::kCurve1;
  if (is("y")) return Op::kCurve2;
  if (is("h")) return Op::kClose;
  if (is("re")) return Op::kRect;
  if (is("f") || is("F") || is("f*")) return Op::kFill;
  if (is("d0")) return Op::kMetrics0;
  if (is("d1")) return Op::kMetrics1;
  return Op::kNone;
}

size_t OperandsOf(Op op) noexcept {
  switch (op) {
    case Op::kMetrics0:
    case Op::kMove:
    case Op::kLine: return 2;
    case Op::kMetrics1:
    case Op::kCurve: return 6;
    case Op::kCurve1:
    case Op::kCurve2:
    case Op::kRect: return 4;
    // h and the fills take none. kNone lands here too, so the caller tests for it before comparing
    // counts.
    default: return 0;
  }
}

size_t EntryBytes(const Type3GlyphMemo::Entry& e) noexcept {
  return sizeof(e) + e.ops.capacity() + e.points.capacity() * sizeof(double) + e.pieces.capacity() * sizeof(PathPiece);
}

}  // namespace

// Counts operands until an operator consumes them. "500 0 d0 0 0 10 10 re f" passes with counts 2,
// 4 and 0 and gives kFill; "500 0 d0" alone gives kEmpty, and so does empty data.
ProcedureShape ClassifyGlyphProcedure(const Byte* data, size_t size) noexcept {
  if (!data && size != 0) return ProcedureShape::kOther;
  size_t operands = 0, operators = 0;
  bool path = false, filled = false;
  size_t i = 0;
  while (i < size) {
    const Byte c = data[i];
    if (IsWhite(c)) {
      ++i;
      continue;
    }
    if (IsDelimiter(c)) return ProcedureShape::kOther;
    size_t j = i;
    while (j < size && !IsWhite(data[j]) && !IsDelimiter(data[j])) ++j;
    const Byte* token = data + i;
    const size_t n = j - i;
    i = j;
    if (filled) return ProcedureShape::kOther;  // nothing may follow the fill
    if (IsPlainNumber(token, n)) {
      ++operands;
      continue;
    }
    const Op op = OperatorOf(token, n);
    if (op == Op::kNone || operands != OperandsOf(op)) return ProcedureShape::kOther;
    operands = 0;
    const bool first = operators++ == 0;
    switch (op) {
      case Op::kMetrics0:
      case Op::kMetrics1:
        if (!first) return ProcedureShape::kOther;
        break;
      case Op::kMove:
      case Op::kRect: path = true; break;
      case Op::kFill: filled = true; break;
      default:
        // Segments and closes only after a path has begun.
        if (!path) return ProcedureShape::kOther;
    }
  }
  // Left-over operands, or a path that was never filled, do not qualify.
  if (operands != 0 || (path && !filled)) return ProcedureShape::kOther;
  return filled ? ProcedureShape::kFill : ProcedureShape::kEmpty;
}

Common::Matrix2D Type3GlyphMatrix(GState& text_state, const Common::Matrix2D& text_matrix,
                                  const Common::Matrix2D& font_matrix, double x, double y) {
  // Each step applies after the one before it, so it multiplies from the
  // left, exactly as the reader composes the glyph placement.
  Common::Matrix2D m = font_matrix;
  // Horizontal scale is a percentage: size 12 at scale 100 gives 12 on both axes. Regrouping the
  // arithmetic could change the last bits and break the bitwise comparison.
  m = Common::Matrix2D(text_state.GetFontSize() * text_state.GetHorizontalScale() / 100, 0, 0,
                       text_state.GetFontSize(), 0, 0) *
      m;
  m = Common::Matrix2D(1, 0, 0, 1, x, y) * m;
  m = text_matrix * m;
  Common::Matrix2D ctm = text_state.GetCTM();
  ctm.Concat(m);
  return ctm;
}

// Bits are compared rather than values, so 0.0 and -0.0 differ while identical NaNs match.
bool SameMatrixBits(const Common::Matrix2D& a, const Common::Matrix2D& b) noexcept {
  const double x[6] = {a.m_a, a.m_b, a.m_c, a.m_d, a.m_h, a.m_v};
  const double y[6] = {b.m_a, b.m_b, b.m_c, b.m_d, b.m_h, b.m_v};
  return std::memcmp(x, y, sizeof(x)) == 0;
}

bool SameRectBits(const Common::Rect& a, const Common::Rect& b) noexcept {
  const double x[4] = {a.x1, a.y1, a.x2, a.y2};
  const double y[4] = {b.x1, b.y1, b.x2, b.y2};
  return std::memcmp(x, y, sizeof(x)) == 0;
}

bool UnstrokedPathBox(const Byte* ops, size_t op_count, const double* points, size_t point_count,
                      Common::Rect& box) noexcept {
  // Starts inside out, so the first point sets all four edges.
  Common::Rect r(1e300, 1e300, -1e300, -1e300);
  const auto widen = [&r](double x, double y) {
    r.x1 = std::min(r.x1, x);
    r.y1 = std::min(r.y1, y);
    r.x2 = std::max(r.x2, x);
    r.y2 = std::max(r.y2, y);
  };
  size_t p = 0;
  for (size_t i = 0; i < op_count; ++i) {
    const Byte op = ops[i];
    // A code outside 1 to 5 takes no numbers and adds no point.
    const size_t need = op == 1 || op == 2 ? 2 : op == 3 ? 6 : op == 4 || op == 5 ? 4 : 0;
    if (p + need > point_count) return false;
    const double* q = points + p;
    switch (op) {
      case 1:
        if (i + 1 < op_count) widen(q[0], q[1]);
        break;
      case 2: widen(q[0], q[1]); break;
      case 3:
      case 4:
        for (size_t k = 0; k < need; k += 2) widen(q[k], q[k + 1]);
        break;
      case 5:
        widen(q[0], q[1]);
        // Min and max also sort negative sizes: 10 20 30 -5 gives the corners (10, 20) and (40,
        // 15), hence the box 10, 15, 40, 20.
        widen(q[0] + q[2], q[1] + q[3]);
        break;
      default: break;
    }
    p += need;
  }
  // The left edge is still at its start value, so no point was added. The caller's box is written
  // only on success.
  if (r.x1 >= 1e300) return false;
  box = r;
  return true;
}

Type3GlyphMemo::Entry* Type3GlyphMemo::Find(const SDF::Obj* procedure) {
  if (!procedure) return nullptr;
  return Find(procedure, procedure->GetDoc(), procedure->GetObjNum());
}

// The returned pointer stays valid while other entries are added, since the map does not move its
// elements, but not after Clear.
Type3GlyphMemo::Entry* Type3GlyphMemo::Find(const void* key, const void* doc, UInt32 number) {
  const auto it = m_entries.find(key);
  if (it != m_entries.end()) {
    Entry& e = it->second;
    if (e.doc != doc || e.number != number) {
      // The old size has to come off before the reset, while the vectors still show it.
      m_bytes -= EntryBytes(e);
      e = Entry();
      e.doc = doc;
      e.number = number;
      m_bytes += EntryBytes(e);
    }
    return &e;
  }
  // The limit stops new keys only; procedures already known are still found.
  if (m_entries.size() >= kMaxEntries) return nullptr;
  Entry& e = m_entries[key];
  e.doc = doc;
  e.number = number;
  m_bytes += EntryBytes(e);
  return &e;
}

bool Type3GlyphMemo::Keep(Entry& entry, const Byte* ops, size_t op_count, const double* points, size_t point_count,
                          bool nonzero) {
  // Set first, so that each early return, or an exception further down, leaves the entry as
  // kOther.
  entry.kind = Kind::kOther;
  if ((op_count != 0 && !ops) || (point_count != 0 && !points) || point_count > kMaxNumbers) return false;
  const size_t more = op_count + point_count * sizeof(double);
  if (m_bytes + more > kMaxBytes) return false;
  const size_t before = EntryBytes(entry);
  entry.ops.assign(ops, ops + op_count);
  entry.points.assign(points, points + point_count);
  entry.nonzero = nonzero;
  entry.has_box = UnstrokedPathBox(ops, op_count, points, point_count, entry.box);
  // Split from the entry's own copies, not from the caller's arrays.
  entry.pieces = SplitPathPieces(PathIterator{entry.ops.data(), static_cast<UInt32>(entry.ops.size()),
                                              entry.points.data(), static_cast<UInt32>(entry.points.size())});
  entry.kind = Kind::kPlainFill;
  // Relies on the entry's earlier size being part of m_bytes, so the entry must come from this
  // memo's Find.
  m_bytes = m_bytes - before + EntryBytes(entry);
  return true;
}

// Leaves the element count and the spent report as they are.
void Type3GlyphMemo::Clear() noexcept {
  m_entries.clear();
  m_bytes = 0;
}

}  // namespace PDF
}  // namespace zel
