// A graphics state layered over another: each attribute group may be
// overridden locally, every other question goes to the shadowed state.
// Changes made through a shadow never enter the shadowed state's change
// list, so a client can alter one element's state without touching the
// state the content was read with.
#pragma once

#include "PDF/GState.h"

namespace zel {
namespace PDF {

// An attribute group pairs an m_has_ flag with a value. A setter raises the flag and stores the
// value here; the getter returns that value while the flag is up and otherwise asks mp_gs. After
// SetLineWidth(2), GetLineWidth gives 2 whatever the shadowed state holds, and later changes of
// the shadowed width stay unseen until ClearOverrides. A getter whose flag is down dereferences
// mp_gs without a test, so a state must be attached before it is called.
class GStateShadow : public GState {
 public:
  // Leaves mp_gs null, so SetShadowed has to follow before any attribute that is not overridden is
  // read.
  GStateShadow() = default;
  explicit GStateShadow(GState* shadowed) noexcept : mp_gs(shadowed) {}
  // A copy takes the flags, the values and the same shadowed pointer; both shadows then layer over
  // one state but override it independently.
  GStateShadow(const GStateShadow&) = default;
  GStateShadow(GStateShadow&&) = default;
  GStateShadow& operator=(const GStateShadow&) = default;
  GStateShadow& operator=(GStateShadow&&) = default;

  // Retargets the shadow and keeps its overrides, which then apply over the new state. Call
  // ClearOverrides as well if they belong to the old one.
  void SetShadowed(GState* gs) noexcept { mp_gs = gs; }
  GState* GetShadowed() const noexcept { return mp_gs; }
  // Clears every override flag.
  void ClearOverrides();

