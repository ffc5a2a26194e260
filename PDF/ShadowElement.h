// An element in front of another: queries answer a local override when one
// is set and ask the wrapped element otherwise; setters write overrides
// only. Its graphics state is a GStateShadow over the wrapped element's
// state, so state changes are overlaid the same way.
#pragma once

#include <vector>

#include "PDF/Element.h"
#include "PDF/GStateShadow.h"

namespace zel {
namespace PDF {

// The wrapped element is borrowed and must outlive its use here. Retarget has to supply a non-null
// one before any forwarded query, since those call straight through mp_elem. Most overrides are a
// value beside a flag, so false, 0 or an empty list can be an override too; the XObject is the
// exception, with null meaning none.
class ShadowElement : public Element {
 public:
  // A copy gets its own override values and vectors but points at the same wrapped element and
  // XObject.
  ShadowElement() = default;
  ShadowElement(const ShadowElement&) = default;
  ShadowElement(ShadowElement&&) = default;
  ShadowElement& operator=(const ShadowElement&) = default;
  ShadowElement& operator=(ShadowElement&&) = default;

  // Points the shadow at `element` and discards every override.
  void Retarget(Element* element);
  Element* GetWrapped() const noexcept { return mp_elem; }
  // Makes the next HasTextMatrix answer false, once.
  void SuppressTextMatrixOnce() noexcept { m_suppress_tm = true; }

  Filters::Filter::Ptr GetImageData() override { return mp_elem->GetImageData(); }
  Int32 GetImageDataSize() override { return mp_elem->GetImageDataSize(); }
  ColorSpace GetImageColorSpace() override { return mp_elem->GetImageColorSpace(); }
  Int32 GetImageWidth() override { return mp_elem->GetImageWidth(); }
  Int32 GetImageHeight() override { return mp_elem->GetImageHeight(); }
  SDF::Obj* GetDecodeArray() override { return mp_elem->GetDecodeArray(); }
  Int32 GetBitsPerComponent() override { return mp_elem->GetBitsPerComponent(); }
  Int32 GetComponentNum() override { return mp_elem->GetComponentNum(); }
  bool IsImageMask() override { return mp_elem->IsImageMask(); }
  bool IsImageInterpolate() override { return m_has_interp ? m_interp : mp_elem->IsImageInterpolate(); }
  SDF::Obj* GetMask() override { return mp_elem->GetMask(); }
  SDF::Obj* GetSoftMask() override;
  SDF::Obj* GetImageXObject() override { return GetXObject(); }
  Int32 GetImageRenderingIntent() override { return mp_elem->GetImageRenderingIntent(); }

