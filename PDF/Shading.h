// The public shading handle: a value handle over the document's one shared
// implementation of a shading object (see PDF/Shading/ShadingImpl.h).
#pragma once

#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Rect.h"
#include "PDF/Shading/GouraudMesh.h"
#include "PDF/Shading/ShadingImpl.h"
#include "SDF/ResourceHandle.h"

namespace zel {
namespace PDF {

class Shading {
 public:
  using Type = Shd::ShadingImpl::Type;

  Shading() noexcept = default;
  // Binds to the shading of `obj` (a null object gives an empty handle).
  // Throws "Corrupt SH" when another kind of resource is bound to it.
  explicit Shading(SDF::Obj* obj);
  Shading(const Shading&) = default;
  Shading& operator=(const Shading&) = default;

  bool IsValid() const noexcept { return !m_ref.IsEmpty(); }
  explicit operator bool() const noexcept { return IsValid(); }
  Shd::ShadingImpl* GetImpl() const noexcept { return static_cast<Shd::ShadingImpl*>(m_ref.Get()); }
  bool IsSame(const Shading& other) const noexcept { return m_ref.Get() == other.m_ref.Get(); }

  SDF::Obj* GetSDFObj() const;
  Type GetType() const;
  ColorSpace GetBaseColorSpace() const;
  // The same as GetBaseColorSpace and SetBaseColorSpace.
  ColorSpace GetColorSpace() const { return GetBaseColorSpace(); }
  void SetColorSpace(const ColorSpace& cs);
  bool HasBBox() const;
  Rect GetBBox() const;
  bool HasBackground() const;
  ColorPt GetBackground() const;
  bool GetAntialias() const;
  double GetParamStart() const;
  double GetParamEnd() const;
  bool IsExtendStart() const;
  bool IsExtendEnd() const;
  ColorPt GetColor(double t) const;
  void GetCoords(double& x0, double& y0, double& x1, double& y1) const;
  void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const;
  void GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const;
  Common::Matrix2D GetMatrix() const;
  ColorPt GetColor(double x, double y) const;
  Shd::GouraudMesh GetGouraudMesh() const;
  void GetGouraudMeshes(std::vector<Shd::GouraudMesh>& out, const Common::Matrix2D& device_mtx,
                        const Shd::MeshClip& clip, bool fold_check, double step) const;

 private:
  Shd::ShadingImpl& Impl(const char* operation) const;

  SDF::ResourceHandle m_ref;
};

}  // namespace PDF
}  // namespace zel
