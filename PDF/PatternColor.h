// The colour a Pattern colour space paints with: a tiling pattern or a
// shading pattern object of the page resources, with the pattern's id in
// the display list of the page being read. Copies share the shading.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/Matrix2D.h"
#include "PDF/Rect.h"
#include "PDF/Shading.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class IPatternColor {
 public:
  enum Type : Int32 {
    e_colored_tiling_pattern = 0,
    e_uncolored_tiling_pattern = 1,
    e_shading = 2,
    e_null = 3,
  };

  virtual ~IPatternColor() = default;
  virtual Type GetType() const = 0;
  virtual SDF::Obj* GetSDFObj() const = 0;
  virtual Common::Matrix2D GetMatrix() const = 0;
  virtual Int32 GetDisplistId() const = 0;
  virtual void SetDisplistId(Int32 id) = 0;
  virtual Shading GetShading() const = 0;
  virtual Int32 GetTilingType() const = 0;
  virtual Rect GetBBox() const = 0;
  virtual double GetXStep() const = 0;
  virtual double GetYStep() const = 0;
  virtual bool IsValid() const = 0;
  // The display-list id under the name the content reader uses.
  Int32 GetResourceId() const { return GetDisplistId(); }
};

class PatternColor : public IPatternColor {
 public:
  PatternColor() noexcept = default;
  // `pattern` may be null (an empty pattern colour).
  PatternColor(SDF::Obj* pattern, Int32 displist_id);
  PatternColor(const PatternColor&) = default;
  PatternColor& operator=(const PatternColor&) = default;

  // The pattern kind of an object: PatternType 1 by its (required)
  // PaintType, PatternType 2, or e_null for anything else.
  static Type GetTypeOf(SDF::Obj* pattern);

  Type GetType() const override { return m_type; }
  SDF::Obj* GetSDFObj() const override { return m_pattern_obj; }
  Common::Matrix2D GetMatrix() const override;
  Int32 GetDisplistId() const override { return m_displist_id; }
  void SetDisplistId(Int32 id) override { m_displist_id = id; }
  Shading GetShading() const override;
  Int32 GetTilingType() const override;
  Rect GetBBox() const override;
  double GetXStep() const override;
  double GetYStep() const override;
  bool IsValid() const override { return m_pattern_obj != nullptr; }
  bool IsColored() const noexcept { return m_type != e_uncolored_tiling_pattern; }

 private:
  void CheckTiling(const char* func, const char* message) const;

  SDF::Obj* m_pattern_obj = nullptr;
  Type m_type = e_null;
  Shading m_shading;
  Int32 m_displist_id = -1;
};

}  // namespace PDF
}  // namespace zel
