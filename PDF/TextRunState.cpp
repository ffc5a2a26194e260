/*
 * Derives a text run's matrix, sizes, vertical metrics and colour from an element and its graphics
 * state. ComposeTRunState works in order: font and run matrix first, then, if orientation is asked
 * for, the baseline split, which can end the call early, and last the sizes, metrics and colour.
 */
#include "PDF/TextRunState.h"

#include <cmath>

#include "Common/ColorPt.h"
#include "Common/Exception.h"
#include "PDF/ColorSpace.h"
#include "PDF/Element.h"
#include "PDF/GState.h"

namespace zel {
namespace PDF {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Small(double v) { return std::fabs(v) <= 1e-4 ? 0 : v; }

Byte Channel(double v) {
  // Written as a negation so that NaN also gives 0. Values between the limits are truncated: 0.5
  // gives 127.
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<Byte>(v * 255);
}

}  // namespace

Byte DirectionClass(double degrees) {
  // The offset keeps small tilts on either side of an axis together: 358 wraps to 2 and shares
  // class 0 with 0 degrees, while 90 gives 94 / 9, class 10.
  float a = static_cast<float>(degrees) + 4.0f;
  if (a >= 360.0f) a -= 360.0f;
  if (!(a >= 0)) a = 0;
  const Int32 c = static_cast<Int32>(a / 9.0f);
  return static_cast<Byte>(c > 39 ? 39 : c);
}

Int32 ComposeTRunState(Element& element, TRunState& state, bool orientation,
                       const std::function<double(double)>& derive) {
  GState* gs = element.GetGState();
  state.font = gs->GetFont();
  state.font_type = state.font.IsValid() ? state.font.GetType() : 0;
  state.horizontal = state.font.IsValid() ? state.font.IsHorizontalMode() : true;
  const Common::Matrix2D ctm = element.GetCTM();
  state.run_matrix = ctm * element.GetTextMatrix();
  const Common::Matrix2D& m = state.run_matrix;

  if (orientation) {
    const double len = m.m_a * m.m_a + m.m_b * m.m_b;
    // The division by r below needs a finite length other than zero.
    if (len == 0 || !std::isfinite(len)) return 0;
    // The split: a rotation of the baseline, the rest of the linear part,
    // and the translation.
    double angle = std::atan2(m.m_b, m.m_a);
    if (angle < 0) angle += 2 * kPi;
    const double degrees = angle * 180 / kPi;
    const double r = std::sqrt(len);
    const double cs = m.m_a / r, sn = m.m_b / r;
    state.rot_cos = Small(cs);
    state.rot_sin = Small(sn);
    state.tx = Small(m.m_h);
    state.ty = Small(m.m_v);
    state.direction = DirectionClass(degrees);
    if (state.rot_cos == 1 && state.rot_sin == 0) {
      state.unrotated = m;
    } else {
      // The linear part less the rotation; the translation turned back.
      const Common::Matrix2D back(cs, -sn, sn, cs, 0, 0);
      // For a quarter turn the linear part (0, 12, -12, 0) comes out as (12, 0, 0, 12). The
      // unrounded cs and sn are used here, not the stored terms.
      Common::Matrix2D u = back * Common::Matrix2D(m.m_a, m.m_b, m.m_c, m.m_d, 0, 0);
      double x = m.m_h, y = m.m_v;
      back.Mult(x, y);
      u.m_h = x, u.m_v = y;
      state.unrotated = u;
    }
  }

  state.horizontal_scale = gs->GetHorizontalScale() / 100;
  state.font_size = gs->GetFontSize();
  state.page_size = std::hypot(m.m_c * state.font_size, m.m_d * state.font_size);
  if (derive) state.derived = derive(state.page_size);

  state.ascent = state.descent = state.type3_height = state.type3_scale = 0;
  if (state.font.IsValid() && state.font_type == Font::e_Type3) {
    Common::Rect box = state.font.GetBBox();
    box.Normalize();
    const Common::Matrix2D fm = state.font.GetType3FontMatrix();
    // Type 3 metrics scale by the font matrix instead of 1/1000: a box top of 750 with m_d 0.001
    // at size 12 gives an ascent of 9. An empty box or a zero scale leaves all four values at 0.
    if (box.Width() != 0 && box.Height() != 0 && fm.m_a != 0 && fm.m_d != 0) {
      state.ascent = box.y2 * state.font_size * fm.m_d;
      state.descent = box.y1 * state.font_size * fm.m_d;
      state.type3_height = box.Height();
      state.type3_scale = fm.m_a;
    }
  } else {
    double a = state.font.IsValid() ? state.font.GetAscent() : 0;
    double d = state.font.IsValid() ? state.font.GetDescent() : 0;
    // The negated test also catches NaN. At size 10 the substitutes give 9.5 and -3.5.
    if (!(std::fabs(a - d) >= 1)) a = 950, d = -350;  // a font without a usable box
    state.ascent = a * state.font_size / 1000;
    state.descent = d * state.font_size / 1000;
  }

  // A pattern has no single colour, so rgb then keeps what the caller passed in.
  if (orientation && gs->GetFillColorSpace().GetType() != ColorSpace::e_pattern) {
    ColorPt rgb(0, 0, 0);
    try {
      gs->GetFillColorSpace().Convert2RGB(gs->GetFillColor(), rgb);
    } catch (const Common::Exception&) {
      rgb = ColorPt(0, 0, 0);
    }
    for (int i = 0; i < 3; ++i) state.rgb[i] = Channel(rgb.Get(i));
  }
  return 1;
}

}  // namespace PDF
}  // namespace zel
