// Stand-ins for the element walk and the path writer until they land.
#include "Common/Exception.h"
#include "converter/ElementWriters.h"

namespace zel {
namespace dravik {

void WalkElements(ConverterState&, std::set<SDF::Obj*>&) { ZEL_THROW("the element walk is not available yet"); }
void WriteTransformGroup(ConverterState&, PDF::Element&, bool) {}
void CloseLevel(ConverterState&) {}
bool IsVisible(PDF::Element&) { return true; }
void WritePathData(ConverterState&, PDF::Element&) {}
void WritePath(ConverterState&, PDF::Element&, bool, const ColorPt*) {}

}  // namespace dravik
}  // namespace zel
