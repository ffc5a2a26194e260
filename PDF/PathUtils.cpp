/*
 * Walks a path as two arrays, operation codes and a flat run of coordinates, with an index that
 * moves on by what each operation consumes. Both path walks compare the numbers left with the
 * numbers needed before reading, so short data gives false instead of a read past the end. The
 * rectangle, overlap and metafile helpers stand alone, and nothing here keeps state between calls.
 */
#include "PDF/PathUtils.h"

#include <algorithm>
#include <cmath>

namespace zel {
namespace PDF {

namespace {

// Numbers each operation takes from the coordinates.
UInt32 NumbersOf(Byte op) noexcept {
  switch (op) {
    case 1:
    case 2:
      return 2;
    case 3:
      return 6;
    case 4:
    case 5:
      return 4;
    default:
      return 0;
  }
}

}  // namespace

bool CalcPathBBox(const double* coords, UInt32 coord_count, const Byte* ops, UInt32 op_count, double& x_min,
                  double& y_min, double& x_max, double& y_max) {
  if (op_count == 0) return false;
  // Inverted extremes let the first point replace all four values; a minimum still at 1e300 after
  // the loop means no point was added.
  x_min = y_min = 1e300;
  x_max = y_max = -1e300;
  const auto add = [&](double x, double y) {
    x_min = std::min(x_min, x);
    y_min = std::min(y_min, y);
    x_max = std::max(x_max, x);
    y_max = std::max(y_max, y);
  };
  UInt32 at = 0;
  for (UInt32 i = 0; i < op_count; ++i) {
    const Byte op = ops[i];
    const UInt32 need = NumbersOf(op);
    if (need == 0) continue;
    if (op == 1 && i + 1 == op_count) break;  // a trailing move draws nothing
    // `at` never passes coord_count, so this unsigned subtraction can't wrap. With 5 numbers, a
    // move leaves 3 and a curve after it needs 6: false.
    if (coord_count - at < need) return false;
    const double* c = coords + at;
    at += need;
    if (op == 5) {
      add(c[0], c[1]);
      // Width and height may be negative: 10 20 -4 5 adds (10, 20) and (6, 25), and min/max sort
      // them out.
      add(c[0] + c[2], c[1] + c[3]);
    } else {
      for (UInt32 k = 0; k < need; k += 2) add(c[k], c[k + 1]);
    }
  }
  return x_min != 1e300 && y_min != 1e300;
}

bool IsRectilinearPath(const double* coords, UInt32 coord_count, const Byte* ops, UInt32 op_count) {
  double cx = 0, cy = 0, sx = 0, sy = 0;
  bool result = false;
  UInt32 at = 0;
  for (UInt32 i = 0; i < op_count; ++i) {
    switch (ops[i]) {
      case 1:
        if (coord_count - at < 2) return false;
        cx = sx = coords[at];
        cy = sy = coords[at + 1];
        at += 2;
        break;
      case 2: {
        if (coord_count - at < 2) return false;
        const double x = coords[at], y = coords[at + 1];
        at += 2;
        // An edge is slanted when both coordinates change. The comparison is exact, so even a tiny
        // drift fails.
        if (x != cx && y != cy) return false;
        cx = x;
        cy = y;
        break;
      }
      case 3:
      case 4:
        return false;
      case 5:
        if (coord_count - at < 4) return false;
        cx = sx = coords[at];
        cy = sy = coords[at + 1];
        at += 4;
        break;
      case 6:
        // Closing draws an edge back to the subpath start, which is tested like a line: from (0,
        // 0) through (5, 0) to (5, 5), the close is diagonal and fails.
        if (cx != sx && cy != sy) return false;
        cx = sx;
        cy = sy;
        break;
      default:
        break;
    }
    result = true;
  }
  return result;
}

Common::Rect TransformRectBBox(Common::Rect& rect, const Common::Matrix2D& m, double corners[8]) {
  // The signs of m_a and m_d choose the corner order, so under a pure scale or flip the first
  // corner lands at the low x and y. With x from 0 to 10 and m_a = -1, xa is 10 and maps to -10.
  const double xa = m.m_a >= 0 ? rect.x1 : rect.x2, xc = m.m_a >= 0 ? rect.x2 : rect.x1;
  const double yb = m.m_d >= 0 ? rect.y1 : rect.y2, yd = m.m_d >= 0 ? rect.y2 : rect.y1;
  const double in[8] = {xa, yb, xc, yb, xc, yd, xa, yd};
  for (int k = 0; k < 8; k += 2) {
    double x = in[k], y = in[k + 1];
    m.Mult(x, y);
    corners[k] = x;
    corners[k + 1] = y;
  }
  rect.x1 = std::min({corners[0], corners[2], corners[4], corners[6]});
  rect.x2 = std::max({corners[0], corners[2], corners[4], corners[6]});
  rect.y1 = std::min({corners[1], corners[3], corners[5], corners[7]});
  rect.y2 = std::max({corners[1], corners[3], corners[5], corners[7]});
  return rect;
}

void FindOverlappingBoxes(const std::vector<Common::Rect>& boxes, const Common::Rect& query, std::vector<UInt32>& out) {
  out.clear();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Common::Rect& b = boxes[i];
    if (b.x1 <= query.x2 && b.x2 >= query.x1 && b.y1 <= query.y2 && b.y2 >= query.y1)
      out.push_back(static_cast<UInt32>(i));
  }
}

bool IsWMFData(const Byte* data, UInt32 size) {
  if (size < 4) return false;
  const auto u16 = [&](UInt32 at) { return static_cast<UInt32>(data[at] | (data[at + 1] << 8)); };
  const UInt32 word = u16(0) | (u16(2) << 16);
  UInt32 header_size = 0;
  if (word == 0x9AC6CDD7u) {
    // The rest of the 22-byte placeable header, then the standard header's
    // type and size.
    if (size < 22 + 4) return false;
    header_size = u16(24);
  } else {
    // Without the placeable key the high half is already the header size: bytes 01 00 09 00 read
    // as 0x00090001, giving 9.
    header_size = word >> 16;
  }
  return header_size == 9;
}

}  // namespace PDF
}  // namespace zel
