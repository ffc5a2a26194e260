/*
 * Creates the shading object that fits a dictionary's ShadingType and provides what all types have
 * in common. The shared entries (box, background, antialiasing, colour space) are looked up in the
 * dictionary at each call. Queries that make sense only for some types throw here, so a type
 * supports just those it overrides.
 */
#include "PDF/Shading/ShadingImpl.h"

#include "PDF/Shading/AxialShading.h"
#include "PDF/Shading/CoonsShading.h"
#include "PDF/Shading/FunctionShading.h"
#include "PDF/Shading/GouraudShading.h"
#include "PDF/Shading/RadialShading.h"
#include "PDF/Shading/ShadingErrors.h"
#include "PDF/Shading/TensorShading.h"
#include "Common/Exception.h"
#include "PDF/FormXObj.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace Shd {

namespace {

// The caller passes its own __func__, so the exception names the query that was made; the line
// number is the one in this helper.
[[noreturn]] void NotApplicable(const char* func, const char* message) {
  ThrowShading("false", __LINE__, __FILE__, func, message);
}

}  // namespace

std::unique_ptr<ShadingImpl> ShadingImpl::Create(SDF::Obj* obj) {
  const double type = obj->Get("ShadingType")->second->GetNumber();
  // Compared as a number so that huge or fractional values fall through.
  if (type == 1) return std::make_unique<FunctionShading>(obj);
  if (type == 2) return std::make_unique<AxialShading>(obj);
  if (type == 3) return std::make_unique<RadialShading>(obj);
  if (type == 4) return std::make_unique<GouraudShading>(obj, false);
  if (type == 5) return std::make_unique<GouraudShading>(obj, true);
  if (type == 6) return std::make_unique<CoonsShading>(obj);
  if (type == 7) return std::make_unique<TensorShading>(obj);
  ZEL_THROW("Unknown shading type.");
}

// Null is tolerated here only; Create and the dictionary lookups below need a real object.
ShadingImpl::ShadingImpl(SDF::Obj* obj) : m_obj(obj), m_doc(obj ? obj->GetDoc() : nullptr) {}

ShadingImpl::~ShadingImpl() = default;

bool ShadingImpl::HasBBox() const { return m_obj->FindObj("BBox") != nullptr; }

// Without a BBox entry this gives a default Rect, so HasBBox is the way to tell a missing box from
// a stored one.
Rect ShadingImpl::GetBBox() const {
  SDF::Obj* box = m_obj->FindObj("BBox");
  return box ? Rect(box) : Rect();
}

bool ShadingImpl::HasBackground() const { return m_obj->FindObj("Background") != nullptr; }

// Without a Background entry the result is four zeros whatever the colour space, so callers should
// ask HasBackground first.
ColorPt ShadingImpl::GetBackground() const {
  ColorPt color;
  SDF::Obj* bg = m_obj->FindObj("Background");
  if (!bg) {
    color.SetColorantNum(4);
    for (Int32 i = 0; i < 4; ++i) color.Set(i, 0);
    return color;
  }
  const Int32 num_components = static_cast<Int32>(bg->Size());
  // The count has to match the colour space: three numbers with a four-component space throw.
  ZEL_SHD_CHECK(bg->IsArray() && num_components == GetBaseColorSpace().GetComponentNum(),
                "num_components == GetBaseColorSpace().GetComponentNum()",
                "Invalid background color in shading dictionary");
  color.SetColorantNum(num_components);
  for (Int32 i = 0; i < num_components; ++i) color.Set(i, bg->GetAt(static_cast<UInt32>(i))->GetNumber());
  return color;
}

bool ShadingImpl::GetAntialias() const {
  SDF::Obj* aa = m_obj->FindObj("AntiAlias");
  return aa ? aa->GetBool() : false;
}

// This and the following defaults need no return statement, because NotApplicable is marked
// noreturn.
double ShadingImpl::GetParamStart() const { NotApplicable(__func__, "GetParamStart() can't be applied to this shading type"); }
double ShadingImpl::GetParamEnd() const { NotApplicable(__func__, "GetParamEnd() can't be applied to this shading type"); }
bool ShadingImpl::IsExtendStart() const { NotApplicable(__func__, "IsExtendStart() can't be applied to this shading type"); }
bool ShadingImpl::IsExtendEnd() const { NotApplicable(__func__, "IsExtendEnd() can't be applied to this shading type"); }
ColorPt ShadingImpl::GetColor(double) const { NotApplicable(__func__, "GetColor() can't be applied to this shading type"); }
void ShadingImpl::GetCoords(double&, double&, double&, double&) const {
  NotApplicable(__func__, "GetCoords() can't be applied to this shading type");
}
void ShadingImpl::GetCoords(double&, double&, double&, double&, double&, double&) const {
  NotApplicable(__func__, "GetCoords() can't be applied to this shading type");
}
void ShadingImpl::GetDomain(double&, double&, double&, double&) const {
  NotApplicable(__func__, "GetDomain() can't be applied to this shading type");
}
Common::Matrix2D ShadingImpl::GetMatrix() const { NotApplicable(__func__, "GetMatrix() can't be applied to this shading type"); }
ColorPt ShadingImpl::GetColor(double, double) const { NotApplicable(__func__, "GetColor() can't be applied to this shading type"); }
GouraudMesh ShadingImpl::GetGouraudMesh() { NotApplicable(__func__, "GetGouraudMesh() can't be applied to this shading type"); }
void ShadingImpl::GetGouraudMeshes(std::vector<GouraudMesh>&, const Common::Matrix2D&, const MeshClip&, bool, double) {
  NotApplicable(__func__, "GetGouraudMeshes() can't be applied to this shading type");
}

// Uses m_cs when it is valid. Otherwise a colour space is built from the dictionary on each call
// and not stored, so code that needs it repeatedly does better to keep the result.
ColorSpace ShadingImpl::GetBaseColorSpace() const {
  if (m_cs.IsValid()) return m_cs;
  return ColorSpace(m_obj->Get("ColorSpace")->second);
}

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