  Type GetType() override { return mp_elem->GetType(); }
  // The shadow stands for one run: it reports no more and leaves the wrapped element's own run
  // position alone.
  bool HasMoreRuns() override { return false; }
  bool NextRun() override { return false; }
  // Points into this shadow, so it lasts no longer than the shadow, and changes made through it
  // land in m_gs.
  GState* GetGState() override { return &m_gs; }
  Matrix2D GetCTM() override {
    // SetCTM wins, then a matrix overridden in m_gs, then the wrapped element's. SetCTM does not
    // write m_gs, so the state's own matrix can differ from this answer.
    if (m_has_ctm) return m_ctm;
    return m_gs.HasCTMOverride() ? m_gs.GetCTM() : mp_elem->GetCTM();
  }
  // Hands over the shadow, not the wrapped element, so the box can follow overridden path, text
  // and matrix values.
  bool GetBBox(Common::Rect& box) override { return ElementAlgo::ComputeBBox(*this, box); }
  SDF::Obj* GetParentStructElement() override { return mp_elem->GetParentStructElement(); }
  Int32 GetStructMCID() override { return mp_elem->GetStructMCID(); }
  bool IsOCVisible() override { return mp_elem->IsOCVisible(); }
  bool IsClippingPath() override { return m_has_clip ? m_clip : mp_elem->IsClippingPath(); }
  bool IsStroked() override { return m_has_stroke ? m_stroke : mp_elem->IsStroked(); }
  bool IsFilled() override { return m_has_fill ? m_fill : mp_elem->IsFilled(); }
  bool IsWindingFill() override { return m_has_winding ? m_winding : mp_elem->IsWindingFill(); }
  bool IsClipWindingFill() override { return m_has_clip_winding ? m_clip_winding : mp_elem->IsClipWindingFill(); }
  const Byte* GetPathTypes() override;
  Int32 GetPathTypesCount() override;
  const double* GetPathPoints() override;
  Int32 GetPathPointCount() override;
  void SetPathClip(bool v) override { m_has_clip = true, m_clip = v; }
  void SetPathStroke(bool v) override { m_has_stroke = true, m_stroke = v; }
  // Each path flag is overridden on its own: SetPathFill(false) leaves IsStroked answering for the
  // wrapped element.
  void SetPathFill(bool v) override { m_has_fill = true, m_fill = v; }
  void SetWindingFill(bool v) override { m_has_winding = true, m_winding = v; }
  void SetClipWindingFill(bool v) override { m_has_clip_winding = true, m_clip_winding = v; }
  void SetPathPoints(const double* points, Int32 count) override;
  void SetPathTypes(const Byte* types, Int32 count) override;
  SDF::Obj* GetXObject() override { return mp_xobject ? mp_xobject : mp_elem->GetXObject(); }
  // Null withdraws the override. Width, data and colour space still come from the wrapped element,
  // while GetSoftMask, GetImageXObject and GetObj follow the new object.
  void SetXObject(SDF::Obj* xobject) override { mp_xobject = xobject; }
  UString GetTextString() override { return ElementAlgo::TextString(*this); }
  const Byte* GetTextData() override;
  Int32 GetTextDataSize() override;
  // Not touched by SuppressTextMatrixOnce, which changes HasTextMatrix alone.
  Matrix2D GetTextMatrix() override { return m_has_tm ? m_tm : mp_elem->GetTextMatrix(); }
  CharCodeIterator GetCharIterator() override;
  CharCodeIterator GetCharIteratorEnd() override { return mp_elem->GetCharIteratorEnd(); }
  // The measured length once UpdateTextMetrics has run, else the wrapped element's, even when the
  // text bytes are overridden.
  double GetTextLength() override { return m_has_metrics ? m_text_length : mp_elem->GetTextLength(); }
  double GetPosAdjustment() override { return m_has_adj ? m_adj : mp_elem->GetPosAdjustment(); }
  // Null here and in GetRunString, without asking the wrapped element, so callers must cope with
  // both being absent.
  const double* GetRunOffset() override { return nullptr; }
  SDF::Obj* GetRunString() override { return nullptr; }
  void GetNewTextLineOffset(double& x, double& y) override;
  bool HasTextMatrix() override;
  void SetTextData(const Byte* bytes, Int32 length) override;
  using Element::SetTextData;
  void SetTextMatrix(double a, double b, double c, double d, double h, double v) override {
    m_has_tm = true, m_tm = Matrix2D(a, b, c, d, h, v);
  }
  using Element::SetTextMatrix;
  // Metrics already measured are kept; call UpdateTextMetrics to have the new adjustment counted.
  void SetPosAdjustment(double v) override { m_has_adj = true, m_adj = v; }
  void GetTextEndPoint(double& x, double& y) override;
  void GetTextStartPoint(double& x, double& y) override { mp_elem->GetTextStartPoint(x, y); }
  void UpdateTextMetrics() override;
  void SetNewTextLineOffset(double x, double y) override { m_has_nl = true, m_nl_x = x, m_nl_y = y; }
  Shading GetShading() override { return mp_elem->GetShading(); }
  SDF::Obj* GetMCPropertyDict() override { return mp_elem->GetMCPropertyDict(); }
  SDF::Obj* GetMCTag() override { return mp_elem->GetMCTag(); }
  SDF::Obj* GetObj() override { return GetXObject(); }
  UInt32 GetOperatorIndex() override { return 0; }
  FormXObj GetFormXObj() override { return mp_elem->GetFormXObj(); }
  // Drops the value: no override is recorded and GetPosAdjustment is unchanged.
  void SetPendingPosAdjustment(double) override {}

  void SetImageInterpolate(bool v) { m_has_interp = true, m_interp = v; }
  void SetCTM(const Matrix2D& m) { m_has_ctm = true, m_ctm = m; }

 private:
  Element* mp_elem = nullptr;
  GStateShadow m_gs;
  // In the flag and value pairs below, a value counts only while its flag is true; Retarget lowers
  // m_has_tm, for example, and leaves the old matrix in m_tm.
  bool m_has_ctm = false;
  Matrix2D m_ctm;
  bool m_has_tm = false;
  Matrix2D m_tm;
  bool m_has_clip = false, m_clip = false;
  bool m_has_stroke = false, m_stroke = false;
  bool m_has_fill = false, m_fill = false;
  bool m_has_winding = false, m_winding = false;
  bool m_has_clip_winding = false, m_clip_winding = false;
  // Points and types are overridden independently; replacing one leaves the other with the wrapped
  // element, so set both when the number of segments changes.
  bool m_has_points = false;
  std::vector<double> m_points;
  bool m_has_types = false;
  std::vector<Byte> m_types;
  SDF::Obj* mp_xobject = nullptr;
  bool m_suppress_tm = false;
  bool m_has_text = false;
  std::vector<Byte> m_text;
  bool m_has_adj = false;
  double m_adj = 0;
  bool m_has_nl = false;
  double m_nl_x = 0, m_nl_y = 0;
  // Covers the end point, positions, lengths and text length together: UpdateTextMetrics fills
  // them all before raising it.
  bool m_has_metrics = false;
  double m_end_x = 0, m_end_y = 0;
  std::vector<double> m_positions;
  // May be empty, in which case GetCharIterator passes null for the lengths.
  std::vector<Int32> m_lengths;
  double m_text_length = 0;
  bool m_has_interp = false, m_interp = false;
};

}  // namespace PDF
}  // namespace zel