  // The reference leads to the local matrix or straight into the shadowed state. Writing through
  // it in the second case changes the shadowed state and raises no flag here, so changes should go
  // through the setters. The colour and pattern getters return references in the same way.
  Matrix2D& GetTransform() override { return m_has_transform ? m_transform : mp_gs->GetTransform(); }
  ColorSpace GetStrokeColorSpace() override { return m_has_stroke_cs ? m_stroke_cs : mp_gs->GetStrokeColorSpace(); }
  ColorSpace GetFillColorSpace() override { return m_has_fill_cs ? m_fill_cs : mp_gs->GetFillColorSpace(); }
  ColorPt& GetStrokeColor() override { return m_has_stroke_color ? m_stroke_color : mp_gs->GetStrokeColor(); }
  PatternColor& GetStrokePattern() override {
    return m_has_stroke_pattern ? m_stroke_pattern : mp_gs->GetStrokePattern();
  }
  ColorPt& GetFillColor() override { return m_has_fill_color ? m_fill_color : mp_gs->GetFillColor(); }
  PatternColor& GetFillPattern() override { return m_has_fill_pattern ? m_fill_pattern : mp_gs->GetFillPattern(); }
  double GetFlatness() override { return m_has_flatness ? m_flatness : mp_gs->GetFlatness(); }
  Int32 GetLineCap() override { return m_has_line_cap ? m_line_cap : mp_gs->GetLineCap(); }
  Int32 GetLineJoin() override { return m_has_line_join ? m_line_join : mp_gs->GetLineJoin(); }
  double GetLineWidth() override { return m_has_line_width ? m_line_width : mp_gs->GetLineWidth(); }
  double GetMiterLimit() override { return m_has_miter_limit ? m_miter_limit : mp_gs->GetMiterLimit(); }
  // A local dash array replaces the contents of out, so an override with an empty array hands back
  // an empty vector and not the shadowed dashes.
  void GetDashArray(std::vector<double>& out) override {
    if (m_has_dash) out = m_dash;
    else mp_gs->GetDashArray(out);
  }
  double GetDashPhase() override { return m_has_dash ? m_dash_phase : mp_gs->GetDashPhase(); }
  double GetCharSpacing() override { return m_has_char_spacing ? m_char_spacing : mp_gs->GetCharSpacing(); }
  double GetWordSpacing() override { return m_has_word_spacing ? m_word_spacing : mp_gs->GetWordSpacing(); }
  double GetHorizontalScale() override { return m_has_hscale ? m_hscale : mp_gs->GetHorizontalScale(); }
  double GetLeading() override { return m_has_leading ? m_leading : mp_gs->GetLeading(); }
  Font GetFont() override { return m_has_font ? m_font : mp_gs->GetFont(); }
  // Tests the font's flag: a size cannot be overridden without a font.
  double GetFontSize() override { return m_has_font ? m_font_size : mp_gs->GetFontSize(); }
  Int32 GetTextRenderMode() override { return m_has_render_mode ? m_render_mode : mp_gs->GetTextRenderMode(); }
  double GetTextRise() override { return m_has_rise ? m_rise : mp_gs->GetTextRise(); }
  bool GetTextKnockout() override { return m_has_knockout ? m_knockout : mp_gs->GetTextKnockout(); }
  Int32 GetRenderingIntent() override { return m_has_intent ? m_intent : mp_gs->GetRenderingIntent(); }
  std::vector<double> GetType3GlyphMetrics() override {
    return m_has_t3 ? m_t3 : mp_gs->GetType3GlyphMetrics();
  }
  Int32 GetBlendMode() override { return m_has_blend ? m_blend : mp_gs->GetBlendMode(); }
  double GetFillAlpha() override { return m_has_fill_alpha ? m_fill_alpha : mp_gs->GetFillAlpha(); }
  double GetStrokeAlpha() override { return m_has_stroke_alpha ? m_stroke_alpha : mp_gs->GetStrokeAlpha(); }
  bool GetAlphaIsShape() override { return m_has_ais ? m_ais : mp_gs->GetAlphaIsShape(); }
  // There are three outcomes. Without an override the shadowed state answers. An override with a
  // valid mask returns a pointer to the member, which the next SetSoftMask overwrites and which
  // ends with this shadow. An override with an invalid mask returns null, hiding any mask the
  // shadowed state has.
  ISoftMask* GetSoftMask() override {
    if (!m_has_smask) return mp_gs->GetSoftMask();
    return m_smask.IsValid() ? &m_smask : nullptr;
  }
  // Forwarded without a flag, as this class keeps no soft mask matrix of its own.
  Matrix2D& GetSoftMaskTransform() override { return mp_gs->GetSoftMaskTransform(); }
  bool GetStrokeOverprint() override { return m_has_stroke_op ? m_stroke_op : mp_gs->GetStrokeOverprint(); }
  bool GetFillOverprint() override { return m_has_fill_op ? m_fill_op : mp_gs->GetFillOverprint(); }
  Int32 GetOverprintMode() override { return m_has_opm ? m_opm : mp_gs->GetOverprintMode(); }
  bool GetStrokeAdjust() override { return m_has_sa ? m_sa : mp_gs->GetStrokeAdjust(); }
  double GetSmoothness() override { return m_has_smooth ? m_smooth : mp_gs->GetSmoothness(); }
  // The flag decides, not the pointer: an override set to null is returned as null and does not
  // fall through. The three getters below follow the same rule.
  SDF::Obj* GetTransfer() override { return m_has_tr ? mp_tr : mp_gs->GetTransfer(); }
  SDF::Obj* GetBlackGeneration() override { return m_has_bg ? mp_bg : mp_gs->GetBlackGeneration(); }
  SDF::Obj* GetUndercolorRemoval() override { return m_has_ucr ? mp_ucr : mp_gs->GetUndercolorRemoval(); }
  SDF::Obj* GetHalftone() override { return m_has_ht ? mp_ht : mp_gs->GetHalftone(); }

