/*
 * Rebuilds a path from two flat arrays, codes and numbers, and makes a widget's background box.
 * One read position into the numbers moves on by what each code uses, which keeps the two arrays
 * in step.
 */
#include "PDF/ElementPathReplay.h"

#include "Common/Rect.h"
#include "PDF/ElementBuilder.h"

namespace zel {
namespace PDF {

void ReplayPath(ElementBuilder& b, const Byte* codes, UInt32 code_count, const double* p, UInt32 point_count) {
  if (point_count == 0 || !codes || !p) return;
  UInt32 at = 0;
  for (UInt32 i = 0; i < code_count; ++i) {
    const Byte code = codes[i];
    const UInt32 need = code == 1 || code == 2 ? 2 : code == 3 ? 6 : code == 5 ? 4 : 0;
    // The count is of single numbers, not pairs. Subtracting cannot wrap, since `at` never passes
    // the count. With 7 numbers and codes 1, 3, the move takes 2, the curve finds 5 of 6 and
    // replay ends, keeping the move.
    if (point_count - at < need) return;
    switch (code) {
      case 1: b.MoveTo(p[at], p[at + 1]); break;
      case 2: b.LineTo(p[at], p[at + 1]); break;
      case 3: b.CurveTo(p[at], p[at + 1], p[at + 2], p[at + 3], p[at + 4], p[at + 5]); break;
      case 5: {
        const double x = p[at], y = p[at + 1], w = p[at + 2], h = p[at + 3];
        b.MoveTo(x, y);
        b.LineTo(x + w, y);
        b.LineTo(x + w, y + h);
        b.LineTo(x, y + h);
        b.ClosePath();
        break;
      }
      case 6: b.ClosePath(); break;
      default: break;
    }
    at += need;
  }
}

Element* BuildBackgroundPath(ElementBuilder& b, bool rounded_corners, double rx, double ry, double x, double y,
                             double width, double height) {
  if (rounded_corners && rx >= 0.1 && ry >= 0.1)
    return b.CreateRoundedRect(Common::Rect(x, y, x + width, y + height), rx, ry);
  return b.CreateRect(x, y, width, height);
}

}  // namespace PDF
}  // namespace zel
