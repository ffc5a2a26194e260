// Line annotations: the segment between the two points of L, its leader
// lines (LL, LLE, LLO) and its line endings (LE).
#pragma once

#include "PDF/Annots/Markup.h"

namespace zel {
namespace PDF {
namespace Annots {

class Line : public Markup {
 public:
  using Markup::Markup;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
  // The points of L; false when L is not four finite numbers.
  bool GetPoints(Common::Point& start, Common::Point& end) const;
};

}  // namespace Annots
}  // namespace PDF
}  // namespace zel
