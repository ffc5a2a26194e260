// Standard rubber stamps: a rounded box in the stamp's colours with its
// name in capitals, fitted and centred.
#pragma once

#include <string>

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {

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
  void RefreshAppearanceImpl(RefreshContext& ctx) override;

  // "NotForPublicRelease" reads "NOT FOR PUBLIC RELEASE".
  static std::string DisplayText(const std::string& name);
  // The drawing size for a text in a box: 0.95 times the first size of
  // 0.99·H·0.95^k (k ≥ 1) whose block fits; at most 200 steps.
  static double FitFontSize(const Font& font, const std::string& text, double width, double height,
                            double* block_width = nullptr, double* block_height = nullptr);
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
