// The shared implementation behind a Shading handle: one subclass per
// ShadingType, made by Create. Operations that a kind does not support
// throw "<name>() can't be applied to this shading type".
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "Common/ColorPt.h"
#include "Common/Matrix2D.h"
#include "PDF/ColorSpace.h"
#include "PDF/Rect.h"
#include "PDF/Shading/GouraudMesh.h"
#include "SDF/SharedResource.h"

namespace zel {
namespace PDF {
namespace Shd {

// The clip of a mesh request: a device-space rectangle and one value that
// is handed on to every patch unchanged.
struct MeshClip {
  Rect m_rect;
  double m_extra = 0;
};

class ShadingImpl : public SDF::SharedResource {
 public:
  // Type codes, ShadingType - 1.
  enum Type : Int32 {
    e_function_shading = 0,
    e_axial_shading = 1,
    e_radial_shading = 2,
    e_free_gouraud_shading = 3,
    e_lattice_gouraud_shading = 4,
    e_coons_shading = 5,
    e_tensor_shading = 6,
  };

  // The implementation of the kind named by "ShadingType".
  static std::unique_ptr<ShadingImpl> Create(SDF::Obj* obj);

  explicit ShadingImpl(SDF::Obj* obj);
  ~ShadingImpl() override;

  SDF::Obj* GetSDFObj() const override { return m_obj; }
  SDF::SDFDoc* GetDoc() const override { return m_doc; }
  virtual Type GetType() const = 0;
  virtual bool HasBBox() const;
  virtual Rect GetBBox() const;
  virtual bool HasBackground() const;
  virtual ColorPt GetBackground() const;
  virtual bool GetAntialias() const;
  virtual double GetParamStart() const;
  virtual double GetParamEnd() const;
  virtual bool IsExtendStart() const;
  virtual bool IsExtendEnd() const;
  virtual ColorPt GetColor(double t) const;
  virtual void GetCoords(double& x0, double& y0, double& x1, double& y1) const;
  virtual void GetCoords(double& x0, double& y0, double& r0, double& x1, double& y1, double& r1) const;
  virtual void GetDomain(double& xmin, double& xmax, double& ymin, double& ymax) const;
  virtual Common::Matrix2D GetMatrix() const;
  virtual ColorPt GetColor(double x, double y) const;
  virtual GouraudMesh GetGouraudMesh();
  virtual void GetGouraudMeshes(std::vector<GouraudMesh>& out, const Common::Matrix2D& device_mtx,
                                const MeshClip& clip, bool fold_check, double step);

  // The colour space set on the shading, else the one of "ColorSpace".
  ColorSpace GetBaseColorSpace() const;
  void SetBaseColorSpace(const ColorSpace& cs) { m_cs = cs; }
  // Held by a renderer for a whole paint of the shading; the mesh queries
  // take their own mutexes, so holding it never deadlocks.
  std::mutex& Mutex() noexcept { return m_mutex; }

 protected:
  std::mutex m_mutex;
  SDF::Obj* m_obj;
  SDF::SDFDoc* m_doc;
  ColorSpace m_cs;
};

}  // namespace Shd
}  // namespace PDF
}  // namespace zel
