// The value graphics state: owns every attribute, copies freely, and keeps
// a change list of the kinds set since the list was last cleared. The list
// is 37 link bytes plus a head byte: a link of 38 means "not listed", 37
// ends the list, so membership is one read and nothing is allocated.
#pragma once

#include <array>
#include <memory>

#include "PDF/GState.h"

namespace zel {
namespace PDF {

class GStateImpl : public GState {
 public:
  GStateImpl();
  GStateImpl(const GStateImpl& other);
  // The exact copy: every value, the colour lock and the change list.
  GStateImpl& operator=(const GStateImpl& other);
  ~GStateImpl() override;

  // The merging copy: values and colour lock; the accumulated transform is
  // concatenated onto this one; kinds listed in `other` and not here are
  // added in ascending order.
  void MergeFrom(const GStateImpl& other);
  // Whether every value that a content operator or an ExtGState entry sets
  // is the same in `other`: numbers exactly equal (a NaN never is), colours
  // slot by slot, the same font, soft mask, function and halftone objects,
  // the same colour spaces or device spaces of one family. A pattern space
  // or a colour of more than four components never compares equal. The
  // CTM, the accumulated transform and the change lists are not compared.
  bool SameContentValues(const GStateImpl& other) const {
    return m_rendering_intent == other.m_rendering_intent && SameExtGStateValues(other) &&
           SameColorValues(other) && SameLineValues(other) && SameTextValues(other);
  }
  // The same, by group: the values an ExtGState carries (kinds 21, 23 to
  // 36); colour spaces and colours (2 to 5); flatness, line style, dash and
  // Type 3 metrics (6 to 12); text state and font (13 to 20).
  bool SameExtGStateValues(const GStateImpl& other) const;
  bool SameColorValues(const GStateImpl& other) const;
  bool SameLineValues(const GStateImpl& other) const;
  bool SameTextValues(const GStateImpl& other) const noexcept;
  // The kinds in this change list that are not in `other`'s, bit k for
  // kind k.
  UInt64 ChangesNotListedIn(const GStateImpl& other) const noexcept {
    UInt64 kinds = 0;
    for (Int32 k = m_links[kGStateAttrEnd]; k != kGStateAttrEnd; k = m_links[static_cast<size_t>(k)])
      if (other.m_links[static_cast<size_t>(k)] == kGStateAttrNotIn) kinds |= UInt64{1} << k;
    return kinds;
  }
  // Drops the objects a pooled state would keep (spaces, operands, dash,
  // Type 3 metrics, font); marks nothing.
  void ResetFont();

  Matrix2D& GetTransform() override;
  ColorSpace GetStrokeColorSpace() override { return m_stroke_cs; }
  ColorSpace GetFillColorSpace() override { return m_fill_cs; }
  ColorPt& GetStrokeColor() override { return m_stroke_color; }
  PatternColor& GetStrokePattern() override { return m_stroke_pattern; }
  ColorPt& GetFillColor() override { return m_fill_color; }
  PatternColor& GetFillPattern() override { return m_fill_pattern; }
  double GetFlatness() override { return m_flatness; }
  Int32 GetLineCap() override { return m_line_cap; }
  Int32 GetLineJoin() override { return m_line_join; }
  double GetLineWidth() override { return m_line_width; }
  double GetMiterLimit() override { return m_miter_limit; }
  void GetDashArray(std::vector<double>& out) override;
  double GetDashPhase() override { return m_dash_phase; }
  double GetCharSpacing() override { return m_char_spacing; }
  double GetWordSpacing() override { return m_word_spacing; }
  double GetHorizontalScale() override { return m_horizontal_scale; }
  double GetLeading() override { return m_leading; }
  Font GetFont() override { return m_font; }
  // Whether a font is set, and the font itself, without copying its handle.
  bool HasFont() const noexcept { return m_font.IsValid(); }
  const Font& FontRef() const noexcept { return m_font; }
  double GetFontSize() override { return m_font_size; }
  Int32 GetTextRenderMode() override { return m_text_render_mode; }
  double GetTextRise() override { return m_text_rise; }
  bool GetTextKnockout() override { return m_text_knockout; }
  Int32 GetRenderingIntent() override { return m_rendering_intent; }
  std::vector<double> GetType3GlyphMetrics() override { return m_type3_metrics; }
  Int32 GetBlendMode() override { return m_blend_mode; }
  double GetFillAlpha() override { return m_fill_alpha; }
  double GetStrokeAlpha() override { return m_stroke_alpha; }
  bool GetAlphaIsShape() override { return m_alpha_is_shape; }
  ISoftMask* GetSoftMask() override { return m_soft_mask.IsValid() ? &m_soft_mask : nullptr; }
  Matrix2D& GetSoftMaskTransform() override { return m_soft_mask_transform; }
  bool GetStrokeOverprint() override { return m_stroke_overprint; }
  bool GetFillOverprint() override { return m_fill_overprint; }
  Int32 GetOverprintMode() override { return m_overprint_mode; }
  bool GetStrokeAdjust() override { return m_stroke_adjust; }
  double GetSmoothness() override { return m_smoothness; }
  SDF::Obj* GetTransfer() override { return mp_transfer; }
  SDF::Obj* GetBlackGeneration() override { return mp_black_generation; }
  SDF::Obj* GetUndercolorRemoval() override { return mp_undercolor_removal; }
  SDF::Obj* GetHalftone() override { return mp_halftone; }

