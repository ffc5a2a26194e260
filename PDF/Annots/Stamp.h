// Standard rubber stamps: a rounded box in the stamp's colours with its
// name in capitals, fitted and centred.
#pragma once

#include <functional>
#include <string>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace SDF {
class SDFDoc;
}
namespace PDF {

class ElementBuilder;
class ElementWriter;
class Font;

namespace Annots {

class RubberStamp : public Markup {
 public:
  enum Icon : Int32 {
    e_Approved = 0, e_Experimental, e_NotApproved, e_AsIs, e_Expired, e_NotForPublicRelease, e_Confidential,
    e_Final, e_Sold, e_Departmental, e_ForComment, e_TopSecret, e_ForPublicRelease, e_Draft, e_Unknown
  };
  using Markup::Markup;
  // The value of Name; Draft when absent, Unknown for unlisted names.
  Icon GetIcon() const;
  // The text of Name; "Draft" when absent.
  std::string GetIconName() const;
  // A new opacity rewrites the present appearance instead of redrawing it.
  void SetOpacity(double v) override { FixNewAppstream(v); }
  // Wraps the normal appearance in a form drawn at opacity `x` (or, for a
  // wrapper made by an earlier call, rewrites that wrapper), undoing an old
  // opacity baked into a stamp image's soft mask; sets CA to x.
  void FixNewAppstream(double x);
  // Writes Name; throws "Operation on invalid object" (SetIcon) first.
  void SetIcon(const char* name);
  void RefreshAppearanceImpl(RefreshContext& ctx) override;

  // "NotForPublicRelease" reads "NOT FOR PUBLIC RELEASE".
  static std::string DisplayText(const std::string& name);
  // The drawing size for a text in a box: 0.95 times the first size of
  // 0.99·H·0.95^k (k ≥ 1) whose block fits; at most 200 steps.
  static double FitFontSize(const Font& font, const std::string& text, double width, double height,
                            double* block_width = nullptr, double* block_height = nullptr);
};

// The image XObject when the appearance draws nothing but one image that
// fills its BBox and stands upright at the stamp's rotation (`degrees`);
// null otherwise, also for images over 10,000,000 pixels. Never throws.
SDF::Obj* FindStampImage(SDF::Obj* appearance, double degrees);

// The message of the notice page shown for XFA-only documents.
extern const char* const kXfaNoticeText;

// Draws the notice for XFA-only documents into a rectangle.
using XfaNoticePainter =
    std::function<void(ElementBuilder&, ElementWriter&, SDF::SDFDoc&, const Common::Rect&)>;
// Installs the painter the page rasterizer provides; an empty one brings
// back the built-in drawing (a heading, a rule and the message).
void SetXfaNoticePainter(XfaNoticePainter painter);
// The painter installed now (empty for the built-in drawing).
XfaNoticePainter GetXfaNoticePainter();
// The built-in drawing.
void PaintXfaNotice(ElementBuilder& builder, ElementWriter& writer, SDF::SDFDoc& doc, const Common::Rect& rect);
// A Draft stamp over `rect` whose normal appearance shows the notice;
// returns its dictionary.
SDF::Obj* CreateXfaNoticeStamp(SDF::SDFDoc& doc, const Common::Rect& rect);

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
