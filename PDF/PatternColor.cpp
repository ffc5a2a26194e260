/*
 * Classifies a pattern object once, at construction, and lets that kind decide which getters
 * apply. A shading is built up front, while the matrix and the tiling values are read from the
 * pattern object on each call, so that object must outlive this one. The tiling getters go through
 * CheckTiling before they read an entry.
 */
#include "PDF/PatternColor.h"

#include "PDF/Shading/ShadingErrors.h"
#include "Common/Exception.h"
#include "SDF/MatrixReader.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {

IPatternColor::Type PatternColor::GetTypeOf(SDF::Obj* pattern) {
  // Unusable objects are classed as e_null rather than reported, so construction from a null
  // pointer is allowed.
  if (!pattern || pattern->IsNull() || !(pattern->IsDict() || pattern->IsStream())) return e_null;
  SDF::Obj* pt = pattern->FindObj("PatternType");
  if (!pt || !pt->IsNumber()) return e_null;
  const double type = pt->GetNumber();
  if (type == 2) return e_shading;
  if (type != 1) return e_null;
  // PaintType matters only for tiling patterns, so it is read after shadings have returned.
  const double paint = pattern->Get("PaintType")->second->GetNumber();
  if (paint == 1) return e_colored_tiling_pattern;
  if (paint == 2) return e_uncolored_tiling_pattern;
  return e_null;
}

PatternColor::PatternColor(SDF::Obj* pattern, Int32 displist_id)
    : m_pattern_obj(pattern), m_type(GetTypeOf(pattern)), m_displist_id(displist_id) {
  if (m_type == e_shading) m_shading = Shading(pattern->Get("Shading")->second);
}

// Has no kind check, since tiling and shading patterns both may carry a matrix.
Common::Matrix2D PatternColor::GetMatrix() const { return SDF::ReadMatrixEntry(m_pattern_obj); }

Shading PatternColor::GetShading() const {
  ZEL_SHD_CHECK(m_type == e_shading, "m_type == e_shading", "GetShading() can't be applied to this type of pattern.");
  return m_shading;
}

// `func` is the calling getter's name, so the error names that getter although the line and file
// are this helper's.
void PatternColor::CheckTiling(const char* func, const char* message) const {
  if (m_type != e_colored_tiling_pattern && m_type != e_uncolored_tiling_pattern)
    Shd::ThrowShading("m_type == e_colored_tiling_pattern || m_type == e_uncolored_tiling_pattern", __LINE__,
                      __FILE__, func, message);
}

Int32 PatternColor::GetTilingType() const {
  CheckTiling(__func__, "GetTilingType() can't be applied to this type of pattern.");
  // TilingType 3 gives 2; 1, 2 and other numbers give 0.
  return m_pattern_obj->Get("TilingType")->second->GetNumber() == 3 ? 2 : 0;
}

Rect PatternColor::GetBBox() const {
  CheckTiling(__func__, "GetBBox() can't be applied to this type of pattern.");
  SDF::Obj* box = m_pattern_obj->Get("BBox")->second;
  return box->IsNull() ? Rect() : Rect(box);
}

double PatternColor::GetXStep() const {
  CheckTiling(__func__, "GetXStep() can't be applied to this type of pattern.");
  return m_pattern_obj->Get("XStep")->second->GetNumber();
}

double PatternColor::GetYStep() const {
  CheckTiling(__func__, "GetYStep() can't be applied to this type of pattern.");
  return m_pattern_obj->Get("YStep")->second->GetNumber();
}

}  // namespace PDF
}  // namespace zel
