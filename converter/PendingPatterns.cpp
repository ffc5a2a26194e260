// Stand-ins for the pattern and shading writers until they land.
#include "converter/ElementWriters.h"

namespace zel {
namespace dravik {

void WritePattern(ConverterState&, PDF::GState&, bool, Int32, const Common::Matrix2D*, const ColorPt*,
                  const Common::Matrix2D*) {}
void WriteShading(ConverterState&, PDF::Shading&, Int32, const Common::Matrix2D*, const Common::Matrix2D*) {}

}  // namespace dravik
}  // namespace zel
