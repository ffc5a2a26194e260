/*
 * Implements a shading handle as a reference to a Shd::ShadingImpl that is shared through the
 * resource cache. The constructor attaches to an existing implementation or creates and registers
 * one, and the query methods forward to it through Impl. A handle built from nothing stays empty,
 * and the fault surfaces only when an operation is called on it.
 */
#include "PDF/Shading.h"

#include <mutex>

#include "PDF/DocHelpers.h"
#include "PDF/Shading/ShadingErrors.h"
#include "Common/Exception.h"
#include "SDF/SharedResourceCache.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

// A missing or null object is not an error here; it leaves the reference empty.
Shading::Shading(SDF::Obj* obj) {
  if (!obj || obj->IsNull()) return;
  // The cached resource may be of another class. It is released before the check fails, so the
  // handle never keeps a reference of the wrong type.
  const auto check = [this] {
    const bool v = dynamic_cast<Shd::ShadingImpl*>(m_ref.Get()) != nullptr;
    if (!v) m_ref.Release();
    ZEL_SHD_CHECK(v, "v", "Corrupt SH");
  };
  const bool shared = SDF::SharedResourceCache::Attach(m_ref, obj);
  if (!m_ref.IsEmpty()) {
    check();
    return;
  }
  // Built outside the resource lock: the shading binds its functions and spaces.
  m_ref = SDF::SharedResourceCache::Register(obj, Shd::ShadingImpl::Create(obj));
  if (shared) check();
}

// Turns a call on an empty handle into an exception that names the operation, instead of a null
// dereference.
Shd::ShadingImpl& Shading::Impl(const char* operation) const {
  Shd::ShadingImpl* impl = GetImpl();
  if (!impl) Shd::ThrowShading("mp_impl", __LINE__, __FILE__, operation, "Operation on invalid object");
  return *impl;
}

// Does not go through Impl, so an empty handle does not raise the invalid-object error here.
SDF::Obj* Shading::GetSDFObj() const { return GetSharedObject(m_ref); }
Shading::Type Shading::GetType() const { return Impl("GetType").GetType(); }
ColorSpace Shading::GetBaseColorSpace() const { return Impl("GetBaseColorSpace").GetBaseColorSpace(); }
// Changes the implementation, so other handles that share it see the new space too.
void Shading::SetColorSpace(const ColorSpace& cs) { Impl("SetColorSpace").SetBaseColorSpace(cs); }
bool Shading::HasBBox() const { return Impl("HasBBox").HasBBox(); }
Rect Shading::GetBBox() const { return Impl("GetBBox").GetBBox(); }
bool Shading::HasBackground() const { return Impl("HasBackground").HasBackground(); }
ColorPt Shading::GetBackground() const { return Impl("GetBackground").GetBackground(); }
bool Shading::GetAntialias() const { return Impl("GetAntialias").GetAntialias(); }
double Shading::GetParamStart() const { return Impl("GetParamStart").GetParamStart(); }
double Shading::GetParamEnd() const { return Impl("GetParamEnd").GetParamEnd(); }
bool Shading::IsExtendStart() const { return Impl("IsExtendStart").IsExtendStart(); }
bool Shading::IsExtendEnd() const { return Impl("IsExtendEnd").IsExtendEnd(); }
ColorPt Shading::GetColor(double t) const { return Impl("GetColor").GetColor(t); }
void Shading::GetCoords(double& x0, double& y0, double& x1, double& y1) const {
  Impl("GetCoords").GetCoords(x0, y0, x1, y1);
}
void Shading::GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const {
  Impl("GetCoords").GetCoords(x0, y0, r0, x1, y1, r1);
}
void Shading::GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const {
  Impl("GetDomain").GetDomain(xmin, xmax, ymin, ymax);
}
Common::Matrix2D Shading::GetMatrix() const { return Impl("GetMatrix").GetMatrix(); }
ColorPt Shading::GetColor(double x, double y) const { return Impl("GetColor").GetColor(x, y); }
// The mesh carries its own hold on the storage.
Shd::GouraudMesh Shading::GetGouraudMesh() const { return Impl("GetGouraudMesh").GetGouraudMesh(); }
void Shading::GetGouraudMeshes(std::vector<Shd::GouraudMesh>& out, const Common::Matrix2D& device_mtx,
                               const Shd::MeshClip& clip, bool fold_check, double step) const {
  Impl("GetGouraudMeshes").GetGouraudMeshes(out, device_mtx, clip, fold_check, step);
}

}  // namespace PDF
}  // namespace zel
