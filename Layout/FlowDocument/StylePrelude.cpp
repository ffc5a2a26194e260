#include "Layout/FlowDocument/StylePrelude.h"

namespace zel {
namespace Layout {

bool iSettableProperties::SetProperty(PropertyKey, const PropertyValue&, Int32) { return false; }
iSettableProperties* iSettableProperties::GetPropertySet(PropertyKey, Int32) { return nullptr; }
bool iSettableProperties::EndProperties() { return true; }
iSettableProperties::~iSettableProperties() = default;

iContentHandler::~iContentHandler() = default;

void iContentHandler::Rect(Int32 x, Int32 y, Int32 w, Int32 h) {
  MoveRelative(x, y);
  LineRelative(w, 0);
  LineRelative(0, h);
  LineRelative(-w, 0);
  LineRelative(0, -h);
  ClosePath();
  MoveRelative(-x, -y);
}

}  // namespace Layout
}  // namespace zel
