#include "PDF/GStateShadow.h"

namespace zel {
namespace PDF {

void GStateShadow::ClearOverrides() {
  GState* gs = mp_gs;
  *this = GStateShadow(gs);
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

void GStateShadow::SetCTM(const Matrix2D& m) {
  m_has_transform = m_has_ctm = true;
  m_transform = Matrix2D();
  m_ctm = m;
}

void GStateShadow::Concat(const Matrix2D& m) {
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
  if (&p != &m_stroke_pattern) m_stroke_pattern = PatternColor(p.GetSDFObj(), p.GetResourceId());
}

void GStateShadow::SetFillColor(const IPatternColor& p) {
  m_has_fill_pattern = true;
  if (&p != &m_fill_pattern) m_fill_pattern = PatternColor(p.GetSDFObj(), p.GetResourceId());
}

}  // namespace PDF
}  // namespace zel
