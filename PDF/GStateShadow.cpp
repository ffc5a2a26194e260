/*
 * Implements the parts of the layered graphics state that take more than storing a value behind a
 * flag: dropping the overrides, reporting them as a bit set, and changing matrices and pattern
 * colours. The m_has_ flags are the shared state, since the getters test them before falling back
 * to the shadowed state. Concat therefore copies a matrix in from there before multiplying it, and
 * ClearOverrides asks OverriddenKinds whether there is anything to drop.
 */
#include "PDF/GStateShadow.h"

namespace zel {
namespace PDF {

void GStateShadow::ClearOverrides() {
  // Values are only read, and resources only held, behind a set flag: a
  // shadow with none set is as good as a new one (shadows are retargeted
  // for every element they carry, most of them new).
  if (OverriddenKinds() == 0) return;
  // The shadowed pointer survives while flags and values go back to their defaults. The early
  // return relies on OverriddenKinds testing every m_has_ flag, so a new flag needs a line there
  // too.
  GState* gs = mp_gs;
  *this = GStateShadow(gs);
}

UInt64 GStateShadow::OverriddenKinds() const noexcept {
  // One shift per flag: asked for every element a shadow writes.
  UInt64 kinds = 0;
  // The flag is widened to 64 bits before the shift; a plain int would lose kinds numbered above
  // 31.
  kinds |= UInt64{m_has_transform || m_has_ctm} << kTransform;
  kinds |= UInt64{m_has_intent} << kRenderingIntent;
  kinds |= UInt64{m_has_stroke_cs} << kStrokeColorSpace;
  kinds |= UInt64{m_has_stroke_color || m_has_stroke_pattern} << kStrokeColor;
  kinds |= UInt64{m_has_fill_cs} << kFillColorSpace;
  kinds |= UInt64{m_has_fill_color || m_has_fill_pattern} << kFillColor;
  kinds |= UInt64{m_has_line_width} << kLineWidth;
  kinds |= UInt64{m_has_line_cap} << kLineCap;
  kinds |= UInt64{m_has_line_join} << kLineJoin;
  kinds |= UInt64{m_has_flatness} << kFlatness;
  kinds |= UInt64{m_has_miter_limit} << kMiterLimit;
  kinds |= UInt64{m_has_dash} << kDashPattern;
  kinds |= UInt64{m_has_t3} << kType3GlyphMetrics;
  kinds |= UInt64{m_has_char_spacing} << kCharSpacing;
  kinds |= UInt64{m_has_word_spacing} << kWordSpacing;
  kinds |= UInt64{m_has_hscale} << kHorizontalScale;
  kinds |= UInt64{m_has_leading} << kLeading;
  // SetFont stores font and size together, so one flag raises two bits.
  kinds |= UInt64{m_has_font} << kFont;
  kinds |= UInt64{m_has_font} << kFontSize;
  kinds |= UInt64{m_has_render_mode} << kTextRenderMode;
  kinds |= UInt64{m_has_rise} << kTextRise;
  kinds |= UInt64{m_has_knockout} << kTextKnockout;
  kinds |= UInt64{m_has_blend} << kBlendMode;
  kinds |= UInt64{m_has_fill_alpha} << kFillAlpha;
  kinds |= UInt64{m_has_stroke_alpha} << kStrokeAlpha;
  kinds |= UInt64{m_has_ais} << kAlphaIsShape;
  kinds |= UInt64{m_has_smask} << kSoftMask;
  kinds |= UInt64{m_has_smooth} << kSmoothness;
  kinds |= UInt64{m_has_sa} << kStrokeAdjust;
  kinds |= UInt64{m_has_stroke_op} << kStrokeOverprint;
  kinds |= UInt64{m_has_fill_op} << kFillOverprint;
  kinds |= UInt64{m_has_opm} << kOverprintMode;
  kinds |= UInt64{m_has_tr} << kTransfer;
  kinds |= UInt64{m_has_bg} << kBlackGeneration;
  kinds |= UInt64{m_has_ucr} << kUndercolorRemoval;
  kinds |= UInt64{m_has_ht} << kHalftone;
  return kinds;
}

void GStateShadow::SetTransform(double a, double b, double c, double d, double h, double v) {
  const Matrix2D current = GetTransform();
  if (!m_has_ctm) m_ctm = mp_gs ? mp_gs->GetCTM() : Matrix2D();
  m_ctm.Concat(current.Inverse());
  m_transform = Matrix2D(a, b, c, d, h, v);
  m_ctm.Concat(m_transform);
  m_has_transform = true;
}

void GStateShadow::ResetTransform() {
  m_transform = Matrix2D();
  m_has_transform = false;
}

// The given matrix is taken as the complete CTM, with the default matrix as transform; a later
// Concat multiplies onto both.
void GStateShadow::SetCTM(const Matrix2D& m) {
  m_has_transform = m_has_ctm = true;
  m_transform = Matrix2D();
  m_ctm = m;
}

void GStateShadow::Concat(const Matrix2D& m) {
  // A matrix is fetched just once, while its flag is down, so a second Concat builds on the first.
  // The flags must go up after these two tests.
  if (!m_has_transform) m_transform = mp_gs ? mp_gs->GetTransform() : Matrix2D();
  if (!m_has_ctm) m_ctm = mp_gs ? mp_gs->GetCTM() : Matrix2D();
  m_has_transform = m_has_ctm = true;
  m_transform.Concat(m);
  m_ctm.Concat(m);
}

void GStateShadow::Concat(double a, double b, double c, double d, double h, double v) {
  Concat(Matrix2D(a, b, c, d, h, v));
}

void GStateShadow::SetStrokeColor(const IPatternColor& p) {
  m_has_stroke_pattern = true;
  // A pattern that came from this shadow's own getter is already in place and needs the flag
  // alone.
  if (&p != &m_stroke_pattern) m_stroke_pattern = PatternColor(p.GetSDFObj(), p.GetResourceId());
}

void GStateShadow::SetFillColor(const IPatternColor& p) {
  m_has_fill_pattern = true;
  if (&p != &m_fill_pattern) m_fill_pattern = PatternColor(p.GetSDFObj(), p.GetResourceId());
}

}  // namespace PDF
}  // namespace zel
