/*
 * Combines two rows of spans into a third by walking both inputs once from left to right.
 * MergeRows also visits the pixels covered by one operand only, and its operation type decides
 * what an overlap yields and whether b's lone pixels stay; WalkOverlaps visits shared pixels
 * alone. Both empty the result first, so it must be a different object from the inputs and already
 * Reset for a wide enough range. The row number is not set here: the caller finalizes the result.
 */
#include "PDF/Render/Scanline/ScanlineCombiners.h"

#include "PDF/Render/Scanline/RasterMath.h"

namespace zel {
namespace AGG {

namespace {

// Begin above end marks an operand with no current span. Both values must exceed every real x, so
// that a live span on the other side always compares as the earlier one.
constexpr Int32 kExhaustedBegin = 0x0FFFFFFF;
constexpr Int32 kExhaustedEnd = 0x0FFFFFFE;

// Inclusive end: x 10 with len -5 or 5 gives 14.
inline Int32 SpanEnd(const Span& s) noexcept { return s.x + (s.len < 0 ? -s.len : s.len) - 1; }
// x must lie inside the span. A solid run owns a single byte, so only a cover run may be indexed.
inline UInt32 CoverAt(const Span& s, Int32 x) noexcept {
  return s.len < 0 ? *s.covers : s.covers[x - s.x];
}

// Per-pixel formulas and shortcuts of each operation. Combine appends the
// result for the n overlapping pixels from x of spans a and b.

struct UnionOp {
  static constexpr bool kKeepB = true;
  // Inverts the product of the two uncovered parts: 128 and 128 give 65025 - 127 * 127 = 48896,
  // then 191. Full cover needs its own case because 65025 >> 8 is 254.
  static UInt32 Cover(UInt32 c1, UInt32 c2) noexcept {
    const UInt32 p = 65025 - (255 - c1) * (255 - c2);
    return p == 65025 ? 255 : p >> 8;
  }
  static void Combine(const Span& a, const Span& b, Int32 x, Int32 n, Scanline& out) noexcept {
    if (a.len < 0 && b.len < 0) {
      out.AddSpan(x, n, Cover(*a.covers, *b.covers));
    } else if ((a.len < 0 && *a.covers == 255) || (b.len < 0 && *b.covers == 255)) {
      // One full operand makes the union full whatever the other holds, so the overlap stays a
      // single solid run.
      out.AddSpan(x, n, 255);
    } else {
      for (Int32 i = 0; i < n; ++i) out.AddCell(x + i, Cover(CoverAt(a, x + i), CoverAt(b, x + i)));
    }
  }
};

struct IntersectOp {
  static void Combine(const Span& a, const Span& b, Int32 x, Int32 n, Scanline& out) noexcept {
    if (a.len < 0) {
      if (b.len < 0) {
        out.AddSpan(x, n, CoverProduct(*a.covers, *b.covers));
      } else if (*a.covers == 255) {
        // Full cover leaves the other operand unchanged, so its bytes are copied from the
        // overlap's offset without multiplying.
        out.AddCells(x, n, b.covers + (x - b.x));
      } else {
        const UInt32 ca = *a.covers;
        for (Int32 i = 0; i < n; ++i) out.AddCell(x + i, CoverProduct(ca, b.covers[x + i - b.x]));
      }
    } else if (b.len < 0) {
      if (*b.covers == 255) {
        out.AddCells(x, n, a.covers + (x - a.x));
      } else {
        const UInt32 cb = *b.covers;
        for (Int32 i = 0; i < n; ++i) out.AddCell(x + i, CoverProduct(a.covers[x + i - a.x], cb));
      }
    } else {
      for (Int32 i = 0; i < n; ++i)
        out.AddCell(x + i, CoverProduct(a.covers[x + i - a.x], b.covers[x + i - b.x]));
    }
  }
};

// The exclusive-or forms: a zero result drops the pixel; two solid runs
// give one solid run.
template <UInt32 (*F)(UInt32, UInt32)>
struct DroppingOp {
  static constexpr bool kKeepB = true;
  static void Combine(const Span& a, const Span& b, Int32 x, Int32 n, Scanline& out) noexcept {
    if (a.len < 0 && b.len < 0) {
      const UInt32 r = F(*a.covers, *b.covers);
      if (r) out.AddSpan(x, n, r);
      return;
    }
    for (Int32 i = 0; i < n; ++i) {
      const UInt32 r = F(CoverAt(a, x + i), CoverAt(b, x + i));
      if (r) out.AddCell(x + i, r);
    }
  }
};

// Adds the covers and folds the sum back above 255: 200 and 100 give 210, while two full covers
// give 0.
UInt32 XorCover(UInt32 c1, UInt32 c2) noexcept {
  const UInt32 s = c1 + c2;
  return s < 256 ? s : 510 - s;
}

UInt32 AbsDiffCover(UInt32 c1, UInt32 c2) noexcept { return c1 > c2 ? c1 - c2 : c2 - c1; }

struct SubtractOp {
  // Pixels of b outside a have nothing to be taken from, so MergeRows skips them.
  static constexpr bool kKeepB = false;
  static void Combine(const Span& a, const Span& b, Int32 x, Int32 n, Scanline& out) noexcept {
    if (b.len < 0 && *b.covers == 255) return;  // a full subtrahend removes everything
    if (a.len < 0 && b.len < 0) {
      // Scales a's cover by what b leaves free: 200 less 55 gives 200 * 200 = 40000, then 156. The
      // zero test is made on the product before the shift.
      const UInt32 p = UInt32(*a.covers) * (255 - *b.covers);
      if (p) out.AddSpan(x, n, p == 65025 ? 255 : p >> 8);
      return;
    }
    for (Int32 i = 0; i < n; ++i) {
      const UInt32 p = CoverAt(a, x + i) * (255 - CoverAt(b, x + i));
      if (p) out.AddCell(x + i, p == 65025 ? 255 : p >> 8);
    }
  }
};

// The row merge shared by union, the exclusive-or forms and subtraction.
template <class Op>
void MergeRows(const Scanline& sa, const Scanline& sb, Scanline& out) noexcept {
  out.ResetSpans();
  const Span* a = sa.begin();
  const Span* b = sb.begin();
  UInt32 a_left = sa.NumSpans();
  UInt32 b_left = sb.NumSpans();
  // a1..a2 and b1..b2 are the parts of the current spans not yet handled. The spans themselves
  // stay unmodified, since cover offsets are counted from their original x.
  Int32 a1 = kExhaustedBegin, a2 = kExhaustedEnd, b1 = kExhaustedBegin, b2 = kExhaustedEnd;
  bool a_taken = false, b_taken = false;  // whether a / b point at a span taken already

  for (;;) {
    // Take the next span of an exhausted operand that has spans left.
    if (a1 > a2 && a_left) {
      // The step is delayed until the next span is needed, because a partly used span is still
      // read through this pointer.
      if (a_taken) ++a;
      a_taken = true;
      --a_left;
      a1 = a->x;
      a2 = SpanEnd(*a);
    }
    if (b1 > b2 && b_left) {
      if (b_taken) ++b;
      b_taken = true;
      --b_left;
      b1 = b->x;
      b2 = SpanEnd(*b);
    }
    if (a1 > a2 && b1 > b2) break;

    const Int32 lo = a1 > b1 ? a1 : b1;
    const Int32 hi = a2 < b2 ? a2 : b2;
    if (hi >= lo) {
      // Overlap: the leading part of the earlier span, then the overlap.
      if (a1 < b1) {
        AddSpanPart(*a, a1, b1 - a1, out);
        a1 = b1;
      } else if (b1 < a1) {
        if (Op::kKeepB) AddSpanPart(*b, b1, a1 - b1, out);
        b1 = a1;
      }
      // With a at 0..9 and b at 5..14, a's 0..4 has been added already; 5..9 is combined here, a
      // becomes exhausted and b keeps 10..14 for the next round.
      Op::Combine(*a, *b, lo, hi - lo + 1, out);
      if (a2 < b2) {
        a1 = kExhaustedBegin;
        a2 = kExhaustedEnd;
        b1 = hi + 1;
      } else if (b2 < a2) {
        b1 = kExhaustedBegin;
        b2 = kExhaustedEnd;
        a1 = hi + 1;
      } else {
        a1 = b1 = kExhaustedBegin;
        a2 = b2 = kExhaustedEnd;
      }
    } else if (a1 < b1) {
      // No overlap and a comes first, so its whole remainder can go out now; this keeps the output
      // in increasing x.
      if (a1 <= a2) AddSpanPart(*a, a1, a2 - a1 + 1, out);
      a1 = kExhaustedBegin;
      a2 = kExhaustedEnd;
    } else {
      if (b1 <= b2 && Op::kKeepB) AddSpanPart(*b, b1, b2 - b1 + 1, out);
      b1 = kExhaustedBegin;
      b2 = kExhaustedEnd;
    }
  }
}

// The walk over the overlaps of two rows (intersection and its aliased
// forms).
template <class Combine>
void WalkOverlaps(const Scanline& sa, const Scanline& sb, Scanline& out, Combine combine) noexcept {
  out.ResetSpans();
  UInt32 na = sa.NumSpans();
  UInt32 nb = sb.NumSpans();
  if (na == 0 || nb == 0) return;
  const Span* a = sa.begin();
  const Span* b = sb.begin();
  for (;;) {
    const Int32 a1 = a->x, a2 = SpanEnd(*a);
    const Int32 b1 = b->x, b2 = SpanEnd(*b);
    const Int32 lo = a1 > b1 ? a1 : b1;
    const Int32 hi = a2 < b2 ? a2 : b2;
    if (lo <= hi) combine(*a, *b, lo, hi - lo + 1);
    // Only the span that ends first is left behind, as the longer one may still meet the other
    // row's next span. Counts drop before the pointers move, so neither pointer passes its last
    // span.
    if (a2 == b2) {
      if (--na == 0 || --nb == 0) break;
      ++a;
      ++b;
    } else if (a2 < b2) {
      if (--na == 0) break;
      ++a;
    } else {
      if (--nb == 0) break;
      ++b;
    }
  }
}

}  // namespace

UInt32 SaddleXorCover(UInt32 c1, UInt32 c2) noexcept {
  const Int32 k = static_cast<Int32>(c1 * c2);
  // Only two full covers reach this product; the rounded formula below would give 5 for them
  // instead of 0.
  if (k == 65025) return 0;
  // The formula has no value for a full and an empty cover: they give full.
  if ((c1 == 255 && c2 == 0) || (c1 == 0 && c2 == 255)) return 255;
  // For 128 and 128, k is 16384, a and b are both 190, and the result is 255 - 141 = 114.
  const Int32 a = (65025 - 256 * static_cast<Int32>(c1) + k) >> 8;
  const Int32 b = (65025 - 256 * static_cast<Int32>(c2) + k) >> 8;
  const Int32 r = 255 - ((a * b) >> 8);
  return r < 0 ? 0 : r > 255 ? 255 : static_cast<UInt32>(r);
}

void UniteScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  MergeRows<UnionOp>(a, b, result);
}

void XorScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  MergeRows<DroppingOp<XorCover>>(a, b, result);
}

void XorSaddleScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  MergeRows<DroppingOp<SaddleXorCover>>(a, b, result);
}

void XorAbsDiffScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  MergeRows<DroppingOp<AbsDiffCover>>(a, b, result);
}

// Operand order matters: b is removed from a.
void SubtractScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  MergeRows<SubtractOp>(a, b, result);
}

void IntersectScanlines(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  WalkOverlaps(a, b, result, [&](const Span& sa, const Span& sb, Int32 x, Int32 n) {
    IntersectOp::Combine(sa, sb, x, n, result);
  });
}

// Cover values are ignored, so a pixel present in both rows becomes full however faint it was.
void IntersectScanlinesBin(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  WalkOverlaps(a, b, result, [&](const Span&, const Span&, Int32 x, Int32 n) {
    result.AddSpan(x, n, 255);
  });
}

// Here a serves as a mask through its spans alone, and b's covers pass through unscaled, so
// swapping the operands changes the result.
void IntersectBinaryWithCovers(const Scanline& a, const Scanline& b, Scanline& result) noexcept {
  WalkOverlaps(a, b, result, [&](const Span&, const Span& sb, Int32 x, Int32 n) {
    AddSpanPart(sb, x, n, result);
  });
}

}  // namespace AGG
}  // namespace zel
