// The widget annotations of a form field: the field dictionary itself when
// it is merged with its one widget, else its kids that carry no name of
// their own. A widget node (no T) answers its parent field's widgets.
#pragma once

#include <vector>

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

// Borrowed pointers into the document; empty for a node that is unusable or
// has no widgets.
std::vector<SDF::Obj*> GetWidgets(SDF::Obj* field);

}  // namespace PDF
}  // namespace zel
