// Small routines that the rasterizer's neighbours call: the widget entry of
// the JSON export of document information, the stretch of a text-markup
// quadrilateral and the first dot of a form-field name.
#pragma once

#include <utility>

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "Common/Rect.h"

namespace zel {
class UString;
namespace Common {
class KeyValueSerializerBase;
}
namespace SDF {
class Obj;
}

namespace PDF {

// For a check-box or radio-button widget (its field's type, inherited
// through Parent), one object without key: "fieldName" the full field name
// in UTF-8, "appearances" one empty object per name of the appearance-state
// lists of the normal, rollover and down appearances in that order (empty
// names skipped, repeated names written again). Other widgets write nothing.
// A failure throws before anything is written.
void WriteWidgetEntry(Common::KeyValueSerializerBase& out, SDF::Obj* widget);

// Moves P0 and P3 by -x v and P1 and P2 by +x v, v the unit vector from P0
// to P1 (or (u.y, -u.x) of P3 - P0 when P1 equals P0); x is at least -m/2
// for the length m of P1 - P0. Eight doubles, changed in place.
void StretchQuad(double* points, double amount) noexcept;

// The index of the first '.', or -1 for a text without one.
Int32 FirstDot(const UString& text) noexcept;

// Byte k of the result is round(b_k t + a_k (1 - t)) (halves to even,
// negatives 0, at most 255), packed like `b` (byte k in bits 8k..8k+7);
// `a` is four bytes in memory.
UInt32 LerpPackedColor(const Byte* a, UInt32 b, double t) noexcept;

// The width and height of the bounding box of r2's corners under m2 over
// those of r1's corners under m1.
std::pair<double, double> BoxScaleRatio(const Common::Matrix2D& m1, const Common::Rect& r1,
                                        const Common::Matrix2D& m2, const Common::Rect& r2) noexcept;

}  // namespace PDF
}  // namespace zel
