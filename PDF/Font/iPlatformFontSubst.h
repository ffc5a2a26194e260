// A substitute font object: what a font without its own program draws and
// measures with. The substitution layer implements it; a font owns the
// object it was given and deletes it with itself.
#pragma once

#include <memory>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}
namespace PDF {
namespace Fnt {

class iPlatformFontSubst {
 public:
  virtual ~iPlatformFontSubst() = default;
  virtual UInt32 GetSubstIDNumber() = 0;
  virtual std::shared_ptr<FT::FreeTypeFace> GetFace() = 0;
  virtual bool AddCodepoints(const std::vector<UInt32>& code_points) = 0;
  virtual Filters::Filter::Ptr GetSubstFontData() = 0;
  virtual UInt32 GetUnitsPerEm() = 0;
  // The outline of a Unicode value (or of `glyph_id` when the value is 0),
  // fitted to `advance` thousandths of an em.
  virtual bool GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops,
                               std::vector<double>& points, bool convert_quadratic, double advance) = 0;
};

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