  void SetTransform(double a, double b, double c, double d, double h, double v) override;
  using GState::SetTransform;
  void ResetTransform() override;
  void SetCTM(const Matrix2D& m) override;
  void Concat(const Matrix2D& m) override;
  void Concat(double a, double b, double c, double d, double h, double v) override;
  void SetStrokeColorSpace(const ColorSpace& cs) override { m_has_stroke_cs = true, m_stroke_cs = cs; }
  void SetFillColorSpace(const ColorSpace& cs) override { m_has_fill_cs = true, m_fill_cs = cs; }
  // Leaves a pattern override standing, because colour and pattern have separate flags and both
  // can be up at once.
  void SetStrokeColor(const ColorPt& c) override { m_has_stroke_color = true, m_stroke_color = c; }
  void SetStrokeColor(const IPatternColor& p) override;
  // Raises both overrides, as an uncoloured tiling pattern needs: the pattern gives the shape and
  // the colour its components.
  void SetStrokeColor(const IPatternColor& p, const ColorPt& c) override {
    SetStrokeColor(p);
    SetStrokeColor(c);
  }
  void SetFillColor(const ColorPt& c) override { m_has_fill_color = true, m_fill_color = c; }
  void SetFillColor(const IPatternColor& p) override;
  void SetFillColor(const IPatternColor& p, const ColorPt& c) override {
    SetFillColor(p);
    SetFillColor(c);
  }
  void SetFlatness(double v) override { m_has_flatness = true, m_flatness = v; }
  void SetLineCap(Int32 v) override { m_has_line_cap = true, m_line_cap = v; }
  void SetLineJoin(Int32 v) override { m_has_line_join = true, m_line_join = v; }
  void SetLineWidth(double v) override { m_has_line_width = true, m_line_width = v; }
  void SetMiterLimit(double v) override { m_has_miter_limit = true, m_miter_limit = v; }
  // Array and phase share one flag, so a caller who wants to change just the phase has to pass the
  // current array along.
  void SetDashPattern(const std::vector<double>& dashes, double phase) override {
    m_has_dash = true, m_dash = dashes, m_dash_phase = phase;
  }
  void SetCharSpacing(double v) override { m_has_char_spacing = true, m_char_spacing = v; }
  void SetWordSpacing(double v) override { m_has_word_spacing = true, m_word_spacing = v; }
  void SetHorizontalScale(double v) override { m_has_hscale = true, m_hscale = v; }
  void SetLeading(double v) override { m_has_leading = true, m_leading = v; }
  void SetFont(const Font& font, double size) override { m_has_font = true, m_font = font, m_font_size = size; }
  void SetTextRenderMode(Int32 v) override { m_has_render_mode = true, m_render_mode = v; }
  void SetTextRise(double v) override { m_has_rise = true, m_rise = v; }
  void SetTextKnockout(bool v) override { m_has_knockout = true, m_knockout = v; }
  void SetRenderingIntent(Int32 v) override { m_has_intent = true, m_intent = v; }
  // A vector of another length still counts as an override. Passing three numbers raises the flag
  // and stores nothing, so GetType3GlyphMetrics then returns an empty vector instead of the
  // shadowed metrics.
  void SetType3GlyphMetrics(const std::vector<double>& m) override {
    m_has_t3 = true;
    m_t3.clear();
    // Two and six are the operand counts of the PDF operators d0 and d1.
    if (m.size() == 2 || m.size() == 6) m_t3 = m;
  }
  void SetBlendMode(Int32 v) override { m_has_blend = true, m_blend = v; }
  void SetFillAlpha(double v) override { m_has_fill_alpha = true, m_fill_alpha = v; }
  void SetStrokeAlpha(double v) override { m_has_stroke_alpha = true, m_stroke_alpha = v; }
  void SetAlphaIsShape(bool v) override { m_has_ais = true, m_ais = v; }
  // Stores a new mask built on the argument's PDF object, so the argument itself need not outlive
  // the call. Null raises the flag too, and from then on the shadowed mask is no longer consulted.
  void SetSoftMask(const ISoftMask* mask) override {
    m_has_smask = true, m_smask = SoftMask(mask ? mask->GetSDFObj() : nullptr);
  }
  void SetStrokeOverprint(bool v) override { m_has_stroke_op = true, m_stroke_op = v; }
  void SetFillOverprint(bool v) override { m_has_fill_op = true, m_fill_op = v; }
  void SetOverprintMode(Int32 v) override { m_has_opm = true, m_opm = v; }
  void SetStrokeAdjust(bool v) override { m_has_sa = true, m_sa = v; }
  void SetSmoothness(double v) override { m_has_smooth = true, m_smooth = v; }
  // Keeps the bare pointer, here and in the next three setters; the object has to live as long as
  // the override is read.
  void SetBlackGeneration(SDF::Obj* o) override { m_has_bg = true, mp_bg = o; }
  void SetUndercolorRemoval(SDF::Obj* o) override { m_has_ucr = true, mp_ucr = o; }
  void SetTransfer(SDF::Obj* o) override { m_has_tr = true, mp_tr = o; }
  void SetHalftone(SDF::Obj* o) override { m_has_ht = true, mp_ht = o; }
  // Answers from the shadowed state's change list. Overrides made here do not show in it, so a
  // caller that needs both must also ask OverriddenKinds.
  bool IsChanged(Int32 attr) override { return mp_gs->IsChanged(attr); }
  // Empties the shadowed state's list and leaves the overrides standing; those go with
  // ClearOverrides.
  void ClearChangeList() override { mp_gs->ClearChangeList(); }
  // The const reference keeps callers from writing into the shadowed state, which GetTransform
  // would allow.
  const Matrix2D& GetCTM() override { return m_has_ctm ? m_ctm : mp_gs->GetCTM(); }

