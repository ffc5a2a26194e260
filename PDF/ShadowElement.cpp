/*
 * Answers path, text and soft-mask queries from local copies where an override flag is set and
 * from the wrapped element otherwise. Setters copy the caller's data and raise the flag; Retarget
 * lowers them all for a new element. Text has an order: set the bytes, position adjustment and
 * graphics state first, then call UpdateTextMetrics, whose results GetCharIterator,
 * GetTextEndPoint and GetTextLength return until SetTextData or Retarget drops them.
 */
#include "PDF/ShadowElement.h"

#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

void ShadowElement::Retarget(Element* element) {
  mp_elem = element;
  m_gs.SetShadowed(element ? element->GetGState() : nullptr);
  m_gs.ClearOverrides();
  // Each clear runs while its flag still tells whether the vector was filled, so the flags must be
  // lowered afterwards.
  if (m_has_text) m_text.clear();
  if (m_has_types) m_types.clear();
  if (m_has_points) m_points.clear();
  m_has_ctm = m_has_tm = false;
  m_has_clip = m_has_stroke = m_has_fill = m_has_winding = m_has_clip_winding = false;
  m_has_points = m_has_types = false;
  m_suppress_tm = false;
  m_has_text = m_has_adj = m_has_nl = m_has_metrics = m_has_interp = false;
  mp_xobject = nullptr;
}

// Reads the mask through GetXObject, so replacing the XObject replaces the mask too.
SDF::Obj* ShadowElement::GetSoftMask() {
  SDF::Obj* x = GetType() == e_image ? GetXObject() : nullptr;
  return x ? x->FindObj("SMask") : nullptr;
}

const Byte* ShadowElement::GetPathTypes() {
  // An override set with count 0 is an empty list, answered with null, and does not fall back to
  // the wrapped element.
  if (!m_has_types) return mp_elem->GetPathTypes();
  return m_types.empty() ? nullptr : m_types.data();
}

Int32 ShadowElement::GetPathTypesCount() {
  return m_has_types ? static_cast<Int32>(m_types.size()) : mp_elem->GetPathTypesCount();
}

const double* ShadowElement::GetPathPoints() {
  if (!m_has_points) return mp_elem->GetPathPoints();
  return m_points.empty() ? nullptr : m_points.data();
}

Int32 ShadowElement::GetPathPointCount() {
  return m_has_points ? static_cast<Int32>(m_points.size()) : mp_elem->GetPathPointCount();
}

void ShadowElement::SetPathPoints(const double* points, Int32 count) {
  // `count` is in doubles, and a negative count is taken as 0.
  m_points.assign(points, points + std::max(count, 0));
  m_has_points = true;
}

void ShadowElement::SetPathTypes(const Byte* types, Int32 count) {
  m_types.assign(types, types + std::max(count, 0));
  m_has_types = true;
}

const Byte* ShadowElement::GetTextData() {
  if (!m_has_text) return mp_elem->GetTextData();
  return m_text.empty() ? nullptr : m_text.data();
}

Int32 ShadowElement::GetTextDataSize() {
  return m_has_text ? static_cast<Int32>(m_text.size()) : mp_elem->GetTextDataSize();
}

CharCodeIterator ShadowElement::GetCharIterator() {
  if (!m_has_metrics) return mp_elem->GetCharIterator();
  return ElementAlgo::MakeIterator(m_positions.data(), static_cast<Int32>(m_positions.size()),
                                   m_lengths.empty() ? nullptr : m_lengths.data(), GetTextData(),
                                   GetTextDataSize());
}

void ShadowElement::GetNewTextLineOffset(double& x, double& y) {
  if (m_has_nl) x = m_nl_x, y = m_nl_y;
  else mp_elem->GetNewTextLineOffset(x, y);
}

bool ShadowElement::HasTextMatrix() {
  // The pending suppression wins over a local matrix and is used up here, so asking twice can give
  // false, then true.
  if (m_suppress_tm) {
    m_suppress_tm = false;
    return false;
  }
  return m_has_tm || mp_elem->HasTextMatrix();
}

void ShadowElement::SetTextData(const Byte* bytes, Int32 length) {
  m_text.assign(bytes, bytes + std::max(length, 0));
  m_has_text = true;
  // Metrics measured for the old bytes no longer describe the run.
  m_has_metrics = false;
}

void ShadowElement::GetTextEndPoint(double& x, double& y) {
  if (m_has_metrics) x = m_end_x, y = m_end_y;
  else mp_elem->GetTextEndPoint(x, y);
}

void ShadowElement::UpdateTextMetrics() {
  double sx = 0, sy = 0;
  mp_elem->GetTextStartPoint(sx, sy);
  const Byte* data = GetTextData();
  const Int32 size = GetTextDataSize();
  ElementAlgo::TextMetrics tm;
  ElementAlgo::ComputeTextMetrics(m_gs, data, static_cast<UInt32>(std::max(size, 0)), sx, sy, GetPosAdjustment(), tm);
  // With 3 bytes and tm.consumed = 4, one zero byte is added and GetTextDataSize then answers 4.
  if (tm.consumed > static_cast<UInt32>(std::max(size, 0))) {
    // Pad the local copy so iteration never reads past it.
    if (!m_has_text) m_text.assign(data, data + size), m_has_text = true;
    m_text.resize(tm.consumed, 0);
  }
  m_positions.swap(tm.positions);
  m_lengths.swap(tm.lengths);
  m_end_x = tm.end_x;
  m_end_y = tm.end_y;
  m_text_length = tm.length;
  m_has_metrics = true;
}

}  // namespace PDF
}  // namespace zel
