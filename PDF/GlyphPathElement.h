// A path element standing for the outline of one glyph of a text element:
// the owner points it at outline buffers it keeps alive; state, CTM and
// text matrix come from the text element.
#pragma once

#include "PDF/Element.h"

namespace zel {
namespace PDF {

class GlyphPathElement : public Element {
 public:
  GlyphPathElement() = default;

  void Set(Element* parent, const Byte* types, UInt32 ntypes, const double* points, UInt32 npoints, bool clip,
           bool stroke, bool fill) noexcept {
    mp_parent = parent;
    mp_types = types;
    m_ntypes = ntypes;
    mp_points = points;
    m_npoints = npoints;
    m_clip = clip;
    m_stroke = stroke;
    m_fill = fill;
  }
  Common::Rect& Box() noexcept { return m_box; }

  Filters::Filter::Ptr GetImageData() override { return nullptr; }
  Int32 GetImageDataSize() override { return 0; }
  ColorSpace GetImageColorSpace() override { return ColorSpace(); }
  Int32 GetImageWidth() override { return 0; }
  Int32 GetImageHeight() override { return 0; }
  SDF::Obj* GetDecodeArray() override { return nullptr; }
  Int32 GetBitsPerComponent() override { return 0; }
  Int32 GetComponentNum() override { return 0; }
  bool IsImageMask() override { return false; }
  bool IsImageInterpolate() override { return false; }
  SDF::Obj* GetMask() override { return nullptr; }
  SDF::Obj* GetSoftMask() override { return nullptr; }
  SDF::Obj* GetImageXObject() override { return nullptr; }
  Int32 GetImageRenderingIntent() override { return 0; }
  Type GetType() override { return e_path; }
  bool HasMoreRuns() override { return false; }
  bool NextRun() override { return false; }
  GState* GetGState() override { return mp_parent->GetGState(); }
  Matrix2D GetCTM() override { return mp_parent->GetCTM(); }
  bool GetBBox(Common::Rect& box) override { return ElementAlgo::ComputeBBox(*this, box); }
  SDF::Obj* GetParentStructElement() override { return nullptr; }
  Int32 GetStructMCID() override { return -1; }
  bool IsOCVisible() override { return true; }
  bool IsClippingPath() override { return m_clip; }
  bool IsStroked() override { return m_stroke; }
  bool IsFilled() override { return m_fill; }
  bool IsWindingFill() override { return true; }
  bool IsClipWindingFill() override { return true; }
  const Byte* GetPathTypes() override { return mp_types; }
  Int32 GetPathTypesCount() override { return static_cast<Int32>(m_ntypes); }
  const double* GetPathPoints() override { return mp_points; }
  Int32 GetPathPointCount() override { return static_cast<Int32>(m_npoints); }
  void SetPathClip(bool) override {}
  void SetPathStroke(bool) override {}
  void SetPathFill(bool) override {}
  void SetWindingFill(bool) override {}
  void SetClipWindingFill(bool) override {}
  void SetPathPoints(const double*, Int32) override {}
  void SetPathTypes(const Byte*, Int32) override {}
  SDF::Obj* GetXObject() override { return nullptr; }
  void SetXObject(SDF::Obj*) override {}
  UString GetTextString() override { return UString(); }
  const Byte* GetTextData() override { return nullptr; }
  Int32 GetTextDataSize() override { return 0; }
  Matrix2D GetTextMatrix() override { return mp_parent->GetTextMatrix(); }
  CharCodeIterator GetCharIterator() override { return CharCodeIterator(); }
  CharCodeIterator GetCharIteratorEnd() override { return CharCodeIterator(); }
  double GetTextLength() override { return 0; }
  double GetPosAdjustment() override { return 0; }
  const double* GetRunOffset() override { return nullptr; }
  SDF::Obj* GetRunString() override { return nullptr; }
  void GetNewTextLineOffset(double&, double&) override {}
  bool HasTextMatrix() override { return false; }
  void SetTextData(const Byte*, Int32) override {}
  void SetTextData(const UString&) override {}
  void SetTextMatrix(double, double, double, double, double, double) override {}
  void SetTextMatrix(const Matrix2D&) override {}
  void SetPosAdjustment(double) override {}
  void GetTextEndPoint(double& x, double& y) override { x = y = 0; }
  void GetTextStartPoint(double& x, double& y) override { x = y = 0; }
  void UpdateTextMetrics() override {}
  void SetNewTextLineOffset(double, double) override {}
  Shading GetShading() override { return Shading(); }
  SDF::Obj* GetMCPropertyDict() override { return nullptr; }
  SDF::Obj* GetMCTag() override { return nullptr; }
  SDF::Obj* GetObj() override { return nullptr; }
  UInt32 GetOperatorIndex() override { return 0; }
  FormXObj GetFormXObj() override { return FormXObj(); }
  void SetPendingPosAdjustment(double) override {}

 private:
  Element* mp_parent = nullptr;
  bool m_clip = false, m_stroke = false, m_fill = false;
  const Byte* mp_types = nullptr;
  UInt32 m_ntypes = 0;
  const double* mp_points = nullptr;
  UInt32 m_npoints = 0;
  Common::Rect m_box;
};

}  // namespace PDF
}  // namespace zel
