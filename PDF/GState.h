// The graphics state every content element carries: transformation,
// colours and colour spaces, line style, text state, transparency and
// device parameters. GState is the interface; GStateImpl (the value state
// with a change list) and GStateShadow (a layered view over another state)
// implement it.
#pragma once

#include <string>
#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Font.h"
#include "PDF/PatternColor.h"
#include "PDF/SoftMask.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

using Common::Matrix2D;

// The attribute kinds the change list records and the writer turns into
// operator groups.
enum GStateAttr : Int32 {
  kTransform = 0,
  kRenderingIntent,
  kStrokeColorSpace,
  kStrokeColor,
  kFillColorSpace,
  kFillColor,
  kLineWidth,
  kLineCap,
  kLineJoin,
  kFlatness,
  kMiterLimit,
  kDashPattern,
  kType3GlyphMetrics,
  kCharSpacing,
  kWordSpacing,
  kHorizontalScale,
  kLeading,
  kFont,
  kFontSize,
  kTextRenderMode,
  kTextRise,
  kTextKnockout,
  kPosAdjust,
  kBlendMode,
  kFillAlpha,
  kStrokeAlpha,
  kAlphaIsShape,
  kSoftMask,
  kSmoothness,
  kStrokeAdjust,
  kStrokeOverprint,
  kFillOverprint,
  kOverprintMode,
  kTransfer,
  kBlackGeneration,
  kUndercolorRemoval,
  kHalftone,
  kGStateAttrEnd = 37,   // ends the change list
  kGStateAttrNotIn = 38, // a kind that is not in the list
};

enum BlendMode : Int32 {
  e_bl_compatible = 0,
  e_bl_normal,
  e_bl_multiply,
  e_bl_screen,
  e_bl_difference,
  e_bl_darken,
  e_bl_lighten,
  e_bl_color_dodge,
  e_bl_color_burn,
  e_bl_exclusion,
  e_bl_hard_light,
  e_bl_overlay,
  e_bl_soft_light,
  e_bl_luminosity,
  e_bl_hue,
  e_bl_saturation,
  e_bl_color,
};

enum RenderingIntent : Int32 {
  e_absolute_colorimetric = 0,
  e_relative_colorimetric = 1,
  e_saturation = 2,
  e_perceptual = 3,
  e_other_intent = 4,
};

// The blend mode of a name, -1 when it names none (exact, case-sensitive).
Int32 BlendModeFromName(const char* name) noexcept;
// The name of a blend mode, "" for other values.
std::string BlendModeName(Int32 mode);
// The rendering intent of a name; 4 for any other name.
Int32 RenderingIntentFromName(const char* name) noexcept;

class GState {
 public:
  virtual ~GState() = default;

  virtual Matrix2D& GetTransform() = 0;
  virtual ColorSpace GetStrokeColorSpace() = 0;
  virtual ColorSpace GetFillColorSpace() = 0;
  virtual ColorPt& GetStrokeColor() = 0;
  virtual PatternColor& GetStrokePattern() = 0;
  virtual ColorPt& GetFillColor() = 0;
  virtual PatternColor& GetFillPattern() = 0;
  virtual double GetFlatness() = 0;
  virtual Int32 GetLineCap() = 0;
  virtual Int32 GetLineJoin() = 0;
  virtual double GetLineWidth() = 0;
  virtual double GetMiterLimit() = 0;
  virtual void GetDashArray(std::vector<double>& out) = 0;
  virtual double GetDashPhase() = 0;
  virtual double GetCharSpacing() = 0;
  virtual double GetWordSpacing() = 0;
  virtual double GetHorizontalScale() = 0;
  virtual double GetLeading() = 0;
  virtual Font GetFont() = 0;
  virtual double GetFontSize() = 0;
  virtual Int32 GetTextRenderMode() = 0;
  virtual double GetTextRise() = 0;
  virtual bool GetTextKnockout() = 0;
  virtual Int32 GetRenderingIntent() = 0;
  virtual std::vector<double> GetType3GlyphMetrics() = 0;
  virtual Int32 GetBlendMode() = 0;
  virtual double GetFillAlpha() = 0;
  virtual double GetStrokeAlpha() = 0;
  virtual bool GetAlphaIsShape() = 0;
  virtual ISoftMask* GetSoftMask() = 0;
  virtual Matrix2D& GetSoftMaskTransform() = 0;
  virtual bool GetStrokeOverprint() = 0;
  virtual bool GetFillOverprint() = 0;
  virtual Int32 GetOverprintMode() = 0;
  virtual bool GetStrokeAdjust() = 0;
  virtual double GetSmoothness() = 0;
  virtual SDF::Obj* GetTransfer() = 0;
  virtual SDF::Obj* GetBlackGeneration() = 0;
  virtual SDF::Obj* GetUndercolorRemoval() = 0;
  virtual SDF::Obj* GetHalftone() = 0;