  // Raised by SetCTM and by Concat.
  bool HasCTMOverride() const noexcept { return m_has_ctm; }
  // The change-list kinds this shadow answers for itself, bit k for kind
  // k (the transform and the CTM count as the transform kind). Every kind
  // not listed reads through to the shadowed state unchanged.
  UInt64 OverriddenKinds() const noexcept;
  // Tells a local colour space from one that reads through, which the colour space getters do not
  // reveal.
  bool HasColorSpaceOverride(bool fill) const noexcept { return fill ? m_has_fill_cs : m_has_stroke_cs; }

 private:
  // Borrowed, not owned: the state has to outlive its use through this shadow and through copies
  // of it.
  GState* mp_gs = nullptr;
  // The initial values below are placeholders behind lowered flags. A line width of 0 here, for
  // instance, says nothing about the width in force.
  bool m_has_transform = false;
  Matrix2D m_transform;
  bool m_has_stroke_cs = false;
  ColorSpace m_stroke_cs;
  bool m_has_fill_cs = false;
  ColorSpace m_fill_cs;
  bool m_has_stroke_color = false;
  ColorPt m_stroke_color;
  bool m_has_fill_color = false;
  ColorPt m_fill_color;
  bool m_has_stroke_pattern = false;
  PatternColor m_stroke_pattern;
  bool m_has_fill_pattern = false;
  PatternColor m_fill_pattern;
  bool m_has_flatness = false;
  double m_flatness = 0;
  bool m_has_line_cap = false;
  Int32 m_line_cap = 0;
  bool m_has_line_join = false;
  Int32 m_line_join = 0;
  bool m_has_line_width = false;
  double m_line_width = 0;
  bool m_has_miter_limit = false;
  double m_miter_limit = 0;
  bool m_has_dash = false;
  std::vector<double> m_dash;
  double m_dash_phase = 0;
  bool m_has_char_spacing = false;
  double m_char_spacing = 0;
  bool m_has_word_spacing = false;
  double m_word_spacing = 0;
  bool m_has_hscale = false;
  double m_hscale = 0;
  bool m_has_leading = false;
  double m_leading = 0;
  bool m_has_font = false;
  Font m_font;
  double m_font_size = 0;
  bool m_has_render_mode = false;
  Int32 m_render_mode = 0;
  bool m_has_rise = false;
  double m_rise = 0;
  bool m_has_knockout = false;
  bool m_knockout = false;
  bool m_has_intent = false;
  Int32 m_intent = 0;
  bool m_has_blend = false;
  Int32 m_blend = 0;
  bool m_has_fill_alpha = false;
  double m_fill_alpha = 0;
  bool m_has_stroke_alpha = false;
  double m_stroke_alpha = 0;
  bool m_has_ais = false;
  bool m_ais = false;
  bool m_has_smask = false;
  SoftMask m_smask;
  bool m_has_stroke_op = false;
  bool m_stroke_op = false;
  bool m_has_fill_op = false;
  bool m_fill_op = false;
  bool m_has_opm = false;
  Int32 m_opm = 0;
  bool m_has_sa = false;
  bool m_sa = false;
  bool m_has_smooth = false;
  double m_smooth = 0;
  bool m_has_tr = false;
  SDF::Obj* mp_tr = nullptr;
  bool m_has_bg = false;
  SDF::Obj* mp_bg = nullptr;
  bool m_has_ucr = false;
  SDF::Obj* mp_ucr = nullptr;
  bool m_has_ht = false;
  SDF::Obj* mp_ht = nullptr;
  bool m_has_t3 = false;
  std::vector<double> m_t3;
  bool m_has_ctm = false;
  // Concat multiplies this and m_transform by the same matrix.
  Matrix2D m_ctm;
};

}  // namespace PDF
}  // namespace zel
