// The built element: the one element that holds content of its own. The
// builder makes new elements in it and the content reader interprets
// operators into it (one per nesting level). It carries the graphics-state
// stack (with a pool of popped states for reuse) and the text-object state
// that operators between elements change. Values still unset hold -999.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Common/AlignedBuffer.h"
#include "PDF/Element.h"
#include "PDF/GStateImpl.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {

// How the reader entered a nesting level: a pattern cell, a soft mask's
// group, a form drawn as a transparency group, or a plain level (the page,
// a form, a Type 3 glyph). Patterns look up through the kinds for the state
// they inherit.
enum class NestingKind : Int32 { e_pattern = 0, e_soft_mask = 1, e_group_form = 2, e_plain = 3 };

class ElementBuilderImpl : public Element {
 public:
  static constexpr double kUnset = -999;

  ElementBuilderImpl();
  ~ElementBuilderImpl() override;
  ElementBuilderImpl(const ElementBuilderImpl&) = delete;
  ElementBuilderImpl& operator=(const ElementBuilderImpl&) = delete;

  // --- element queries ---
  Filters::Filter::Ptr GetImageData() override;
  Int32 GetImageDataSize() override;
  ColorSpace GetImageColorSpace() override;
  Int32 GetImageWidth() override;
  Int32 GetImageHeight() override;
  SDF::Obj* GetDecodeArray() override;
  Int32 GetBitsPerComponent() override;
  Int32 GetComponentNum() override;
  bool IsImageMask() override;
  bool IsImageInterpolate() override;
  SDF::Obj* GetMask() override;
  SDF::Obj* GetSoftMask() override;
  SDF::Obj* GetImageXObject() override { return GetXObject(); }
  Int32 GetImageRenderingIntent() override;

  Type GetType() override { return static_cast<Type>(m_element_type); }
  bool HasMoreRuns() override { return m_element_type == e_text && m_ready && m_run_details; }
  bool NextRun() override;
  GState* GetGState() override { return mp_gs; }
  Matrix2D GetCTM() override { return mp_gs->CTM(); }
  bool GetBBox(Common::Rect& box) override { return ElementAlgo::ComputeBBox(*this, box); }
  SDF::Obj* GetParentStructElement() override;
  Int32 GetStructMCID() override;
  bool IsOCVisible() override { return m_visible; }
  bool IsClippingPath() override;
  bool IsStroked() override;
  bool IsFilled() override;
  bool IsWindingFill() override { return m_nonzero_fill; }
  bool IsClipWindingFill() override { return m_nonzero_clip; }
  const Byte* GetPathTypes() override { return m_path_types.empty() ? nullptr : m_path_types.data(); }
  Int32 GetPathTypesCount() override { return static_cast<Int32>(m_path_types.size()); }
  const double* GetPathPoints() override { return m_points.empty() ? nullptr : m_points.data(); }
  Int32 GetPathPointCount() override { return static_cast<Int32>(m_points.size()); }
  void SetPathClip(bool v) override { m_clip = v; }
  void SetPathStroke(bool v) override { m_stroke = v; }
  void SetPathFill(bool v) override { m_fill = v; }
  void SetWindingFill(bool v) override { m_nonzero_fill = v; }
  void SetClipWindingFill(bool v) override { m_nonzero_clip = v; }
  void SetPathPoints(const double* points, Int32 count) override;
  void SetPathTypes(const Byte* types, Int32 count) override;
  SDF::Obj* GetXObject() override;
  void SetXObject(SDF::Obj* xobject) override;
  UString GetTextString() override { return ElementAlgo::TextString(*this); }
  const Byte* GetTextData() override;
  Int32 GetTextDataSize() override;
  Matrix2D GetTextMatrix() override;
  CharCodeIterator GetCharIterator() override;
  CharCodeIterator GetCharIteratorEnd() override { return CharCodeIterator(); }
  double GetTextLength() override;
  double GetPosAdjustment() override;
  const double* GetRunOffset() override { return m_run_details && m_run_offset_set ? m_run_offset : nullptr; }
  // No run carries the string of a [x y (s)] placement: the run-details
  // flag is never set.
  SDF::Obj* GetRunString() override { return nullptr; }
  void GetNewTextLineOffset(double& x, double& y) override;
  bool HasTextMatrix() override { return m_text_matrix_set; }
  void SetTextData(const Byte* bytes, Int32 length) override;
  using Element::SetTextData;
  void SetTextMatrix(double a, double b, double c, double d, double h, double v) override;
  using Element::SetTextMatrix;
  void SetPosAdjustment(double v) override { m_pos_adjust = v; }
  void GetTextEndPoint(double& x, double& y) override { x = m_cur_x, y = m_cur_y; }
  void GetTextStartPoint(double& x, double& y) override { x = m_start_x, y = m_start_y; }
  void UpdateTextMetrics() override;
  void SetNewTextLineOffset(double x, double y) override { m_nl_dx = x, m_nl_dy = y; }
  Shading GetShading() override;
  SDF::Obj* GetMCPropertyDict() override { return mp_properties; }
  SDF::Obj* GetMCTag() override { return mp_tag_text; }
  SDF::Obj* GetObj() override { return GetXObject(); }
  UInt32 GetOperatorIndex() override { return m_operator_index; }
  FormXObj GetFormXObj() override;
  void SetPendingPosAdjustment(double v) override { m_pending_adjust = v; }