  virtual void SetTransform(double a, double b, double c, double d, double h, double v) = 0;
  virtual void SetTransform(const Matrix2D& m) { SetTransform(m.m_a, m.m_b, m.m_c, m.m_d, m.m_h, m.m_v); }
  virtual void ResetTransform() = 0;
  virtual void SetCTM(const Matrix2D& m) = 0;
  virtual void Concat(const Matrix2D& m) = 0;
  virtual void Concat(double a, double b, double c, double d, double h, double v) = 0;
  virtual void SetStrokeColorSpace(const ColorSpace& cs) = 0;
  virtual void SetFillColorSpace(const ColorSpace& cs) = 0;
  virtual void SetStrokeColor(const ColorPt& c) = 0;
  virtual void SetStrokeColor(const IPatternColor& p) = 0;
  virtual void SetStrokeColor(const IPatternColor& p, const ColorPt& c) = 0;
  virtual void SetFillColor(const ColorPt& c) = 0;
  virtual void SetFillColor(const IPatternColor& p) = 0;
  virtual void SetFillColor(const IPatternColor& p, const ColorPt& c) = 0;
  virtual void SetFlatness(double v) = 0;
  virtual void SetLineCap(Int32 v) = 0;
  virtual void SetLineJoin(Int32 v) = 0;
  virtual void SetLineWidth(double v) = 0;
  virtual void SetMiterLimit(double v) = 0;
  virtual void SetDashPattern(const std::vector<double>& dashes, double phase) = 0;
  virtual void SetCharSpacing(double v) = 0;
  virtual void SetWordSpacing(double v) = 0;
  virtual void SetHorizontalScale(double v) = 0;
  virtual void SetLeading(double v) = 0;
  virtual void SetFont(const Font& font, double size) = 0;
  virtual void SetTextRenderMode(Int32 v) = 0;
  virtual void SetTextRise(double v) = 0;
  virtual void SetTextKnockout(bool v) = 0;
  virtual void SetRenderingIntent(Int32 v) = 0;
  virtual void SetType3GlyphMetrics(const std::vector<double>& m) = 0;
  virtual void SetBlendMode(Int32 v) = 0;
  virtual void SetFillAlpha(double v) = 0;
  virtual void SetStrokeAlpha(double v) = 0;
  virtual void SetAlphaIsShape(bool v) = 0;
  virtual void SetSoftMask(const ISoftMask* mask) = 0;
  virtual void SetStrokeOverprint(bool v) = 0;
  virtual void SetFillOverprint(bool v) = 0;
  virtual void SetOverprintMode(Int32 v) = 0;
  virtual void SetStrokeAdjust(bool v) = 0;
  virtual void SetSmoothness(double v) = 0;
  virtual void SetBlackGeneration(SDF::Obj* o) = 0;
  virtual void SetUndercolorRemoval(SDF::Obj* o) = 0;
  virtual void SetTransfer(SDF::Obj* o) = 0;
  virtual void SetHalftone(SDF::Obj* o) = 0;
  virtual bool IsChanged(Int32 attr) = 0;
  virtual void ClearChangeList() = 0;
  virtual bool IsGStateImpl() const { return false; }

  // The CTM in force (not a slot of the interface's list, but every state has one).
  virtual const Matrix2D& GetCTM() = 0;
  // The state's own font and colour-space handles, for reading without a
  // copy (copying a handle takes its document's resource lock); null for a
  // state that keeps none of its own. Valid until the state changes.
  virtual const Font* FontHandle() const { return nullptr; }
  virtual const ColorSpace* FillColorSpaceHandle() const { return nullptr; }
  virtual const ColorSpace* StrokeColorSpaceHandle() const { return nullptr; }
};

}  // namespace PDF
}  // namespace zel
