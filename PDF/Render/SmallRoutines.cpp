/*
 * Independent helpers that share no state: one writes a check-box or radio-button widget to a
 * serializer, the others compute on quadrilaterals, text, packed colours and boxes. The widget
 * writer finishes reading the field and its annotation before its first call on the serializer.
 * The others work only on their arguments, and of these StretchQuad alone changes its input in
 * place.
 */
#include "PDF/Render/SmallRoutines.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "Common/KeyValueSerializerBase.h"
#include "Common/UString.h"
#include "PDF/Annot.h"
#include "PDF/Field.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

void WriteWidgetEntry(Common::KeyValueSerializerBase& out, SDF::Obj* widget) {
  widget = widget ? widget->Resolve() : nullptr;
  if (widget == nullptr || !widget->IsDict()) return;
  const Field field(widget);
  if (!field.IsValid()) return;
  const Field::Type type = field.GetType();
  if (type != Field::e_check && type != Field::e_radio) return;

  // Everything is read before anything is written, so a failure leaves the
  // output as it was and the caller can go on with the next widget.
  const Annot annot(widget);
  std::vector<std::string> states;
  for (const Int32 kind : {Annot::e_normal, Annot::e_rollover, Annot::e_down})
    for (std::string& state : annot.GetAppearanceStateList(kind))
      if (!state.empty()) states.push_back(std::move(state));
  const std::string name = field.GetFullNameUtf8();

  out.StartObject(StringRef());
  out.PutText("fieldName", StringRef(name.data(), name.size()));
  out.StartObject("appearances");
  for (const std::string& s : states) {
    out.StartObject(StringRef(s.data(), s.size()));
    out.EndObject();
  }
  out.EndObject();
  out.EndObject();
}

void StretchQuad(double* p, double amount) noexcept {
  double vx = p[2] - p[0], vy = p[3] - p[1];
  const double m = std::hypot(vx, vy);
  if (m > 0) {
    vx /= m;
    vy /= m;
  } else {
    // P0 and P1 coincide, so the direction is the side from P0 to P3 turned by a quarter: a side
    // of (0, 2) gives v = (1, 0).
    const double ux = p[6] - p[0], uy = p[7] - p[1], n = std::hypot(ux, uy);
    if (!(n > 0)) return;  // all three points together: nothing moves
    vx = uy / n;
    vy = -ux / n;
  }
  // Shrinking stops where P0 and P1 meet in their midpoint; further on they would change sides.
  // With m = 10 an amount of -8 becomes -5.
  if (amount < -m / 2) amount = -m / 2;
  p[0] -= amount * vx;
  p[1] -= amount * vy;
  p[6] -= amount * vx;
  p[7] -= amount * vy;
  p[2] += amount * vx;
  p[3] += amount * vy;
  p[4] += amount * vx;
  p[5] += amount * vy;
}

Int32 FirstDot(const UString& text) noexcept {
  for (int i = 0; i < text.GetLength(); ++i)
    if (text.GetAt(i) == '.') return i;
  return -1;
}

UInt32 LerpPackedColor(const Byte* a, UInt32 b, double t) noexcept {
  UInt32 out = 0;
  for (UInt32 k = 0; k < 4; ++k) {
    // In the default rounding mode bytes 10 and 11 at t = 0.5 give 10.5 and so 10.
    const double v = std::nearbyint(static_cast<double>((b >> (8 * k)) & 0xFF) * t + a[k] * (1 - t));
    // The test is written as !(v > 0) so that a NaN also gives 0. Clamping comes before the cast
    // because converting an out-of-range double to an integer is undefined.
    const UInt32 byte = !(v > 0) ? 0 : v > 255 ? 255 : static_cast<UInt32>(v);
    out |= byte << (8 * k);
  }
  return out;
}

namespace {

// The bounding box of the four corners of r under m.
Common::Rect CornerBox(const Common::Matrix2D& m, const Common::Rect& r) noexcept {
  // All four corners are mapped, since under a rotation or skew any of them can be the extreme
  // one.
  double xs[4] = {r.x1, r.x2, r.x2, r.x1}, ys[4] = {r.y1, r.y1, r.y2, r.y2};
  for (int i = 0; i < 4; ++i) m.Mult(xs[i], ys[i]);
  return Common::Rect(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                      *std::max_element(ys, ys + 4));
}

}  // namespace

std::pair<double, double> BoxScaleRatio(const Common::Matrix2D& m1, const Common::Rect& r1,
                                        const Common::Matrix2D& m2, const Common::Rect& r2) noexcept {
  // The box of r1 is the divisor, so it needs a width and a height above 0.
  const Common::Rect a = CornerBox(m1, r1), b = CornerBox(m2, r2);
  return {(b.x2 - b.x1) / (a.x2 - a.x1), (b.y2 - b.y1) / (a.y2 - a.y1)};
}

}  // namespace PDF
}  // namespace zel