  bool ElementReady() const noexcept { return m_ready; }

  // --- builder side ---
  // A fresh builder over a copy of `gs` (a default state when null).
  void Reset(const GStateImpl* gs);
  // The advance step run before each new element.
  void ResetState();
  GStateImpl* CurrentGState() noexcept { return mp_gs; }
  size_t StateDepth() const noexcept { return m_states.size(); }
  // The most states a builder keeps saved; deeper saves are passed over (q()).
  static constexpr size_t kMaxSavedStates = size_t{1} << 14;

  bool q();
  bool Q();
  bool BT();
  bool ET();
  bool SetTextFont(const Font& font, double size);

  // The operand of the next text-showing operator: the one string of Tj, '
  // and ", or the items of a TJ array. The element keeps copies of the
  // bytes, so the operand may go once it is given.
  // `is_array`: the operand of TJ is an array (text replaced in a run of it
  // then replaces that item).
  void ClearTextOperand(bool is_array = false);
  void AddTextString(const Byte* bytes, UInt32 length);
  void AddTextNumber(double adjustment);
  // A [x y] or [x y (s)] item: the next run starts at (x, y).
  void AddTextPlacement(double x, double y);
  // An array item of another shape: passed over.
  void AddTextOtherArray();
  // An item that is neither string, number nor array: reported.
  void AddTextBadItem();
  // Tj, TJ and ' with the operand given; a Tj or ' operand that is no
  // string is given as an empty string.
  bool ShowString();
  bool ShowArray();
  bool ShowOnNextLine();
  // The same with the operand as an object (taken over when `owned`).
  bool Tj(SDF::Obj* str, bool owned);
  bool TJ(SDF::Obj* array, bool owned = false);
  bool GetTJRun();
  bool Quote(SDF::Obj* str, bool owned);
  bool DoubleQuote(double word_spacing, double char_spacing, SDF::Obj* str, bool owned);
  bool TStar();
  bool Td(double dx, double dy);
  bool TD(double dx, double dy);
  bool Tm(double a, double b, double c, double d, double e, double f);
  bool m(double x, double y);
  bool l(double x, double y);
  bool c(double x1, double y1, double x2, double y2, double x3, double y3);
  bool v(double x2, double y2, double x3, double y3);
  bool y(double x1, double y1, double x3, double y3);
  bool re(double x, double y, double w, double h);
  bool h();
  bool d0(double wx, double wy);
  bool d1(double wx, double wy, double llx, double lly, double urx, double ury);
  bool CreateFromXObject(SDF::Obj* xobject);
  // Path painting: sets the flags and makes the element ready.
  bool Paint(bool close, bool stroke, bool fill, Int32 nonzero /* -1 unchanged */, bool keep_text_kind);
  void SetClip(bool nonzero) { m_clip = true, m_nonzero_clip = nonzero; }

  // Colour operators of the device families (g/rg/k and the stroke forms).
  bool SetDeviceColor(bool stroke, ColorSpace::Type family, const double* comps, Int32 n);
  // Installs a colour space through the default-space substitution.
  bool SetColorSpace(bool stroke, const ColorSpace& cs);
  // The default-colour-space substitution of a space about to be installed.
  void ApplyDefaultColorSpace(ColorSpace& cs);
  // Applies an ExtGState dictionary to the current state; returns true.
  bool ApplyExtGState(SDF::Obj* dict, SDF::SDFDoc* doc, const std::function<Font(SDF::Obj*)>& make_font);
  void SetShading(SDF::Obj* shading);
  // Marked content: the tag (borrowed when not owned) and properties
  // (likewise).
  void SetMarkedContent(Type kind, SDF::Obj* tag, SDF::Obj* props, bool props_owned, bool tag_owned = true);
  void EndMarkedContent();
  // An inline image: parameters and a buffer of `size` zeroed bytes to fill.
  // `cs` is a borrowed resource or, when null, `owned_cs` (taken over).
  Byte* SetInlineImage(Int32 width, Int32 height, Int32 bpc, Int32 comps, SDF::Obj* cs, SDF::ObjPtr owned_cs,
                       SDF::ObjPtr decode, bool mask, bool interpolate, Int32 intent, UInt32 size);
  void SetDefaultColorSpace(ColorSpace::Type family, const ColorSpace& cs, SDF::Obj* obj);
  const ColorSpace& GetDefaultColorSpace(ColorSpace::Type family) const;
  bool UsesDefaultColorSpaces() const noexcept { return m_default_cs_in_use; }

