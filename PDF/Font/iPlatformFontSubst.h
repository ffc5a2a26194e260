// A substitute font object: what a font without a usable program of its own
// measures and draws with. The substitution chain and its back-ends
// implement it; a font owns the object it was given and deletes it with
// itself. Widths and outlines are in thousandths of an em.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace FT {
class FreeTypeFace;
}
namespace SDF {
class Obj;
}
namespace PDF {

// A borrowed list of code points; no operation keeps it.
using CodepointList = std::span<const UInt32>;

class iPlatformFontSubst {
 public:
  virtual ~iPlatformFontSubst() = default;
  // Changes whenever the substitute face may have changed.
  virtual UInt32 GetSubstIDNumber() = 0;
  // Fills a descriptor from the face; true when it was filled.
  virtual bool InitFontDescriptor(SDF::Obj* descriptor) = 0;
  // The parent font's descriptor filled from the face, or null.
  virtual SDF::Obj* GetFontDescriptor() = 0;
  virtual bool GetGlyphWidth(UInt32 code, bool is_glyph_id, Int32& width) = 0;
  // The outline of a Unicode value (or of `glyph_id` when the value is 0),
  // narrowed to `advance` when wider.
  virtual bool GetGlyphOutline(UInt32 unicode, UInt32 glyph_id, std::vector<Byte>& ops, std::vector<double>& points,
                               bool convert_quadratic, double advance) = 0;
  virtual UInt32 GetUnitsPerEm() = 0;
  virtual Filters::Filter::Ptr GetSubstFontData() = 0;
  // Chooses a face that covers the code points (with `exact`, only the
  // requested family itself); true when one was chosen.
  virtual bool FindSubstitute(CodepointList code_points, bool exact) = 0;
  // True when the current face takes the code points.
  virtual bool AddCodepoints(CodepointList) { return false; }
  virtual bool IsAvailable() { return true; }
  virtual void Reset() = 0;
  virtual std::string GetSubstFontName() = 0;
  virtual const char* GetClassName() const = 0;
  virtual std::shared_ptr<FT::FreeTypeFace> GetFace() = 0;
};

}  // namespace PDF
}  // namespace zel
