/*
 * Compares gradients by their geometry and ordered stops, and writes them out as keyed values.
 */
#include "Layout/FlowDocument/Gradient.h"

#include "Common/CSSColorNames.h"
#include "Common/KeyValueSerializerBase.h"

namespace zel {
namespace Layout {

bool Gradient::SameColors(const Gradient& other) const noexcept {
  // Equal counts let one index walk both lists. Stops are matched by position, so the same stops
  // in another order count as different.
  if (stops.size() != other.stops.size()) return false;
  for (UInt32 i = 0; i < stops.size(); ++i) {
    const GradientStop& a = stops.Data()[i];
    const GradientStop& b = other.stops.Data()[i];
    if (!(a.location == b.location) || a.color != b.color) return false;
  }
  return start_x == other.start_x && start_y == other.start_y &&
         direction_x == other.direction_x && direction_y == other.direction_y;
}

const char* GradientTypeName(Int32 type) noexcept {
  switch (type) {
    case Gradient::kLinear: return "Linear";
    case Gradient::kRadial: return "Radial";
    // Codes outside the enum share this name with kInvalid, so the written text does not tell them
    // apart.
    default: return "eGradientTypeInvalid";
  }
}

void Gradient::Serialize(Common::KeyValueSerializerBase& out) const {
  out.PutText(StringRef("Type"), StringRef(GradientTypeName(type)));
  out.PutInt32(StringRef("Start.x"), start_x);
  out.PutInt32(StringRef("Start.y"), start_y);
  out.PutInt32(StringRef("Direction.x"), direction_x);
  out.PutInt32(StringRef("Direction.y"), direction_y);
  // Stops repeat the key "Stop" in list order, so a reader has to keep duplicates and their order.
  for (const GradientStop& stop : stops) {
    out.StartObject(StringRef("Stop"));
    out.PutDouble(StringRef("location"), stop.location);
    Common::WriteColorChannels(stop.color, out);
    out.EndObject();
  }
}

}  // namespace Layout
}  // namespace zel