  // --- reader-side fields ---
  Matrix2D m_base_matrix;
  // How the element's level was entered.
  NestingKind m_nesting_kind = NestingKind::e_plain;
  Int32 m_parent_level = -1;
  Int8 m_compat_depth = 0;
  bool m_reader_flag = false;
  bool m_visible = true;
  bool m_ready = false;
  UInt32 m_operator_index = 0;
  SDF::Obj* mp_parent_tree = nullptr;
  double m_last_pos_adjust = 0;
  double m_pending_adjust = 0;
  bool m_is_text_obj = false;
  // Whether a run's characters are measured as it starts (the reader's
  // choice; see NestedContentReader::SetTextMeasures).
  bool m_measure_text = true;
  Int32 m_element_type = e_null;

 private:
  void PushState();
  void StartRun(Int32 item);
  // Makes `obj` the text operand: its items when it is an array and
  // `as_array`, else its string (empty when it is none).
  void LoadTextOperand(SDF::Obj* obj, bool as_array);
  const Byte* RunBytes() const;
  UInt32 RunSize() const;
  void AddPoint(Byte code, std::initializer_list<double> coords);
  bool EnsurePathForSegment(double impl_x, double impl_y);

  GStateImpl* mp_gs = nullptr;
  std::vector<std::unique_ptr<GStateImpl>> m_states;
  // Popped states for the next pushes. A state popped by Q keeps its
  // values (its font and spaces too): the push that takes it copies over
  // every value, and handles already equal to the copied ones are kept
  // without relinking. Entries below m_pool_clean hold no resource;
  // Reset drops the resources of the others.
  std::vector<std::unique_ptr<GStateImpl>> m_pool;
  size_t m_pool_clean = 0;
  // Saves past kMaxSavedStates that have not been closed yet.
  size_t m_unsaved_groups = 0;
  std::vector<Byte> m_inline_data;
  ColorPt m_color;
  std::vector<Byte> m_path_types;
  std::vector<double> m_points;
  double m_cur_x = kUnset, m_cur_y = kUnset;
  double m_start_x = kUnset, m_start_y = kUnset;
  bool m_clip = false, m_stroke = false, m_fill = false, m_nonzero_fill = false, m_nonzero_clip = false;
  SDF::Obj* mp_xobject = nullptr;
  Matrix2D m_text_matrix;
  double m_line_x = kUnset, m_line_y = kUnset;
  bool m_text_after_new_line = false;
  double m_nl_dx = kUnset, m_nl_dy = kUnset;
  double m_pos_adjust = kUnset;
  double m_run_offset[2] = {0, 0};
  bool m_run_details = false;
  double m_length_override = 0;
  bool m_run_offset_set = false;
  // The text operand: its items, and the bytes of its strings back to back.
  struct TextItem {
    enum Kind : Byte { kString, kNumber, kPlacement, kOtherArray, kBad };
    Kind kind;
    UInt32 offset;  // kString: its bytes in m_text_bytes
    UInt32 length;
    double x, y;  // kNumber: the adjustment in x; kPlacement: the point
  };
  std::vector<TextItem> m_text_items;
  std::vector<Byte> m_text_bytes;
  bool m_text_is_array = false;  // the operand came with TJ
  Int32 m_run_item = -1;         // the string item shown by the current run
  std::vector<Byte> m_padded_text;
  Int32 m_tj_count = -1, m_tj_next = -1;
  double m_text_length = kUnset;
  std::vector<Int32> m_code_lengths;
  bool m_text_matrix_set = false;
  Int32 m_inline_width = -1, m_inline_height = -1, m_inline_bpc = -1, m_inline_comps = -1;
  SDF::ObjPtr mp_inline_cs;
  SDF::ObjPtr mp_inline_decode;
  SDF::Obj* mp_inline_cs_ref = nullptr;
  bool m_inline_mask = false, m_inline_interpolate = false;
  Int32 m_inline_intent = 4;
  SDF::ObjPtr mp_tag;
  SDF::ObjPtr mp_owned_properties;
  SDF::Obj* mp_properties = nullptr;
  SDF::Obj* mp_tag_text = nullptr;
  bool m_default_cs_in_use = false;
  // DeviceCMYK, DeviceRGB, DeviceGray substitutes and their objects.
  ColorSpace m_default_cs[3];
  SDF::Obj* mp_default_cs_obj[3] = {nullptr, nullptr, nullptr};
};

}  // namespace PDF
}  // namespace zel
