// A colour gradient of a border line or a box background: kind, start
// point, direction and an ordered list of colour stops.
#pragma once

#include "Common/BasicTypes.h"
#include "Common/FlexVector.h"

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace Layout {

struct GradientStop {
  double location = 0.0;
  UInt32 color = 0;  // ARGB
};

struct Gradient {
  enum Type : Int32 { kInvalid = 0, kLinear = 1, kRadial = 2 };

  Int32 type = kInvalid;
  Int32 start_x = 0;
  Int32 start_y = 0;
  Int32 direction_x = 0;
  Int32 direction_y = 0;
  FlexVector<GradientStop, 2> stops;

  // Stops (locations compared as doubles, so NaN never matches), start and
  // direction; the kind does not take part.
  bool SameColors(const Gradient& other) const noexcept;
  // "Type" as its name, the points, then one "Stop" object per stop.
  void Serialize(Common::KeyValueSerializerBase& out) const;
};

// "eGradientTypeInvalid", "Linear", "Radial"; other codes give the first.
const char* GradientTypeName(Int32 type) noexcept;

}  // namespace Layout
}  // namespace zel
