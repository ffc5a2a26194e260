// Pattern colours: a tiling or shading pattern object with the resource
// level it was found at, as the graphics state stores it beside the plain
// colour of a side.
#pragma once

#include "Common/BasicTypes.h"
#include "PDF/Shading.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

// What a graphics-state pattern setter takes.
class IPatternColor {
 public:
  virtual ~IPatternColor() = default;
  virtual SDF::Obj* GetSDFObj() const = 0;
  virtual Int32 GetResourceId() const = 0;
};

class PatternColor : public IPatternColor {
 public:
  enum Type : Int32 {
    e_uncolored_tiling_pattern = 0,
    e_colored_tiling_pattern = 1,
    e_shading = 2,
    e_null = 3,
  };

  PatternColor() noexcept = default;
  PatternColor(SDF::Obj* pattern, Int32 resource_id);

  SDF::Obj* GetSDFObj() const override { return mp_pattern; }
  Int32 GetResourceId() const override { return m_resource_id; }
  Type GetType() const noexcept { return m_type; }
  bool IsColored() const noexcept { return m_type != e_uncolored_tiling_pattern; }
  const Shading& GetShading() const noexcept { return m_shading; }
  Shading& GetShading() noexcept { return m_shading; }
  // The pattern kind of an object.
  static Type GetTypeOf(SDF::Obj* pattern);

 private:
  SDF::Obj* mp_pattern = nullptr;
  Type m_type = e_null;
  Shading m_shading;
  Int32 m_resource_id = -1;
};

}  // namespace PDF
}  // namespace zel