  void SetTransform(double a, double b, double c, double d, double h, double v) override;
  using GState::SetTransform;
  void ResetTransform() override;
  void SetCTM(const Matrix2D& m) override { m_ctm = m; }
  void Concat(const Matrix2D& m) override;
  void Concat(double a, double b, double c, double d, double h, double v) override;
  void SetStrokeColorSpace(const ColorSpace& cs) override;
  void SetFillColorSpace(const ColorSpace& cs) override;
  void SetStrokeColor(const ColorPt& c) override;
  void SetStrokeColor(const IPatternColor& p) override;
  void SetStrokeColor(const IPatternColor& p, const ColorPt& c) override;
  void SetFillColor(const ColorPt& c) override;
  void SetFillColor(const IPatternColor& p) override;
  void SetFillColor(const IPatternColor& p, const ColorPt& c) override;
  void SetFlatness(double v) override;
  void SetLineCap(Int32 v) override;
  void SetLineJoin(Int32 v) override;
  void SetLineWidth(double v) override;
  void SetMiterLimit(double v) override;
  void SetDashPattern(const std::vector<double>& dashes, double phase) override;
  void SetCharSpacing(double v) override;
  void SetWordSpacing(double v) override;
  void SetHorizontalScale(double v) override;
  void SetLeading(double v) override;
  void SetFont(const Font& font, double size) override;
  void SetTextRenderMode(Int32 v) override;
  void SetTextRise(double v) override;
  void SetTextKnockout(bool v) override;
  void SetRenderingIntent(Int32 v) override;
  void SetType3GlyphMetrics(const std::vector<double>& m) override;
  void SetBlendMode(Int32 v) override;
  void SetFillAlpha(double v) override;
  void SetStrokeAlpha(double v) override;
  void SetAlphaIsShape(bool v) override;
  void SetSoftMask(const ISoftMask* mask) override;
  void SetStrokeOverprint(bool v) override;
  void SetFillOverprint(bool v) override;
  void SetOverprintMode(Int32 v) override;
  void SetStrokeAdjust(bool v) override;
  void SetSmoothness(double v) override;
  void SetBlackGeneration(SDF::Obj* o) override;
  void SetUndercolorRemoval(SDF::Obj* o) override;
  void SetTransfer(SDF::Obj* o) override;
  void SetHalftone(SDF::Obj* o) override;
  bool IsChanged(Int32 attr) override {
    return attr >= 0 && attr < kGStateAttrEnd && m_links[static_cast<size_t>(attr)] != kGStateAttrNotIn;
  }
  void ClearChangeList() override;
  bool IsGStateImpl() const override { return true; }
  const Matrix2D& GetCTM() override { return m_ctm; }
  const Font* FontHandle() const override { return &m_font; }
  const ColorSpace* FillColorSpaceHandle() const override { return &m_fill_cs; }
  const ColorSpace* StrokeColorSpaceHandle() const override { return &m_stroke_cs; }

  // Enters a kind in the change list (once).
  void Mark(Int32 attr) noexcept {
    Byte& link = m_links[static_cast<size_t>(attr)];
    if (link == kGStateAttrNotIn) {
      link = m_links[kGStateAttrEnd];
      m_links[kGStateAttrEnd] = static_cast<Byte>(attr);
    }
  }
  // Change-list iteration: from the most recently added kind to the first.
  Int32 ChangesHead() const noexcept { return m_links[kGStateAttrEnd]; }
  Int32 ChangesNext(Int32 attr) const noexcept { return m_links[static_cast<size_t>(attr)]; }
  const Byte* ChangeLinks() const noexcept { return m_links.data(); }

  // Direct field access for the reader, the builder and the writer.
  Matrix2D& CTM() noexcept { return m_ctm; }
  Matrix2D& AccumulatedTransform() noexcept { return m_accumulated; }
  void SetColorLock(bool lock) noexcept { m_color_lock = lock; }
  bool IsColorLocked() const noexcept { return m_color_lock; }
  void SetStrokeCSOperand(std::shared_ptr<SDF::Obj> op) { mp_stroke_cs_operand = std::move(op); }
  void SetFillCSOperand(std::shared_ptr<SDF::Obj> op) { mp_fill_cs_operand = std::move(op); }
  const std::shared_ptr<SDF::Obj>& GetCSOperand(bool fill) const noexcept {
    return fill ? mp_fill_cs_operand : mp_stroke_cs_operand;
  }
  const SoftMask& GetSoftMaskValue() const noexcept { return m_soft_mask; }
  // The space and then the colour, as SetFillColorSpace and SetFillColor
  // one after the other leave them; for a device space the space's initial
  // colour, which the colour replaces at once, is not worked out.
  void SetFillSpaceAndColor(const ColorSpace& cs, const ColorPt& c);
  void SetStrokeSpaceAndColor(const ColorSpace& cs, const ColorPt& c);
  // Replaces the fill space without marking or resetting the colour (the
  // default-space substitution at the start of a level).
  void ReplaceFillColorSpace(const ColorSpace& cs) { m_fill_cs = cs; }
  void ReplaceStrokeColorSpace(const ColorSpace& cs) { m_stroke_cs = cs; }

 private:
  void CopyValues(const GStateImpl& o);

  Matrix2D m_ctm;
  Matrix2D m_accumulated;
  Matrix2D m_soft_mask_transform{0, 0, 0, 0, 0, 0};
  std::shared_ptr<SDF::Obj> mp_stroke_cs_operand;
  ColorPt m_stroke_color;
  PatternColor m_stroke_pattern;
  ColorSpace m_stroke_cs;
  std::shared_ptr<SDF::Obj> mp_fill_cs_operand;
  ColorPt m_fill_color;
  PatternColor m_fill_pattern;
  ColorSpace m_fill_cs;
  Int32 m_rendering_intent = e_relative_colorimetric;
  double m_flatness = 1.0;
  Int32 m_line_cap = 0;
  Int32 m_line_join = 0;
  double m_line_width = 1.0;
  double m_miter_limit = 10.0;
  double m_dash_phase = 0;
  std::shared_ptr<const std::vector<double>> mp_dash;
  Int32 m_text_render_mode = 0;
  double m_char_spacing = 0;
  double m_word_spacing = 0;
  double m_horizontal_scale = 100.0;
  double m_leading = 0;
  Font m_font;
  double m_font_size = 0;
  double m_text_rise = 0;
  bool m_text_knockout = true;
  Int32 m_blend_mode = e_bl_normal;
  double m_fill_alpha = 1.0;
  double m_stroke_alpha = 1.0;
  bool m_alpha_is_shape = false;
  SoftMask m_soft_mask;
  bool m_stroke_overprint = false;
  bool m_fill_overprint = false;
  Int8 m_overprint_mode = 0;
  bool m_stroke_adjust = false;
  double m_smoothness = 0.1;
  SDF::Obj* mp_transfer = nullptr;
  SDF::Obj* mp_black_generation = nullptr;
  SDF::Obj* mp_undercolor_removal = nullptr;
  SDF::Obj* mp_halftone = nullptr;
  std::vector<double> m_type3_metrics;
  bool m_color_lock = false;
  std::array<Byte, 38> m_links;
};

}  // namespace PDF
}  // namespace zel
